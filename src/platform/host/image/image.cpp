// Disk image files: opening one, its lock, size and format (the volume in
// it is found by partition.cpp); see image.h.
#include "platform/host/image/image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/image/format.h"

namespace fatimage {

namespace {

bool readAt(int fd, uint64_t at, uint8_t *buffer, size_t count)
{
    ssize_t n = pread(fd, buffer, count, (off_t)at);
    return n == (ssize_t)count;
}

}  // namespace

int openFile(const std::string &path, std::string &error, bool readOnly)
{
    int fd = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int e = errno;
        if (e == EACCES || e == EROFS || e == EPERM)
            error = path + " is read-only; bootpad must write to the image (" + strerror(e) + ")";
        else
            error = "cannot open the image " + path + ": " + strerror(e);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        error = path + " is not a disk image file";
        close(fd);
        return -1;
    }
    // Read-only as the file says, even to root, as for files on the drive.
    if (!readOnly && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        error = path + " is read-only; bootpad must write to the image";
        close(fd);
        return -1;
    }
    // A card the system mounted on insertion keeps its own idea of the FAT
    // and writes it back over bootpad's: a block device is used only when
    // bootpad can have it for itself, which a mount or another program's
    // exclusive open refuses.
    if (!readOnly && S_ISBLK(st.st_mode)) {
        close(fd);
        fd = open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC | O_NOCTTY);
        struct stat again;
        if (fd < 0 || fstat(fd, &again) != 0 || !S_ISBLK(again.st_mode) || again.st_rdev != st.st_rdev) {
            int e = errno;
            error = fd < 0 && e == EBUSY
                        ? path + " is mounted or in use by another program; unmount it first"
                        : "cannot open the image " + path + ": " + strerror(fd < 0 ? e : ENODEV);
            if (fd >= 0) close(fd);
            return -1;
        }
    }
    return fd;
}

bool lockFile(int fd, const std::string &path, std::string &error, bool readOnly)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = readOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        int e = errno;
        error = e == EAGAIN || e == EACCES ? inUse(path) : "cannot lock the image " + path + ": " + strerror(e);
        return false;
    }
    // flock is a lock of another kind, which the OFD lock does not meet: a
    // program holding one is seen by trying for it.  Not kept, since mtools
    // takes one for each command and bootpad would shut it out.
    if (flock(fd, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        int e = errno;
        error = e == EWOULDBLOCK ? inUse(path) : "cannot lock the image " + path + ": " + strerror(e);
        return false;
    }
    flock(fd, LOCK_UN);
    return true;
}

int openLocked(const std::string &path, std::string &error, bool readOnly)
{
    int fd = openFile(path, error, readOnly);
    if (fd >= 0 && !lockFile(fd, path, error, readOnly)) {
        close(fd);
        return -1;
    }
    return fd;
}

uint64_t fileSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    if (!S_ISBLK(st.st_mode)) return (uint64_t)st.st_size;
    off_t end = lseek(fd, 0, SEEK_END);
    return end > 0 ? (uint64_t)end : 0;
}

imageformat::Format formatOf(int fd)
{
    uint8_t head[512] = {}, foot[512];
    uint64_t size = fileSize(fd);
    ssize_t n = pread(fd, head, sizeof head, 0);
    bool footer = size >= 1024 && readAt(fd, size - 512, foot, sizeof foot);
    return imageformat::detect(head, n > 0 ? (size_t)n : 0, footer ? foot : nullptr);
}

}  // namespace fatimage
