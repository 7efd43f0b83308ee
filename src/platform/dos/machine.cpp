// The machine around the files: the environment block and command line in
// the PSP, the INT 16h keyboard, the video BIOS and the text cells, and the
// process exit.  dosStart is entered from start.S with the data segment set
// up and the stack at its top.
#include "platform/dos/dos.h"
#include "platform/dos/heap.h"
#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/text.h"

extern "C" {
uint16_t pspSegment;
uint32_t dataTop;  // end of the data segment: 64 KB, or less when DOS had less
extern unsigned char heapStart[], stackBytes[];
}

static uint16_t cellSegment = 0xB800;
static uint8_t startPage;
static int exitRoutineRegistered, exitRoutineRan;

// ---------------------------------------------------------------------------
// Environment and command line.

int environmentString(int index, char *buffer, int size)
{
    uint16_t segment = farPeekWord(pspSegment, 0x2C);
    if (size <= 0 || segment == 0 || index < 0) return -1;
    uint16_t offset = 0;
    // Skip index strings; the block ends with an empty one.
    for (; index > 0; index--) {
        if (farPeekByte(segment, offset) == 0) return -1;
        while (farPeekByte(segment, offset) != 0) offset++;
        offset++;
    }
    if (farPeekByte(segment, offset) == 0) return -1;
    int length = 0;
    for (uint8_t c; (c = farPeekByte(segment, offset)) != 0; offset++)
        if (length < size - 1) buffer[length++] = (char)c;
    buffer[length] = 0;
    return 0;
}

// The word-th argument (from 0) of the command tail at PSP:80h (length
// byte, then the text ended by CR).
static void commandArgument(int word, char *argument, int size)
{
    int length = farPeekByte(pspSegment, 0x80), at = 0, used = 0;
    if (length > 127) length = 127;
    for (;; word--) {
        while (at < length && (farPeekByte(pspSegment, (uint16_t)(0x81 + at)) == ' ' ||
                               farPeekByte(pspSegment, (uint16_t)(0x81 + at)) == '\t'))
            at++;
        used = 0;
        for (; at < length; at++) {
            char c = (char)farPeekByte(pspSegment, (uint16_t)(0x81 + at));
            if (c == ' ' || c == '\t' || c == '\r' || c == 0) break;
            if (used < size - 1) argument[used++] = c;
        }
        argument[used] = 0;
        if (word == 0) return;
    }
}

// ---------------------------------------------------------------------------
// Keyboard: while no key waits, the time slice goes to DOS (INT 28h) and
// to a multitasker or emulator (INT 2Fh AX=1680h).

int keyReady(void)
{
    Registers r;
    if (!(interruptWith(&r, 0x16, 0x0100, 0, 0, 0)->flags & FLAG_ZERO)) return 1;
    interruptWith(&r, 0x28, 0, 0, 0, 0);
    interruptWith(&r, 0x2F, 0x1680, 0, 0, 0);
    return 0;
}

uint16_t readKey(void)
{
    Registers r;
    return (uint16_t)interruptWith(&r, 0x16, 0x0000, 0, 0, 0)->eax;
}

void beep(void)
{
    biosTeletype(7);
}

int hangupRequested(void)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Video BIOS and the cells.

// One INT 10h call with AX to DX given; the registers as it left them.
static const Registers *videoBios(Registers *r, uint32_t ax, uint32_t bx, uint32_t cx,
                                  uint32_t dx)
{
    return interruptWith(r, 0x10, ax, bx, cx, dx);
}

uint16_t getVideoMode(void)
{
    Registers r;
    return (uint16_t)videoBios(&r, 0x0F00, 0, 0, 0)->eax;
}

void setVideoMode(int mode)
{
    Registers r;
    videoBios(&r, (uint32_t)(mode & 0xFF), 0, 0, 0);
}

void videoSelectMemory(uint16_t segment)
{
    cellSegment = segment;
}

static int onScreen(int row, int column)
{
    return row >= 0 && row < SCREEN_ROWS && column >= 0 && column < SCREEN_COLUMNS;
}

void videoPutCell(int row, int column, uint8_t character, uint8_t attribute)
{
    if (!onScreen(row, column)) return;
    farPokeWord(cellSegment, (uint16_t)((row * SCREEN_COLUMNS + column) * 2),
                (uint16_t)(attribute << 8 | character));
}

// LODSB and STOSW with the attribute in AH: a few clocks a cell.
void videoPutText(int row, int column, const char *text, uint8_t attribute)
{
    if (!onScreen(row, column)) return;
    uint32_t room = (uint32_t)(SCREEN_COLUMNS - column);
    uint32_t at = (uint32_t)((row * SCREEN_COLUMNS + column) * 2);
    uint32_t cell = (uint32_t)attribute << 8;
    __asm__ volatile("pushw %%es\n\tmovw %w4, %%es\n"
                     "1:\tlodsb\n\ttestb %%al, %%al\n\tjz 2f\n\tstosw\n\tdecl %%ecx\n\tjnz 1b\n"
                     "2:\tpopw %%es"
                     : "+S"(text), "+D"(at), "+c"(room), "+a"(cell)
                     : "r"(cellSegment)
                     : "memory", "cc");
}

