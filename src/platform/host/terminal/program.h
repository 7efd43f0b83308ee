// What the terminal program's own files share (program.cpp, its usage
// text in usage.cpp, the screen printed at exit in print.cpp; the command
// line is read by host/options).  Host-only.
#ifndef BOOTPAD_TERMINAL_PROGRAM_H
#define BOOTPAD_TERMINAL_PROGRAM_H

#include <string>

#include "platform/host/options/options.h"

namespace termprogram {

using programoptions::Options;
using programoptions::complain;
using programoptions::shown;
// bootpad --help's text, in parts (see readOptions).
extern const char *const usage[];
// The cells as plain text after the program: rows down to the last one with
// text on it or the cursor, blanks at row ends dropped.
void printScreen();

}  // namespace termprogram

#endif
