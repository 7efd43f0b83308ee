// Program frame: start-up, the key dispatch loop and the exit sequence.  It
// sits on top: it drives every module and none includes it.  Its entries
// for the backends (bootpadMain, exitSequence, startProgram...) are
// declared in platform/platform.h.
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
    // Set only by Esc: the exit asks about each changed file.
    bool keepChanges = false;
    // The run ended for lack of memory (the exit's reason).
    bool outOfMemory = false;
    // The exit sequence has started (it runs once).
    bool exitHandlerRan = false;
    // The last key was an Esc whose write-back failed.
    bool escapeRefused = false;
};
extern FrameState frame;

// A run that did not end (its record is on the boot drive) is finished as
// its exit would have, its report shown until a key; then start-up goes on.
void finishDeadRun(void);

#endif
