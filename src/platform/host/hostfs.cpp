// DOS drives, paths, handles and directory searches over the host's POSIX
// file system.
//
// Drive C: is a host folder (the DOS drive), drive Z: the whole host tree.
// A DOS path is resolved one component at a time: the exact host name
// first, then a case-blind scan of the folder, then the short aliases this
// module gives to names that are not valid 8.3 names.  Every folder's DOS
// names come from one listing, so find, getDriveDir and path resolution
// always agree on them.
#include "platform/host/hostfs.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
// After platform.h: the kernel header's ATTR_ macros would rename its enum.
#include <linux/magic.h>
#include <linux/msdos_fs.h>

namespace {

// ---- drives

struct Drive {
    std::string root;               // host folder of the drive's root
    std::vector<std::string> cwd;   // host names below the root
};

Drive driveC, driveZ;
int currentDrive = 3;

Drive *driveNumber(int number)
{
    if (number == 0) number = currentDrive;
    if (number == 3) return &driveC;
    if (number == 26) return &driveZ;
    return nullptr;
}

std::string joinHost(const std::string &root, const std::vector<std::string> &parts,
                     size_t count)
{
    std::string path = root;
    for (size_t i = 0; i < count; i++) {
        if (path.empty() || path.back() != '/') path += '/';
        path += parts[i];
    }
    return path;
}

std::string joinHost(const std::string &root, const std::vector<std::string> &parts)
{
    return joinHost(root, parts, parts.size());
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    return s;
}

bool sameNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && upper(a) == upper(b);
}

// ---- 8.3 names and aliases

bool dosNameChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool valid83(const std::string &name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (unsigned char c : base)
        if (!dosNameChar(c)) return false;
    for (unsigned char c : ext)
        if (!dosNameChar(c)) return false;
    return true;
}

// Upper case, blanks and dots dropped, other characters DOS refuses as '_'.
std::string aliasPart(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == ' ' || c == '.') continue;
        out += dosNameChar(c) ? (char)c : '_';
    }
    return upper(out);
}

struct Entry {
    std::string host;
    std::string dos;
};

// The DOS names of a folder's entries, given sorted by host name: valid 8.3
// names keep their upper-case form (the first of names equal but for case
// only), every other name gets BASE~N.EXT with the lowest free N.
void nameEntries(std::vector<Entry> &entries)
{
    // A set, not a list: a folder of thousands of names is named at once.
    std::unordered_set<std::string> taken;
    std::vector<bool> named(entries.size(), false);
    for (size_t i = 0; i < entries.size(); i++) {
        const std::string &h = entries[i].host;
        if (!valid83(h)) continue;
        std::string u = upper(h);
        if (!taken.insert(u).second) continue;
        entries[i].dos = u;
        named[i] = true;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        if (named[i]) continue;
        std::string h = entries[i].host;
        size_t lead = h.find_first_not_of('.');
        h = lead == std::string::npos ? "" : h.substr(lead);
        size_t dot = h.rfind('.');
        std::string base = aliasPart(h.substr(0, dot));
        std::string ext = dot == std::string::npos ? "" : aliasPart(h.substr(dot + 1));
        if (ext.size() > 3) ext.resize(3);
        if (base.empty()) base = "_";
        for (unsigned n = 1;; n++) {
            std::string suffix = "~" + std::to_string(n);
            std::string candidate = base.substr(0, 8 - suffix.size()) + suffix;
            if (!ext.empty()) candidate += "." + ext;
            if (taken.insert(candidate).second) {
                entries[i].dos = candidate;
                break;
            }
        }
    }
}

// A few recent folder listings, checked against the folder's change time and
// dropped whenever this module changes a folder itself.
struct Listing {
    std::string folder;
    struct timespec changed;
    ino_t inode;
    std::vector<Entry> entries;
};

std::vector<Listing> listings;

void forgetListings()
{
    listings.clear();
}

const std::vector<Entry> *listFolder(const std::string &folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    for (Listing &l : listings)
        if (l.folder == folder && l.inode == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
            l.changed.tv_nsec == st.st_mtim.tv_nsec)
            return &l.entries;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return nullptr;
    Listing l;
    l.folder = folder;
    l.changed = st.st_mtim;
    l.inode = st.st_ino;
    while (struct dirent *d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        l.entries.push_back(Entry{d->d_name, std::string()});
    }
    closedir(dir);
    std::sort(l.entries.begin(), l.entries.end(),
              [](const Entry &a, const Entry &b) { return a.host < b.host; });
    nameEntries(l.entries);
    if (listings.size() >= 8) listings.erase(listings.begin());
    listings.push_back(std::move(l));
    return &listings.back().entries;
}

