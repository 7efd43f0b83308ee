// What the parts of the host file layer share: the drives, the handle
// table, the host path helpers, the folder listings with their DOS names, DOS path resolution and
// the attribute byte.  Internal to src/platform/host.
#ifndef BOOTPAD_HOSTFS_INTERNAL_H
#define BOOTPAD_HOSTFS_INTERNAL_H

#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/host/names/names.h"

namespace hostfs {

// ---- drives (drives.cpp)

struct Drive {
    std::string root;               // host folder of the drive's root
    std::vector<std::string> cwd;   // host names below the root
};

// ---- handles (handles.cpp, opened in handles_open.cpp)

enum { HANDLE_BASE = 5, HANDLE_COUNT = 32 };

struct Handle {
    int fd = -1;
    int held = -1;      // the held file it was opened on, or -1
    bool wrote = false;
    // A snapshot is made durable later, by commitFile, before the file it
    // copies is first written over: no wait for the disk on every open.
    bool syncOnClose = true;
};

// The host file layer's state, with its start values.
struct FileSystemState {
    Drive driveC, driveZ;
    int currentDrive = 3;
    Handle handles[HANDLE_COUNT];
};
extern FileSystemState fileSystem;

// Drive 0 is the current one, 3 is C:, 26 is Z:; others are null.
Drive *driveNumber(int number);

// ---- host paths and names (aliases.cpp)

std::string joinHost(const std::string &root, const std::vector<std::string> &parts,
                     size_t count);
std::string joinHost(const std::string &root, const std::vector<std::string> &parts);
// The DOS names of host entries (host/names).
using dosnames::upper;
using dosnames::Entry;
using dosnames::FolderNames;
using dosnames::isValidDosName;
using dosnames::mayBeAliasOf;
using dosnames::nameEntries;

// ---- folder listings (listings.cpp)

// Drops the cached listings; called whenever this layer changes a folder.
void forgetListings();
// Forgets the aliases given, too: a new run.
void forgetAliases();
// A folder's entries with their DOS names, sorted by host name, or null.
// fd, where given, is the folder's own descriptor (O_PATH) for fstatat, or -1.
const std::vector<Entry> *listFolder(const std::string &folder, int *fd = nullptr);
// The host name in folder that a DOS component names, or empty.
std::string findComponent(const std::string &folder, const std::string &want);
// The DOS name find gives for a host entry of folder.
std::string dosNameIn(const std::string &folder, const std::string &host);

// ---- DOS paths (resolve.cpp)

struct Resolved {
    Drive *drive = nullptr;
    int driveNumber = 0;
    std::vector<std::string> parts;
    std::string host;
    bool exists = false;
    std::string key;   // the key a held file is found by (a file path only)
    int held = -1;     // index of the held file the path names, or -1
};

// A DOS path to its host path.  The last component may be missing when
// allowMissing is set; it then keeps the name as given.
bool resolve(const char *path, Resolved &r, bool allowMissing);
// The DOS form of a host path below a drive's root.
std::string dosForm(const Drive &drive, char letter, const std::vector<std::string> &parts);
std::string lastName(const Resolved &r);
// Whether a DOS path lies on drive C: while C: is a disk image; parts gets
// its components below the image's root, "." and ".." folded.
bool onImage(const char *path, std::vector<std::string> &parts);

// The key of a file held for the run: drive, host folder names, the name as
// asked for in upper case.
std::string heldKey(int drive, const std::vector<std::string> &folder, const std::string &name);

// ---- files held for the run (heldfiles.cpp)
//
// Every file the core loads is held from then on: its path keeps naming the
// host file it named then (a symbolic link's target, resolved once), which
// is locked against a second bootpad, and its device, inode, size and date
// as bootpad last read or wrote it are kept, so a change by another program
// is noticed before bootpad writes over it.

// A file's identity and state as bootpad last saw it.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
};

struct HeldFile {
    std::vector<std::string> keys;  // its own path's, and a link's that led to it
    std::string host;          // the host file (never a link)
    std::string dos;           // the DOS path the core knows it by
    bool present = false;      // on disk when held, or created since by bootpad
    FileState seen;            // as bootpad last read or wrote it
    FileState written;         // as bootpad last wrote it (or held it)
    int lockFd = -1;           // holds the lock against a second bootpad
};

int findHeld(const std::string &key);
const std::string &heldHost(int index);
HeldFile &heldFile(int index);
// Whether the file as it stands is the one held, unchanged since bootpad
// last read or wrote it (or, with sinceWritten, since it last wrote it).
bool checkHeld(int index, const struct stat &st, bool sinceWritten);
// bootpad read the file (only the held file itself counts) or wrote it.
void noteRead(int index, const struct stat &st);
void noteWritten(int index, const struct stat &st);
// Lets go of every held file and its lock: a new run.
void forgetHeld();
// The DOS form of a host path: C:\... inside drive C:, Z:\... elsewhere.
std::string dosPathOf(const std::string &host);
// The same path by the host's own names, no ~N alias in it: the one name
// `trueName` gives.  Empty where a name could not be told apart in DOS form.
std::string longDosPathOf(const std::string &host);

// ---- directory search (search.cpp)

// Ends every search under way.
void forgetSearches();

// ---- attributes (attributes.cpp)

// The DOS attribute byte of a host entry named name.
int attributesOf(const std::string &host, const std::string &name, const struct stat &st);
// Forgets the attributes kept in memory for a file (or all of them).
void forgetAttributes(const struct stat &st);
void forgetAllAttributes();
// The attribute byte of one file (from) onto the file that takes its place
// (to): where it is kept in the FAT entry or in memory.
void carryAttributes(int fromFd, int toFd, const struct stat &from, const struct stat &to);

// ---- replacing a file's contents (replace.cpp)

// Puts data in place of the host file (held file held, or -1), with the
// date when one is given: the file is its old text or the new one at every
// moment.  0 when done (undated: all but the date, which only the owner may
// set); -1 with errno when not, the file then as it was (or, written in
// place, with the snapshot durable beside it).  ESTALE: another program has
// changed the file since bootpad last read it (sinceWritten: wrote it).
int replaceHostFile(const std::string &host, int held, const std::string &data,
                    const struct timespec *date, bool sinceWritten, bool &undated);
// Handles from openReplacement (writeHandle and closeHandle come here).
bool ownsReplacement(int handle);
int32_t writeReplacement(int handle, const void *buffer, uint16_t count);
int closeReplacement(int handle);
void resetReplacements();
// Syncs the folder holding a host path: its entries are on the disk.
int syncFolder(const std::string &host);

}  // namespace hostfs

#endif
