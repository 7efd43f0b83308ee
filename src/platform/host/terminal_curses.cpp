// The cell screen on a curses terminal.  A shadow of what the terminal shows
// keeps unchanged cells from being handed to curses at all; curses then
// sends only the changes, with its line and character insert and delete
// optimisations.  Glyphs are CP437 in Unicode, or line drawing and ASCII
// where the locale is not UTF-8.
#define NCURSES_WIDECHAR 1
#include "platform/host/terminal_io.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>
#include <wchar.h>

#include "platform/host/cp437.h"
#include "platform/host/hostvideo.h"
#include "platform/host/keyparse.h"

namespace termscreen {

namespace {

bool isStarted;
bool unicode;
int colourCount;
short pairOf[256];
short nextPair = 1;
uint16_t shadow[hostvideo::ROWS][hostvideo::COLUMNS];
int shownCursor = -1;       // curs_set value last given
int shownStyle = -1;        // DECSCUSR style last sent
const char *setStyle;       // the terminal's Ss capability, if any
const char *resetStyle;     // and its Se
const char *pasteOn;        // bracketed paste on and off
const char *pasteOff;
keyparse::Parser parser;
volatile sig_atomic_t sizeChanged;
int screenRows, screenColumns;  // the terminal's size now
bool holding;               // smaller than the cell screen: keys are held
sigset_t waitMask;          // the signal mask while waiting for input
int wakePipe[2] = {-1, -1}; // a byte in it ends the wait for input

// How long an Esc waits for the rest of an Alt key or a sequence, and how
// long the rest of a sequence already begun may take.
const int ESCAPE_DELAY_MS = 25;
const int SEQUENCE_WAIT_MS = 200;
const uint16_t ALT_Q = 0x1000;

// PC colour numbers to curses ones: the PC has blue where curses has red.
const short curseColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void forgetShadow()
{
    for (auto &row : shadow)
        for (uint16_t &cell : row) cell = 0xFFFF;
    shownCursor = -1;
}

short pairFor(int foreground, int background)
{
    if (foreground == COLOR_WHITE && background == COLOR_BLUE) return 0;  // see start()
    int key = background << 4 | foreground;
    if (pairOf[key]) return pairOf[key];
    if (nextPair >= COLOR_PAIRS) return 0;
    short pair = nextPair++;
    init_pair(pair, (short)foreground, (short)background);
    pairOf[key] = pair;
    return pair;
}

// The curses rendition of a PC attribute byte.
void rendition(uint8_t attribute, attr_t &attrs, short &pair)
{
    attrs = A_NORMAL;
    pair = 0;
    int fg = attribute & 15, bg = attribute >> 4 & 15;
    bool monochrome = (hostvideo::modeWord & 0xFF) == 7 || colourCount < 8;
    if (monochrome) {
        if ((bg & 7) == 7 && (fg & 7) != 7)
            attrs = A_REVERSE;
        else if (fg & 8)
            attrs = A_BOLD;
        return;
    }
    short f = curseColour[fg & 7], b = curseColour[bg & 7];
    if (colourCount >= 16) {
        if (fg & 8) f = (short)(f + 8);
        if (bg & 8) b = (short)(b + 8);
    } else if (fg & 8) {
        attrs = A_BOLD;
    }
    pair = pairFor(f, b);
}

void drawCell(int row, int column, uint16_t cell)
{
    uint8_t character = (uint8_t)(cell & 0xFF);
    attr_t attrs;
    short pair;
    rendition((uint8_t)(cell >> 8), attrs, pair);
    if (unicode) {
        wchar_t glyph[2] = {(wchar_t)cp437::toUnicode(character), 0};
        // A glyph the terminal would not draw one column wide would shift
        // the rest of the row.
        if (wcwidth(glyph[0]) != 1) glyph[0] = (wchar_t)cp437::asciiStandIn(character);
        cchar_t c;
        setcchar(&c, glyph, attrs, pair, nullptr);
        mvadd_wch(row, column, &c);
        return;
    }
    chtype c;
    if (char letter = cp437::acsLetter(character))
        c = NCURSES_ACS(letter);
    else
        c = (chtype)(unsigned char)cp437::asciiStandIn(character);
    mvaddch(row, column, c | attrs | (chtype)COLOR_PAIR(pair));
}

// Insert cursor (a thin line) or overtype cursor (a block), from the start
// scan line of the shape.
void showCursor()
{
    int visibility = 0, style = 0;
    if (hostvideo::cursorVisible()) {
        int first = hostvideo::cursorShape >> 8 & 0x1F, last = hostvideo::cursorShape & 0x1F;
        bool block = first <= last / 2;
        visibility = block ? 2 : 1;
        style = block ? 2 : 4;
        move(hostvideo::cursorRow, hostvideo::cursorColumn);
    }
    if (visibility != shownCursor) {
        curs_set(visibility);
        shownCursor = visibility;
    }
    doupdate();
    if (setStyle && style && style != shownStyle) {
        putp(tiparm(setStyle, style));
        fflush(stdout);
        shownStyle = style;
    }
}

void onSizeChange(int)
{
    sizeChanged = 1;
}

const char *capability(const char *name)
{
    char *s = tigetstr(name);
    return s == (char *)-1 ? nullptr : s;
}

// The terminal's size from the kernel; false when it cannot be told.
bool terminalSize(int &height, int &width)
{
    struct winsize size;
    if ((ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 || ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) &&
        size.ws_row > 0 && size.ws_col > 0) {
        height = size.ws_row;
        width = size.ws_col;
        return true;
    }
    return false;
}

// After a SIGWINCH: curses learns the new size; the cells are drawn afresh
// whole, or the terminal holds the one line saying it is too small.
void followSize()
{
    if (!sizeChanged) return;
    sizeChanged = 0;
    int height = screenRows, width = screenColumns;
    if (!terminalSize(height, width)) return;
    screenRows = height;
    screenColumns = width;
    resizeterm(height, width);
    holding = height < hostvideo::ROWS || width < hostvideo::COLUMNS;
    erase();
    forgetShadow();
    clearok(curscr, TRUE);
}

void showTooSmall()
{
    char line[120];
    snprintf(line, sizeof line, "bootpad needs a window of %dx%d; this one is %dx%d",
             hostvideo::COLUMNS, hostvideo::ROWS, screenColumns, screenRows);
    int length = (int)strlen(line);
    if (length > screenColumns) length = screenColumns;
    erase();
    mvaddnstr(screenRows / 2, (screenColumns - length) / 2, line, length);
    wnoutrefresh(stdscr);
    if (shownCursor != 0) {
        curs_set(0);
        shownCursor = 0;
    }
    doupdate();
}

}  // namespace

Check checkTerminal(int &height, int &width, bool &colours, std::string &message)
{
    const char *type = getenv("TERM");
    if (!type || !*type) {
        message = "bootpad: TERM is not set; bootpad needs to know the terminal type to draw "
                  "its screen";
        return TERMINAL_FAILED;
    }
    int error = 0;
    if (setupterm(type, STDOUT_FILENO, &error) != OK) {
        message = std::string("bootpad: the terminal type '") + type + "' is not known here";
        return TERMINAL_FAILED;
    }
    // A terminal that cannot put the cursor on a given cell (dumb, a
    // printing one) would get a screen of cells as a stream of text.
    const char *cursorAddress = tigetstr("cup");
    if (cursorAddress == nullptr || cursorAddress == (char *)-1 || tigetflag("hc") > 0 ||
        tigetflag("gn") > 0) {
        del_curterm(cur_term);
        message = std::string("bootpad: the terminal type '") + type +
                  "' cannot place the cursor; bootpad needs one that can";
        return TERMINAL_FAILED;
    }
    height = tigetnum("lines");
    width = tigetnum("cols");
    terminalSize(height, width);
    if (const char *l = getenv("LINES")) height = atoi(l) > 0 ? atoi(l) : height;
    if (const char *c = getenv("COLUMNS")) width = atoi(c) > 0 ? atoi(c) : width;
    colours = tigetnum("colors") >= 8;
    del_curterm(cur_term);
    if (height < hostvideo::ROWS || width < hostvideo::COLUMNS) return TERMINAL_TOO_SMALL;
    return TERMINAL_USABLE;
}

bool start(std::string &message)
{
    const char *codeset = nl_langinfo(CODESET);
    unicode = codeset && strcmp(codeset, "UTF-8") == 0;
    set_escdelay(ESCAPE_DELAY_MS);
    // A SIGWINCH handler of our own before curses starts: curses then
    // leaves the signal to us, and input never goes through curses.
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSizeChange;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
    // Held off except while waiting for input, so that a resize coming
    // just before the wait still wakes it and the screen follows at once.
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &waitMask);
    sigdelset(&waitMask, SIGWINCH);
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
    if (!newterm(nullptr, stdout, stdin)) {
        message = "bootpad: the terminal cannot be set up";
        return false;
    }
    isStarted = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // The keypad in application mode (ESC O M for its Enter ...); the
    // bytes are read and parsed here, never by curses.
    keypad(stdscr, TRUE);
    typeahead(-1);
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    nodelay(stdscr, TRUE);
    colourCount = 0;
    if (has_colors() && start_color() == OK) {
        colourCount = COLORS;
        // Pair 0, the rendition curses goes back to after every update, is
        // the edit screen's own light grey on blue: a typed character or a
        // cursor move then costs no colour sequences at all.  Curses still
        // sets these colours outright wherever another pair came before.
        // With fewer than 8 colours the screen is drawn monochrome instead.
        if (colourCount >= 8) assume_default_colors(COLOR_WHITE, COLOR_BLUE);
    }
    memset(pairOf, 0, sizeof pairOf);
    nextPair = 1;
    parser = keyparse::Parser(unicode);
    parser.learnTerminfo(capability);
    setStyle = capability("Ss");
    resetStyle = capability("Se");
    // Bracketed paste where the description says how, else the xterm
    // sequence, which terminals without the mode ignore.
    pasteOn = capability("BE");
    pasteOff = capability("BD");
    if (!pasteOn || !pasteOff) {
        pasteOn = "\033[?2004h";
        pasteOff = "\033[?2004l";
    }
    putp(pasteOn);
    fflush(stdout);
    screenRows = LINES;
    screenColumns = COLS;
    terminalSize(screenRows, screenColumns);
    forgetShadow();
    return true;
}

