// The cell screen on a terminal, written from terminfo's capabilities by a
// writer of its own.  A shadow of what the terminal shows keeps unchanged
// cells from being sent at all; for the rest the writer picks the shortest
// way there (an address, a column, a carriage return, or the few cells in
// between sent again), sends only the colours that change, repeats runs of
// a glyph where the terminal can, erases runs of blanks, lets the terminal
// wrap from one row to the next and scrolls the rows that moved.  All of a
// screen goes out in one write.  Glyphs are CP437 in Unicode, or line
// drawing and ASCII where the locale is not UTF-8.
#define NCURSES_WIDECHAR 1
#include "platform/host/terminal/io.h"

#include <curses.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>
#include <wchar.h>

#include <string>

#include "platform/host/machine/video.h"
#include "platform/host/keys/cp437.h"
#include "platform/host/terminal/internal.h"

namespace termscreen {

namespace {

const int ROWS = hostvideo::ROWS, COLUMNS = hostvideo::COLUMNS;
const uint16_t UNKNOWN = 0xFFFF;  // a cell whose look on the terminal is not known

// How a cell is drawn: colours (-1: the terminal's own), bold, reverse.
struct Look {
    short fg = -1, bg = -1;
    bool bold = false, reverse = false;
    bool operator==(const Look &o) const
    {
        return fg == o.fg && bg == o.bg && bold == o.bold && reverse == o.reverse;
    }
};

// What the terminal can do, from its description.
struct Capabilities {
    const char *cup, *hpa, *vpa, *cr, *cuf, *cuf1, *cub1, *cud1;
    const char *sgr0, *setaf, *setab, *bold, *rev;
    const char *smacs, *rmacs, *enacs;
    const char *el, *ech, *rep, *clear;
    const char *csr, *ind, *indn, *ri, *rin, *sc, *rc;
    const char *civis, *cnorm, *cvvis, *bel, *Ss, *Se;
    bool am, xenl, bce;
    bool repeatsAnyGlyph;  // rep repeats a glyph of several bytes as well
    char acs[128];  // the terminal's byte for each VT100 line-drawing letter
};
Capabilities caps;

bool unicode;
int colourCount;
uint16_t shadow[ROWS][COLUMNS];
int screenRows, screenColumns;  // the terminal's size now
volatile sig_atomic_t sizeChanged;

// The terminal's state as far as it is known.
int row = -1, column = -1;   // the cursor; -1 when not known
bool wrapPending;            // written up to the last column: the next glyph wraps
Look shownLook;
bool lookKnown;
bool inAcs;                  // the line-drawing set is on
int regionTop, regionBottom; // the scrolling region
int shownCursor = -1;        // 0 hidden, 1 normal, 2 very visible
int shownStyle = -1;         // DECSCUSR style last sent
bool cleared;                // the screen was cleared since the size last changed
bool tooSmallShown;          // the line saying the window is too small is up

std::string out;             // what the next write sends
std::string *target = &out;  // where tputs puts its bytes

// The glyph of each CP437 code, worked out once for this terminal.
struct Glyph {
    char bytes[4];
    uint8_t length;
    bool acs;  // a letter of the line-drawing set
    bool blank;
};
Glyph glyphs[256];

int putByte(int c)
{
    target->push_back((char)c);
    return c;
}

void send(const char *capability)
{
    if (!capability) return;
    // Only a delay ($<5>) needs tputs.
    if (strstr(capability, "$<"))
        tputs(capability, 1, putByte);
    else
        target->append(capability);
}

// A capability of the plain form of the ANSI terminals (text, %i perhaps,
// %p1%d, text, and perhaps %p2%d and text), written without tiparm: a screen
// asks for a few hundred addresses and columns, each worth weighing.
struct PlainForm {
    const char *capability = nullptr;
    bool plain = false, increment = false;
    int parameters = 0;
    std::string text[3];
};
PlainForm forms[16];

const PlainForm &formOf(const char *capability)
{
    int unused = -1;
    for (int i = 0; i < 16; i++) {
        if (forms[i].capability == capability) return forms[i];
        if (unused < 0 && !forms[i].capability) unused = i;
    }
    static PlainForm none;
    if (unused < 0) return none;
    PlainForm &f = forms[unused];
    f.capability = capability;
    const char *p = capability;
    auto literal = [&p](std::string &into) {
        while (*p && *p != '%') into += *p++;
        return into.find("$<") == std::string::npos;
    };
    bool ok = literal(f.text[0]);
    if (ok && strncmp(p, "%i", 2) == 0) f.increment = true, p += 2;
    ok = ok && strncmp(p, "%p1%d", 5) == 0;
    if (ok) {
        p += 5;
        f.parameters = 1;
        ok = literal(f.text[1]);
    }
    if (ok && *p) {
        ok = strncmp(p, "%p2%d", 5) == 0;
        if (ok) {
            p += 5;
            f.parameters = 2;
            ok = literal(f.text[2]) && !*p;
        }
    }
    f.plain = ok;
    return f;
}

void appendNumber(int n)
{
    char digits[12];
    int length = 0;
    unsigned value = n < 0 ? 0 : (unsigned)n;
    do {
        digits[length++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (length) target->push_back(digits[--length]);
}

void sendParameters(const char *capability, int count, int a, int b)
{
    if (!capability) return;
    const PlainForm &f = formOf(capability);
    if (!f.plain || f.parameters != count) {
        send(count == 1 ? tiparm(capability, a) : tiparm(capability, a, b));
        return;
    }
    int step = f.increment ? 1 : 0;
    *target += f.text[0];
    appendNumber(a + step);
    *target += f.text[1];
    if (count == 2) {
        appendNumber(b + step);
        *target += f.text[2];
    }
}

void send1(const char *capability, int a)
{
    sendParameters(capability, 1, a, 0);
}

void send2(const char *capability, int a, int b)
{
    sendParameters(capability, 2, a, b);
}

// The colour sequences, worked out once per colour.
std::string foregrounds[256], backgrounds[256];

void sendColour(bool foreground, int colour)
{
    std::string &known = (foreground ? foregrounds : backgrounds)[colour & 255];
    if (known.empty()) {
        target = &known;
        send1(foreground ? caps.setaf : caps.setab, colour);
        target = &out;
    }
    out += known;
}

const char *stringCap(const char *name)
{
    const char *s = capability(name);
    return s && *s ? s : nullptr;
}

void learnCapabilities()
{
    caps.cup = stringCap("cup");
    caps.hpa = stringCap("hpa");
    caps.vpa = stringCap("vpa");
    caps.cr = stringCap("cr");
    caps.cuf = stringCap("cuf");
    caps.cuf1 = stringCap("cuf1");
    caps.cub1 = stringCap("cub1");
    caps.cud1 = stringCap("cud1");
    caps.sgr0 = stringCap("sgr0");
    caps.setaf = stringCap("setaf");
    caps.setab = stringCap("setab");
    caps.bold = stringCap("bold");
    caps.rev = stringCap("rev");
    caps.smacs = stringCap("smacs");
    caps.rmacs = stringCap("rmacs");
    caps.enacs = stringCap("enacs");
    caps.el = stringCap("el");
    caps.ech = stringCap("ech");
    caps.rep = stringCap("rep");
    caps.clear = stringCap("clear");
    caps.csr = stringCap("csr");
    caps.ind = stringCap("ind");
    caps.indn = stringCap("indn");
    caps.ri = stringCap("ri");
    caps.rin = stringCap("rin");
    caps.sc = stringCap("sc");
    caps.rc = stringCap("rc");
    caps.civis = stringCap("civis");
    caps.cnorm = stringCap("cnorm");
    caps.cvvis = stringCap("cvvis");
    caps.bel = stringCap("bel");
    caps.Ss = stringCap("Ss");
    caps.Se = stringCap("Se");
    caps.am = tigetflag("am") > 0;
    caps.xenl = tigetflag("xenl") > 0;
    caps.bce = tigetflag("bce") > 0;
    // A repeat given as the glyph and a sequence of its own (ESC [ n b) can
    // follow a glyph of several bytes; any other form is left alone.
    if (caps.rep) {
        const char *sample = tiparm(caps.rep, 'X', 3);
        if (!sample || sample[0] != 'X' || sample[1] != 27) caps.rep = nullptr;
    }
    // That repeat (ECMA-48's REP) is of the glyph before it, whatever its
    // size, on the terminals that have it, but tmux repeats only an ASCII
    // one: a description of the terminal outside, seen from inside tmux or
    // screen, is trusted for ASCII alone.
    caps.repeatsAnyGlyph = caps.rep && !getenv("TMUX") && !getenv("STY");
    memset(caps.acs, 0, sizeof caps.acs);
    if (const char *pairs = stringCap("acsc"))
        for (; pairs[0] && pairs[1]; pairs += 2)
            if ((unsigned char)pairs[0] < 128) caps.acs[(unsigned char)pairs[0]] = pairs[1];
    if (!caps.smacs || !caps.rmacs) memset(caps.acs, 0, sizeof caps.acs);
}

void learnGlyphs()
{
    for (int c = 0; c < 256; c++) {
        Glyph &g = glyphs[c];
        g.acs = false;
        if (unicode) {
            uint32_t u = cp437::toUnicode((uint8_t)c);
            // A glyph the terminal would not draw one column wide would
            // shift the rest of the row.
            if (wcwidth((wchar_t)u) != 1) u = (uint32_t)cp437::asciiStandIn((uint8_t)c);
            g.length = (uint8_t)cp437::utf8(u, g.bytes);
        } else if (char letter = cp437::acsLetter((uint8_t)c); letter && caps.acs[(int)letter]) {
            g.bytes[0] = caps.acs[(int)letter];
            g.length = 1;
            g.acs = true;
        } else {
            g.bytes[0] = cp437::asciiStandIn((uint8_t)c);
            g.length = 1;
        }
        g.blank = g.length == 1 && g.bytes[0] == ' ' && !g.acs;
    }
}

// The look of a PC attribute byte on this terminal.
Look lookOf(uint8_t attribute)
{
    Look look;
    int fg = attribute & 15, bg = attribute >> 4 & 15;
    bool monochrome = (hostvideo::video.modeWord & 0xFF) == 7 || colourCount < 8;
    if (monochrome) {
        if ((bg & 7) == 7 && (fg & 7) != 7)
            look.reverse = true;
        else if (fg & 8)
            look.bold = true;
        return look;
    }
    // PC colour numbers to ANSI ones: the PC has blue where ANSI has red.
    static const short ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    look.fg = ansi[fg & 7];
    look.bg = ansi[bg & 7];
    if (colourCount >= 16) {
        if (fg & 8) look.fg = (short)(look.fg + 8);
        if (bg & 8) look.bg = (short)(look.bg + 8);
    } else if (fg & 8) {
        look.bold = true;
    }
    return look;
}

// Two cells that look alike: blanks differ only in what shows of a blank.
bool alike(uint16_t a, uint16_t b)
{
    // A cell of that very value (a blank 255 white on white, blinking) is
    // drawn again each time rather than taken for shown.
    if (a == UNKNOWN || b == UNKNOWN) return false;
    if (a == b) return true;
    if (!glyphs[a & 0xFF].blank || !glyphs[b & 0xFF].blank) return false;
    Look x = lookOf((uint8_t)(a >> 8)), y = lookOf((uint8_t)(b >> 8));
    return x.bg == y.bg && x.reverse == y.reverse;
}

void leaveAcs()
{
    if (inAcs) send(caps.rmacs);
    inAcs = false;
}

void setLook(const Look &want)
{
    if (lookKnown && shownLook == want) return;
    Look now = lookKnown ? shownLook : Look();
    bool reset = !lookKnown || (now.bold && !want.bold) || (now.reverse && !want.reverse) ||
                 (now.fg >= 0 && want.fg < 0) || (now.bg >= 0 && want.bg < 0);
    if (reset) {
        // Some terminals' sgr0 also ends the line-drawing set, others not.
        leaveAcs();
        send(caps.sgr0);
        now = Look();
    }
    if (want.fg >= 0 && want.fg != now.fg) sendColour(true, want.fg);
    if (want.bg >= 0 && want.bg != now.bg) sendColour(false, want.bg);
    if (want.bold && !now.bold) send(caps.bold);
    if (want.reverse && !now.reverse) send(caps.rev);
    shownLook = want;
    lookKnown = true;
}

// ---- cursor movement

// The cheapest of the ways from the cursor to (r, c), into moveBytes.
std::string moveBytes, candidate;

void consider(void (*build)(int, int), int r, int c, bool &found)
{
    candidate.clear();
    target = &candidate;
    build(r, c);
    target = &out;
    if (!found || candidate.size() < moveBytes.size()) moveBytes.swap(candidate);
    found = true;
}

void byAddress(int r, int c)
{
    send2(caps.cup, r, c);
}

void byColumn(int, int c)
{
    send1(caps.hpa, c);
}

void byReturn(int, int)
{
    send(caps.cr);
}

void byReturnAndRow(int r, int)
{
    send(caps.cr);
    send1(caps.vpa, r);
}

void byReturnAndDown(int, int)
{
    send(caps.cr);
    send(caps.cud1);
}

void byRow(int r, int)
{
    send1(caps.vpa, r);
}

void byDown(int, int)
{
    send(caps.cud1);
}

void byRight(int, int c)
{
    if (c - column == 1 && caps.cuf1)
        send(caps.cuf1);
    else
        send1(caps.cuf, c - column);
}

void byLeft(int, int)
{
    send(caps.cub1);
}

// The cells on the way sent again, where they are on the terminal already
// and drawn as the terminal draws now.
bool gapResendable(int r, int c)
{
    if (c <= column || c - column > 4 || !lookKnown) return false;
    for (int i = column; i < c; i++) {
        uint16_t cell = shadow[r][i];
        if (cell == UNKNOWN || cell != hostvideo::video.cells[r][i]) return false;
        if (glyphs[cell & 0xFF].acs != inAcs || !(lookOf((uint8_t)(cell >> 8)) == shownLook)) return false;
    }
    return true;
}

void byResending(int r, int c)
{
    for (int i = column; i < c; i++) {
        const Glyph &g = glyphs[shadow[r][i] & 0xFF];
        target->append(g.bytes, g.length);
    }
}

// A line down from this row moves the cursor without scrolling.
bool downIsSafe()
{
    return caps.cud1 && row != regionBottom && row < screenRows - 1;
}

void moveTo(int r, int c)
{
    if (row == r && column == c && !wrapPending) return;
    if (wrapPending && r == row + 1 && c == 0) {
        // The next glyph goes there by itself.
        row = r;
        column = c;
        wrapPending = false;
        return;
    }
    bool found = false;
    if (!caps.cup) {
        row = column = -1;  // (a terminal without one is refused at start)
        return;
    }
    consider(byAddress, r, c, found);
    if (row >= 0 && column >= 0) {
        bool sameRow = row == r;
        if (sameRow && caps.hpa) consider(byColumn, r, c, found);
        if (c == 0 && caps.cr) {
            if (sameRow) consider(byReturn, r, c, found);
            if (!sameRow && caps.vpa) consider(byReturnAndRow, r, c, found);
            if (r == row + 1 && downIsSafe()) consider(byReturnAndDown, r, c, found);
        }
        if (!wrapPending) {
            if (column == c && caps.vpa) consider(byRow, r, c, found);
            if (column == c && r == row + 1 && downIsSafe()) consider(byDown, r, c, found);
            if (sameRow && c > column && (caps.cuf || (c - column == 1 && caps.cuf1)))
                consider(byRight, r, c, found);
            if (sameRow && c == column - 1 && caps.cub1) consider(byLeft, r, c, found);
            if (sameRow && gapResendable(r, c)) consider(byResending, r, c, found);
        }
    }
    out += moveBytes;
    row = r;
    column = c;
    wrapPending = false;
}

// The cursor after a glyph written at the last column of a row.
void afterLastColumn()
{
    if (screenColumns > COLUMNS) {
        column = COLUMNS;
        return;
    }
    // Only a terminal that wraps late (xenl) holds the cursor on the row; one
    // that wraps at once scrolls at the bottom and may not say where it went.
    if (caps.am && caps.xenl && row != regionBottom && row < screenRows - 1) {
        column = COLUMNS - 1;
        wrapPending = true;
    } else {
        row = column = -1;
    }
}

// ---- cells

void writeGlyph(int r, int c, uint16_t cell)
{
    const Glyph &g = glyphs[cell & 0xFF];
    moveTo(r, c);
    if (row < 0) return;  // nowhere to go without an address
    setLook(lookOf((uint8_t)(cell >> 8)));
    if (g.acs != inAcs) {
        send(g.acs ? caps.smacs : caps.rmacs);
        inAcs = g.acs;
    }
    out.append(g.bytes, g.length);
    shadow[r][c] = cell;
    column = c + 1;
    wrapPending = false;
    if (column == COLUMNS) afterLastColumn();
}

// How many cells from c on are the same glyph and look (a run the terminal
// can repeat or erase), all of them to be changed.
int runFrom(int r, int c)
{
    const uint16_t *cells = hostvideo::video.cells[r];
    int end = c + 1;
    while (end < COLUMNS && cells[end] == cells[c] && !alike(cells[end], shadow[r][end])) end++;
    return end - c;
}

// A run of blanks erased where that is shorter than sending them; the
// cursor stays where it is.  True when done.
bool eraseRun(int r, int c, int count)
{
    uint16_t cell = hostvideo::video.cells[r][c];
    Look look = lookOf((uint8_t)(cell >> 8));
    // Erasing fills with the background colour on a terminal with bce and
    // without one only where the look is the terminal's own.
    if (look.reverse || (!caps.bce && !(look == Look()))) return false;
    bool toEnd = c + count == COLUMNS && screenColumns == COLUMNS;
    const char *how = toEnd && caps.el ? caps.el : caps.ech;
    if (!how) return false;
    std::string bytes;
    target = &bytes;
    if (how == caps.el)
        send(caps.el);
    else
        send1(caps.ech, count);
    target = &out;
    // The cursor has to be moved on after it as well.
    if ((int)bytes.size() + (toEnd ? 0 : 4) >= count) return false;
    moveTo(r, c);
    if (row < 0) return false;
    setLook(look);
    out += bytes;
    for (int i = c; i < c + count; i++) shadow[r][i] = cell;
    return true;
}

// A run of one glyph sent once and repeated by the terminal: how many
// cells it drew, or 0.
int repeatRun(int r, int c, int count)
{
    // The last column's wrap is left to the ordinary way.
    if (c + count == COLUMNS) count--;
    if (!caps.rep || count < 2) return 0;
    uint16_t cell = hostvideo::video.cells[r][c];
    const Glyph &g = glyphs[cell & 0xFF];
    if (g.length > 1 && !caps.repeatsAnyGlyph) return 0;
    std::string bytes;
    target = &bytes;
    send2(caps.rep, 'X', count);
    target = &out;
    // The repeat's own bytes after the glyph (the 'X' of the sample).
    if ((int)bytes.size() - 1 >= (count - 1) * g.length) return 0;
    writeGlyph(r, c, cell);
    if (row < 0) return 0;
    out.append(bytes, 1, std::string::npos);
    for (int i = c + 1; i < c + count; i++) shadow[r][i] = cell;
    column = c + count;
    return count;
}

void drawRow(int r)
{
    const uint16_t *cells = hostvideo::video.cells[r];
    for (int c = 0; c < COLUMNS;) {
        if (alike(cells[c], shadow[r][c])) {
            c++;
            continue;
        }
        int count = runFrom(r, c);
        if (count > 2) {
            if (glyphs[cells[c] & 0xFF].blank && eraseRun(r, c, count)) {
                c += count;
                continue;
            }
            if (int drawn = repeatRun(r, c, count)) {
                c += drawn;
                continue;
            }
        }
        writeGlyph(r, c, cells[c]);
        c++;
    }
}

// ---- scrolling

void setRegion(int top, int bottom)
{
    if (top == regionTop && bottom == regionBottom) return;
    // The region's change sends the cursor home; saved and restored around
    // it where the terminal can, since the scroll wants it on an edge row.
    bool keep = row >= 0 && !wrapPending && caps.sc && caps.rc;
    if (keep) send(caps.sc);
    send2(caps.csr, top, bottom);
    if (keep)
        send(caps.rc);
    else
        row = column = -1, wrapPending = false;
    regionTop = top;
    regionBottom = bottom;
}

void fullRegion()
{
    if (caps.csr) setRegion(0, screenRows - 1);
}

// Rows that moved up or down together are scrolled on the terminal rather
// than drawn again: the longest band of rows now equal to the shadow's rows
// a few rows off.
void scrollMovedRows()
{
    if (!caps.csr || screenRows != ROWS) return;
    auto same = [](int now, int shown) {
        return memcmp(hostvideo::video.cells[now], shadow[shown], sizeof shadow[0]) == 0;
    };
    int first = 0, last = ROWS - 1;
    while (first < ROWS && same(first, first)) first++;
    while (last > first && same(last, last)) last--;
    if (last - first < 2) return;
    int bestStart = 0, bestLength = 0, bestShift = 0;
    for (int shift = -(last - first); shift <= last - first; shift++) {
        if (shift == 0) continue;
        int length = 0;
        for (int r = first; r <= last; r++) {
            int from = r + shift;
            if (from >= first && from <= last && !same(r, r) && same(r, from)) {
                length++;
                if (length > bestLength) {
                    bestLength = length;
                    bestStart = r - length + 1;
                    bestShift = shift;
                }
            } else {
                length = 0;
            }
        }
    }
    // A row drawn again costs some forty bytes; a scroll a dozen or two.
    if (bestLength < 2) return;
    int k = bestShift > 0 ? bestShift : -bestShift;
    int top = bestShift > 0 ? bestStart : bestStart + bestShift;
    int bottom = bestShift > 0 ? bestStart + bestLength - 1 + bestShift : bestStart + bestLength - 1;
    bool up = bestShift > 0;
    if (up ? !(caps.ind || caps.indn) : !(caps.ri || caps.rin)) return;
    // The rows scrolled in are blank in the colour set; the colour of the
    // rows drawn there next, where erasing keeps it.
    int revealed = up ? bottom : top;
    Look fill = lookOf((uint8_t)(hostvideo::video.cells[revealed][COLUMNS / 2] >> 8));
    bool filled = !fill.reverse && !fill.bold && (caps.bce || fill == Look());
    if (filled) setLook(fill);
    setRegion(top, bottom);
    if (k > 1 && (up ? caps.indn : caps.rin)) {
        send1(up ? caps.indn : caps.rin, k);
    } else {
        int edge = up ? bottom : top;
        moveTo(edge, row == edge && column >= 0 && !wrapPending ? column : 0);
        for (int i = 0; i < k; i++) send(up ? caps.ind : caps.ri);
    }
    if (up)
        memmove(shadow[top], shadow[top + k], sizeof shadow[0] * (size_t)(bottom - top + 1 - k));
    else
        memmove(shadow[top + k], shadow[top], sizeof shadow[0] * (size_t)(bottom - top + 1 - k));
    uint16_t blank = filled ? (uint16_t)(hostvideo::video.cells[revealed][COLUMNS / 2] & 0xFF00) | ' '
                            : UNKNOWN;
    for (int i = 0; i < k; i++)
        for (uint16_t &cell : shadow[up ? bottom - i : top + i]) cell = blank;
}

// ---- the cursor shown

void showCursor()
{
    int visibility = 0, style = 0;
    if (hostvideo::cursorVisible()) {
        uint16_t shape = hostvideo::video.cursorShape;
        int first = shape >> 8 & 0x1F, last = shape & 0x1F;
        bool block = first <= last / 2;
        visibility = block ? 2 : 1;
        style = block ? 2 : 4;
        moveTo(hostvideo::video.cursorRow, hostvideo::video.cursorColumn);
    }
    if (visibility != shownCursor) {
        const char *how = visibility == 0 ? caps.civis : visibility == 2 && caps.cvvis ? caps.cvvis : caps.cnorm;
        send(how);
        shownCursor = visibility;
    }
    if (caps.Ss && style && style != shownStyle) {
        send1(caps.Ss, style);
        shownStyle = style;
    }
}

// Everything the terminal shows forgotten: drawn afresh from a clear screen.
void clearScreen()
{
    leaveAcs();
    // Cleared in the colour most of the screen has, where clearing keeps it.
    uint16_t middle = hostvideo::video.cells[ROWS / 2][COLUMNS / 2];
    Look fill = lookOf((uint8_t)(middle >> 8));
    bool filled = !fill.reverse && !fill.bold && (caps.bce || fill == Look());
    setLook(filled ? fill : Look());
    fullRegion();
    send(caps.clear);
    row = column = 0;
    wrapPending = false;
    uint16_t blank = filled ? (uint16_t)((middle & 0xFF00) | ' ') : UNKNOWN;
    for (auto &r : shadow)
        for (uint16_t &cell : r) cell = blank;
    cleared = true;
}

}  // namespace

void flushOutput()
{
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // a terminal gone (or full after a hang-up) takes nothing more
    }
    out.clear();
}

void sendString(const char *capability)
{
    send(capability);
}

namespace {

void showTooSmall()
{
    if (tooSmallShown) return;
    tooSmallShown = true;
    cleared = false;
    char line[120];
    snprintf(line, sizeof line, "bootpad needs a window of %dx%d; this one is %dx%d", COLUMNS, ROWS,
             screenColumns, screenRows);
    int length = (int)strlen(line);
    if (length > screenColumns) length = screenColumns;
    leaveAcs();
    setLook(Look());
    send(caps.clear);
    send2(caps.cup, screenRows / 2, (screenColumns - length) / 2);
    out.append(line, (size_t)length);
    row = column = -1;
    if (shownCursor != 0) {
        send(caps.civis);
        shownCursor = 0;
    }
    for (auto &r : shadow)
        for (uint16_t &cell : r) cell = UNKNOWN;
    flushOutput();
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
    terminal.holding = height < ROWS || width < COLUMNS;
    // The region the terminal keeps is no longer known after a resize.
    regionTop = regionBottom = -1;
    for (auto &r : shadow)
        for (uint16_t &cell : r) cell = UNKNOWN;
    cleared = tooSmallShown = false;
}

void startScreen(bool utf8, int colours, int height, int width)
{
    unicode = utf8;
    for (PlainForm &f : forms) f = PlainForm();
    for (int i = 0; i < 256; i++) foregrounds[i].clear(), backgrounds[i].clear();
    learnCapabilities();
    colourCount = caps.setaf && caps.setab ? colours : 0;
    learnGlyphs();
    screenRows = height;
    screenColumns = width;
    send(caps.enacs);
    row = column = -1;
    wrapPending = inAcs = lookKnown = false;
    // Whatever region a program before left set.
    regionTop = regionBottom = -1;
    shownCursor = shownStyle = -1;
    for (auto &r : shadow)
        for (uint16_t &cell : r) cell = UNKNOWN;
    cleared = tooSmallShown = false;
}

void present()
{
    if (!terminal.isStarted) return;
    followSize();
    if (terminal.holding) {
        showTooSmall();
        return;
    }
    if (!cleared) clearScreen();
    scrollMovedRows();
    for (int r = 0; r < ROWS; r++) drawRow(r);
    showCursor();
    flushOutput();
}

void ringBell()
{
    if (!terminal.isStarted) return;
    send(caps.bel);
    flushOutput();
}

void endScreen()
{
    leaveAcs();
    if (caps.Se && shownStyle > 0) send(caps.Se);
    send(caps.sgr0);
    lookKnown = false;
    fullRegion();
    // The shell's prompt goes on the last row, cleared of bootpad's colours,
    // on a terminal that keeps no second screen.
    if (caps.cup) send2(caps.cup, screenRows - 1, 0);
    if (colourCount > 0) send(caps.el);
    send(caps.cnorm);
}

}  // namespace termscreen
