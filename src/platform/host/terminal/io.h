// The terminal side of the terminal program, kept in a file of its own: the
// curses header (terminfo's) declares a beep() of its own that clashes with
// the platform interface's.  Host-only.
#ifndef BOOTPAD_TERMINAL_IO_H
#define BOOTPAD_TERMINAL_IO_H

#include <stdint.h>

#include <string>

namespace termscreen {

enum Check { TERMINAL_USABLE, TERMINAL_TOO_SMALL, TERMINAL_FAILED };

// Looks at the terminal without drawing anything: its type, its size and
// whether it has colours.  message tells what is wrong on TERMINAL_FAILED.
Check checkTerminal(int &height, int &width, bool &colours, std::string &message);
// Takes the terminal over (raw keys, keypad, colours); false when it cannot.
bool start(std::string &message);
bool started();
// Brings the terminal up to date with the cells and the cursor.
void present();
// Waits for input on the terminal.  1 with a key; 0 when the wait ended
// without one (a signal, a resize, a key of no meaning); -1 when the
// terminal is gone.  Without block it waits for nothing: a key whose bytes
// are all there already, or 0.
int waitKey(uint16_t &key, bool block = true);
// Ends a waitKey under way, or the next one, at once; safe in a signal
// handler.  For a signal that may come just before the wait begins.
void wakeWait();
void ringBell();
// Gives the terminal back as it was found.  After a hang-up nothing may
// block on the dead terminal.
void finish(bool hungUp);

}  // namespace termscreen

#endif