bool started()
{
    return isStarted;
}

void present()
{
    if (!isStarted) return;
    followSize();
    if (holding) {
        showTooSmall();
        return;
    }
    for (int r = 0; r < hostvideo::ROWS; r++)
        for (int c = 0; c < hostvideo::COLUMNS; c++) {
            uint16_t cell = hostvideo::cells[r][c];
            if (cell == shadow[r][c]) continue;
            drawCell(r, c, cell);
            shadow[r][c] = cell;
        }
    wnoutrefresh(stdscr);
    showCursor();
}

// A parsed event as the program's key: true with one to give.  While the
// screen cannot be seen only Alt-Q gets through.
static bool deliver(const keyparse::Event &e, uint16_t &key)
{
    if (e.kind == keyparse::KEY && (!holding || e.key == ALT_Q)) {
        key = e.key;
        return true;
    }
    // Held keys ring once for all that came together (a paste is one ring,
    // not one a character).
    if (!holding || !parser.pending()) ringBell();
    return false;
}

int waitKey(uint16_t &key)
{
    if (!isStarted) return -1;
    bool pauseOver = false;
    for (;;) {
        followSize();
        keyparse::Event e = parser.next(pauseOver);
        pauseOver = false;
        if (e.kind == keyparse::KEY || e.kind == keyparse::BELL) {
            if (deliver(e, key)) return 1;
            continue;
        }
        int timeout = -1;
        if (e.kind == keyparse::MORE)
            timeout = parser.lonelyEscape() ? ESCAPE_DELAY_MS : SEQUENCE_WAIT_MS;
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        struct pollfd &input = fds[0];
        struct timespec wait = {timeout / 1000, (long)(timeout % 1000) * 1000000L};
        int n = ppoll(fds, wakePipe[0] < 0 ? 1 : 2, timeout < 0 ? nullptr : &wait, &waitMask);
        if (n < 0) return errno == EINTR ? 0 : -1;  // a signal: the caller looks
        if (n == 0) {
            pauseOver = true;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drained[64];
            while (read(wakePipe[0], drained, sizeof drained) > 0) {
            }
            return 0;
        }
        if (input.revents & POLLIN) {
            char bytes[4096];
            ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got > 0) {
                parser.feed(bytes, (size_t)got);
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
            return -1;
        }
        if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    }
}

void wakeWait()
{
    if (wakePipe[1] < 0) return;
    int saved = errno;
    char byte = 0;
    if (write(wakePipe[1], &byte, 1) < 0) {
        // Full: a wake-up is already waiting.
    }
    errno = saved;
}

void ringBell()
{
    if (isStarted) beep();
}

void finish(bool hungUp)
{
    if (!isStarted) return;
    isStarted = false;
    if (hungUp) {
        int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    }
    if (resetStyle && shownStyle > 0) putp(resetStyle);
    if (!hungUp) putp(pasteOff);
    curs_set(1);
    keypad(stdscr, FALSE);
    endwin();
    fflush(stdout);
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_UNBLOCK, &resize, nullptr);
}

}  // namespace termscreen