// The host name in folder that a DOS component names, or empty.
std::string findComponent(const std::string &folder, const std::string &want)
{
    struct stat st;
    std::string exact = folder + (folder.back() == '/' ? "" : "/") + want;
    if (lstat(exact.c_str(), &st) == 0) return want;
    const std::vector<Entry> *entries = listFolder(folder);
    if (!entries) return std::string();
    for (const Entry &e : *entries)
        if (sameNoCase(e.host, want)) return e.host;
    for (const Entry &e : *entries)
        if (sameNoCase(e.dos, want)) return e.host;
    // DOS reads "README." as the name README with an empty extension.
    if (want.size() > 1 && want.back() == '.' && want.find_first_not_of('.') != std::string::npos)
        return findComponent(folder, want.substr(0, want.size() - 1));
    return std::string();
}

// The DOS name find gives for a host entry of folder.
std::string dosNameIn(const std::string &folder, const std::string &host)
{
    if (const std::vector<Entry> *entries = listFolder(folder))
        for (const Entry &e : *entries)
            if (e.host == host) return e.dos;
    return upper(host);
}

// ---- DOS paths

struct Resolved {
    Drive *drive = nullptr;
    int driveNumber = 0;
    std::vector<std::string> parts;
    std::string host;
    bool exists = false;
};

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A DOS path to its host path.  The last component may be missing when
// allowMissing is set; it then keeps the name as given.
bool resolve(const char *path, Resolved &r, bool allowMissing)
{
    if (!path) {
        errno = ENOENT;
        return false;
    }
    const char *p = path;
    r.driveNumber = currentDrive;
    if (p[0] != 0 && p[1] == ':') {
        char letter = p[0];
        if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 32);
        r.driveNumber = letter - 'A' + 1;
        p += 2;
    }
    r.drive = driveNumber(r.driveNumber);
    if (!r.drive) {
        errno = ENODEV;
        return false;
    }
    if (path[0] == 0) {
        errno = ENOENT;
        return false;
    }
    if (isSeparator(*p))
        r.parts.clear();
    else
        r.parts = r.drive->cwd;
    std::vector<std::string> components;
    while (*p) {
        while (isSeparator(*p)) p++;
        const char *start = p;
        while (*p && !isSeparator(*p)) p++;
        if (p > start) components.push_back(std::string(start, p));
    }
    r.exists = true;
    for (size_t i = 0; i < components.size(); i++) {
        const std::string &c = components[i];
        if (c == ".") continue;
        if (c == "..") {
            if (!r.parts.empty()) r.parts.pop_back();
            continue;
        }
        std::string found = findComponent(joinHost(r.drive->root, r.parts), c);
        if (found.empty()) {
            if (i + 1 < components.size() || !allowMissing) {
                errno = ENOENT;
                return false;
            }
            std::string name = c;
            while (name.size() > 1 && name.back() == '.') name.pop_back();
            r.parts.push_back(name);
            r.exists = false;
            break;
        }
        r.parts.push_back(found);
    }
    r.host = joinHost(r.drive->root, r.parts);
    return true;
}

std::string dosForm(const Drive &drive, char letter, const std::vector<std::string> &parts)
{
    std::string out(1, letter);
    out += ":\\";
    std::string folder = drive.root;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) out += '\\';
        out += dosNameIn(folder, parts[i]);
        folder = joinHost(folder, {parts[i]});
    }
    return out;
}

// ---- attributes

std::map<std::pair<dev_t, ino_t>, int> keptAttributes;

// Whether the file system of a file is FAT, asked once per device: a
// directory listing asks for every entry.
bool onFat(const char *host, dev_t device)
{
    static std::map<dev_t, bool> known;
    auto found = known.find(device);
    if (found != known.end()) return found->second;
    struct statfs fs;
    if (statfs(host, &fs) != 0) return false;
    bool fat = fs.f_type == MSDOS_SUPER_MAGIC;
    known[device] = fat;
    return fat;
}

bool unsupported(int e)
{
    return e == ENOTSUP || e == EOPNOTSUPP || e == EPERM || e == EACCES || e == ENOSYS;
}

