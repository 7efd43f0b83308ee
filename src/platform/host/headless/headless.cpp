// The headless backend: the whole program inside a test.  The keyboard is a
// queue; when it runs dry the run stops by a long jump back to the runner, as
// does the process exit.  Settings made since reset() survive start(); the
// state of a run does not.
#include "platform/host/headless/headless.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <deque>

#include "platform/host/headless/drive.h"
#include "platform/host/machine/environment.h"
#include "platform/host/machine/memory.h"
#include "platform/host/machine/video.h"
#include "platform/host/keys/keymap.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace {

// Settings.
std::string startFolder;
std::string imagePath, imageProblem;
int imagePartition;
std::vector<std::string> environment;
std::vector<const char *> environmentList{nullptr};  // environment as a null-ended list
uint16_t startMode = 0x5003;
uint16_t startShape = 0x0607;
std::function<bool()> idleHook;

// Run state.
std::deque<uint16_t> keyQueue;
bool exitRegistered;
bool exitRunning;
bool hasExited;
bool hungUp;
int status;
int beeps;
std::string outputLog;
jmp_buf runner;
bool runnerActive;

void clearRun()
{
    hostvideo::reset(startMode, startShape);
    exitRegistered = exitRunning = hasExited = hungUp = false;
    status = 0;
    beeps = 0;
    outputLog.clear();
}

