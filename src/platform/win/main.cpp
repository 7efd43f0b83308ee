// bootpad.exe: bootpad on the Windows console.  The folder it starts in (or
// --drive) decides drive C:, the screen is the shared cell array shown on a
// console screen buffer of its own, and the console closed, Ctrl-Break,
// log-off or shutdown leave the way Alt-Q does, with every file put back:
// the console's handler waits for that before it lets Windows end the
// process.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/host/machine/environment.h"
#include "platform/host/machine/video.h"
#include "platform/host/options/options.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/win/win.h"

using programoptions::Options;
using programoptions::complain;

namespace {

// A start refused before any file was opened: a script tells it from an
// edit, which ends with 1.
const int REFUSED = 3;

const char usageOptions[] =
    "  -d, --drive DIR      drive C: is the folder DIR (a DOSBox C: folder, a FAT\n"
    "                       card), wherever bootpad is started; FILE is then a\n"
    "                       path on that drive (C:\\WINDOWS\\WIN.INI or\n"
    "                       WINDOWS\\WIN.INI).\n"
    "  -i, --image IMAGE    drive C: is the FAT file system inside the disk image\n"
    "                       IMAGE, read and written in place: raw (.img, 86Box\n"
    "                       and PCem hard disks) or fixed VHD.  Shut the emulator\n"
    "                       using the image down first: bootpad refuses an image\n"
    "                       another program holds.  Dynamic VHD, qcow2, VDI, VMDK\n"
    "                       and VHDX are refused: make a raw copy first.\n";

const char usageEnds[] =
    "Closing the console window, Ctrl-Break and signing off leave as Alt-Q does.\n"
    "\n";
const char usageDrives[] =
    "Drives: C: is the folder given with --drive, or the FAT file system of the\n"
    "--image, or else the nearest folder at or above the current one that holds\n"
    "a CONFIG.SYS or an AUTOEXEC.BAT (else the top of a FAT volume, else the\n"
    "current folder).  The other letters are this machine's own drives, and\n"
    "this machine's C: is Z:.  Without --drive or --image, FILE is a Windows\n"
    "path (CONFIG.SYS, D:\\DOSBOX\\C\\AUTOEXEC.BAT); with them a path on C:.\n"
    "\n";
const char usageExit[] =
    "Exit status: 1 after every edit, whichever way it is left; 3 when bootpad\n"
    "does not start (not a console, one smaller than 80x25, another bootpad on\n"
    "the drive, an image or a drive refused); 0 after --help and --version; 2\n"
    "for an unknown option or a missing or bad option value (and with --check\n"
    "for a drive or image that cannot be read).\n";
const char *const usage[] = {programoptions::usageSynopsis, usageOptions, programoptions::usageLastOptions,
                             programoptions::usageKeys, usageEnds, usageDrives,
                             programoptions::usageFiles, usageExit, nullptr};

struct ProgramState {
    HANDLE endEvent = nullptr;     // set once the process is told to end
    HANDLE exitDone = nullptr;     // set once every file is given back
    volatile LONG endReason = -1;  // the console event that ended the run
    bool keyWaiting = false;
    uint16_t waitingKey = 0;
    bool exitRegistered = false;
    bool exitStarted = false;
    int foundRows = 0, foundColumns = 0;   // a console too small
    std::string heldOutput;                // written while the screen was up
    std::vector<std::string> environment;
    std::vector<const char *> environmentList;
};
ProgramState program;

bool ended()
{
    return program.endReason >= 0;
}

bool consoleGone()
{
    LONG reason = program.endReason;
    return reason == CTRL_CLOSE_EVENT || reason == CTRL_LOGOFF_EVENT ||
           reason == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread of its own.  For the console closed, a log-off or a
// shutdown Windows ends the process once this returns (or a few seconds
// on): it returns only after the main thread has given every file back, and
// the main thread's ExitProcess ends it first.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    InterlockedCompareExchange(&program.endReason, (LONG)type, -1);
    SetEvent(program.endEvent);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(program.exitDone, INFINITE);
    return TRUE;
}

}  // namespace

int keyReady(void)
{
    if (ended() || program.keyWaiting) return 1;
    // A console too small was never taken over: any question gets Esc.
    if (!winconsole::started()) return 1;
    uint16_t key = 0;
    int got = winconsole::waitKey(key, false, program.endEvent);
    if (got == 0) {
        winconsole::present();
        got = winconsole::waitKey(key, true, program.endEvent);
    }
    if (got < 0 && !ended()) InterlockedCompareExchange(&program.endReason, CTRL_CLOSE_EVENT, -1);
    if (got > 0) {
        program.waitingKey = key;
        program.keyWaiting = true;
    }
    return 1;
}

uint16_t readKey(void)
{
    if (!program.keyWaiting) keyReady();
    if (!program.keyWaiting) return ESC_KEY_PAIR;
    program.keyWaiting = false;
    return program.waitingKey;
}

