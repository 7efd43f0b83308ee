// The terminal program: bootpad on a POSIX terminal.  The folder it starts
// in (or a disk image named with --image) decides drive C:, the screen is
// the shared cell array shown through curses, and hang-up or termination
// leaves the way Alt-Q does, with every file put back.
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/host/cp437.h"
#include "platform/host/environment.h"
#include "platform/host/hostfs.h"
#include "platform/host/hostvideo.h"
#include "platform/host/terminal_io.h"
#include "platform/platform.h"

extern char **environ;

namespace {

volatile sig_atomic_t endSignal;  // SIGHUP, SIGTERM or SIGINT once one came
bool terminalGone;                // the terminal reported a hang-up itself
bool keyWaiting;
uint16_t waitingKey;
bool exitRegistered;
bool exitStarted;
int foundRows, foundColumns;      // the size of a terminal too small

// Text for standard error with every control byte shown escaped: a path or
// argument must not set the terminal's title or move its cursor.  UTF-8
// characters pass, other bytes of 128 and above are escaped too.
std::string shown(const std::string &text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool plain = length == 1 && c >= 0x20 && c != 0x7F;
        if (length > 1 && i + length <= text.size()) {
            plain = true;
            for (size_t k = 1; k < length; k++)
                if (((unsigned char)text[i + k] & 0xC0) != 0x80) plain = false;
            // U+0080 to U+009F are control characters as well.
            if (c == 0xC2 && (unsigned char)text[i + 1] < 0xA0) plain = false;
            if (c == 0xC0 || c == 0xC1) plain = false;
        }
        if (plain) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02x", c);
        out += escape;
        i++;
    }
    return out;
}

void complain(const std::string &message)
{
    fprintf(stderr, "%s\n", shown(message).c_str());
}

void onEndSignal(int signalNumber)
{
    endSignal = signalNumber;
    // Coming between the look at endSignal and the wait, the signal would
    // otherwise leave the wait to the next key.
    termscreen::wakeWait();
}

void catchEndSignals()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the wait for a key must come back at once.
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The keyboard gives Ctrl-C as a character (raw mode); an interrupt sent
    // from outside ends the run as a terminate does, files put back.
    sigaction(SIGINT, &action, nullptr);
}

bool hungUp()
{
    return endSignal == SIGHUP || terminalGone;
}

// The cells as plain text after the program: rows down to the last one with
// text on it or the cursor, blanks at row ends dropped.
void printScreen()
{
    const char *codeset = nl_langinfo(CODESET);
    bool unicode = codeset && strcmp(codeset, "UTF-8") == 0;
    int last = -1;
    for (int r = 0; r < hostvideo::ROWS; r++)
        for (int c = 0; c < hostvideo::COLUMNS; c++) {
            uint8_t ch = (uint8_t)(hostvideo::cells[r][c] & 0xFF);
            if (ch != ' ' && ch != 0 && ch != 0xFF) last = r;
        }
    if (hostvideo::cursorRow >= 0 && hostvideo::cursorRow < hostvideo::ROWS &&
        hostvideo::cursorRow > last)
        last = hostvideo::cursorRow;
    for (int r = 0; r <= last; r++) {
        std::string line;
        int end = hostvideo::COLUMNS;
        while (end > 0) {
            uint8_t ch = (uint8_t)(hostvideo::cells[r][end - 1] & 0xFF);
            if (ch != ' ' && ch != 0 && ch != 0xFF) break;
            end--;
        }
        for (int c = 0; c < end; c++) {
            uint8_t ch = (uint8_t)(hostvideo::cells[r][c] & 0xFF);
            uint32_t u = cp437::toUnicode(ch);
            if (!unicode) {
                line += cp437::asciiStandIn(ch);
            } else if (u < 0x80) {
                line += (char)u;
            } else if (u < 0x800) {
                line += (char)(0xC0 | u >> 6);
                line += (char)(0x80 | (u & 0x3F));
            } else {
                line += (char)(0xE0 | u >> 12);
                line += (char)(0x80 | (u >> 6 & 0x3F));
                line += (char)(0x80 | (u & 0x3F));
            }
        }
        // The shell goes on where the program left its cursor: on the
        // cursor's own row, not below it.
        if (r < last || r != hostvideo::cursorRow) line += '\n';
        fputs(line.c_str(), stdout);
    }
    fflush(stdout);
}

