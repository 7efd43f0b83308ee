// The terminal program: bootpad on a POSIX terminal.  The folder it starts
// in decides drive C:, the screen is the shared cell array shown through
// curses, and hang-up or termination leaves the way Alt-Q does, with every
// file put back.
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

void onEndSignal(int signalNumber)
{
    endSignal = signalNumber;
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
        line += '\n';
        fputs(line.c_str(), stdout);
    }
    fflush(stdout);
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

uint16_t biosGetVideoMode(void)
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
    char *here = getcwd(nullptr, 0);
    if (!here) {
        fprintf(stderr, "bootpad: cannot tell the current folder: %s\n", strerror(errno));
        return 1;
    }
    hostfs::setUpDrives(here);
    free(here);
    std::string argument = argc > 1 ? argv[1] : "";
    if (argument.find('/') != std::string::npos) argument = hostfs::toDosPath(argument);
    if (argument.size() > 80) {
        fprintf(stderr, "bootpad: the path %s is longer than the 80 characters a DOS path may have\n",
                argument.c_str());
        return 1;
    }
    int rows = 0, columns = 0;
    bool colours = false;
    std::string message;
    termscreen::Check check = termscreen::checkTerminal(rows, columns, colours, message);
    if (check == termscreen::TERMINAL_FAILED) {
        fprintf(stderr, "%s\n", message.c_str());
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
            fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
    }
    catchEndSignals();
    bootpadMain(argument.empty() ? nullptr : argument.c_str());
}
