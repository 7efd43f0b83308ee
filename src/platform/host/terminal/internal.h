// What the three parts of the terminal share: the session that takes the
// terminal over and gives it back (session.cpp), the cell screen
// (cells.cpp) and the wait for keys (keywait.cpp).
// Internal to src/platform/host.
#ifndef BOOTPAD_TERMINAL_INTERNAL_H
#define BOOTPAD_TERMINAL_INTERNAL_H

namespace termscreen {

// How long an Esc waits for the rest of an Alt key or a sequence: ESCDELAY
// in milliseconds, as curses programs take it, or 25.
int escapeDelayMs();

// The terminal's state, shared by the three parts, with its start values.
struct TerminalState {
    bool isStarted = false;  // taken over (session.cpp)
    bool holding = false;    // smaller than the cell screen: keys are held
};
extern TerminalState terminal;

// ---- the session (session.cpp)

// The string of a capability of the terminal description, or null.
const char *capability(const char *name);
// The same for the key capabilities (names of a 'k'), looked up in a table
// made in one walk through the description: the key parser asks for a
// hundred and fifty names, most of them extended ones that terminfo would
// search for one by one.
const char *keyCapability(const char *name);

// ---- the cell screen (cells.cpp)

// The terminal's size from the kernel; false when it cannot be told.
bool terminalSize(int &height, int &width);
// A capability's string (with its padding) added to what goes out next.
void sendString(const char *capability);
// Everything waiting sent to the terminal in one write.
void flushOutput();
// The SIGWINCH handler: the screen follows the size at its next chance.
void onSizeChange(int);
// After a SIGWINCH: the new size is taken; the cells are drawn afresh
// whole, or the terminal holds the one line saying it is too small.
void followSize();
// A terminal just taken over, its glyphs UTF-8 or not, with so many
// colours and of this size: nothing of the cells is on it yet.
void startScreen(bool utf8, int colours, int height, int width);
// Gives the terminal its own colours, scrolling region, cursor and cursor
// style back, the cursor on the last row.
void endScreen();

// ---- the wait for keys (keywait.cpp)

// SIGWINCH held off but in the wait, and the pipe that wakes the wait; set
// before the terminal is taken over.
void prepareWait();
// A fresh parser of the terminal's input bytes that knows the keys of its
// description.
void learnKeys(bool utf8);

}  // namespace termscreen

#endif