const char usage[] =
    "Usage: bootpad [OPTION]... [--] [FILE]\n"
    "       bootpad --image IMAGE [--partition N] [--] [FILE]\n"
    "Edits the files that set up a PC at start-up, on a DOS drive kept as a folder.\n"
    "\n"
    "Without FILE, bootpad opens CONFIG.SYS and then AUTOEXEC.BAT of drive C:.\n"
    "With FILE it opens that file; only the first FILE is used.  \"--\" ends the\n"
    "options, so that \"bootpad -- --help\" edits a file called --help.\n"
    "\n"
    "  -i, --image IMAGE    drive C: is the FAT file system inside the disk image\n"
    "                       IMAGE (raw .img/.ima/.dsk/.hdd or fixed VHD), read and\n"
    "                       written directly, without mounting it.  Shut the\n"
    "                       emulator or virtual machine using the image down\n"
    "                       first: bootpad refuses an image another program holds.\n"
    "  -p, --partition N    the partition of the image to use (1-4 primary, 5 on\n"
    "                       logical); default the first FAT partition, or the\n"
    "                       whole image when it has no partition table.\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Keys: F1 AUTOEXEC.BAT, F2 CONFIG.SYS, F3 open a file, F4 WIN.INI,\n"
    "F5 SYSTEM.INI, F6 the next open file; keypad + puts \"rem \" before a line,\n"
    "keypad - takes it away; Ins switches insert and overtype; the arrows, Home,\n"
    "End, PgUp and PgDn move; Del and Backspace delete at and before the cursor;\n"
    "Tab puts four blanks.  Esc leaves, asking for each changed file whether to\n"
    "keep its changes; Alt-Q leaves and gives every file back.\n"
    "\n"
    "Drives: C: is the nearest folder at or above the current one that holds a\n"
    "CONFIG.SYS or an AUTOEXEC.BAT (else the top of a FAT file system, else the\n"
    "current folder), or with --image the FAT file system of the image; Z: is\n"
    "the whole file system.  A FILE with a / in it is a path of this system; any\n"
    "other FILE is a DOS path (C:\\DOS\\README.TXT).\n"
    "\n"
    "Files left beside an edited file: while bootpad runs, a hidden ed~N.tmp holds\n"
    "the text as it was opened; a file whose changes are kept leaves its old text\n"
    "as NAME.baz.  Every other file is given back as it was; one that cannot be\n"
    "is named at exit (\"Original kept in\" or \"Could not give back\").\n"
    "\n"
    "Exit status: 1 after every edit, whichever way it is left, and when bootpad\n"
    "cannot start (not a terminal, one smaller than 80x25, another bootpad on the\n"
    "drive, an image refused); 0 after --help and --version; 2 for an unknown\n"
    "option or a missing or bad option value.\n";

// What the command line asks for.
struct Options {
    const char *file = nullptr;  // the file to open (null: none)
    const char *image = nullptr; // drive C: is this disk image (null: the folder)
    int partition = 0;           // its partition, 0 for the first FAT one
};

// A usage fault on the command line: one line, the hint, status 2.
int badUsage(const std::string &what)
{
    complain("bootpad: " + what + " (bootpad --help shows the usage)");
    return 2;
}

// The value of an option that takes one, as "-i PATH", "--image PATH" or
// "--image=PATH"; null (and i unmoved) when a is not that option.
const char *optionValue(int argc, char **argv, int &i, const char *shortName,
                        const char *longName, bool &missing)
{
    const char *a = argv[i];
    missing = false;
    size_t longLength = strlen(longName);
    if (strncmp(a, longName, longLength) == 0 && a[longLength] == '=') return a + longLength + 1;
    if (strcmp(a, shortName) != 0 && strcmp(a, longName) != 0) return nullptr;
    if (i + 1 >= argc) {
        missing = true;
        return nullptr;
    }
    return argv[++i];
}

// The command line: 0 to go on with options, else the exit status to end
// with at once (-1 for 0 after --help or --version).
int readOptions(int argc, char **argv, Options &options)
{
    bool optionsEnded = false, partitionGiven = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!optionsEnded && strcmp(a, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && a[0] == '-') {
            if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
                fputs(usage, stdout);
                return fflush(stdout) == 0 ? -1 : 1;
            }
            if (strcmp(a, "--version") == 0 || strcmp(a, "-V") == 0) {
                printf("bootpad %s\n", BOOTPAD_VERSION);
                return fflush(stdout) == 0 ? -1 : 1;
            }
            bool missing = false;
            if (const char *image = optionValue(argc, argv, i, "-i", "--image", missing)) {
                if (!image[0]) return badUsage("--image needs the path of a disk image");
                options.image = image;
                continue;
            }
            if (missing) return badUsage(std::string(a) + " needs a value");
            if (const char *number = optionValue(argc, argv, i, "-p", "--partition", missing)) {
                char *end = nullptr;
                long n = strtol(number, &end, 10);
                if (!number[0] || *end || n < 1 || n > 63)
                    return badUsage(std::string("the partition number ") + number +
                                    " is not one from 1 to 63");
                options.partition = (int)n;
                partitionGiven = true;
                continue;
            }
            if (missing) return badUsage(std::string(a) + " needs a value");
            return badUsage(std::string("unknown option '") + a + "'");
        }
        if (!options.file) options.file = a;
    }
    if (partitionGiven && !options.image) return badUsage("--partition goes with --image");
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keyboard, bell and the outside world