uint16_t readCell(int row, int column)
{
    if (!onScreen(row, column)) return 0;
    return farPeekWord(cellSegment, (uint16_t)((row * SCREEN_COLUMNS + column) * 2));
}

// The page's cells are whole paragraphs, as is a far block.
static_assert(SCREEN_CELL_BYTES == SCREEN_ROWS * SCREEN_COLUMNS * 2 && SCREEN_CELL_BYTES % 16 == 0,
              "the screen in whole paragraphs");

void videoSaveCells(FarBlock copy)
{
    copyParagraphs((uint16_t)copy, cellSegment, SCREEN_CELL_BYTES / 16);
}

void videoRestoreCells(FarBlock copy)
{
    copyParagraphs(cellSegment, (uint16_t)copy, SCREEN_CELL_BYTES / 16);
}

void biosScrollWindow(int left, int top, int right, int bottom, int function, int lineCount,
                      uint8_t attribute)
{
    Registers r;
    videoBios(&r, (uint32_t)((function & 0xFF) << 8 | (lineCount & 0xFF)),
              (uint32_t)attribute << 8, (uint32_t)((top & 0xFF) << 8 | (left & 0xFF)),
              (uint32_t)((bottom & 0xFF) << 8 | (right & 0xFF)));
}

uint16_t getCursorPosition(void)
{
    Registers r;
    return (uint16_t)videoBios(&r, 0x0300, 0, 0, 0)->edx;
}

void setCursorPosition(int row, int column)
{
    Registers r;
    videoBios(&r, 0x0200, 0, 0, (uint32_t)((row & 0xFF) << 8 | (column & 0xFF)));
}

uint16_t getCursorShape(void)
{
    Registers r;
    return (uint16_t)videoBios(&r, 0x0300, 0, 0, 0)->ecx;
}

void setCursorShape(uint16_t shape)
{
    Registers r;
    videoBios(&r, 0x0100, 0, shape, 0);
}

void biosTeletype(uint8_t character)
{
    Registers r;
    videoBios(&r, 0x0E00u | character, 0x0007, 0, 0);
}

// ---------------------------------------------------------------------------
// Process.

void registerExitRoutine(void)
{
    exitRoutineRegistered = 1;
}

// The screens are drawn on page 0.  Started on another page, the last
// screen (banner and report) is copied there, cursor included, and that page
// is shown again, so DOS goes on where the user is looking.
static void showPageZero(void)
{
    Registers r;
    startPage = (uint8_t)(videoBios(&r, 0x0F00, 0, 0, 0)->ebx >> 8);
    if (startPage != 0) videoBios(&r, 0x0500, 0, 0, 0);
}

static void giveBackStartPage(void)
{
    if (startPage == 0) return;
    uint16_t pageBytes = farPeekWord(0x0040, 0x4C);
    uint16_t columns = farPeekWord(0x0040, 0x4A);
    uint16_t mode = farPeekByte(0x0040, 0x49);
    uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
    uint16_t cells = (uint16_t)(columns * SCREEN_ROWS);
    if (pageBytes != 0 && (uint32_t)pageBytes * startPage + cells * 2u <= 0x8000u)
        for (uint16_t at = 0; at < cells * 2u; at += 2)
            farPokeWord(segment, (uint16_t)(pageBytes * startPage + at), farPeekWord(segment, at));
    Registers r;
    uint32_t cursor = videoBios(&r, 0x0300, 0, 0, 0)->edx;
    videoBios(&r, 0x0200, (uint32_t)startPage << 8, 0, cursor);
    videoBios(&r, (uint32_t)(0x0500 | startPage), 0, 0, 0);
}

void exitProcess(int status, int reason)
{
    if (exitRoutineRegistered && !exitRoutineRan) {
        exitRoutineRan = 1;
        exitSequence(reason);
    }
    giveBackStartPage();
    Registers r;
    for (;;) dosCallWith(&r, (uint32_t)(0x4C00 | (status & 0xFF)), 0, 0, 0);
}

// BOOTPAD /? : the usage on standard output, then the end.
// Kept out of the data segment the text buffer lives in.
static const char usage[] PROGRAM_TEXT =
    "BOOTPAD " BOOTPAD_VERSION " edits the files that set up the PC at start-up.\r\n"
    "\r\n"
    "BOOTPAD [[drive:][path]filename]\r\n"
    "BOOTPAD /C [[drive:][path]filename]\r\n"
    "\r\n"
    "  filename  The file to edit; only the first name given is used.  Without\r\n"
    "            one, BOOTPAD opens CONFIG.SYS and then AUTOEXEC.BAT in the root\r\n"
    "            of drive C: (of the current drive when C:\\CONFIG.SYS is missing).\r\n"
    "  /C        Checks the start-up files (or the file) and changes nothing:\r\n"
    "            ERRORLEVEL 0 without errors, 1 with one.\r\n"
    "  /?        Shows this text.\r\n"
    "\r\n"
    "Keys: F1 AUTOEXEC.BAT  F2 CONFIG.SYS  F3 Open  F4 WIN.INI  F5 SYSTEM.INI\r\n"
    "      F6 Next open file  Gray + puts REM before a line, Gray - takes it away\r\n"
    "      Ins Insert or overtype  Esc Leave, asking whether to keep each change\r\n"
    "      Alt+Q Leave and give every file back as it was\r\n"
    "\r\n"
    "While BOOTPAD runs, each file opened has a hidden copy ED~n.TMP beside it;\r\n"
    "a file whose changes are kept leaves its old text as filename.BAZ.\r\n"
    "BOOTPAD ends with ERRORLEVEL 1, or 0 after /?.\r\n";

