// The bytes of a disk image: see disk.h.
#include "platform/host/image/disk.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/image/image.h"

namespace fat {

// Moves the bytes of a disk image by one of two routes, settled in open(): an image without a QEMU
// driver name stays a locked descriptor in fd, any other becomes a connection in served. The
// remaining calls test served.nbd first and fall back to fd, so they need a successful open().
// Reopening drops the former image first, and a failed open() leaves the Disk closed.
bool Disk::open(const std::string &path, std::string &error, bool readOnly)
{
    close();
    int file = fatimage::openFile(path, error, readOnly);
    if (file < 0) return false;
    imageformat::Format format = fatimage::formatOf(file);
    if (!format.qemuName) {
        if (!fatimage::lockFile(file, path, error, readOnly)) {
            ::close(file);
            return false;
        }
        // Set only once the lock is held, so isOpen() stays false after a refusal.
        fd = file;
        bytes = fatimage::fileSize(file);
        return true;
    }
    // qemu-nbd opens the file itself and takes QEMU's lock on it, which a
    // lock of bootpad's own would only stand in the way of.
    ::close(file);
    if (!nbdimage::open(path, format.qemuName, format.shownName, served, error)) return false;
    bytes = served.size;
    return true;
}

Result Disk::read(uint64_t at, void *buffer, size_t count) const
{
    if (served.nbd) return nbdimage::read(served, at, buffer, count) ? 0 : errno;
    uint8_t *p = (uint8_t *)buffer;
    while (count) {
        ssize_t n = pread(fd, p, count, (off_t)at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A sparse or short image reads as zeros past its end.
        if (n == 0) {
            // With 300 bytes left in the file, a 512-byte read gets those 300 first, then 0, and
            // the last 212 are zeroed here.
            memset(p, 0, count);
            return 0;
        }
        p += n;
        at += (uint64_t)n;
        count -= (size_t)n;
    }
    return 0;
}

Result Disk::write(uint64_t at, const void *buffer, size_t count)
{
    if (served.nbd) return nbdimage::write(served, at, buffer, count) ? 0 : errno;
    const uint8_t *p = (const uint8_t *)buffer;
    while (count) {
        ssize_t n = pwrite(fd, p, count, (off_t)at);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes makes no progress and would loop for ever, so it ends as EIO.
        if (n <= 0) return n == 0 ? EIO : errno;
        p += n;
        at += (uint64_t)n;
        count -= (size_t)n;
    }
    return 0;
}

Result Disk::sync()
{
    if (served.nbd) return nbdimage::flush(served) ? 0 : errno;
    // EINVAL, from a descriptor that cannot be synced, and EROFS count as success.
    return fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

void Disk::times(struct timespec &modified, struct timespec &changed) const
{
    struct stat st;
    if (served.nbd || fstat(fd, &st) != 0) {
        // Equal zeros on each call, so a comparison sees no change.
        modified = changed = {0, 0};
        return;
    }
    modified = st.st_mtim;
    changed = st.st_ctim;
}

void Disk::close()
{
    if (fd >= 0) ::close(fd);
    nbdimage::close(served);
    // Reset so that a second close() does not close a descriptor number since reused.
    fd = -1;
    bytes = 0;
}

}  // namespace fat