void beep(void)
{
    if (!consoleGone()) winconsole::ringBell();
}

int hangupRequested(void)
{
    return ended() ? 1 : 0;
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
    // The checker quotes lines of the files, which may hold any byte: a
    // control byte goes out escaped, as a console that takes escape
    // sequences would act on it; the rest is code page 437 text.
    std::string out;
    for (uint16_t i = 0; i < count; i++) {
        unsigned char c = (unsigned char)text[i];
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    if (winconsole::started()) {
        program.heldOutput += out;
        return;
    }
    winconsole::writeText(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), out.size(), true);
}

int environmentString(int index, char *buffer, int size)
{
    return hostenv::copyString(program.environmentList.data(), index, buffer, size);
}

void registerExitRoutine(void)
{
    program.exitRegistered = true;
}

void exitProcess(int status, int reason)
{
    // The exit routine runs once; an exit from inside it goes straight on
    // to giving the console back.
    if (!program.exitStarted) {
        program.exitStarted = true;
        if (program.exitRegistered) exitSequence(reason);
    }
    if (winconsole::started()) {
        winconsole::finish();
        if (!consoleGone()) {
            winconsole::printScreen();
            winconsole::writeText(GetStdHandle(STD_OUTPUT_HANDLE), program.heldOutput.data(),
                                  program.heldOutput.size(), true);
        }
    } else if (program.foundColumns > 0) {
        fprintf(stderr, "bootpad: the console is %dx%d; bootpad needs at least %dx%d\n",
                program.foundColumns, program.foundRows, hostvideo::COLUMNS, hostvideo::ROWS);
        status = REFUSED;
    }
    fflush(stdout);
    fflush(stderr);
    if (program.exitDone) SetEvent(program.exitDone);
    ExitProcess((UINT)status);
}

namespace {

// The process environment in UTF-8, kept for environmentString.
void readEnvironment()
{
    wchar_t *block = GetEnvironmentStringsW();
    for (wchar_t *s = block; s && *s; s += wcslen(s) + 1)
        if (*s != L'=') program.environment.push_back(winfs::narrow(s));
    if (block) FreeEnvironmentStringsW(block);
    for (const std::string &s : program.environment) program.environmentList.push_back(s.c_str());
    program.environmentList.push_back(nullptr);
}

// FILE in the DOS form the core takes: with --image a path on the image,
// with --drive one not beginning with a drive letter or a backslash a path
// on the drive; else a Windows path.
std::string dosArgument(const Options &options)
{
    std::string argument = options.file ? options.file : "";
    if (argument.empty()) return argument;
    for (char &c : argument)
        if (c == '/') c = '\\';
    bool absolute = argument[0] == '\\' || (argument.size() > 1 && argument[1] == ':');
    // On an image every FILE is a path on it.
    if (options.image || (options.drive && !absolute)) return argument;
    return winfs::toDosPath(argument);
}

const programoptions::DriveCalls driveCalls = {winfs::useImage, winfs::useFolder,
                                                winfs::holdDrive, dosArgument};

}  // namespace

int wmain(int argc, wchar_t **wargv)
{
    // No "insert a disk" boxes for an empty drive: a failed call instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::vector<std::string> arguments;
    std::vector<char *> argv;
    for (int i = 0; i < argc; i++) arguments.push_back(winfs::narrow(wargv[i]));
    for (std::string &a : arguments) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    Options options;
    if (int status = programoptions::readOptions(argc, argv.data(), options, usage))
        return status < 0 ? 0 : status;
    readEnvironment();
    wchar_t here[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, here);
    if (n == 0 || n >= MAX_PATH) {
        complain("bootpad: cannot tell the current folder");
        return REFUSED;
    }
    winfs::setUpDrives(here);
    hostvideo::reset(0x5003, 0x0607);
    if (options.check) return programoptions::checkFiles(options, driveCalls);
    std::string argument;
    if (!programoptions::useDriveAndArgument(options, driveCalls, argument)) return REFUSED;
    program.endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    program.exitDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int rows = 0, columns = 0;
    switch (winconsole::start(rows, columns)) {
    case winconsole::NOT_A_CONSOLE:
        fputs("bootpad: this is no console window (run bootpad in one)\n", stderr);
        return REFUSED;
    case winconsole::FAILED:
        fputs("bootpad: the console cannot be taken over\n", stderr);
        return REFUSED;
    case winconsole::TOO_SMALL:
        // The program ends without drawing, as on a 40-column screen.
        hostvideo::reset(0x2801, 0x0607);
        hostvideo::video.modeLocked = true;
        program.foundRows = rows;
        program.foundColumns = columns;
        break;
    case winconsole::STARTED:
        break;
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    bootpadMain(argument.empty() ? nullptr : argument.c_str());
}
