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
    int partition = 0;
    bool check = false;          // --check: the files checked, nothing edited           // its partition, 0 for the first FAT one
};

// The command line: 0 to go on with options, else the exit status to end
// with at once (-1 for 0 after --help or --version).
int readOptions(int argc, char **argv, Options &options);
// Text with every control byte shown escaped (\x1b): a path, an argument
// or a line of a checked file must not set the terminal's title or move its
// cursor.  UTF-8 characters pass, other bytes of 128 and above are escaped
// too; with lineEnds, line feeds and tabs pass as well.
std::string shown(const std::string &text, bool lineEnds);
// A line on standard error, control bytes shown escaped.
void complain(const std::string &message);
// The cells as plain text after the program: rows down to the last one with
// text on it or the cursor, blanks at row ends dropped.
void printScreen();

}  // namespace termprogram

#endif
