// DOS file handles over host file descriptors: read, write, seek, close
// with the data made durable, and file dates (opening them is
// handles_open.cpp).
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/faulthook.h"
#include "platform/host/fs/fs.h"
#include "platform/host/fs/handles_internal.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

using namespace hostfs;

namespace hostfs {

// Carries out reads, writes, seeks, closes and date changes on numbered handles. A handle may
// belong to a replacement, to the FAT image or to this table of host descriptors; write and close
// ask about replacements first, and what neither of the others owns is looked up here. A write
// marks its slot, and close uses that mark to decide whether to sync the file and report it
// through noteWritten. Failures come back as -1 or a null slot.
Handle handles[HANDLE_COUNT];

}  // namespace hostfs

namespace {

Handle *handleNumber(int handle)
{
    // HANDLE_BASE itself is slot 0. A negative fd marks a free slot, so a handle already closed
    // fails with EBADF just as one out of range does.
    int i = handle - HANDLE_BASE;
    if (i < 0 || i >= HANDLE_COUNT || handles[i].fd < 0) {
        errno = EBADF;
        return nullptr;
    }
    return &handles[i];
}

}  // namespace

int32_t readHandle(int handle, void *buffer, uint16_t count)
{
    if (fatdrive::ownsHandle(handle)) {
        if (faultHit(OP_READ)) return -1;
        return fatdrive::readHandle(handle, buffer, count);
    }
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    if (faultHit(OP_READ)) return -1;
    ssize_t n;
    // A signal that arrives before any data is no error, so the read is repeated. The result may
    // be shorter than count, and 0 means end of file; a uint16_t count always fits the int32_t
    // result.
    do n = read(h->fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : (int32_t)n;
}

int32_t writeHandle(int handle, const void *buffer, uint16_t count)
{
    if (ownsReplacement(handle)) return writeReplacement(handle, buffer, count);
    if (fatdrive::ownsHandle(handle)) {
        if (!faultHit(OP_WRITE)) return fatdrive::writeHandle(handle, buffer, count);
        // Saved because the half write below may change errno.
        int failure = errno;
        int32_t half = fatdrive::writeHandle(handle, buffer, (uint16_t)(count / 2));
        if (half < 0 || failure == ENOSPC || failure == EDQUOT) return half;
        errno = failure;
        return -1;
    }
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    const char *p = (const char *)buffer;
    uint16_t limit = count;
    int failure = 0;
    if (faultHit(OP_WRITE)) {
        failure = errno;
        // An injected failure still writes the first half, as a real one might. With count 1000,
        // 500 bytes go out; the caller then gets 500 if the error is ENOSPC, or -1 if it is EIO.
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
    // Set even when the call goes on to fail, since the file has changed and close must know it.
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
    if (fatdrive::ownsHandle(handle)) return fatdrive::seekHandle(handle, offset, whence);
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    int how = whence == SEEK_FROM_START ? SEEK_SET : whence == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_END;
    off_t at = lseek(h->fd, offset, how);
    // An offset above 0x7FFFFFFF cannot be returned as an int32_t, so it counts as a failure.
    if (at < 0 || at > 0x7FFFFFFF) return -1;
    return (int32_t)at;
}

int closeHandle(int handle)
{
    if (ownsReplacement(handle)) return closeReplacement(handle);
    if (fatdrive::ownsHandle(handle)) {
        if (faultHit(OP_CLOSE)) {
            int e = errno;
            fatdrive::closeHandle(handle);
            errno = e;
            return -1;
        }
        return fatdrive::closeHandle(handle);
    }
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    int fd = h->fd;
    bool wrote = h->wrote && h->syncOnClose;
    int heldIndex = h->held;
    bool changed = h->wrote;
    // The slot is given up before anything can fail, so the handle is no longer valid whatever
    // close returns. The local copies above carry what the remaining steps need.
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
    // EINVAL and EROFS mean the descriptor does not support syncing, which is not a lost write.
    if (wrote && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    struct stat st;
    // Must come before close, because fstat needs the open descriptor. It also runs after a write
    // that skipped the sync.
    if (changed && heldIndex >= 0 && fstat(fd, &st) == 0) noteWritten(heldIndex, st);
    // The first error wins: a failed fsync is not overwritten by one from close.
    if (close(fd) != 0 && !failed) failed = errno;
    if (failed) {
        errno = failed;
        return -1;
    }
    return 0;
}

int commitFile(const char *path)
{
    fatdrive::Parts parts;
    if (onImage(path, parts)) {
        if (faultHit(OP_CLOSE)) return -1;
        return fatdrive::commitFile(parts);
    }
    Resolved r;
    if (!resolve(path, r, false)) return -1;
    if (faultHit(OP_CLOSE)) return -1;
    // A read-only descriptor is enough, as fsync flushes the file's data whichever descriptor
    // wrote it. O_NOFOLLOW makes the open fail if the last name is a link.
    int fd = open(r.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    int failed = 0;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    close(fd);
    if (failed) {
        errno = failed;
        return -1;
    }
    // A new file (a snapshot) is there after a power cut only once its
    // folder is on the disk too.
    return syncFolder(r.host);
}

int getFileTime(int handle, FileStamp *stamp)
{
    static_assert(sizeof(struct timespec) <= sizeof stamp->raw, "time stamp too large");
    if (fatdrive::ownsHandle(handle)) return fatdrive::getFileTime(handle, stamp);
    Handle *h = handleNumber(handle);
    struct stat st;
    if (!h || !stamp || fstat(h->fd, &st) != 0) return -1;
    // Clears the bytes beyond the timespec, so equal times give equal stamps.
    memset(stamp->raw, 0, sizeof stamp->raw);
    memcpy(stamp->raw, &st.st_mtim, sizeof st.st_mtim);
    return 0;
}

int setFileTime(int handle, const FileStamp *stamp)
{
    if (fatdrive::ownsHandle(handle)) {
        if (faultHit(OP_TIME)) return -1;
        return fatdrive::setFileTime(handle, stamp);
    }
    Handle *h = handleNumber(handle);
    if (!h || !stamp) return -1;
    if (faultHit(OP_TIME)) return -1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    memcpy(&times[1], stamp->raw, sizeof times[1]);
    // This also rejects UTIME_NOW and UTIME_OMIT, whose special values lie above 999999999 and
    // would not set the stamped time.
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
    fatdrive::closeHandles();
    resetReplacements();
    forgetSearches();
    forgetListings();
}

int openHandleCount()
{
    int n = fatdrive::openHandleCount();
    for (const Handle &h : handles)
        if (h.fd >= 0) n++;
    return n;
}

void reset()
{
    // Handles go first, so those on the image are closed before the image itself is.
    resetHandles();
    fatdrive::close();
    forgetAllAttributes();
    resetFaults();
}

}  // namespace hostfs
