// The DOS drives over the host: C: is a host folder (the DOS drive), Z: the
// whole host tree.  Which folder is C:, the current drive and directories,
// free space, and command-line paths in their DOS form.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/faulthook.h"
#include "platform/host/fs/fs.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"
// After platform.h: the kernel header's ATTR_ macros would rename its enum.
#include <linux/magic.h>

namespace hostfs {

FileSystemState fileSystem;

Drive *driveNumber(int number)
{
    if (number == 0) number = fileSystem.currentDrive;
    if (number == 3) return &fileSystem.driveC;
    if (number == 26) return &fileSystem.driveZ;
    return nullptr;
}

}  // namespace hostfs

using namespace hostfs;

int getDrive(void)
{
    return fileSystem.currentDrive;
}

void setDrive(int drive)
{
    if (driveNumber(drive) && drive != 0) fileSystem.currentDrive = drive;
}

int getDriveDir(int drive, char *buffer, int size)
{
    if (drive == 0) drive = fileSystem.currentDrive;
    Drive *d = driveNumber(drive);
    if (!d || !buffer || size <= 0) return DOS_INVALID_DRIVE;
    std::string text = dosForm(*d, (char)('A' + drive - 1), d->cwd);
    if (d == &fileSystem.driveC && fatdrive::active()) {
        // The image's directory entries hold the DOS names themselves.
        text = "C:\\";
        for (size_t i = 0; i < d->cwd.size(); i++) text += (i ? "\\" : "") + d->cwd[i];
    }
    if ((int)text.size() + 1 > size) return DOS_INVALID_DRIVE;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int getCurrentDir(char *buffer, int size)
{
    return getDriveDir(0, buffer, size);
}

int changeDir(const char *path)
{
    fatdrive::Parts parts, found;
    if (onImage(path, parts)) {
        if (!fatdrive::canonical(parts, found, true)) return DOS_PATH_NOT_FOUND;
        fileSystem.driveC.cwd = found;
        return 0;
    }
    Resolved r;
    if (!resolve(path, r, false)) return DOS_PATH_NOT_FOUND;
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOS_PATH_NOT_FOUND;
    r.drive->cwd = r.parts;
    return 0;
}

int diskFree(int drive, DiskSpace *space)
{
    Drive *d = driveNumber(drive);
    if (!d || !space) return -1;
    if (d == &fileSystem.driveC && fatdrive::active() && faultFreeSpace() < 0)
        return fatdrive::diskFree(space);
    unsigned long long bytes;
    if (faultFreeSpace() >= 0) {
        bytes = (unsigned long long)faultFreeSpace();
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

namespace hostfs {

// The nearest folder at or above start holding a start-up file.
static bool markerFolder(const std::string &start, std::string &found)
{
    std::string folder = start;
    for (;;) {
        // The files as DOS or a unix tool writes them are found without
        // reading the folder: a download folder of 100,000 names costs
        // nothing then.
        struct stat st;
        for (const char *name : {"CONFIG.SYS", "AUTOEXEC.BAT", "config.sys", "autoexec.bat"})
            if (lstat((folder + (folder == "/" ? "" : "/") + name).c_str(), &st) == 0) {
                found = folder;
                return true;
            }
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
    forgetHeld();
    forgetAliases();
    listWhole(false);
    fatdrive::close();
    std::string start = canonical(startFolder.empty() ? "." : startFolder);
    std::string root;
    if (!markerFolder(start, root) && !fatRoot(start, root)) root = start;
    fileSystem.driveC.root = root;
    std::vector<std::string> all = splitHost(start), top = splitHost(root);
    fileSystem.driveC.cwd.assign(all.begin() + (long)std::min(top.size(), all.size()), all.end());
    fileSystem.driveZ.root = "/";
    fileSystem.driveZ.cwd = all;
    fileSystem.currentDrive = 3;
}

bool useFolder(const std::string &folder, std::string &error)
{
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0) {
        error = "bootpad: the drive folder " + folder + " cannot be opened: " +
                strerror(folder.empty() ? ENOENT : errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "bootpad: the drive " + folder + " is not a folder";
        return false;
    }
    std::string root = canonical(folder);
    // The start folder keeps its place when it lies on the drive; from
    // anywhere else C: starts at its root.
    std::vector<std::string> all = fileSystem.driveZ.cwd, top = splitHost(root);
    bool inside = all.size() >= top.size() && std::equal(top.begin(), top.end(), all.begin());
    fileSystem.driveC.root = root;
    fileSystem.driveC.cwd.clear();
    if (inside) fileSystem.driveC.cwd.assign(all.begin() + (long)top.size(), all.end());
    fileSystem.currentDrive = 3;
    return true;
}

std::string driveCFolder()
{
    return fileSystem.driveC.root;
}

bool useImage(const std::string &imagePath, int partition, std::string &error, bool readOnly)
{
    if (!fatdrive::open(imagePath, partition, error, readOnly)) return false;
    fileSystem.driveC.cwd.clear();
    fileSystem.currentDrive = 3;
    return true;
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
    return dosPathOf(host);
}

std::string dosPathOf(const std::string &host)
{
    std::vector<std::string> parts = splitHost(host), croot = splitHost(fileSystem.driveC.root);
    // While C: is an image, the drive folder is only part of Z:.
    bool inC = !fatdrive::active() && parts.size() >= croot.size() &&
               std::equal(croot.begin(), croot.end(), parts.begin());
    if (inC) {
        std::vector<std::string> rest(parts.begin() + (long)croot.size(), parts.end());
        return dosForm(fileSystem.driveC, 'C', rest);
    }
    return dosForm(fileSystem.driveZ, 'Z', parts);
}

std::string longDosPathOf(const std::string &host)
{
    std::vector<std::string> parts = splitHost(host), croot = splitHost(fileSystem.driveC.root);
    // While C: is an image, the drive folder is only part of Z:.
    bool inC = !fatdrive::active() && parts.size() >= croot.size() &&
               std::equal(croot.begin(), croot.end(), parts.begin());
    std::string dos = inC ? "C:" : "Z:";
    for (size_t i = inC ? croot.size() : 0; i < parts.size(); i++) {
        // A backslash in a host name could not be told from a separator.
        if (parts[i].empty() || parts[i].find('\\') != std::string::npos) return std::string();
        dos += "\\" + parts[i];
    }
    if (dos.size() == 2) dos += "\\";
    return dos;
}

std::string toHostPath(const char *dosPath)
{
    fatdrive::Parts image;
    if (onImage(dosPath, image)) return std::string();
    Resolved r;
    if (!resolve(dosPath, r, true)) return std::string();
    return r.host;
}

}  // namespace hostfs

// The one name of the host file a path reaches, so every way of naming a
// file in C:'s folder (Z:, an alias, a long name, a linked folder) comes out
// the same.  Each part is the host's own name, not its ~N alias: an alias is
// worked out from the whole folder and moves when names come and go beside
// it, so a path kept in aliases could name another file by the time it is
// written back.
static int imageTrueName(const fatdrive::Parts &parts, char *result, int size)
{
    std::string dos = fatdrive::storedPath(parts);
    if ((int)dos.size() >= size) return -1;
    memcpy(result, dos.c_str(), dos.size() + 1);
    return 0;
}

int trueName(const char *path, char *result, int size)
{
    fatdrive::Parts image;
    if (hostfs::onImage(path, image)) return imageTrueName(image, result, size);
    std::string host = hostfs::toHostPath(path);
    if (host.empty() || host[0] != '/') return -1;
    // The folder with its links resolved; the name itself stays, so a link
    // is edited as the link, as the command line takes it.
    size_t slash = host.rfind('/');
    std::string parent = slash == 0 ? "/" : host.substr(0, slash);
    std::string name = host.substr(slash + 1);
    char *real = realpath(parent.c_str(), nullptr);
    if (!real) return -1;
    std::string folder = real;
    free(real);
    std::string dos = hostfs::longDosPathOf(name.empty() ? folder : hostfs::joinHost(folder, {name}));
    if (dos.empty() || (int)dos.size() >= size) return -1;
    memcpy(result, dos.c_str(), dos.size() + 1);
    return 0;
}

int shortName(const char *path, char *result, int size)
{
    // The image's names are 8.3 names already: the one stored is the one listed.
    fatdrive::Parts image, stored;
    if (hostfs::onImage(path, image)) {
        if (image.empty() || !fatdrive::canonical(image, stored, false)) return -1;
        if ((int)stored.back().size() >= size) return -1;
        memcpy(result, stored.back().c_str(), stored.back().size() + 1);
        return 0;
    }
    std::string host = hostfs::toHostPath(path);
    if (host.empty() || host[0] != '/') return -1;
    std::string dos = hostfs::toDosPath(host);
    size_t slash = dos.rfind('\\');
    if (slash == std::string::npos || slash + 1 >= dos.size()) return -1;
    std::string name = dos.substr(slash + 1);
    if ((int)name.size() >= size) return -1;
    memcpy(result, name.c_str(), name.size() + 1);
    return 0;
}
