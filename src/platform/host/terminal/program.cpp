// The terminal program: bootpad on a POSIX terminal.  The folder it starts
// in (or a disk image named with --image) decides drive C:, the screen is
// the shared cell array written to the terminal, and hang-up or termination
// leaves the way Alt-Q does, with every file put back.
#include <errno.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/host/fs/fs.h"
#include "platform/host/machine/environment.h"
#include "platform/host/machine/video.h"
#include "platform/host/terminal/io.h"
#include "platform/host/terminal/program.h"
#include "platform/keys.h"
#include "platform/platform.h"

using termprogram::Options;
using termprogram::complain;
using termprogram::printScreen;
using programoptions::readOptions;

extern char **environ;

namespace {

volatile sig_atomic_t endSignal;  // SIGHUP, SIGTERM or SIGINT once one came
bool terminalGone;                // the terminal reported a hang-up itself
bool keyWaiting;
uint16_t waitingKey;
bool exitRegistered;
bool exitStarted;
int foundRows, foundColumns;      // the size of a terminal too small
std::string heldOutput;           // written while the screen was up

// A start refused before any file was opened (the terminal, the drive, the
// image, the path): a script tells it from an edit, which ends with 1.
const int REFUSED = 3;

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

}  // namespace

// ---------------------------------------------------------------------------
// Keyboard, bell and the outside world

namespace {

// How often a burst of keys typed ahead is shown on its way.
const long BURST_SHOWN_MS = 100;
// Keys were handled since the screen last went out, the first at this time.
bool keysUnshown;
struct timespec unshownSince;

long elapsedMs(const struct timespec &since)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)(now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

}  // namespace

int keyReady(void)
{
    if (endSignal || terminalGone || keyWaiting) return 1;
    // A screen too small was never set up: nothing can be asked, and any
    // question gets Esc.
    if (!termscreen::started()) return 1;
    for (;;) {
        // Keys already typed are handled before the screen goes out, so a
        // held key over a slow line draws its last state once, not every
        // step; a long burst still shows now and then that it is moving.
        uint16_t key = 0;
        int got = keysUnshown && elapsedMs(unshownSince) < BURST_SHOWN_MS ? termscreen::waitKey(key, false) : 0;
        if (got == 0) {
            termscreen::present();
            keysUnshown = false;
            got = termscreen::waitKey(key, true);
        }
        if (got > 0 && !keysUnshown) {
            keysUnshown = true;
            clock_gettime(CLOCK_MONOTONIC, &unshownSince);
        }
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
    if (!keyWaiting) return ESC_KEY_PAIR;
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
    return hostvideo::video.modeWord;
}

int outputRowsLeft(void)
{
    return -1;
}

void writeOutput(const char *text, uint16_t count)
{
    // The checker quotes lines of the files, which may hold any byte.
    std::string out = termprogram::shown(std::string(text, count), true);
    if (termscreen::started()) {
        heldOutput += out;
        return;
    }
    fwrite(out.data(), 1, out.size(), stdout);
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

void exitProcess(int status, int reason)
{
    // The exit routine runs once; an exit from inside it goes straight on to
    // giving the terminal back.
    if (!exitStarted) {
        exitStarted = true;
        hostfs::listWhole(true);
        if (exitRegistered) exitSequence(reason);
    }
    if (termscreen::started()) {
        termscreen::finish(hungUp());
        if (!hungUp()) {
            printScreen();
            fputs(heldOutput.c_str(), stdout);
        }
    } else if (foundColumns > 0) {
        fprintf(stderr, "bootpad: the terminal is %dx%d; bootpad needs at least %dx%d\n",
                foundColumns, foundRows, hostvideo::COLUMNS, hostvideo::ROWS);
        status = REFUSED;
    }
    exit(status);
}

namespace {

// A FILE of the command line in the DOS form the core takes: a path on the
// --drive, or a host path (one with a /) turned into its C: or Z: form.
std::string dosArgument(const Options &options)
{
    std::string argument = options.file ? options.file : "";
    if (options.drive && !argument.empty() && argument[0] != '/') {
        // A path on the drive given: slashes are its backslashes.
        std::replace(argument.begin(), argument.end(), '/', '\\');
    } else if (argument.find('/') != std::string::npos) {
        argument = hostfs::toDosPath(argument);
    }
    return argument;
}

const programoptions::DriveCalls driveCalls = {hostfs::useImage, hostfs::useFolder,
                                                hostfs::holdDrive, dosArgument};

}  // namespace

int main(int argc, char **argv)
{
    // The character set alone: it tells UTF-8 from the rest for the screen and
    // the key parser; every other part of the locale costs a file to read
    // and changes nothing bootpad shows.
    setlocale(LC_CTYPE, "");
    Options options;
    if (int status = readOptions(argc, argv, options, termprogram::usage)) return status < 0 ? 0 : status;
    char *here = getcwd(nullptr, 0);
    if (!here) {
        complain(std::string("bootpad: cannot tell the current folder: ") + strerror(errno));
        return REFUSED;
    }
    hostfs::setUpDrives(here);
    free(here);
    if (options.check) return programoptions::checkFiles(options, driveCalls);
    std::string argument;
    if (!programoptions::useDriveAndArgument(options, driveCalls, argument)) return REFUSED;
    // Nothing is touched unless a person is there to drive the screen (what
    // is wrong with the drive or the argument is said first, to anyone).
    if (!isatty(STDIN_FILENO)) {
        fputs("bootpad: standard input is not a terminal\n", stderr);
        return REFUSED;
    }
    if (!isatty(STDOUT_FILENO)) {
        fputs("bootpad: standard output is not a terminal\n", stderr);
        return REFUSED;
    }
    int rows = 0, columns = 0;
    bool colours = false;
    std::string message;
    termscreen::Check check = termscreen::checkTerminal(rows, columns, colours, message);
    if (check == termscreen::TERMINAL_FAILED) {
        complain(message);
        return REFUSED;
    }
    if (check == termscreen::TERMINAL_TOO_SMALL) {
        // A 40-column mode that no mode switch can widen: the program ends
        // without drawing.
        hostvideo::reset(0x2801, 0x0607);
        hostvideo::video.modeLocked = true;
        foundRows = rows;
        foundColumns = columns;
    } else {
        hostvideo::reset(colours ? 0x5003 : 0x5007, 0x0607);
        if (!termscreen::start(message)) {
            complain(message);
            return REFUSED;
        }
    }
    catchEndSignals();
    bootpadMain(argument.empty() ? nullptr : argument.c_str());
}
