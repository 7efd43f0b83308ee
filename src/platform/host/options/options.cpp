// The command line of the host and Windows programs: their options and the
// messages about them (each program has its own usage text).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/host/options/options.h"
#include "platform/platform.h"

namespace programoptions {

// Walks the text one UTF-8 sequence at a time. A sequence that passes is copied whole; otherwise
// its first byte alone is escaped and the scan resumes at the very next byte, so a broken sequence
// swallows nothing after it: the bytes C3 28 come out as \xc3 followed by "(".
std::string shown(const std::string &text, bool lineEnds)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        // The lead byte gives the sequence length. A continuation byte with no lead, or a byte
        // from F8 up, gets 0, which neither test below accepts, so it is escaped.
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool plain = length == 1 && (c >= 0x20 || (lineEnds && (c == '\n' || c == '\t'))) &&
                     c != 0x7F;
        // A sequence cut off by the end of the text stays not plain, and the bound keeps text[i +
        // k] inside the string.
        if (length > 1 && i + length <= text.size()) {
            plain = true;
            for (size_t k = 1; k < length; k++)
                if (((unsigned char)text[i + k] & 0xC0) != 0x80) plain = false;
            // U+0080 to U+009F are control characters as well.
            if (c == 0xC2 && (unsigned char)text[i + 1] < 0xA0) plain = false;
            // C0 and C1 can only begin overlong forms of characters below 80. Without this line C0
            // 9B, a two-byte spelling of 1B, would pass unescaped.
            if (c == 0xC0 || c == 0xC1) plain = false;
        }
        if (plain) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        // Backslash, x, two hex digits and the closing null fill the five bytes exactly.
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02x", c);
        out += escape;
        i++;
    }
    return out;
}

void complain(const std::string &message)
{
    // Line ends are escaped too, so a line feed inside a path shows as \x0a and the message stays
    // on one line.
    fprintf(stderr, "%s\n", shown(message, false).c_str());
}

// readOptions prints the parts back to back with nothing between them, so each part carries its
// own closing blank line.
const char usageSynopsis[] =
    "Usage: bootpad [OPTION]... [--] [FILE]\n"
    "       bootpad --image IMAGE [--partition N] [--] [FILE]\n"
    "       bootpad --drive DIR [--] [FILE]\n"
    "       bootpad --check [--image IMAGE | --drive DIR] [--] [FILE]\n"
    "Edits the files that set up a PC at start-up, on a DOS drive kept as a folder.\n"
    "\n"
    "Without FILE, bootpad opens CONFIG.SYS and then AUTOEXEC.BAT of drive C:.\n"
    "With FILE it opens that file; only the first FILE is used.  \"--\" ends the\n"
    "options, so that \"bootpad -- --help\" edits a file called --help.\n"
    "\n";

const char usageLastOptions[] =
    "  -p, --partition N    the partition of the image to use (1-4 primary, 5 on\n"
    "                       logical); default the first FAT partition, or the\n"
    "                       whole image when it has no partition table.\n"
    "  -c, --check          edit nothing: check CONFIG.SYS, AUTOEXEC.BAT, SYSTEM.INI\n"
    "                       and WIN.INI (or FILE alone) for what would break the\n"
    "                       next start, one line per finding (FILE:LINE: error:\n"
    "                       ...), then a summary; status 0 without errors, 1\n"
    "                       with one.  Writes nothing, needs no terminal or\n"
    "                       console.\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n";
const char usageKeys[] =
    "Keys: F1 AUTOEXEC.BAT, F2 CONFIG.SYS, F3 open a file, F4 WIN.INI,\n"
    "F5 SYSTEM.INI, F6 the next open file; keypad + puts \"rem \" before a line,\n"
    "keypad - takes it away; Ins switches insert and overtype; the arrows, Home,\n"
    "End, PgUp and PgDn move; Del and Backspace delete at and before the cursor;\n"
    "Tab puts four blanks.  Esc leaves, asking for each changed file whether to\n"
    "keep its changes; Alt-Q leaves and gives every file back.\n"
    "\n";
const char usageFiles[] =
    "Files left beside an edited file: while bootpad runs, a hidden ed~N.tmp holds\n"
    "the text as it was opened; a file whose changes are kept leaves its old text\n"
    "as NAME.baz.  Every other file is given back as it was.  At exit a file that\n"
    "cannot be is named with the snapshot that holds its original,\n"
    "  c:\\config.sys: original kept in ==> c:\\ed~0.tmp\n"
    "or \"Could not give back ==> FILE\" when that snapshot has gone.\n"
    "\n";