// Each LF goes out as CR LF, lines gathered into writes of up to 512 bytes:
// a call to DOS costs more than a line's bytes.
void writeOutput(const char *text, uint16_t count)
{
    char out[1024];
    uint16_t used = 0;
    while (count > 0) {
        const char *end = (const char *)__builtin_memchr(text, '\n', count);
        uint16_t take = end != 0 ? (uint16_t)(end - text) : count;
        if (take > sizeof out - 2 - used) take = (uint16_t)(sizeof out - 2 - used);
        moveBytes(out + used, text, take);
        used = (uint16_t)(used + take);
        text += take;
        count = (uint16_t)(count - take);
        if (text == end) {
            out[used++] = '\r';
            out[used++] = '\n';
            text++;
            count--;
        }
        if (used >= sizeof out - 2 || count == 0) {
            // The checker's lines hold bytes of the files it read: an escape
            // among them would be a command to ANSI.SYS (even one that
            // gives a key other text), so it shows as '?'.
            for (char *escape = out; (escape = (char *)findByte(escape, 0x1B, (uint16_t)(out + used - escape))) != 0;)
                *escape = '?';
            writeHandle(1, out, used);
            used = 0;
        }
    }
}

// PROGRAM_TEXT lies in the constants' segment, right after the code, at
// its offset there: one string move with that segment as its source.
extern unsigned char constantsParagraph[];

void copyProgramText(void *to, const void *from, uint16_t count)
{
    uint16_t code;
    __asm__("movw %%cs, %0" : "=r"(code));
    uint16_t segment = (uint16_t)(code + (uint16_t)(uintptr_t)constantsParagraph);
    uint32_t length = count;
    __asm__ volatile("pushw %%ds\n\tmovw %w3, %%ds\n\tcld\n\trep movsb\n\tpopw %%ds"
                     : "+c"(length), "+S"(from), "+D"(to)
                     : "r"(segment)
                     : "memory");
}

int outputRowsLeft(void)
{
    int row = getCursorPosition() >> 8;
    return row < 24 ? 24 - row : 0;
}

static void showUsage(void)
{
    char piece[128];
    for (uint16_t at = 0; at < sizeof usage - 1; at += sizeof piece) {
        uint16_t count = (uint16_t)(sizeof usage - 1 - at < sizeof piece ? sizeof usage - 1 - at : sizeof piece);
        copyProgramText(piece, usage + at, count);
        writeHandle(1, piece, count);
    }
    exitProcess(0);
}

// Where DOS has too little beside the program for the far blocks of a
// session (the open-file records, the dialog's screen copy, its lists), the
// text buffer leaves that much of the data heap for them.
enum { FAR_SPARE_BYTES = 8192 };

static void reserveForFarBlocks(void)
{
    Registers r;
    dosCallWith(&r, 0x4800, 0xFFFF, 0, 0);
    if ((r.ebx & 0xFFFF) < FAR_SPARE_BYTES / 16) reserveHeap(FAR_SPARE_BYTES);
}

extern "C" void dosStart(void) __attribute__((noreturn));

extern "C" void dosStart(void)
{
    static char argument[128];
    installHandlers();
    commandArgument(0, argument, (int)sizeof argument);
    // The usage goes where the user is looking: before the switch to page 0.
    if (argument[0] == '/' && argument[1] == '?' && argument[2] == 0) showUsage();
    uint32_t heapEnd = dataTop - (uint32_t)(uintptr_t)stackBytes;
    uint32_t start = (uint32_t)(uintptr_t)heapStart;
    if (argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c') && argument[2] == 0) {
        // The check writes its lines where DOS sends them; no screen is set.
        commandArgument(1, argument, (int)sizeof argument);
        if (argument[0] == '/') {
            static const char wrong[] = "BOOTPAD /C takes one file name (BOOTPAD /? shows the usage)\n";
            writeOutput(wrong, (uint16_t)(sizeof wrong - 1));
            exitProcess(2);
        }
        initialiseHeap(heapStart, heapEnd > start ? heapEnd - start : 0);
        exitProcess(bootpadCheck(argument));
    }
    showPageZero();
    initialiseHeap(heapStart, heapEnd > start ? heapEnd - start : 0);
    reserveForFarBlocks();
    bootpadMain(argument);
}
