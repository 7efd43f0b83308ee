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
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>
#include <wchar.h>

#include "platform/host/cp437.h"
#include "platform/host/hostvideo.h"
#include "platform/host/keymap.h"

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
int padPlusCode = hostkeys::CODE_PAD_PLUS, padMinusCode = hostkeys::CODE_PAD_MINUS;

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

void resized()
{
    forgetShadow();
    clearok(curscr, TRUE);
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
    height = tigetnum("lines");
    width = tigetnum("cols");
    struct winsize size;
    if ((ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 || ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) &&
        size.ws_row > 0 && size.ws_col > 0) {
        height = size.ws_row;
        width = size.ws_col;
    }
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
    set_escdelay(25);
    if (!newterm(nullptr, stdout, stdin)) {
        message = "bootpad: the terminal cannot be set up";
        return false;
    }
    isStarted = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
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
    // The application keypad's + and -, unless the terminal description
    // already gives them a code.
    int code = key_defined(hostkeys::PAD_PLUS_SEQUENCE);
    if (code > 0)
        padPlusCode = code;
    else
        define_key(hostkeys::PAD_PLUS_SEQUENCE, hostkeys::CODE_PAD_PLUS);
    code = key_defined(hostkeys::PAD_MINUS_SEQUENCE);
    if (code > 0)
        padMinusCode = code;
    else
        define_key(hostkeys::PAD_MINUS_SEQUENCE, hostkeys::CODE_PAD_MINUS);
    char ss[] = "Ss", se[] = "Se";
    setStyle = tigetstr(ss);
    resetStyle = tigetstr(se);
    if (setStyle == (char *)-1) setStyle = nullptr;
    if (resetStyle == (char *)-1) resetStyle = nullptr;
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

// One key from curses, translated; an Esc followed at once by another key is
// that key with Alt.
static int readTranslated(uint16_t &key)
{
    wint_t ch;
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) return 0;
    if (kind == KEY_CODE_YES) {
        int code = (int)ch;
        if (code == KEY_RESIZE) {
            resized();
            return 0;
        }
        if (code == padPlusCode) code = hostkeys::CODE_PAD_PLUS;
        if (code == padMinusCode) code = hostkeys::CODE_PAD_MINUS;
        key = hostkeys::forKeyCode(code);
        if (!key && code > KEY_MAX) key = hostkeys::forKeyName(keyname(code));
        return key ? 1 : 0;
    }
    if (ch == 27) {
        wint_t next;
        int nextKind = wget_wch(stdscr, &next);
        if (nextKind == OK && next == 27) unget_wch(next);
        if (nextKind == OK && next != 27) {
            key = hostkeys::forCharacter((uint32_t)next, true);
            return key ? 1 : 0;
        }
        if (nextKind == KEY_CODE_YES) {
            key = hostkeys::forKeyCode((int)next);
            return key ? 1 : 0;
        }
    }
    key = hostkeys::forCharacter((uint32_t)ch, false);
    return key ? 1 : 0;
}

int waitKey(uint16_t &key)
{
    if (!isStarted) return -1;
    // Curses may hold bytes it has read already.
    if (readTranslated(key)) return 1;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int n = poll(&input, 1, -1);
    if (n < 0) {
        // A signal: a resize shows up as a key of curses's own.
        if (errno == EINTR) readTranslated(key);
        return 0;
    }
    if (input.revents & POLLIN) return readTranslated(key);
    if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    return 0;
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
    curs_set(1);
    keypad(stdscr, FALSE);
    endwin();
    fflush(stdout);
}

}  // namespace termscreen
