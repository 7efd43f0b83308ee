// The cell screen on a curses terminal.  A shadow of what the terminal shows
// keeps unchanged cells from being handed to curses at all; curses then
// sends only the changes, with its line and character insert and delete
// optimisations.  Glyphs are CP437 in Unicode, or line drawing and ASCII
// where the locale is not UTF-8.
#define NCURSES_WIDECHAR 1
#include "platform/host/terminal/io.h"

#include <curses.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>
#include <wchar.h>

#include "platform/host/machine/video.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/internal.h"

namespace termscreen {

bool holding;

namespace {

bool unicode;
int colourCount;
short pairOf[256];
short nextPair = 1;
uint16_t shadow[hostvideo::ROWS][hostvideo::COLUMNS];
int shownCursor = -1;       // curs_set value last given
int shownStyle = -1;        // DECSCUSR style last sent
const char *setStyle;       // the terminal's Ss capability, if any
const char *resetStyle;     // and its Se
volatile sig_atomic_t sizeChanged;
int screenRows, screenColumns;  // the terminal's size now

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
    if (foreground == COLOR_WHITE && background == COLOR_BLUE) return 0;  // see start(), session.cpp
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

// The glyph of each CP437 character on this terminal, worked out once.
wchar_t glyphs[256];
bool glyphsKnown;

wchar_t glyphOf(uint8_t character)
{
    if (!glyphsKnown) {
        for (int c = 0; c < 256; c++) {
            glyphs[c] = (wchar_t)cp437::toUnicode((uint8_t)c);
            // A glyph the terminal would not draw one column wide would
            // shift the rest of the row.
            if (wcwidth(glyphs[c]) != 1) glyphs[c] = (wchar_t)cp437::asciiStandIn((uint8_t)c);
        }
        glyphsKnown = true;
    }
    return glyphs[character];
}

void setCell(cchar_t &out, uint16_t cell)
{
    attr_t attrs;
    short pair;
    rendition((uint8_t)(cell >> 8), attrs, pair);
    wchar_t glyph[2] = {glyphOf((uint8_t)(cell & 0xFF)), 0};
    setcchar(&out, glyph, attrs, pair, nullptr);
}

chtype narrowCell(uint16_t cell)
{
    uint8_t character = (uint8_t)(cell & 0xFF);
    attr_t attrs;
    short pair;
    rendition((uint8_t)(cell >> 8), attrs, pair);
    chtype c;
    if (char letter = cp437::acsLetter(character))
        c = NCURSES_ACS(letter);
    else
        c = (chtype)(unsigned char)cp437::asciiStandIn(character);
    return c | attrs | (chtype)COLOR_PAIR(pair);
}

// A run of changed cells of one row handed to curses in one call, which
// copies them into its window without moving a cursor for each.
void drawRun(int row, int column, const uint16_t *cells, int count)
{
    if (unicode) {
        cchar_t run[hostvideo::COLUMNS];
        for (int i = 0; i < count; i++) setCell(run[i], cells[i]);
        mvadd_wchnstr(row, column, run, count);
    } else {
        chtype run[hostvideo::COLUMNS + 1];
        for (int i = 0; i < count; i++) run[i] = narrowCell(cells[i]);
        run[count] = 0;
        mvaddchnstr(row, column, run, count);
    }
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
        // The move is the window's: it reaches the terminal only through the
        // window's copy, which present() took before the cursor was placed.
        wnoutrefresh(stdscr);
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

void onSizeChange(int)
{
    sizeChanged = 1;
}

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

void startScreen(bool utf8, int colours)
{
    unicode = utf8;
    colourCount = colours;
    memset(pairOf, 0, sizeof pairOf);
    nextPair = 1;
    setStyle = capability("Ss");
    resetStyle = capability("Se");
    screenRows = LINES;
    screenColumns = COLS;
    terminalSize(screenRows, screenColumns);
    forgetShadow();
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
        for (int c = 0; c < hostvideo::COLUMNS;) {
            if (hostvideo::cells[r][c] == shadow[r][c]) {
                c++;
                continue;
            }
            int end = c;
            while (end < hostvideo::COLUMNS && hostvideo::cells[r][end] != shadow[r][end]) {
                shadow[r][end] = hostvideo::cells[r][end];
                end++;
            }
            drawRun(r, c, &hostvideo::cells[r][c], end - c);
            c = end;
        }
    wnoutrefresh(stdscr);
    showCursor();
}

void resetCursorStyle()
{
    if (resetStyle && shownStyle > 0) putp(resetStyle);
}

}  // namespace termscreen
