// The terminal taken over and given back: whether it can show the cell
// screen at all (its terminfo description, read once and kept for the
// run), raw mode with the keypad, colours and bracketed paste, and the
// terminal left as it was found.
#define NCURSES_WIDECHAR 1
#include "platform/host/terminal/io.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/host/machine/video.h"
#include "platform/host/terminal/internal.h"

namespace termscreen {

TerminalState terminal;

namespace {

const char *pasteOn;        // bracketed paste on and off
const char *pasteOff;
bool altModesSet;           // xterm's Alt modes saved and set at start
struct termios foundModes;  // the terminal's modes as found

// xterm sends Alt-q as the 8-bit character by default (in a UTF-8 locale
// "ñ"), which would be typed into the file.  Its "meta sends escape" (1036)
// and "alt sends escape" (1039) modes make it ESC q, the Alt-Q the parser
// knows.  Each is saved first and restored at the end (XTSAVE, XTRESTORE),
// so the shell gets the terminal's own settings back; a killed bootpad
// leaves them on, and a shell reads ESC q as the same Meta key.
const char altModesOn[] = "\033[?1036s\033[?1039s\033[?1036h\033[?1039h";
const char altModesOff[] = "\033[?1036r\033[?1039r";

// An xterm or a terminal that calls itself one (TERM xterm-256color, or a
// terminfo entry described as an xterm).  Others (tmux, the Linux console,
// rxvt) send Alt as ESC already, and a terminal that knows nothing of the
// modes ignores them.
bool xtermLike(const char *type)
{
    if (strncmp(type, "xterm", 5) == 0) return true;
    const char *description = longname();
    return description && strstr(description, "xterm") != nullptr;
}

}  // namespace

const char *capability(const char *name)
{
    char *s = tigetstr(name);
    return s == (char *)-1 ? nullptr : s;
}

const char *keyCapability(const char *name)
{
    struct Entry {
        const char *name, *value;
    };
    static std::vector<Entry> keys;
    static const TERMINAL *madeFor;
    // Absent (null) or cancelled ((char *)-1) in the description.
    auto present = [](const char *value) { return value != nullptr && value != (const char *)-1; };
    if (madeFor != cur_term) {
        keys.clear();
        madeFor = cur_term;
        if (const TERMTYPE *type = (const TERMTYPE *)cur_term) {
            // The standard strings first, in the order of strnames; the
            // extended ones after them, named after the booleans' and
            // numbers' extended names.
            int standard = type->num_Strings - type->ext_Strings;
            for (int i = 0; i < standard && strnames[i]; i++)
                if (strnames[i][0] == 'k' && present(type->Strings[i]))
                    keys.push_back({strnames[i], type->Strings[i]});
            int named = type->ext_Booleans + type->ext_Numbers;
            for (int i = 0; i < type->ext_Strings; i++) {
                const char *extended = type->ext_Names[named + i];
                const char *value = type->Strings[standard + i];
                if (extended[0] == 'k' && present(value)) keys.push_back({extended, value});
            }
            std::sort(keys.begin(), keys.end(),
                      [](const Entry &a, const Entry &b) { return strcmp(a.name, b.name) < 0; });
        }
    }
    auto at = std::lower_bound(keys.begin(), keys.end(), name,
                               [](const Entry &e, const char *n) { return strcmp(e.name, n) < 0; });
    return at != keys.end() && strcmp(at->name, name) == 0 ? at->value : nullptr;
}

// The terminal's size: the kernel's, else LINES and COLUMNS, else the
// description's.
static void sizeOfTerminal(int &height, int &width)
{
    height = tigetnum("lines");
    width = tigetnum("cols");
    terminalSize(height, width);
    if (const char *l = getenv("LINES")) height = atoi(l) > 0 ? atoi(l) : height;
    if (const char *c = getenv("COLUMNS")) width = atoi(c) > 0 ? atoi(c) : width;
}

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
    sizeOfTerminal(height, width);
    colours = tigetnum("colors") >= 8;
    // The description stays for the run: the screen and the keys read it.
    if (height < hostvideo::ROWS || width < hostvideo::COLUMNS) return TERMINAL_TOO_SMALL;
    return TERMINAL_USABLE;
}

int escapeDelayMs()
{
    static int delay = -1;
    if (delay < 0) {
        const char *text = getenv("ESCDELAY");
        char *end = nullptr;
        long value = text ? strtol(text, &end, 10) : 0;
        // A slow link may want a second; more would make Esc feel dead.
        delay = text && *text && *end == 0 && value > 0 && value <= 1000 ? (int)value : 25;
    }
    return delay;
}

bool start(std::string &message)
{
    const char *codeset = nl_langinfo(CODESET);
    bool unicode = codeset && strcmp(codeset, "UTF-8") == 0;
    // SIGWINCH is ours: the screen follows the size at its next chance.
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSizeChange;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
    prepareWait();
    if (!cur_term || tcgetattr(STDIN_FILENO, &foundModes) != 0) {
        message = "bootpad: the terminal cannot be set up";
        return false;
    }
    // Raw: every key byte as it comes (Ctrl-C, Ctrl-S and Ctrl-Z too),
    // nothing echoed, nothing added to what is written.
    struct termios modes = foundModes;
    modes.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~(tcflag_t)OPOST;
    modes.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0) {
        message = "bootpad: the terminal cannot be set up";
        return false;
    }
    terminal.isStarted = true;
    sendString(capability("smcup"));
    // The keypad in application mode (ESC O M for its Enter ...); the
    // bytes are read and parsed here.
    sendString(capability("smkx"));
    int colourCount = tigetnum("colors");
    learnKeys(unicode);
    // Bracketed paste where the description says how, else the xterm
    // sequence, which terminals without the mode ignore.
    pasteOn = capability("BE");
    pasteOff = capability("BD");
    if (!pasteOn || !pasteOff) {
        pasteOn = "\033[?2004h";
        pasteOff = "\033[?2004l";
    }
    sendString(pasteOn);
    const char *type = getenv("TERM");
    altModesSet = type && xtermLike(type);
    if (altModesSet) sendString(altModesOn);
    int height = 0, width = 0;
    sizeOfTerminal(height, width);
    startScreen(unicode, colourCount > 0 ? colourCount : 0, height, width);
    return true;
}

bool started()
{
    return terminal.isStarted;
}

void finish(bool hungUp)
{
    if (!terminal.isStarted) return;
    terminal.isStarted = false;
    if (hungUp) {
        int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    }
    endScreen();
    if (!hungUp) sendString(pasteOff);
    if (!hungUp && altModesSet) sendString(altModesOff);
    sendString(capability("rmkx"));
    sendString(capability("rmcup"));
    flushOutput();
    tcsetattr(STDIN_FILENO, hungUp ? TCSANOW : TCSADRAIN, &foundModes);
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_UNBLOCK, &resize, nullptr);
}

}  // namespace termscreen
