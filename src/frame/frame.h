// Program frame: start-up, the key dispatch loop and the exit sequence.
#ifndef BOOTPAD_FRAME_H
#define BOOTPAD_FRAME_H

#include <stdint.h>

extern char configSysPath[81], autoexecBatPath[81], initialDirectory[81];
extern uint16_t initialDrive, initialVideoMode, initialCursorShape, overtypeCursorShape,
    insertCursorShape;
extern int16_t insertMode, keepChanges, outOfMemory, exitHandlerRan;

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
// Sets all program-wide state of every module back to its start value.
void resetProgramState(void);

#endif