// Stops the run where it stands; never returns.
[[noreturn]] void stopRun()
{
    if (!runnerActive) {
        fprintf(stderr, "headless: the program stopped outside start() or run()\n");
        abort();
    }
    longjmp(runner, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Platform services of this backend

int keyReady(void)
{
    if (!keyQueue.empty()) return 1;
    if (idleHook && idleHook() && !keyQueue.empty()) return 1;
    // As the terminal program: after a hang-up a key is always there, Esc.
    if (hungUp) return 1;
    stopRun();
}

uint16_t readKey(void)
{
    if (keyQueue.empty() && !hungUp) keyReady();
    if (keyQueue.empty()) return ESC_KEY_PAIR;
    uint16_t key = keyQueue.front();
    keyQueue.pop_front();
    return key;
}

void beep(void)
{
    beeps++;
}

int outputRowsLeft(void)
{
    return -1;
}

void writeOutput(const char *text, uint16_t count)
{
    outputLog.append(text, count);
}

int hangupRequested(void)
{
    return hungUp ? 1 : 0;
}

uint16_t getVideoMode(void)
{
    return hostvideo::video.modeWord;
}

int environmentString(int index, char *buffer, int size)
{
    return hostenv::copyString(environmentList.data(), index, buffer, size);
}

void registerExitRoutine(void)
{
    exitRegistered = true;
}

void exitProcess(int exitStatus, int reason)
{
    if (!hasExited) {
        hasExited = true;
        status = exitStatus;
    }
    // Once only: an exit from inside the exit routine ends the run at once.
    if (exitRegistered && !exitRunning) {
        exitRunning = true;
        exitSequence(reason);
    }
    keyQueue.clear();
    stopRun();
}

// ---------------------------------------------------------------------------
// The test interface

namespace headless {

void reset()
{
    startFolder.clear();
    imagePath.clear();
    imageProblem.clear();
    imagePartition = 0;
    environment.clear();
    environmentList.assign(1, nullptr);
    startMode = 0x5003;
    startShape = 0x0607;
    idleHook = nullptr;
    keyQueue.clear();
    hostmem::reset();
    headlessdrive::reset();
    clearRun();
}

void setStartFolder(const std::string &hostFolder) { startFolder = hostFolder; }
void setImage(const std::string &path, int partition)
{
    imagePath = path;
    imagePartition = partition;
}
std::string imageError() { return imageProblem; }
void setEnvironment(const std::vector<std::string> &strings)
{
    environment = strings;
    environmentList.clear();
    for (const std::string &s : environment) environmentList.push_back(s.c_str());
    environmentList.push_back(nullptr);
}
void setStartVideoMode(uint16_t modeWord) { startMode = modeWord; }
void setStartCursorShape(uint16_t shape) { startShape = shape; }
void setLargestBlock(uint16_t size) { hostmem::setLargestBlock(size); }
void failAllocationsFrom(int n) { hostmem::failAllocationsFrom(n); }

// A fresh run's drives: C: from the start folder (the current one when none
// is set), the image cleared of its last problem.
void setUpRunDrives()
{
    clearRun();
    std::string folder = startFolder;
    if (folder.empty()) {
        char *here = getcwd(nullptr, 0);
        folder = here ? here : ".";
        free(here);
    }
    headlessdrive::setUp(folder);
    imageProblem.clear();
}

bool start(const char *argument)
{
    setUpRunDrives();
    if (!imagePath.empty()) {
        if (!headlessdrive::useImage(imagePath, imagePartition, imageProblem, false)) {
            // As the terminal program does: one line and status 1, no screen.
            hasExited = true;
            status = 1;
            return false;
        }
    } else {
        headlessdrive::hold();
    }
    resetProgramState();
    // What a stopped run left allocated goes now that no module holds it.
    hostmem::releaseAll();
    hostmem::resetCount();
    runnerActive = true;
    if (setjmp(runner) == 0) startProgram(argument);
    runnerActive = false;
    return !hasExited;
}

void pushKey(uint16_t key) { keyQueue.push_back(key); }

void pushKeys(std::initializer_list<uint16_t> keys)
{
    for (uint16_t k : keys) keyQueue.push_back(k);
}

// ASCII as the terminal gives it, with PC scan codes; other bytes are taken
// as code page 437 characters of scan code 0.
void pushText(const std::string &text)
{
    for (unsigned char c : text) {
        if (c == '\n')
            keyQueue.push_back(ENTER_KEY_PAIR);
        else if (c >= 128)
            keyQueue.push_back(c);
        else
            keyQueue.push_back(hostkeys::forCharacter(c, false));
    }
}

std::size_t pendingKeys() { return keyQueue.size(); }
void onIdle(std::function<bool()> hook) { idleHook = std::move(hook); }

bool run()
{
    if (hasExited) return false;
    runnerActive = true;
    if (setjmp(runner) == 0)
        while (!keyQueue.empty() || hungUp) dispatchNextKey();
    runnerActive = false;
    return !hasExited;
}

void hangUp() { hungUp = true; }
bool exited() { return hasExited; }
int exitStatus() { return status; }

uint8_t cellChar(int row, int column) { return (uint8_t)(readCell(row, column) & 0xFF); }
uint8_t cellAttr(int row, int column) { return (uint8_t)(readCell(row, column) >> 8); }

std::string rowText(int row)
{
    std::string s;
    for (int c = 0; c < hostvideo::COLUMNS; c++) s += (char)cellChar(row, c);
    return s;
}

std::string rowAttrs(int row)
{
    std::string s;
    for (int c = 0; c < hostvideo::COLUMNS; c++) s += (char)cellAttr(row, c);
    return s;
}

std::string screenText()
{
    std::string s;
    for (int r = 0; r < hostvideo::ROWS; r++) {
        if (r) s += '\n';
        s += rowText(r);
    }
    return s;
}

uint16_t cursorPosition() { return getCursorPosition(); }
uint16_t cursorShape() { return hostvideo::video.cursorShape; }
uint16_t videoModeWord() { return hostvideo::video.modeWord; }
std::string teletypeOutput() { return hostvideo::video.teletypeLog; }
std::string output() { return outputLog; }

int runCheck(const char *argument)
{
    setUpRunDrives();
    if (!imagePath.empty() &&
        !headlessdrive::useImage(imagePath, imagePartition, imageProblem, true))
        return 1;
    hostmem::releaseAll();
    hostmem::resetCount();
    return bootpadCheck(argument);
}
int beepCount() { return beeps; }

}  // namespace headless
