// Opening DOS file handles over host file descriptors: held files, files
// of bootpad's own, and a new file created beside a model.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/faulthook.h"
#include "platform/host/fs/fs.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

using namespace hostfs;

namespace {

int newHandle(int fd)
{
    for (int i = 0; i < HANDLE_COUNT; i++)
        if (fileSystem.handles[i].fd < 0) {
            fileSystem.handles[i].fd = fd;
            fileSystem.handles[i].held = -1;
            fileSystem.handles[i].wrote = false;
            fileSystem.handles[i].syncOnClose = true;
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
    fatdrive::Parts parts;
    if (onImage(path, parts)) return fatdrive::openHandle(parts, mode);
    Resolved r;
    if (!resolve(path, r, mode == HANDLE_CREATE)) return -1;
    if (r.held >= 0) {
        int fd = openHeldFile(r.held, mode);
        if (fd < 0) return -1;
        int handle = newHandle(fd);
        if (handle >= 0) fileSystem.handles[handle - HANDLE_BASE].held = r.held;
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
    fatdrive::Parts parts, imageModel;
    if (onImage(path, parts))
        return fatdrive::createNewHandle(parts, onImage(modelPath, imageModel) ? &imageModel : nullptr);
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
    if (handle >= 0) fileSystem.handles[handle - HANDLE_BASE].syncOnClose = false;
    return handle;
}
