// DOS file handles over host file descriptors: open, create beside a model,
// read, write, seek, close with the data made durable, and file dates.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/faulthook.h"
#include "platform/host/hostfs.h"
#include "platform/host/hostfs_internal.h"
#include "platform/platform.h"

using namespace hostfs;

namespace {

enum { HANDLE_BASE = 5, HANDLE_COUNT = 32 };

struct Handle {
    int fd = -1;
    int held = -1;      // the held file it was opened on, or -1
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
            handles[i].held = -1;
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

}  // namespace

// A held file, opened only while it is still the file held: never through
// a link, never a FIFO or device that would block, and for writing only
// when nobody changed it since bootpad last read or wrote it.  A file held
// before it existed is created only where nothing has appeared since.
static int openHeldFile(int index, int mode)
{
    HeldFile &h = heldFile(index);
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    flags |= mode == HANDLE_READ ? O_RDONLY : mode == HANDLE_READ_WRITE ? O_RDWR : O_WRONLY;
    if (!h.present) {
        if (mode != HANDLE_CREATE) {
            errno = ENOENT;
            return -1;
        }
        forgetListings();
        int fd = open(h.host.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return -1;
        struct stat st;
        if (fstat(fd, &st) == 0) noteWritten(index, st);
        return fd;
    }
    int fd = open(h.host.c_str(), flags);
    if (fd < 0) {
        if (errno == ELOOP) errno = ESTALE;
        return -1;
    }
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == h.seen.device &&
                st.st_ino == h.seen.inode;
    if (same && mode == HANDLE_CREATE) same = checkHeld(index, st, false);
    // DOS refuses to write a read-only file, whoever asks (root too).
    if (same && mode != HANDLE_READ && readOnly(st)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    if (!same) {
        close(fd);
        errno = ESTALE;
        return -1;
    }
    if (mode == HANDLE_CREATE && ftruncate(fd, 0) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    if (mode != HANDLE_CREATE) noteRead(index, st);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int openHandle(const char *path, int mode)
{
    if (faultHit(OP_OPEN)) return -1;
    if (mode != HANDLE_READ && mode != HANDLE_READ_WRITE && mode != HANDLE_CREATE) {
        errno = EINVAL;
        return -1;
    }
    Resolved r;
    if (!resolve(path, r, mode == HANDLE_CREATE)) return -1;
    if (r.held >= 0) {
        int fd = openHeldFile(r.held, mode);
        if (fd < 0) return -1;
        int handle = newHandle(fd);
        if (handle >= 0) handles[handle - HANDLE_BASE].held = r.held;
        return handle;
    }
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
    // Files not held are bootpad's own (snapshots): never through a link
    // put in their place.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    if (mode == HANDLE_READ)
        flags |= O_RDONLY;
    else if (mode == HANDLE_READ_WRITE)
        flags |= O_RDWR;
    else
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
    if (!exists && mode != HANDLE_CREATE) {
        errno = ENOENT;
        return -1;
    }
    if (!exists) forgetListings();
    int fd = open(r.host.c_str(), flags, 0666);
    if (fd < 0) return -1;
    // Nothing but a regular file: a pipe or device could wait for ever.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return newHandle(fd);
}

int createNewHandle(const char *path, const char *modelPath)
{
    if (faultHit(OP_OPEN)) return -1;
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
    if (faultHit(OP_READ)) return -1;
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
    if (faultHit(OP_WRITE)) {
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
    int heldIndex = h->held;
    bool changed = h->wrote;
    h->fd = -1;
    h->held = -1;
    if (faultHit(OP_CLOSE)) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    // Written bytes have reached the file only once the disk has them.
    int failed = 0;
    if (wrote && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    struct stat st;
    if (changed && heldIndex >= 0 && fstat(fd, &st) == 0) noteWritten(heldIndex, st);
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
    if (faultHit(OP_CLOSE)) return -1;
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
    if (faultHit(OP_TIME)) return -1;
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

namespace hostfs {

void resetHandles()
{
    for (Handle &h : handles)
        if (h.fd >= 0) {
            close(h.fd);
            h.fd = -1;
        }
    forgetSearches();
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
    forgetAllAttributes();
    resetFaults();
}

}  // namespace hostfs