// The stored attribute byte (without what the mode and name give), or -1.
int storedAttributes(const std::string &host, const struct stat &st)
{
    if (onFat(host.c_str(), st.st_dev)) {
        int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            __u32 bits = 0;
            int ok = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits);
            close(fd);
            if (ok == 0) return (int)(bits & 0xFF);
        }
    }
    char value[64];
    ssize_t n = getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n > 2) {
        value[n] = 0;
        if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
            return (int)(strtoul(value + 2, nullptr, 16) & 0xFF);
    }
    auto kept = keptAttributes.find({st.st_dev, st.st_ino});
    if (kept != keptAttributes.end()) return kept->second;
    return -1;
}

int attributesOf(const std::string &host, const std::string &name, const struct stat &st)
{
    int a = storedAttributes(host, st);
    if (a < 0) a = S_ISDIR(st.st_mode) ? 0 : ATTR_ARCHIVE;
    a &= ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READ_ONLY;
    if (!name.empty() && name[0] == '.') a |= ATTR_HIDDEN;
    if (S_ISDIR(st.st_mode)) a |= ATTR_DIRECTORY;
    return a;
}

std::string lastName(const Resolved &r)
{
    return r.parts.empty() ? std::string() : r.parts.back();
}

// ---- fault injection

struct FaultRule {
    int n;
    bool from;
    int errnoValue;
};

std::vector<FaultRule> faultRules[hostfs::OP_COUNT];
int faultCalls[hostfs::OP_COUNT];
long long freeSpaceOverride = -1;

// Counts a call; true (errno set) when it is to fail.
bool injected(hostfs::Operation op)
{
    int n = ++faultCalls[op];
    for (const FaultRule &rule : faultRules[op])
        if (rule.from ? n >= rule.n : n == rule.n) {
            errno = rule.errnoValue;
            return true;
        }
    return false;
}

// ---- handles

enum { HANDLE_BASE = 5, HANDLE_COUNT = 32 };

struct Handle {
    int fd = -1;
    bool wrote = false;
    // A snapshot is made durable later, by commitFile, before the file it
    // copies is first written over: no wait for the disk on every open.
    bool syncOnClose = true;
};

Handle handles[HANDLE_COUNT];

Handle *handleNumber(int handle)
{
    int i = handle - HANDLE_BASE;
    if (i < 0 || i >= HANDLE_COUNT || handles[i].fd < 0) {
        errno = EBADF;
        return nullptr;
    }
    return &handles[i];
}

int newHandle(int fd)
{
    for (int i = 0; i < HANDLE_COUNT; i++)
        if (handles[i].fd < 0) {
            handles[i].fd = fd;
            handles[i].wrote = false;
            handles[i].syncOnClose = true;
            return HANDLE_BASE + i;
        }
    close(fd);
    errno = EMFILE;
    return -1;
}

bool readOnly(const struct stat &st)
{
    return !(st.st_mode & S_IWUSR);
}

// ---- directory search
//
// The record holds the whole search, as on DOS: the folder (an index into a
// table of the folders searched in this run), the 11-character template,
// the mask and the position of the next entry to look at.  Any number of
// searches can be under way at once.

struct SearchFolder {
    std::string host;
    bool root;
};

std::vector<SearchFolder> searchFolders;

enum { RECORD_MAGIC = 0, RECORD_FOLDER = 1, RECORD_TEMPLATE = 3, RECORD_MASK = 14,
       RECORD_POSITION = 15 };

// The 11-character FCB form of a name or pattern: 8 then 3, blank-padded,
// '*' filling the rest of its part with '?'.
void fcbForm(const std::string &name, char out[11])
{
    memset(out, ' ', 11);
    size_t dot = name.rfind('.');
    if (name == "." || name == "..") dot = std::string::npos;
    std::string base = upper(name.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : upper(name.substr(dot + 1));
    for (int part = 0; part < 2; part++) {
        const std::string &s = part ? ext : base;
        int width = part ? 3 : 8;
        char *o = out + (part ? 8 : 0);
        for (int i = 0, k = 0; k < (int)s.size() && i < width; k++) {
            if (s[k] == '*') {
                while (i < width) o[i++] = '?';
                break;
            }
            o[i++] = s[k];
        }
    }
}

bool matches(const char pattern[11], const std::string &name)
{
    char form[11];
    fcbForm(name, form);
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != form[i]) return false;
    return true;
}

