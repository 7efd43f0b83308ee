// Program frame: start-up, the key dispatch loop and the exit sequence.
#ifndef BOOTPAD_FRAME_H
#define BOOTPAD_FRAME_H

#include <stdint.h>

// The frame's program-wide state, with its start values.
struct FrameState {
    // The start-up files on the boot drive; start-up sets the drive letter.
    char configSysPath[81] = "c:\\config.sys";
    char autoexecBatPath[81] = "c:\\autoexec.bat";
    // What the exit sequence gives back: directory and drive (1 = A) ...
    char initialDirectory[81] = "";
    uint16_t initialDrive = 0;
    // ... video mode word (columns in the high byte) and cursor shape.
    uint16_t initialVideoMode = 0;
    uint16_t initialCursorShape = 0;
    // Block cursor for overtype, thin one for insert.
    uint16_t overtypeCursorShape = 0;
    uint16_t insertCursorShape = 0;
    bool insertMode = true;
    // Set only by Esc: the exit asks about each changed file.
    bool keepChanges = false;
    // Set just before an exit for lack of memory.
    bool outOfMemory = false;
    // The exit sequence has started (it runs once).
    bool exitHandlerRan = false;
};
extern FrameState frame;

// Start-up up to the first load (tests call it, then dispatch keys).
void startProgram(const char *argument);
// One key: character in the low byte, scan code in the high byte; 0 when
// none waits.  Character 10 comes as 13.
uint16_t pollKey(void);
void dispatchNextKey(void);
// Every way out: status 1 through the process exit.
void exitProgram(void) __attribute__((noreturn));
// Ends the run for lack of memory.
void exitOutOfMemory(void) __attribute__((noreturn));
// A run that did not end (its record is on the boot drive) is finished as
// its exit would have, its report shown until a key; then start-up goes on.
void finishDeadRun(void);
// Sets the program-wide state of every module back to its start values.
void resetProgramState(void);

#endif