namespace {

// A usage fault on the command line: one line, the hint, status 2.
int badUsage(const std::string &what)
{
    complain("bootpad: " + what + " (bootpad --help shows the usage)");
    return 2;
}

// The value of an option that takes one, as "-i PATH", "--image PATH" or
// "--image=PATH"; null (and i unmoved) when a is not that option.
const char *optionValue(int argc, char **argv, int &i, const char *shortName,
                        const char *longName, bool &missing)
{
    const char *a = argv[i];
    missing = false;
    size_t longLength = strlen(longName);
    // The "=" must follow the name directly, so "--imagefile" does not match "--image". "--image="
    // gives an empty string rather than null, and the caller has to refuse that itself.
    if (strncmp(a, longName, longLength) == 0 && a[longLength] == '=') return a + longLength + 1;
    if (strcmp(a, shortName) != 0 && strcmp(a, longName) != 0) return nullptr;
    // Null alone is ambiguous here: missing tells an option without its value from an argument
    // that is some other option.
    if (i + 1 >= argc) {
        missing = true;
        return nullptr;
    }
    // Moving i makes the caller's loop pass over the value. The value is taken whatever it looks
    // like, so "-i --help" names an image called --help.
    return argv[++i];
}

}  // namespace

// Arguments are handled strictly from left to right: a repeated option overwrites the earlier
// value, and --help or --version ends the reading before later faults are seen. The pointers
// stored in options point into argv, which must outlive them.
int readOptions(int argc, char **argv, Options &options, const char *const usage[])
{
    bool optionsEnded = false, partitionGiven = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!optionsEnded && strcmp(a, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" comes in here as well and ends as an unknown option; as a FILE it has to
        // follow "--".
        if (!optionsEnded && a[0] == '-') {
            if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
                for (int part = 0; usage[part]; part++) fputs(usage[part], stdout);
                // Zero already means "go on", so success is returned as -1. The flush brings a
                // failed write to light while the status can still report it.
                return fflush(stdout) == 0 ? -1 : 1;
            }
            if (strcmp(a, "--version") == 0 || strcmp(a, "-V") == 0) {
                printf("bootpad %s\nLicense: MIT\n", BOOTPAD_VERSION);
                return fflush(stdout) == 0 ? -1 : 1;
            }
            if (strcmp(a, "--check") == 0 || strcmp(a, "-c") == 0) {
                options.check = true;
                continue;
            }
            bool missing = false;
            if (const char *image = optionValue(argc, argv, i, "-i", "--image", missing)) {
                if (!image[0]) return badUsage("--image needs the path of a disk image");
                options.image = image;
                continue;
            }
            // This has to come before the next optionValue call, which sets missing back to false.
            if (missing) return badUsage(std::string(a) + " needs a value");
            if (const char *drive = optionValue(argc, argv, i, "-d", "--drive", missing)) {
                if (!drive[0]) return badUsage("--drive needs the path of a folder");
                options.drive = drive;
                continue;
            }
            if (missing) return badUsage(std::string(a) + " needs a value");
            if (const char *number = optionValue(argc, argv, i, "-p", "--partition", missing)) {
                char *end = nullptr;
                long n = strtol(number, &end, 10);
                // An empty value, trailing characters as in "2x" and numbers out of range are all
                // refused. A number too big for long is clamped by strtol and so fails the range
                // test too.
                if (!number[0] || *end || n < 1 || n > 63)
                    return badUsage(std::string("the partition number ") + number +
                                    " is not one from 1 to 63");
                options.partition = (int)n;
                partitionGiven = true;
                continue;
            }
            if (missing) return badUsage(std::string(a) + " needs a value");
            return badUsage(std::string("unknown option '") + a + "'");
        }
        if (!options.file) options.file = a;
    }
    // Combinations are judged only after the whole line is read, so "--partition 2 --image X"
    // works in either order.
    if (options.drive && options.image)
        return badUsage("--drive and --image exclude each other: give one drive C:");
    if (partitionGiven && !options.image) return badUsage("--partition goes with --image");
    return 0;
}

bool useDriveAndArgument(const Options &options, const DriveCalls &calls, std::string &argument)
{
    std::string problem;
    if (options.image) {
        // The image's own lock keeps a second bootpad (or an emulator) off it.
        if (!calls.useImage(options.image, options.partition, problem, options.check)) {
            complain("bootpad: " + problem);
            return false;
        }
    } else if (options.drive && !calls.useFolder(options.drive, problem)) {
        complain(problem);
        // A folder that useFolder accepted reaches this test too, so an edit with --drive still
        // has to get holdDrive. A check without --image or --drive makes none of the three drive
        // calls.
        return false;
    } else if (!options.check && !calls.holdDrive(problem)) {
        complain(problem);
        return false;
    }
    // Asked for only once drive C: is settled; on an earlier refusal the caller's argument is left
    // as it was.
    argument = calls.dosArgument(options);
    // The size counts bytes: 80 pass, 81 are refused.
    if (argument.size() > 80) {
        complain("bootpad: the path " + argument +
                 " is longer than the 80 characters a DOS path may have");
        return false;
    }
    return true;
}

// Status 2 means the check could not be done or its findings not fully written, and replaces
// whatever bootpadCheck returned.
int checkFiles(const Options &options, const DriveCalls &calls)
{
    std::string argument;
    if (!useDriveAndArgument(options, calls, argument)) return 2;
    // No FILE arrives here as an empty string and is handed on as null.
    int status = bootpadCheck(argument.empty() ? nullptr : argument.c_str());
    if (fflush(stdout) != 0) return 2;
    return status;
}

}  // namespace programoptions
