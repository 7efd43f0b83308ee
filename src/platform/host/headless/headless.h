// The headless backend: bootpad's whole program run inside a test, on a host
// folder as drive C:, with the screen as cells in memory and the keyboard as
// a queue of scripted BIOS key pairs.  Tests link it instead of the ncurses
// terminal; the Windows tests build it too, on the Windows file layer
// (drive.h).
#ifndef BOOTPAD_HEADLESS_H
#define BOOTPAD_HEADLESS_H

#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/host/fs/fs.h"

namespace headless {

// ---- set-up, before start()

// Forgets everything of an earlier run: cells, keys, environment, limits,
// faults, drives.  Called by start() too; call it first when a test sets
// limits or faults before starting.
void reset();
// The folder the program starts in (a host path); drive C: is found from it
// as the terminal program finds it.  Default: the process's current folder.
void setStartFolder(const std::string &hostFolder);
// A disk image whose FAT file system is to be drive C: (partition 0: the
// whole file or the first FAT partition), opened at start(); empty: none.
void setImage(const std::string &imagePath, int partition = 0);
// Why start() could not open the image; empty when it could.
std::string imageError();
// Environment strings ("NAME=value") the program sees; default none.
void setEnvironment(const std::vector<std::string> &strings);
// Video mode word and cursor shape found at start-up (default 0x5003, 0x0607).
void setStartVideoMode(uint16_t modeWord);
void setStartCursorShape(uint16_t shape);
// Size of the block largestFreeBlock hands out (default 65,535); 0 = none.
void setLargestBlock(uint16_t size);
// allocateBlock and resizeBlock fail from their n-th call on (counted from
// 1 after start-up's text buffer); 0 = never (default).
void failAllocationsFrom(int n);

// ---- running

// Starts the program with its command-line argument (null for none): resets
// every module's state and runs start-up.  false when the program exited
// during start-up, or when the image could not be opened.
bool start(const char *argument);
// Queues keys: scan code in the high byte, character in the low byte.
void pushKey(uint16_t key);
void pushKeys(std::initializer_list<uint16_t> keys);
// Each character as its key (letters, digits, punctuation, Enter for \n).
void pushText(const std::string &text);
std::size_t pendingKeys();
// Called when the program polls and no key waits.  Return true after queueing
// more keys; false stops the run where it stands (run() then returns).
void onIdle(std::function<bool()> hook);
// Dispatches keys until none is left (or the idle hook gives up).  false once
// the program has exited.
bool run();
// The terminal hangs up (from an idle hook, say): from now on the process is
// told to end, and a key asked for is Esc, as in the terminal program.
void hangUp();
bool exited();
int exitStatus();

// ---- looking

uint8_t cellChar(int row, int column);
uint8_t cellAttr(int row, int column);
// The 80 character bytes of a row, and its 80 attribute bytes.
std::string rowText(int row);
std::string rowAttrs(int row);
// The whole screen as 25 lines of text joined with '\n'.
std::string screenText();
// Row in the high byte, column in the low byte.
uint16_t cursorPosition();
uint16_t cursorShape();
uint16_t videoModeWord();
// Everything written through the teletype service, and how often it beeped.
std::string teletypeOutput();
// What the program wrote to standard output (the checker's lines).
std::string output();

// ---- the checker

// bootpad --check with its argument (null: the start-up files) on the start
// folder's drive or the image (opened for reading only): its exit status;
// what it printed is output().
int runCheck(const char *argument);
int beepCount();

}  // namespace headless

#endif
