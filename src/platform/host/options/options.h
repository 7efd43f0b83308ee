// The command line shared by the host and Windows programs: what it asks
// for, read with each program's own usage text.  Plain C++ with the
// standard library; no POSIX.
#ifndef BOOTPAD_PROGRAM_OPTIONS_H
#define BOOTPAD_PROGRAM_OPTIONS_H

#include <string>

namespace programoptions {

// What the command line asks for.
struct Options {
    const char *file = nullptr;  // the file to open (null: none)
    const char *image = nullptr; // drive C: is this disk image (null: the folder)
    const char *drive = nullptr; // drive C: is this folder (null: found from the start)
    int partition = 0;           // the image's partition, 0 for the first FAT one
    bool check = false;          // --check: the files checked, nothing edited
};

// The paragraphs of the usage text every program shares: the synopsis,
// the options they share, the keys, and the files left beside an edited
// file.
extern const char usageSynopsis[];
// The options after each program's own ones (--partition on).
extern const char usageLastOptions[];
extern const char usageKeys[];
extern const char usageFiles[];
// The command line (arguments in UTF-8): 0 to go on with options, else the
// exit status to end with at once (-1 for 0 after --help, which prints the
// parts of usage, a null-ended list, or --version).
int readOptions(int argc, char **argv, Options &options, const char *const usage[]);
// Text with every control byte shown escaped (\x1b): a path, an argument
// or a line of a checked file must not set the terminal's title or move its
// cursor.  UTF-8 characters pass, other bytes of 128 and above are escaped
// too; with lineEnds, line feeds and tabs pass as well.
std::string shown(const std::string &text, bool lineEnds);
// A line on standard error, control bytes shown escaped.
void complain(const std::string &message);

// Each program's own calls that make drive C: what the options name, and
// turn FILE into the DOS form the core takes.
struct DriveCalls {
    bool (*useImage)(const std::string &imagePath, int partition, std::string &error,
                     bool readOnly);
    bool (*useFolder)(const std::string &folder, std::string &error);
    bool (*holdDrive)(std::string &message);
    std::string (*dosArgument)(const Options &options);
};
// Drive C: as the options name it (an image only read for a check, the
// drive folder locked only for an edit) and FILE in its DOS form; false,
// with the line said, when either is refused.
bool useDriveAndArgument(const Options &options, const DriveCalls &calls, std::string &argument);
// bootpad --check: the drive or image read, never written or locked
// against another program's reading; no screen needed.  The exit status.
int checkFiles(const Options &options, const DriveCalls &calls);

}  // namespace programoptions

#endif