void packTime(time_t when, uint16_t &date, uint16_t &time)
{
    struct tm t;
    if (!localtime_r(&when, &t) || t.tm_year < 80) {
        date = (uint16_t)(1 << 5 | 1);
        time = 0;
        return;
    }
    if (t.tm_year > 207) {
        date = (uint16_t)(127 << 9 | 12 << 5 | 31);
        time = (uint16_t)(23 << 11 | 59 << 5 | 29);
        return;
    }
    date = (uint16_t)((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    time = (uint16_t)(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

void fillRecord(FindRecord *record, const std::string &name, const struct stat &st,
                int attribute)
{
    uint16_t date, time;
    packTime(st.st_mtim.tv_sec, date, time);
    record->attribute = (unsigned char)attribute;
    record->date = date;
    record->time = time;
    record->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (uint32_t)st.st_size;
    memset(record->name, 0, sizeof record->name);
    memcpy(record->name, name.c_str(), std::min(name.size(), sizeof record->name - 1));
}

// The next entry from the record's position on; 0 when one was found.
int searchOn(FindRecord *record)
{
    uint16_t folderIndex;
    uint32_t position;
    memcpy(&folderIndex, record->reserved + RECORD_FOLDER, 2);
    memcpy(&position, record->reserved + RECORD_POSITION, 4);
    const char *want = (const char *)record->reserved + RECORD_TEMPLATE;
    int mask = record->reserved[RECORD_MASK];
    if (folderIndex >= searchFolders.size()) return 18;
    const SearchFolder folder = searchFolders[folderIndex];
    const std::vector<Entry> *entries = listFolder(folder.host);
    if (!entries) return 18;
    // Below a root the first two positions are "." and "..".
    uint32_t dots = folder.root ? 0 : 2;
    int allowed = mask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
    struct stat st;
    for (; position < dots + entries->size(); position++) {
        if (position < dots) {
            const char *name = position == 0 ? "." : "..";
            if ((mask & ATTR_DIRECTORY) && matches(want, name) &&
                stat(folder.host.c_str(), &st) == 0) {
                fillRecord(record, name, st, ATTR_DIRECTORY);
                break;
            }
            continue;
        }
        const Entry &e = (*entries)[position - dots];
        if (!matches(want, e.dos)) continue;
        std::string host = joinHost(folder.host, {e.host});
        if (stat(host.c_str(), &st) != 0) continue;
        int attribute = attributesOf(host, e.host, st);
        if (attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~allowed) continue;
        fillRecord(record, e.dos, st, attribute);
        break;
    }
    if (position >= dots + entries->size()) return 18;
    position++;
    memcpy(record->reserved + RECORD_POSITION, &position, 4);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Drives and directories

int getDrive(void)
{
    return currentDrive;
}

void setDrive(int drive)
{
    if (driveNumber(drive) && drive != 0) currentDrive = drive;
}

int getDriveDir(int drive, char *buffer, int size)
{
    if (drive == 0) drive = currentDrive;
    Drive *d = driveNumber(drive);
    if (!d || !buffer || size <= 0) return 15;
    std::string text = dosForm(*d, (char)('A' + drive - 1), d->cwd);
    if ((int)text.size() + 1 > size) return 15;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int getCurrentDir(char *buffer, int size)
{
    return getDriveDir(0, buffer, size);
}

int changeDir(const char *path)
{
    Resolved r;
    if (!resolve(path, r, false)) return 3;
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
    r.drive->cwd = r.parts;
    return 0;
}

// The DOS form of the host file a path reaches, so every way of naming a
// file in C:'s folder (Z:, a long name, an alias) comes out the same.
int trueName(const char *path, char *result, int size)
{
    std::string host = hostfs::toHostPath(path);
    if (host.empty() || host[0] != '/') return -1;
    std::string dos = hostfs::toDosPath(host);
    if (dos.size() < 3 || dos[1] != ':' || (int)dos.size() >= size) return -1;
    memcpy(result, dos.c_str(), dos.size() + 1);
    return 0;
}

int diskFree(int drive, DiskSpace *space)
{
    Drive *d = driveNumber(drive);
    if (!d || !space) return -1;
    unsigned long long bytes;
    if (freeSpaceOverride >= 0) {
        bytes = (unsigned long long)freeSpaceOverride;
    } else {
        struct statvfs vfs;
        if (statvfs(d->root.c_str(), &vfs) != 0) return -1;
        unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        bytes = vfs.f_bavail > 0xFFFFFFFFULL / (unit ? unit : 1) ? 0xFFFFFFFFULL
                                                                 : vfs.f_bavail * unit;
    }
    space->freeClusters = bytes > 0xFFFFFFFFULL ? 0xFFFFFFFFu : (uint32_t)bytes;
    space->sectorsPerCluster = 1;
    space->bytesPerSector = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Files by name

int fileExists(const char *path)
{
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || stat(r.host.c_str(), &st) != 0) return 2;
    return 0;
}

int getFileAttributes(const char *path)
{
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || stat(r.host.c_str(), &st) != 0) return -1;
    return attributesOf(r.host, lastName(r), st);
}

int setFileAttributes(const char *path, int attributes)
{
    if (injected(hostfs::OP_ATTRIBUTES)) return 5;
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || stat(r.host.c_str(), &st) != 0) return 2;
    const char *host = r.host.c_str();
    int stored = attributes & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    if (S_ISDIR(st.st_mode)) stored |= ATTR_DIRECTORY;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & ATTR_READ_ONLY) ? (mode & ~(mode_t)S_IWUSR) : (mode | S_IWUSR);
    // Write permission first when it is given, last when it is taken away,
    // so the attribute store stays writable in between.
    if (wanted != mode && (wanted & S_IWUSR) && chmod(host, wanted) != 0) return 5;
    bool done = false;
    if (onFat(host, st.st_dev)) {
        int fd = open(host, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            __u32 bits = (__u32)stored;
            done = ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &bits) == 0;
            close(fd);
        }
    }
    if (!done) {
        char text[8];
        snprintf(text, sizeof text, "0x%02x", stored & 0xFF);
        if (setxattr(host, "user.DOSATTRIB", text, strlen(text), 0) == 0) {
            done = true;
        } else if (!unsupported(errno)) {
            return 5;
        }
    }
    if (done)
        keptAttributes.erase({st.st_dev, st.st_ino});
    else
        keptAttributes[{st.st_dev, st.st_ino}] = stored;
    if (wanted != mode && !(wanted & S_IWUSR) && chmod(host, wanted) != 0) return 5;
    return 0;
}

int renameFile(const char *oldPath, const char *newPath)
{
    if (injected(hostfs::OP_RENAME)) return 5;
    Resolved from, to;
    struct stat st;
    if (!resolve(oldPath, from, false) || lstat(from.host.c_str(), &st) != 0) return 2;
    if (!resolve(newPath, to, true)) return 3;
    if (to.exists) return 5;
    forgetListings();
    if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, to.host.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return 5;
    // No RENAME_NOREPLACE here: a hard link refuses an existing name just as
    // well; where links are not to be had either, look first.
    if (link(from.host.c_str(), to.host.c_str()) == 0) return unlink(from.host.c_str()) == 0 ? 0 : 5;
    if (errno == EEXIST) return 5;
    if (lstat(to.host.c_str(), &st) == 0) return 5;
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 0 : 5;
}

int replaceFile(const char *fromPath, const char *toPath)
{
    if (injected(hostfs::OP_RENAME)) return 5;
    Resolved from, to;
    struct stat st;
    if (!resolve(fromPath, from, false) || lstat(from.host.c_str(), &st) != 0) return 2;
    if (!resolve(toPath, to, true)) return 3;
    forgetListings();
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 0 : 5;
}

int deleteFile(const char *path)
{
    if (injected(hostfs::OP_DELETE)) return 5;
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || lstat(r.host.c_str(), &st) != 0) return 2;
    if (S_ISDIR(st.st_mode)) return 5;
    forgetListings();
    if (unlink(r.host.c_str()) != 0) return 5;
    keptAttributes.erase({st.st_dev, st.st_ino});
    return 0;
}

// ---------------------------------------------------------------------------
// Handles

int openHandle(const char *path, int mode)
{
    if (injected(hostfs::OP_OPEN)) return -1;
    Resolved r;
    if (!resolve(path, r, mode == HANDLE_CREATE)) return -1;
    struct stat st;
    bool exists = stat(r.host.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // DOS refuses to write a read-only file, whoever asks (root too).
    if (exists && mode != HANDLE_READ && readOnly(st)) {
        errno = EACCES;
        return -1;
    }
    int flags = O_CLOEXEC;
    if (mode == HANDLE_READ)
        flags |= O_RDONLY;
    else if (mode == HANDLE_READ_WRITE)
        flags |= O_RDWR;
    else if (mode == HANDLE_CREATE)
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
    else {
        errno = EINVAL;
        return -1;
    }
    if (!exists && mode != HANDLE_CREATE) {
        errno = ENOENT;
        return -1;
    }
    if (!exists) forgetListings();
    int fd = open(r.host.c_str(), flags, 0666);
    if (fd < 0) return -1;
    return newHandle(fd);
}

int createNewHandle(const char *path, const char *modelPath)
{
    if (injected(hostfs::OP_OPEN)) return -1;
    Resolved r;
    if (!resolve(path, r, true)) return -1;
    if (r.exists) {
        errno = EEXIST;
        return -1;
    }
    struct stat model;
    Resolved m;
    bool haveModel = modelPath && resolve(modelPath, m, false) && stat(m.host.c_str(), &model) == 0 &&
                     S_ISREG(model.st_mode);
    forgetListings();
    int fd = open(r.host.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (haveModel) {
        // Owner first, as a change of owner may clear mode bits; a process
        // that may not give files away keeps the new file as its own.  The
        // mode is set outright, since the umask has cut what open was given.
        int owned = fchown(fd, model.st_uid, model.st_gid);
        int moded = fchmod(fd, model.st_mode & 0777);
        (void)owned;
        (void)moded;
    }
    int handle = newHandle(fd);
    if (handle >= 0) handles[handle - HANDLE_BASE].syncOnClose = false;
    return handle;
}

int32_t readHandle(int handle, void *buffer, uint16_t count)
{
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    if (injected(hostfs::OP_READ)) return -1;
    ssize_t n;
    do n = read(h->fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : (int32_t)n;
}

int32_t writeHandle(int handle, const void *buffer, uint16_t count)
{
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    const char *p = (const char *)buffer;
    uint16_t limit = count;
    int failure = 0;
    if (injected(hostfs::OP_WRITE)) {
        failure = errno;
        limit = (uint16_t)(count / 2);
    }
    uint16_t done = 0;
    while (done < limit) {
        ssize_t n = write(h->fd, p + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        done = (uint16_t)(done + n);
    }
    if (done) h->wrote = true;
    if (!failure) return done;
    // A full disk is a short count; anything else is an error, whatever
    // went out before it.
    if (failure == ENOSPC || failure == EDQUOT) return done;
    errno = failure;
    return -1;
}

int32_t seekHandle(int handle, int32_t offset, int whence)
{
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    int how = whence == SEEK_FROM_START ? SEEK_SET : whence == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_END;
    off_t at = lseek(h->fd, offset, how);
    if (at < 0 || at > 0x7FFFFFFF) return -1;
    return (int32_t)at;
}

int closeHandle(int handle)
{
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    int fd = h->fd;
    bool wrote = h->wrote && h->syncOnClose;
    h->fd = -1;
    if (injected(hostfs::OP_CLOSE)) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    // Written bytes have reached the file only once the disk has them.
    int failed = 0;
    if (wrote && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    if (close(fd) != 0 && !failed) failed = errno;
    if (failed) {
        errno = failed;
        return -1;
    }
    return 0;
}

int commitFile(const char *path)
{
    Resolved r;
    if (!resolve(path, r, false)) return -1;
    if (injected(hostfs::OP_CLOSE)) return -1;
    int fd = open(r.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    int failed = 0;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    close(fd);
    if (failed) {
        errno = failed;
        return -1;
    }
    return 0;
}

int getFileTime(int handle, FileStamp *stamp)
{
    static_assert(sizeof(struct timespec) <= sizeof stamp->raw, "time stamp too large");
    Handle *h = handleNumber(handle);
    struct stat st;
    if (!h || !stamp || fstat(h->fd, &st) != 0) return -1;
    memset(stamp->raw, 0, sizeof stamp->raw);
    memcpy(stamp->raw, &st.st_mtim, sizeof st.st_mtim);
    return 0;
}

int setFileTime(int handle, const FileStamp *stamp)
{
    Handle *h = handleNumber(handle);
    if (!h || !stamp) return -1;
    if (injected(hostfs::OP_TIME)) return -1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    memcpy(&times[1], stamp->raw, sizeof times[1]);
    if (times[1].tv_nsec < 0 || times[1].tv_nsec > 999999999) {
        errno = EINVAL;
        return -1;
    }
    return futimens(h->fd, times) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Directory search

int findFirst(const char *pattern, int attributeMask, FindRecord *record)
{
    if (!pattern || !record) return 2;
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    std::string dirPart, namePart;
    if (cut != std::string::npos) {
        dirPart = text.substr(0, cut + 1);
        namePart = text.substr(cut + 1);
    } else if (text.size() >= 2 && text[1] == ':') {
        dirPart = text.substr(0, 2);
        namePart = text.substr(2);
    } else {
        namePart = text;
    }
    if (namePart.empty()) return 18;
    Resolved r;
    struct stat st;
    if (!resolve(dirPart.empty() ? "." : dirPart.c_str(), r, false) ||
        stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 3;
    size_t index = 0;
    while (index < searchFolders.size() && searchFolders[index].host != r.host) index++;
    if (index == searchFolders.size()) {
        if (index > 0xFFFF) return 18;
        searchFolders.push_back(SearchFolder{r.host, r.parts.empty()});
    }
    uint16_t folderIndex = (uint16_t)index;
    uint32_t position = 0;
    memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[RECORD_MAGIC] = 'H';
    memcpy(record->reserved + RECORD_FOLDER, &folderIndex, 2);
    fcbForm(namePart, (char *)record->reserved + RECORD_TEMPLATE);
    record->reserved[RECORD_MASK] = (unsigned char)attributeMask;
    memcpy(record->reserved + RECORD_POSITION, &position, 4);
    return searchOn(record);
}

int findNext(FindRecord *record)
{
    if (!record || record->reserved[RECORD_MAGIC] != 'H') return 18;
    return searchOn(record);
}

// ---------------------------------------------------------------------------
// Set-up and test hooks

namespace hostfs {

// The nearest folder at or above start holding a start-up file.
static bool markerFolder(const std::string &start, std::string &found)
{
    std::string folder = start;
    for (;;) {
        if (DIR *dir = opendir(folder.c_str())) {
            bool hit = false;
            while (struct dirent *d = readdir(dir))
                if (strcasecmp(d->d_name, "config.sys") == 0 ||
                    strcasecmp(d->d_name, "autoexec.bat") == 0)
                    hit = true;
            closedir(dir);
            if (hit) {
                found = folder;
                return true;
            }
        }
        if (folder == "/") return false;
        size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
}

// The top of the FAT file system start lies on, if it is on one.
static bool fatRoot(const std::string &start, std::string &found)
{
    struct statfs fs;
    struct stat st;
    if (statfs(start.c_str(), &fs) != 0 || fs.f_type != MSDOS_SUPER_MAGIC ||
        stat(start.c_str(), &st) != 0)
        return false;
    std::string folder = start;
    while (folder != "/") {
        size_t slash = folder.rfind('/');
        std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat up;
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        folder = parent;
    }
    found = folder;
    return true;
}

static std::vector<std::string> splitHost(const std::string &path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') i++;
        size_t start = i;
        while (i < path.size() && path[i] != '/') i++;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

static std::string canonical(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    free(real);
    return out;
}

// Folds "." and ".." of an absolute path without asking the file system.
static std::string lexical(const std::string &path)
{
    std::vector<std::string> parts;
    for (const std::string &p : splitHost(path)) {
        if (p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    return joinHost("/", parts);
}

void setUpDrives(const std::string &startFolder)
{
    forgetListings();
    std::string start = canonical(startFolder.empty() ? "." : startFolder);
    std::string root;
    if (!markerFolder(start, root) && !fatRoot(start, root)) root = start;
    driveC.root = root;
    std::vector<std::string> all = splitHost(start), top = splitHost(root);
    driveC.cwd.assign(all.begin() + (long)std::min(top.size(), all.size()), all.end());
    driveZ.root = "/";
    driveZ.cwd = all;
    currentDrive = 3;
}

std::string driveCFolder()
{
    return driveC.root;
}

std::string toDosPath(const std::string &argument)
{
    if (argument.find('/') == std::string::npos) return argument;
    // A drive letter makes it a DOS path already, written with slashes.
    if (argument.size() >= 2 && argument[1] == ':' && isalpha((unsigned char)argument[0]))
        return argument;
    std::string absolute = argument;
    if (absolute[0] != '/') {
        char *here = getcwd(nullptr, 0);
        absolute = std::string(here ? here : "/") + "/" + argument;
        free(here);
    }
    absolute = lexical(absolute);
    // The folder with its links resolved; the name itself stays, so a link
    // is opened as the link.
    size_t slash = absolute.rfind('/');
    std::string parent = slash == 0 ? "/" : absolute.substr(0, slash);
    std::string name = absolute.substr(slash + 1);
    std::string host = canonical(parent);
    if (!name.empty()) host = joinHost(host, {name});
    std::vector<std::string> parts = splitHost(host), croot = splitHost(driveC.root);
    bool inC = parts.size() >= croot.size() && std::equal(croot.begin(), croot.end(), parts.begin());
    if (inC) {
        std::vector<std::string> rest(parts.begin() + (long)croot.size(), parts.end());
        return dosForm(driveC, 'C', rest);
    }
    return dosForm(driveZ, 'Z', parts);
}

std::string toHostPath(const char *dosPath)
{
    Resolved r;
    if (!resolve(dosPath, r, true)) return std::string();
    return r.host;
}

void resetHandles()
{
    for (Handle &h : handles)
        if (h.fd >= 0) {
            close(h.fd);
            h.fd = -1;
        }
    searchFolders.clear();
    forgetListings();
}

int openHandleCount()
{
    int n = 0;
    for (const Handle &h : handles)
        if (h.fd >= 0) n++;
    return n;
}

void reset()
{
    resetHandles();
    keptAttributes.clear();
    for (int op = 0; op < OP_COUNT; op++) {
        faultRules[op].clear();
        faultCalls[op] = 0;
    }
    freeSpaceOverride = -1;
}

void failCall(Operation operation, int n, int errnoValue)
{
    if (operation >= 0 && operation < OP_COUNT)
        faultRules[operation].push_back(FaultRule{n, false, errnoValue});
}

void failFrom(Operation operation, int n, int errnoValue)
{
    if (operation >= 0 && operation < OP_COUNT)
        faultRules[operation].push_back(FaultRule{n, true, errnoValue});
}

int callCount(Operation operation)
{
    return operation >= 0 && operation < OP_COUNT ? faultCalls[operation] : 0;
}

void setFreeSpace(long long bytes)
{
    freeSpaceOverride = bytes;
}

static const char *const operationNames[OP_COUNT] = {
    "open", "read", "write", "close", "rename", "delete", "attributes", "time",
};

static const struct {
    const char *name;
    int value;
} errnoNames[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EROFS", EROFS},
    {"EDQUOT", EDQUOT}, {"EPERM", EPERM}, {"ENOENT", ENOENT}, {"EEXIST", EEXIST},
};

bool parseFaults(const std::string &rules, std::string &error)
{
    size_t at = 0;
    while (at <= rules.size()) {
        size_t end = rules.find(',', at);
        if (end == std::string::npos) end = rules.size();
        std::string item = rules.substr(at, end - at);
        at = end + 1;
        if (item.empty()) {
            if (end == rules.size()) break;
            continue;
        }
        size_t c1 = item.find(':'), c2 = c1 == std::string::npos ? c1 : item.find(':', c1 + 1);
        if (c2 == std::string::npos) {
            error = "'" + item + "' is not operation:n:errno";
            return false;
        }
        std::string opName = item.substr(0, c1), count = item.substr(c1 + 1, c2 - c1 - 1),
                    err = item.substr(c2 + 1);
        int op = -1;
        for (int i = 0; i < OP_COUNT; i++)
            if (opName == operationNames[i]) op = i;
        if (opName == "attr") op = OP_ATTRIBUTES;
        bool from = !count.empty() && count.back() == '+';
        if (from) count.pop_back();
        char *stop = nullptr;
        long n = count.empty() ? 0 : strtol(count.c_str(), &stop, 10);
        int value = 0;
        for (const auto &e : errnoNames)
            if (err == e.name) value = e.value;
        if (!value && !err.empty()) {
            char *estop = nullptr;
            long v = strtol(err.c_str(), &estop, 10);
            if (*estop == 0 && v > 0 && v < 4096) value = (int)v;
        }
        if (op < 0) {
            error = "unknown operation '" + opName + "' in '" + item + "'";
            return false;
        }
        if (!stop || *stop != 0 || n < 1 || n > 1000000000) {
            error = "bad call number '" + count + "' in '" + item + "'";
            return false;
        }
        if (!value) {
            error = "bad errno '" + err + "' in '" + item + "'";
            return false;
        }
        if (from)
            failFrom((Operation)op, (int)n, value);
        else
            failCall((Operation)op, (int)n, value);
    }
    return true;
}

}  // namespace hostfs
