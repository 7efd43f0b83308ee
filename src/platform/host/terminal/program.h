// What the terminal program's own files share (program.cpp, the command
// line in options.cpp, the screen printed at exit in
// print.cpp).  Host-only.
#ifndef BOOTPAD_TERMINAL_PROGRAM_H
#define BOOTPAD_TERMINAL_PROGRAM_H

#include <string>

namespace termprogram {

// What the command line asks for.
struct Options {
    const char *file = nullptr;  // the file to open (null: none)
    const char *image = nullptr; // drive C: is this disk image (null: the folder)
    const char *drive = nullptr; // drive C: is this folder (null: found from the start)
    int partition = 0;           // its partition, 0 for the first FAT one
};

// The command line: 0 to go on with options, else the exit status to end
// with at once (-1 for 0 after --help or --version).
int readOptions(int argc, char **argv, Options &options);
// A line on standard error, control bytes shown escaped.
void complain(const std::string &message);
// The cells as plain text after the program: rows down to the last one with
// text on it or the cursor, blanks at row ends dropped.
void printScreen();

}  // namespace termprogram

#endif
