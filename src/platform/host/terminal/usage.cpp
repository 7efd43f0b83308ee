// The terminal program's usage text (bootpad --help).
#include "platform/host/terminal/program.h"

namespace termprogram {

namespace {

// Holds the terminal program's help as blocks of constant text, strung together by one null-ended
// list of pointers. The blocks written here alternate with ones taken from programoptions, so the
// whole text exists only as the sequence in that list. Nothing is formatted here: line ends,
// indents and blank lines have to stand in the literals themselves.
const char usageOptions[] =
    "  -i, --image IMAGE    drive C: is the FAT file system inside the disk image\n"
    "                       IMAGE, read and written in place, without mounting it:\n"
    "                       raw (.img/.ima/.dsk/.hdd) or fixed VHD, or through\n"
    "                       qemu-nbd (package qemu-utils) qcow2 (QEMU), VDI\n"
    "                       (VirtualBox), VMDK (VMware), dynamic VHD (Virtual PC,\n"
    "                       86Box, DOSBox-X) or VHDX (Hyper-V).  Shut the\n"
    "                       emulator or virtual machine using the image down\n"
    "                       first: bootpad refuses an image another program holds.\n"
    "  -d, --drive DIR      drive C: is the folder DIR (a mounted FAT card, a DOSBox\n"
    "                       C: folder), wherever bootpad is started; FILE is then\n"
    "                       a path on that drive (C:\\WINDOWS\\WIN.INI or\n"
    "                       WINDOWS/WIN.INI).\n";

// The empty line at the end sets this block off from the one listed after it; usageOptions has
// none, so its successor follows on directly.
const char usageDrives[] =
    "Drives: C: is the folder given with --drive, or the FAT file system of the\n"
    "--image, or else the nearest folder at or above the current one that holds\n"
    "a CONFIG.SYS or an AUTOEXEC.BAT (else the top of a FAT file system, else the\n"
    "current folder); Z: is the whole file system.  A FILE with a / in it is a\n"
    "path of this system (with --drive, one not beginning with / is a path on the\n"
    "drive); any other FILE is a DOS path (C:\\DOS\\README.TXT).\n"
    "\n";
// The 80x25 is fixed text, while checkTerminal compares with hostvideo::ROWS and COLUMNS: a new
// screen size must be entered here by hand.
const char usageExit[] =
    "Exit status: 1 after every edit, whichever way it is left; 3 when bootpad\n"
    "does not start (not a terminal, one smaller than 80x25, another bootpad on\n"
    "the drive, an image or a drive refused); 0 after --help and --version; 2 for\n"
    "an unknown option or a missing or bad option value (and with --check for a\n"
    "drive or image that cannot be read).\n";

}  // namespace

// The null pointer marks the end, so a new block goes before it, at its place in reading order.
const char *const usage[] = {programoptions::usageSynopsis, usageOptions, programoptions::usageLastOptions,
                             programoptions::usageKeys, usageDrives,
                             programoptions::usageFiles, usageExit, nullptr};

}  // namespace termprogram
