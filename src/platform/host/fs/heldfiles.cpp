// Files held for the run.  A file the core claims is tied from then on to the
// host file its path named at that moment: a symbolic link is resolved once,
// the path keeps naming that file whatever names or aliases do later, the
// file is locked against a second bootpad, and its identity and state as
// bootpad last read or wrote it are kept, so that a swap or a change by
// another program is noticed before bootpad writes over it.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/faulthook.h"
#include "platform/host/fs/fs.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

namespace hostfs {

namespace {

std::vector<HeldFile> held;
int driveLock = -1;
dev_t driveDevice;
ino_t driveInode;

bool sameState(const struct stat &st, const FileState &state)
{
    return st.st_dev == state.device && st.st_ino == state.inode && st.st_size == state.size &&
           st.st_mtim.tv_sec == state.modified.tv_sec &&
           st.st_mtim.tv_nsec == state.modified.tv_nsec;
}

FileState stateOf(const struct stat &st)
{
    FileState s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

// Whether another process holds a lock on the folder: another bootpad's
// drive.  Our own drive folder is passed over (a second lock of our own
// would look like someone else's).
bool lockedByOther(const std::string &folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool other = false;
    if (fstat(fd, &st) == 0 && !(driveLock >= 0 && st.st_dev == driveDevice && st.st_ino == driveInode)) {
        if (flock(fd, LOCK_SH | LOCK_NB) != 0)
            other = errno == EWOULDBLOCK;
        else
            flock(fd, LOCK_UN);
    }
    close(fd);
    return other;
}

// The nearest folder above the host path that is another bootpad's drive,
// or "" when there is none.
std::string otherDriveAbove(const std::string &host)
{
    std::string folder = host;
    while (folder.size() > 1) {
        size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        if (lockedByOther(folder)) return folder;
    }
    return std::string();
}

bool insideOtherDrive(const std::string &host)
{
    return !otherDriveAbove(host).empty();
}

std::string realPath(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out = real;
    free(real);
    return out;
}

}  // namespace

int findHeld(const std::string &key)
{
    for (size_t i = 0; i < held.size(); i++)
        for (const std::string &k : held[i].keys)
            if (k == key) return (int)i;
    return -1;
}

const std::string &heldHost(int index)
{
    return held[(size_t)index].host;
}

HeldFile &heldFile(int index)
{
    return held[(size_t)index];
}

bool checkHeld(int index, const struct stat &st, bool sinceWritten)
{
    const HeldFile &h = held[(size_t)index];
    if (!h.present) return false;
    return sameState(st, sinceWritten ? h.written : h.seen);
}

void noteRead(int index, const struct stat &st)
{
    HeldFile &h = held[(size_t)index];
    if (h.present && (st.st_dev != h.seen.device || st.st_ino != h.seen.inode)) return;
    h.seen = stateOf(st);
}

void noteWritten(int index, const struct stat &st)
{
    HeldFile &h = held[(size_t)index];
    h.present = true;
    h.seen = h.written = stateOf(st);
}

void forgetHeld()
{
    for (HeldFile &h : held)
        if (h.lockFd >= 0) close(h.lockFd);
    held.clear();
}

bool holdDrive(std::string &message)
{
    if (driveLock >= 0) close(driveLock);
    driveLock = open(fileSystem.driveC.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (driveLock < 0) return true;
    struct stat st;
    if (fstat(driveLock, &st) == 0) {
        driveDevice = st.st_dev;
        driveInode = st.st_ino;
    }
    if (flock(driveLock, LOCK_EX | LOCK_NB) == 0) {
        // A drive inside another bootpad's drive could edit none of its
        // files: refused as the same drive is, with the one that holds it.
        std::string outer = otherDriveAbove(fileSystem.driveC.root);
        if (outer.empty()) return true;
        close(driveLock);
        driveLock = -1;
        message = "bootpad: another bootpad is editing the drive " + outer + ", which holds " +
                  fileSystem.driveC.root;
        return false;
    }
    bool busy = errno == EWOULDBLOCK;
    close(driveLock);
    driveLock = -1;
    if (!busy) return true;
    message = "bootpad: another bootpad is editing the drive " + fileSystem.driveC.root;
    return false;
}

}  // namespace hostfs

using namespace hostfs;

int claimFile(const char *path, char *filePath, int size)
{
    // An image holds no links, devices or pipes, and its own lock keeps a
    // second bootpad off it: only a folder cannot be edited.
    fatdrive::Parts image, stored;
    if (onImage(path, image)) {
        if (image.empty() || fatdrive::canonical(image, stored, true)) {
            errno = EISDIR;
            return -1;
        }
        if ((int)strlen(path) + 1 > size) return -1;
        memcpy(filePath, path, strlen(path) + 1);
        return 0;
    }
    Resolved r;
    if (!resolve(path, r, true)) return -1;
    if (r.held >= 0) {
        const std::string &dos = held[(size_t)r.held].dos;
        if ((int)dos.size() + 1 > size) return -1;
        memcpy(filePath, dos.c_str(), dos.size() + 1);
        return 0;
    }
    if (r.key.empty()) {
        errno = ENOENT;
        return -1;
    }
    HeldFile h;
    std::string dos;
    struct stat st;
    if (lstat(r.host.c_str(), &st) != 0) {
        if (errno != ENOENT) return -1;
        // Not on disk yet: held under the name asked for, created later
        // only where nothing has appeared in between.
        if (insideOtherDrive(r.host)) {
            errno = EBUSY;
            return -1;
        }
        h.keys.push_back(r.key);
        h.host = r.host;
        h.dos = path;
        held.push_back(h);
        if ((int)h.dos.size() + 1 > size) {
            held.pop_back();
            return -1;
        }
        memcpy(filePath, h.dos.c_str(), h.dos.size() + 1);
        return 0;
    }
    std::string host = r.host;
    if (S_ISLNK(st.st_mode)) {
        // Resolved once, here: every later step works on the target.
        host = realPath(r.host);
        if (host.empty()) return -1;
    }
    // Only regular files: a FIFO or device would block or never end.
    int fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return -1;
    }
    for (size_t i = 0; i < held.size(); i++)
        if (held[i].present && held[i].seen.device == st.st_dev && held[i].seen.inode == st.st_ino) {
            // The same file reached by another path: the same record, and
            // this path names it from now on too.
            close(fd);
            held[i].keys.push_back(r.key);
            if ((int)held[i].dos.size() + 1 > size) return -1;
            memcpy(filePath, held[i].dos.c_str(), held[i].dos.size() + 1);
            return 0;
        }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || insideOtherDrive(host)) {
        close(fd);
        errno = EBUSY;
        return -1;
    }
    // A link's target by its long names, as trueName gives them: an alias
    // is worked out afresh by each run, so a record naming the file by one
    // could reach another file by the next start.  Only a target too long
    // for a DOS path that way is named by aliases (trueName then gives no
    // long form either, so the next start asks for it by the same name).
    if (host == r.host) {
        dos = path;
    } else {
        dos = longDosPathOf(host);
        if (dos.empty() || dos.size() > 80) dos = dosPathOf(host);
    }
    Resolved back;
    // The target's DOS path must lead back to the target.
    if ((int)dos.size() + 1 > size || dos.size() > 80 || !resolve(dos.c_str(), back, false) ||
        back.host != host || back.key.empty()) {
        close(fd);
        errno = ENAMETOOLONG;
        return -1;
    }
    h.keys.push_back(back.key);
    // A link's own name keeps leading to this file, wherever it points later.
    if (r.key != back.key) h.keys.push_back(r.key);
    h.host = host;
    h.dos = dos;
    h.present = true;
    h.seen = h.written = stateOf(st);
    h.lockFd = fd;
    held.push_back(h);
    memcpy(filePath, dos.c_str(), dos.size() + 1);
    return 0;
}