int keyReady(void)
{
    if (endSignal || terminalGone || keyWaiting) return 1;
    // A screen too small was never set up: nothing can be asked, and any
    // question gets Esc.
    if (!termscreen::started()) return 1;
    for (;;) {
        termscreen::present();
        uint16_t key = 0;
        int got = termscreen::waitKey(key);
        if (got < 0) terminalGone = true;
        if (endSignal || terminalGone) return 1;
        if (got > 0) {
            waitingKey = key;
            keyWaiting = true;
            return 1;
        }
    }
}

uint16_t readKey(void)
{
    if (!keyWaiting) keyReady();
    if (!keyWaiting) return 0x011B;
    keyWaiting = false;
    return waitingKey;
}

void beep(void)
{
    if (!hungUp()) termscreen::ringBell();
}

int hangupRequested(void)
{
    return endSignal || terminalGone ? 1 : 0;
}

uint16_t getVideoMode(void)
{
    return hostvideo::modeWord;
}

int environmentString(int index, char *buffer, int size)
{
    return hostenv::copyString(environ, index, buffer, size);
}

// ---------------------------------------------------------------------------
// Process

void registerExitRoutine(void)
{
    exitRegistered = true;
}

void exitProcess(int status)
{
    // The exit routine runs once; an exit from inside it goes straight on to
    // giving the terminal back.
    if (!exitStarted) {
        exitStarted = true;
        hostfs::listWhole(true);
        if (exitRegistered) exitSequence();
    }
    if (termscreen::started()) {
        termscreen::finish(hungUp());
        if (!hungUp()) printScreen();
    } else if (foundColumns > 0) {
        fprintf(stderr, "bootpad: the terminal is %dx%d; bootpad needs at least %dx%d\n",
                foundColumns, foundRows, hostvideo::COLUMNS, hostvideo::ROWS);
    }
    exit(status);
}

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "");
    Options options;
    if (int status = readOptions(argc, argv, options)) return status < 0 ? 0 : status;
    char *here = getcwd(nullptr, 0);
    if (!here) {
        complain(std::string("bootpad: cannot tell the current folder: ") + strerror(errno));
        return 1;
    }
    hostfs::setUpDrives(here);
    free(here);
    // The image is C: in place of the folder; its own lock keeps a second
    // bootpad (or an emulator) off it.
    std::string busy;
    if (options.image) {
        if (!hostfs::useImage(options.image, options.partition, busy)) {
            complain("bootpad: " + busy);
            return 1;
        }
    } else if (!hostfs::holdDrive(busy)) {
        complain(busy);
        return 1;
    }
    std::string argument = options.file ? options.file : "";
    if (argument.find('/') != std::string::npos) argument = hostfs::toDosPath(argument);
    if (argument.size() > 80) {
        complain("bootpad: the path " + argument +
                 " is longer than the 80 characters a DOS path may have");
        return 1;
    }
    // Nothing is touched unless a person is there to drive the screen (what
    // is wrong with the drive or the argument is said first, to anyone).
    if (!isatty(STDIN_FILENO)) {
        fputs("bootpad: standard input is not a terminal\n", stderr);
        return 1;
    }
    if (!isatty(STDOUT_FILENO)) {
        fputs("bootpad: standard output is not a terminal\n", stderr);
        return 1;
    }
    int rows = 0, columns = 0;
    bool colours = false;
    std::string message;
    termscreen::Check check = termscreen::checkTerminal(rows, columns, colours, message);
    if (check == termscreen::TERMINAL_FAILED) {
        complain(message);
        return 1;
    }
    if (check == termscreen::TERMINAL_TOO_SMALL) {
        // A 40-column mode that no mode switch can widen: the program ends
        // without drawing.
        hostvideo::reset(0x2801, 0x0607);
        hostvideo::modeLocked = true;
        foundRows = rows;
        foundColumns = columns;
    } else {
        hostvideo::reset(colours ? 0x5003 : 0x5007, 0x0607);
        if (!termscreen::start(message)) {
            complain(message);
            return 1;
        }
    }
    catchEndSignals();
    bootpadMain(argument.empty() ? nullptr : argument.c_str());
}
