// What the parts of the Windows program share: text in UTF-8 and UTF-16,
// drive C: and the other letters, the console.  Internal to
// src/platform/win.
#ifndef BOOTPAD_WIN_H
#define BOOTPAD_WIN_H

#include <windows.h>

#include <stdint.h>

#include <string>

namespace winfs {

// UTF-8 (the core's paths, the command line) and UTF-16 (Win32's).
std::wstring wide(const std::string &text);
std::string narrow(const std::wstring &text);
// GetLastError's text, for a message.
std::string errorText();

// Drive C: found from the start folder: the nearest folder at or above it
// holding CONFIG.SYS or AUTOEXEC.BAT, else the root of the FAT volume it is
// on, else the start folder itself; C: is made current, with the start
// folder's place in it as its directory.  The other letters are the
// machine's own drives, the machine's C: as Z:.
void setUpDrives(const std::wstring &startFolder);
// Makes drive C: the folder given (its directory the start folder's place
// when that lies on it, else its root); false with a one-line message.
bool useFolder(const std::string &folder, std::string &error);
// Makes drive C: the FAT volume of a raw or fixed-VHD image (partition 0:
// the whole disk or the first FAT partition), its root current; false with
// a one-line message.  readOnly: for a check, under a shared lock.
bool useImage(const std::string &imagePath, int partition, std::string &error, bool readOnly);
// Holds drive C:'s folder against a second bootpad for the life of the
// process; false with a one-line message when another holds it.
bool holdDrive(std::string &message);
// Every handle, search and hold closed, the drives forgotten: a fresh
// process's state, for tests that run the program many times in one.
void reset();
// A FILE of the command line (a Windows path, from the start folder) in
// its DOS form: C:\... inside drive C:, else on its own letter (Z: for the
// machine's C:).
std::string toDosPath(const std::string &argument);

}  // namespace winfs

namespace winconsole {

enum Start { STARTED, NOT_A_CONSOLE, TOO_SMALL, FAILED };
// Takes the console over: its own 80 x 25 screen buffer made active, keys
// read raw.  rows and columns get the largest window a refused console
// can show.
Start start(int &rows, int &columns);
bool started();
// The cells, cursor and shape out to the console when changed.
void present();
// The next key pair, the screen brought up to date first; waits (wait) or
// not.  1 with a key, 0 without, -1 when ended from outside (endEvent) or
// the console has gone.
int waitKey(uint16_t &key, bool wait, HANDLE endEvent);
void ringBell();
// The console's own screen buffer and modes back.
void finish();
// Text on the console (UTF-16) or, when standard output is no console,
// as bytes: code page 437 text shown with its own glyphs.
void writeText(HANDLE to, const char *text, size_t count, bool codePage437);
// The last cells as plain text after the program, as the host prints them.
void printScreen();

}  // namespace winconsole

#endif
