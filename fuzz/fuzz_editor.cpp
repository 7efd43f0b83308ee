// libFuzzer target: the whole program through the headless backend, on a
// tiny drive in a temp folder, with a fuzzed CONFIG.SYS and a fuzzed key
// sequence.  After every key the editor's invariants are checked; a broken
// one is printed and aborts, so libFuzzer keeps the input.  First the
// checker reads the fuzzed text (as CONFIG.SYS, a batch file, SYSTEM.INI or
// WIN.INI) and its lines must keep their form.
//
// Input: one byte of options (buffer size, start-up argument, the kind the
// checker reads), two bytes of file length, that many bytes of CONFIG.SYS,
// then one byte per key.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/editor.h"
#include "platform/host/headless/headless.h"
#include "platform/host/machine/video.h"
#include "platform/keys.h"

namespace fs = std::filesystem;

namespace {

enum { WINDOW_ROWS = 22, WINDOW_COLUMNS = 78, MAX_FILE = 4096 };

std::string drive;

// Keys that do something in the editor or its dialogs, the editing and
// moving ones more than once so that they come up more often.
// Keys nothing is bound to: F7, Shift-F1, Ctrl-Left, Alt-Up.
enum { SCAN_F7 = 0x41, SCAN_SHIFT_F1 = 0x54, SCAN_CTRL_LEFT = 0x73, SCAN_ALT_UP = 0x98 };
constexpr uint16_t extended(int scan, int character = 0) { return keyPair(scan, character); }
const uint16_t extendedKeys[] = {
    // moves
    extended(SCAN_HOME), extended(SCAN_UP), extended(SCAN_PGUP), extended(SCAN_LEFT),
    extended(SCAN_RIGHT), extended(SCAN_END), extended(SCAN_DOWN), extended(SCAN_PGDN),
    extended(SCAN_UP), extended(SCAN_LEFT), extended(SCAN_RIGHT), extended(SCAN_DOWN),
    extended(SCAN_UP, KEY_EXTENDED), extended(SCAN_DOWN, KEY_EXTENDED),
    extended(SCAN_LEFT, KEY_EXTENDED), extended(SCAN_RIGHT, KEY_EXTENDED),
    // edits
    extended(SCAN_INS), extended(SCAN_DEL), extended(SCAN_DEL), ENTER_KEY_PAIR, ENTER_KEY_PAIR,
    keyPair(SCAN_ENTER, KEY_CTRL_ENTER), keyPair(SCAN_BACKSPACE, KEY_BACKSPACE),
    keyPair(SCAN_BACKSPACE, KEY_BACKSPACE), TAB_KEY_PAIR, keyPair(SCAN_KEYPAD_PLUS, '+'),
    keyPair(SCAN_KEYPAD_PLUS, '+'), keyPair(SCAN_KEYPAD_MINUS, '-'),
    keyPair(SCAN_KEYPAD_MINUS, '-'), keyPair(SCAN_EQUALS, '+'), keyPair(SCAN_MINUS, '-'),
    extended(SCAN_TAB),
    // files
    extended(SCAN_F1), extended(SCAN_F2), extended(SCAN_F3), extended(SCAN_F4),
    extended(SCAN_F5), extended(SCAN_F6), extended(SCAN_F7), extended(SCAN_SHIFT_F1),
    // ways out
    ESC_KEY_PAIR, extended(SCAN_ALT_Q), extended(SCAN_CTRL_LEFT), extended(SCAN_ALT_UP),
};
const unsigned EXTENDED_COUNT = sizeof extendedKeys / sizeof extendedKeys[0];

uint16_t keyFor(uint8_t byte)
{
    if (byte < 0x60) return (uint16_t)(0x20 + byte);  // printable and DEL
    if (byte < 0xA0) return extendedKeys[(byte - 0x60) % EXTENDED_COUNT];
    if (byte < 0xC0) return byte == 0xA0 ? 0x0E08 : (uint16_t)(byte - 0xA0);  // controls
    return (uint16_t)(0x80 + (byte - 0xC0));  // code page 437 letters and lines
}

void writeFile(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh tiny drive: the fuzzed CONFIG.SYS, a fixed AUTOEXEC.BAT, a
// Windows folder with its two files and a subfolder for the dialog.
void makeDrive(const std::string &config)
{
    std::error_code ignored;
    fs::remove_all(drive, ignored);
    fs::create_directories(fs::path(drive) / "WINDOWS");
    fs::create_directories(fs::path(drive) / "DOS");
    writeFile(fs::path(drive) / "CONFIG.SYS", config);
    writeFile(fs::path(drive) / "AUTOEXEC.BAT", "@ECHO OFF\r\nrem PATH C:\\DOS\r\nSET TEMP=C:\\\r\n");
    writeFile(fs::path(drive) / "WINDOWS" / "WIN.INI", "[windows]\r\nload=\r\n\tdevice=x   \r\n");
    writeFile(fs::path(drive) / "WINDOWS" / "SYSTEM.INI", "[boot]\r\nshell=progman.exe\r\n");
    writeFile(fs::path(drive) / "DOS" / "README.TXT", "readme\r\n");
}

[[noreturn]] void fail(const char *what, long a, long b)
{
    fprintf(stderr, "invariant broken: %s (%ld, %ld)\n", what, a, b);
    fprintf(stderr,
            "usedBytes %u freeBytes %u bufferSize %u lineCount %d currentLine %d "
            "cursorRow %d cursorColumn %d leftColumn %d topOffset %u\n",
            editor.usedBytes, editor.freeBytes, editor.bufferSize, editor.lineCount,
            editor.currentLine, editor.cursorRow, editor.cursorColumn, editor.leftColumn,
            editor.topOffset);
    fprintf(stderr, "%s\n", headless::screenText().c_str());
    abort();
}

__attribute__((no_sanitize("coverage"))) uint16_t lineLength(uint32_t offset)
{
    uint32_t end = offset;
    while (end < editor.usedBytes && editor.textBase[end] != 0) end++;
    return (uint16_t)(end - offset);
}

// A dialog, prompt or message covers the edit window: only the buffer is
// checked then.
bool windowCovered()
{
    return headless::rowText(2).find(" Open File ") != std::string::npos ||
           headless::rowText(4).find(" Save Changes? ") != std::string::npos ||
           headless::rowText(24).compare(0, 8, "Save as:") == 0;
}

// The checks walk the whole buffer after every key: kept out of the
// coverage instrumentation, which would make them most of the run time.
__attribute__((no_sanitize("coverage"))) void checkBuffer()
{
    if (editor.textBase == nullptr) fail("no text buffer", 0, 0);
    if ((uint32_t)editor.usedBytes + editor.freeBytes != editor.bufferSize)
        fail("used + free != size", editor.usedBytes + editor.freeBytes, editor.bufferSize);
    static const char zeros[65536] = {0};
    if (memcmp(editor.textBase + editor.usedBytes, zeros,
               (size_t)editor.bufferSize + 1 - editor.usedBytes) != 0)
        fail("a byte after the used part is not 0", editor.usedBytes, editor.bufferSize);
    long nuls = 0;
    for (const char *p = editor.textBase, *end = editor.textBase + editor.usedBytes;
         (p = (const char *)memchr(p, 0, (size_t)(end - p))) != nullptr; p++)
        nuls++;
    // The last line's NUL may lie just past the used part: then there is one
    // line more than NULs.  A text that does not end in a NUL must be so.
    bool endsInNul = editor.usedBytes > 0 && editor.textBase[editor.usedBytes - 1] == 0;
    if (editor.lineCount != nuls + 1 && !(endsInNul && editor.lineCount == nuls))
        fail("lineCount differs from the lines stored", editor.lineCount, nuls);
}

// After a failed load ("Can't edit: " on row 1) the text is one empty line
// but the rows below keep what they showed, by design, until the window is
// next drawn in full; rows past the end of the text are not compared then.
bool staleWindow;

__attribute__((no_sanitize("coverage"))) void checkWindow()
{
    if (headless::rowText(1).compare(1, 12, "Can't edit: ") == 0) staleWindow = true;
    if (editor.currentPath[0] != 0) staleWindow = false;
    if (editor.cursorRow < 1 || editor.cursorRow > WINDOW_ROWS)
        fail("cursorRow out of 1..22", editor.cursorRow, 0);
    if (editor.cursorColumn < 1 || editor.cursorColumn > WINDOW_COLUMNS)
        fail("cursorColumn out of 1..78", editor.cursorColumn, 0);
    if (editor.leftColumn < 0) fail("leftColumn negative", editor.leftColumn, 0);
    if (editor.currentLine >= editor.lineCount)
        fail("currentLine outside the text", editor.currentLine, editor.lineCount);
    if (editor.rowLengths[0] != 0 || editor.rowLengths[23] != 0 || editor.rowLengths[24] != 0)
        fail("rowLengths outside the window not 0", editor.rowLengths[0], editor.rowLengths[23]);

    // The line on row 1 is currentLine - cursorRow + 1, found from offset 0.
    long topLine = editor.currentLine - editor.cursorRow + 1;
    if (topLine < 0)
        fail("cursorRow below the top of the text", editor.cursorRow, editor.currentLine);
    uint32_t offset = 0;
    for (long line = 0; line < topLine; line++) offset += lineLength(offset) + 1u;
    if (offset != editor.topOffset)
        fail("the line on cursorRow is not currentLine", (long)offset, editor.topOffset);

    bool messageOnRow1 = headless::rowText(1).compare(1, 6, "Can't ") == 0;
    for (int row = 1; row <= WINDOW_ROWS; row++) {
        uint16_t length = offset < editor.usedBytes ? lineLength(offset) : 0;
        if (editor.rowLengths[row] != length)
            fail("rowLengths differs from the row drawn", row, editor.rowLengths[row]);
        if (row == editor.cursorRow) {
            long index = editor.leftColumn + editor.cursorColumn - 1;
            if (index > length) fail("cursor past the end of its line", index, length);
        }
        bool pastText = offset >= editor.usedBytes && !(offset == 0 && row == 1);
        if (!(row == 1 && messageOnRow1) && !(staleWindow && pastText)) {
            std::string cells(WINDOW_COLUMNS, ' ');
            for (int c = 0; c < WINDOW_COLUMNS; c++)
                cells[c] = (char)(hostvideo::video.cells[row][1 + c] & 0xFF);
            std::string shown(WINDOW_COLUMNS, ' ');
            if (offset < editor.usedBytes && editor.leftColumn <= length)
                for (int c = 0; c < WINDOW_COLUMNS && editor.leftColumn + c < length; c++)
                    shown[c] = editor.textBase[offset + editor.leftColumn + c];
            if (cells != shown) {
                fprintf(stderr, "row %d shows [%s]\nexpected     [%s]\n", row, cells.c_str(), shown.c_str());
                fail("screen row differs from its line", row, editor.leftColumn);
            }
        }
        offset = offset < editor.usedBytes ? offset + length + 1u : (uint32_t)editor.usedBytes + 1u;
    }
    uint16_t cursor = headless::cursorPosition();
    if ((cursor >> 8) != editor.cursorRow || (cursor & 0xFF) != editor.cursorColumn)
        fail("hardware cursor not at cursorRow, cursorColumn", cursor >> 8, cursor & 0xFF);
}

// The checker on the text as one kind of start-up file: a status of 0 or 1
// and every line a finding of the file or the summary last.
void checkText(const std::string &text, int kind)
{
    static const char *const files[4] = {nullptr, "DOS/FUZZ.BAT", "WINDOWS/SYSTEM.INI", "WINDOWS/WIN.INI"};
    if (files[kind]) writeFile(fs::path(drive) / files[kind], text);
    headless::reset();
    headless::setStartFolder(drive);
    int status = headless::runCheck(kind == 1 ? "C:\\DOS\\FUZZ.BAT" : nullptr);
    if (status != 0 && status != 1) fail("check status not 0 or 1", status, 0);
    std::string out = headless::output();
    size_t start = 0, lines = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) fail("check output not ended by a line end", (long)start, 0);
        std::string line = out.substr(start, end - start);
        start = end + 1;
        lines++;
        if (start == out.size()) {
            if (line.find("checked: ") == std::string::npos && line.rfind("no start-up file", 0) != 0)
                fail("last check line is no summary", (long)lines, 0);
        } else if (line.rfind("c:\\", 0) != 0 ||
                   (line.find(": error: ") == std::string::npos && line.find(": warning: ") == std::string::npos)) {
            fprintf(stderr, "%s\n", line.c_str());
            fail("check line not a finding", (long)lines, 0);
        }
    }
    if (lines == 0) fail("check printed nothing", 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // In memory where there is a tmpfs: every close of a written file syncs.
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/bootpad-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    drive = pattern + "/c";
    static std::string folder;
    folder = pattern;
    atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    static const uint16_t bufferSizes[] = {65535, 2048, 300, 120};
    uint8_t options = data[0];
    size_t length = (size_t)data[1] | ((size_t)data[2] << 8);
    length %= MAX_FILE;
    if (length > size - 3) length = size - 3;
    makeDrive(std::string((const char *)data + 3, length));

    checkText(std::string((const char *)data + 3, length), (options >> 3) & 3);

    headless::reset();
    headless::setStartFolder(drive);
    headless::setEnvironment({"PATH=C:\\DOS;C:\\WINDOWS"});
    headless::setLargestBlock(bufferSizes[options & 3]);
    staleWindow = false;
    if (!headless::start((options & 4) ? nullptr : "CONFIG.SYS")) return 0;
    // One key at a time.  run() comes back once the main loop has handled
    // its key; a dialog's own loop that finds no key asks the idle hook
    // instead.  Both go through step, so each check sees the state after a
    // key has been handled in full.
    static const bool trace = getenv("FUZZ_TRACE") != nullptr;
    size_t next = 3 + length;
    auto step = [&]() {
        if (trace) fprintf(stderr, "%s\n", headless::screenText().c_str());
        if (!windowCovered()) {
            checkBuffer();
            checkWindow();
        }
        if (next >= size) return false;
        uint16_t key = keyFor(data[next++]);
        if (trace)
            fprintf(stderr, "key %04x: used %u lines %d line %d row %d column %d left %d\n", key,
                    editor.usedBytes, editor.lineCount, editor.currentLine, editor.cursorRow,
                    editor.cursorColumn, editor.leftColumn);
        headless::pushKey(key);
        return true;
    };
    headless::onIdle(step);
    while (!headless::exited() && step()) headless::run();
    headless::onIdle(nullptr);
    return 0;
}
