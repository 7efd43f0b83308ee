// What the parts of the host file layer share: the drives, the host path
// helpers, the folder listings with their DOS names, DOS path resolution and
// the attribute byte.  Internal to src/platform/host.
#ifndef BOOTPAD_HOSTFS_INTERNAL_H
#define BOOTPAD_HOSTFS_INTERNAL_H

#include <sys/stat.h>

#include <string>
#include <vector>

namespace hostfs {

// ---- drives (drives.cpp)

struct Drive {
    std::string root;               // host folder of the drive's root
    std::vector<std::string> cwd;   // host names below the root
};

extern Drive driveC, driveZ;
extern int currentDrive;

// Drive 0 is the current one, 3 is C:, 26 is Z:; others are null.
Drive *driveNumber(int number);

// ---- host paths and names (aliases.cpp)

std::string joinHost(const std::string &root, const std::vector<std::string> &parts,
                     size_t count);
std::string joinHost(const std::string &root, const std::vector<std::string> &parts);
std::string upper(std::string s);
bool sameNoCase(const std::string &a, const std::string &b);

struct Entry {
    std::string host;
    std::string dos;
};

// Gives each entry of a folder, sorted by host name, its DOS name.
void nameEntries(std::vector<Entry> &entries);

// ---- folder listings (listings.cpp)

// Drops the cached listings; called whenever this layer changes a folder.
void forgetListings();
// A folder's entries with their DOS names, sorted by host name, or null.
const std::vector<Entry> *listFolder(const std::string &folder);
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
};

// A DOS path to its host path.  The last component may be missing when
// allowMissing is set; it then keeps the name as given.
bool resolve(const char *path, Resolved &r, bool allowMissing);
// The DOS form of a host path below a drive's root.
std::string dosForm(const Drive &drive, char letter, const std::vector<std::string> &parts);
std::string lastName(const Resolved &r);

// ---- directory search (search.cpp)

// Ends every search under way.
void forgetSearches();

// ---- attributes (attributes.cpp)

// The DOS attribute byte of a host entry named name.
int attributesOf(const std::string &host, const std::string &name, const struct stat &st);
// Forgets the attributes kept in memory for a file (or all of them).
void forgetAttributes(const struct stat &st);
void forgetAllAttributes();

}  // namespace hostfs

#endif
