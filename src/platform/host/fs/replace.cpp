// Replacing a file's whole contents so that at every moment it holds its old
// text or its new one, never a part of either: the write-back of the text
// and the give-back of a snapshot's bytes at exit both come here.
//
// The common case (a regular file with one link, in a folder bootpad may
// write, owned by the user or with bootpad running as root): the new text
// goes to ed~new.tmp beside the file, which takes the file's owner, mode,
// extended attributes (user.*, the DOS attribute byte) and, for a give-back,
// its date; it is synced, renamed over the file, and the folder is synced.
// Where renaming would change what the file is (a second link would keep
// the old text, another user's file would become bootpad's, a group the
// user is not in would be lost, a folder bootpad cannot write takes no new
// name), the text is written into the
// file itself in one pass and synced: the core has made the snapshot
// durable before, so a crash part way leaves the original there.  So is a
// text for which the disk has no room beside the file.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/faulthook.h"
#include "platform/host/fs/handles_internal.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

namespace hostfs {

namespace {

// The name of the new text while it is written, beside the file.
const char REPLACEMENT_NAME[] = "ed~new.tmp";

std::string folderOf(const std::string &host)
{
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

// Whether fsync's error means a fault: some file systems cannot sync a
// folder or a read-only mount, and lose nothing by it.
bool syncFailed(int result)
{
    return result != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP;
}

bool writeAll(int fd, const std::string &data, bool atStart)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = atStart ? pwrite(fd, data.data() + done, data.size() - done, (off_t)done)
                            : write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

// The file's extended attributes of the user's own (user.*, the DOS
// attribute byte among them) and its access list, onto the new file.
void copyExtendedAttributes(int from, int to)
{
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names((size_t)size);
    size = flistxattr(from, names.data(), names.size());
    if (size <= 0) return;
    std::vector<char> value;
    for (ssize_t at = 0; at < size; at += (ssize_t)strlen(&names[(size_t)at]) + 1) {
        const char *name = &names[(size_t)at];
        if (strncmp(name, "user.", 5) != 0 && strcmp(name, "system.posix_acl_access") != 0) continue;
        ssize_t n = fgetxattr(from, name, nullptr, 0);
        if (n < 0) continue;
        value.resize((size_t)n + 1);
        n = fgetxattr(from, name, value.data(), value.size());
        if (n >= 0) fsetxattr(to, name, value.data(), (size_t)n, 0);
    }
}

// Whether the new text may go in under a new name: a rename keeps the file
// what it is only when it has one link, the folder takes new names, and the
// new file can have the file's owner.
bool renameKeepsFile(const std::string &host, const struct stat &st)
{
    if (st.st_nlink > 1) return false;
    // The file bootpad writes its new texts under, edited itself.
    if (strcasecmp(host.c_str() + host.size() - std::min(host.size(), sizeof REPLACEMENT_NAME),
                   (std::string("/") + REPLACEMENT_NAME).c_str()) == 0)
        return false;
    if (geteuid() != 0 && st.st_uid != geteuid()) return false;
    return faccessat(AT_FDCWD, folderOf(host).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// In place, in one pass: the new text over the old from its start, the
// rest cut off, then synced.
int replaceInPlace(const std::string &host, int held, const std::string &data,
                   const struct timespec *date, bool sinceWritten, bool &undated)
{
    int fd = open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (held >= 0 && !checkHeld(held, st, sinceWritten))) {
        close(fd);
        errno = ESTALE;
        return -1;
    }
    bool ok = writeAll(fd, data, true) && ftruncate(fd, (off_t)data.size()) == 0;
    if (ok && date) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *date};
        // Only a file's owner may set its date: the bytes are back all the
        // same, and the caller says the date is not.
        if (futimens(fd, times) != 0) {
            if (errno != EPERM && errno != EACCES) ok = false;
            undated = true;
        }
    }
    if (ok && syncFailed(fsync(fd))) ok = false;
    int failure = errno;
    if (fstat(fd, &st) == 0 && held >= 0) noteWritten(held, st);
    close(fd);
    errno = failure;
    return ok ? 0 : -1;
}

}  // namespace

int syncFolder(const std::string &host)
{
    int fd = open(folderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int failed = syncFailed(fsync(fd)) ? errno : 0;
    close(fd);
    errno = failed;
    return failed ? -1 : 0;
}

int replaceHostFile(const std::string &host, int held, const std::string &data,
                    const struct timespec *date, bool sinceWritten, bool &undated)
{
    undated = false;
    struct stat st;
    bool exists = lstat(host.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return -1;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = ENODEV;
        return -1;
    }
    if (held >= 0) {
        const HeldFile &h = heldFile(held);
        // A file another program has changed (or put there) since bootpad
        // last wrote it is left as it is.
        if (exists != h.present || (exists && !checkHeld(held, st, sinceWritten))) {
            errno = ESTALE;
            return -1;
        }
    }
    if (exists && !renameKeepsFile(host, st))
        return replaceInPlace(host, held, data, date, sinceWritten, undated);
    std::string folder = folderOf(host);
    std::string temporary = folder + "/" + REPLACEMENT_NAME;
    // One left by a run that died while writing: the write it held never
    // took the file's place.
    struct stat left;
    if (lstat(temporary.c_str(), &left) == 0 && !S_ISDIR(left.st_mode)) unlink(temporary.c_str());
    forgetListings();
    int fd = open(temporary.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    int source = exists ? open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK) : -1;
    if (exists) {
        // Owner first, as a change of owner may clear mode bits.
        if (geteuid() == 0 || st.st_gid != getegid()) (void)!fchown(fd, st.st_uid, st.st_gid);
        struct stat made;
        if (fstat(fd, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid) {
            // A group the user is not in: a new file would lose it.
            unlink(temporary.c_str());
            close(fd);
            if (source >= 0) close(source);
            return replaceInPlace(host, held, data, date, sinceWritten, undated);
        }
        (void)!fchmod(fd, st.st_mode & 07777);
        if (source >= 0) copyExtendedAttributes(source, fd);
    }
    bool ok = writeAll(fd, data, false);
    if (ok && date) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *date};
        if (futimens(fd, times) != 0) undated = true;
    }
    if (ok && syncFailed(fsync(fd))) ok = false;
    if (!ok && exists && (errno == ENOSPC || errno == EDQUOT)) {
        // No room for a second copy: the text goes into the file itself,
        // its original being in the snapshot on the disk.
        unlink(temporary.c_str());
        close(fd);
        if (source >= 0) close(source);
        undated = false;
        return replaceInPlace(host, held, data, date, sinceWritten, undated);
    }
    struct stat after;
    if (ok && fstat(fd, &after) != 0) ok = false;
    if (ok && exists && source >= 0) carryAttributes(source, fd, st, after);
    if (source >= 0) close(source);
    // A held file is locked against a second bootpad: the lock goes with
    // the new file.
    if (ok && held >= 0) (void)flock(fd, LOCK_EX | LOCK_NB);
    if (ok) {
        if (exists) {
            ok = rename(temporary.c_str(), host.c_str()) == 0;
        } else {
            // A new file: nothing another program made meanwhile is replaced.
            ok = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0;
            if (!ok && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
                ok = link(temporary.c_str(), host.c_str()) == 0 && unlink(temporary.c_str()) == 0;
        }
    }
    int failure = errno;
    if (!ok) {
        unlink(temporary.c_str());
        close(fd);
        errno = failure;
        return -1;
    }
    if (exists) forgetAttributes(st);
    if (syncFolder(host) != 0) ok = false;
    failure = errno;
    if (held >= 0) {
        HeldFile &h = heldFile(held);
        noteWritten(held, after);
        if (h.lockFd >= 0) close(h.lockFd);
        h.lockFd = fd;
    } else {
        close(fd);
    }
    errno = failure;
    return ok ? 0 : -1;
}

}  // namespace hostfs

using namespace hostfs;

// ---- replacement handles: the new text gathers in memory and goes to the
// disk in one go at the close.

namespace {

enum { REPLACEMENT_BASE = 100, REPLACEMENT_COUNT = 4 };

struct Replacement {
    bool used = false;
    std::string host;
    int held = -1;
    std::string data;
};

Replacement replacements[REPLACEMENT_COUNT];

Replacement *replacementNumber(int handle)
{
    int i = handle - REPLACEMENT_BASE;
    if (i < 0 || i >= REPLACEMENT_COUNT || !replacements[i].used) return nullptr;
    return &replacements[i];
}

}  // namespace

namespace hostfs {

bool ownsReplacement(int handle)
{
    return replacementNumber(handle) != nullptr;
}

int32_t writeReplacement(int handle, const void *buffer, uint16_t count)
{
    Replacement *r = replacementNumber(handle);
    if (!r) return -1;
    if (faultHit(OP_WRITE)) {
        int failure = errno;
        // A full disk is a short count, as writeHandle gives it.
        if (failure != ENOSPC && failure != EDQUOT) return -1;
        count = (uint16_t)(count / 2);
    }
    r->data.append((const char *)buffer, count);
    return count;
}

int closeReplacement(int handle)
{
    Replacement *r = replacementNumber(handle);
    if (!r) return -1;
    Replacement done = std::move(*r);
    *r = Replacement();
    if (faultHit(OP_CLOSE)) return -1;
    bool undated;
    return replaceHostFile(done.host, done.held, done.data, nullptr, false, undated) == 0 ? 0 : -1;
}

void resetReplacements()
{
    for (Replacement &r : replacements) r = Replacement();
}

}  // namespace hostfs

int openReplacement(const char *path)
{
    if (faultHit(OP_OPEN)) return -1;
    fatdrive::Parts parts;
    if (onImage(path, parts)) return fatdrive::openHandle(parts, HANDLE_CREATE);
    Resolved r;
    if (!resolve(path, r, true)) return -1;
    std::string host = r.held >= 0 ? heldFile(r.held).host : r.host;
    struct stat st;
    bool exists = lstat(host.c_str(), &st) == 0;
    if (r.held >= 0) {
        const HeldFile &h = heldFile(r.held);
        // Held before it existed: created only where nothing has appeared.
        if (exists != h.present || (exists && !checkHeld(r.held, st, false))) {
            errno = exists ? ESTALE : ENOENT;
            return -1;
        }
    }
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return -1;
    }
    // DOS refuses to write a read-only file, whoever asks (root too).
    if (exists && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return -1;
    }
    for (int i = 0; i < REPLACEMENT_COUNT; i++)
        if (!replacements[i].used) {
            replacements[i].used = true;
            replacements[i].host = host;
            replacements[i].held = r.held;
            replacements[i].data.clear();
            return REPLACEMENT_BASE + i;
        }
    errno = EMFILE;
    return -1;
}

int writesInPlace(const char *path)
{
    fatdrive::Parts parts;
    if (onImage(path, parts)) return 0;
    Resolved r;
    if (!resolve(path, r, true)) return 0;
    std::string host = r.held >= 0 ? heldFile(r.held).host : r.host;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return renameKeepsFile(host, st) ? 0 : 1;
}

void discardReplacement(int handle)
{
    if (fatdrive::ownsHandle(handle)) {
        fatdrive::discardHandle(handle);
        return;
    }
    if (Replacement *r = replacementNumber(handle)) *r = Replacement();
}

// The snapshot's bytes go back into the file as a write-back's do, with the
// snapshot's date; the snapshot goes once the file is on the disk.
int giveBackFile(const char *snapshotPath, const char *filePath)
{
    fatdrive::Parts from, to;
    bool fromImage = onImage(snapshotPath, from), toImage = onImage(filePath, to);
    if (fromImage && toImage) {
        if (faultHit(OP_RENAME)) return DOS_ACCESS_DENIED;
        return fatdrive::giveBackFile(from, to);
    }
    if (fromImage || toImage) return DOS_NOT_SAME_DEVICE;
    if (faultHit(OP_RENAME)) return DOS_ACCESS_DENIED;
    Resolved snap, file;
    struct stat st;
    if (!resolve(snapshotPath, snap, false) || lstat(snap.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return DOS_FILE_NOT_FOUND;
    if (!resolve(filePath, file, true)) return DOS_PATH_NOT_FOUND;
    int source = open(snap.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) return DOS_ACCESS_DENIED;
    struct stat taken;
    std::string data;
    bool ok = fstat(source, &taken) == 0 && S_ISREG(taken.st_mode);
    char piece[16384];
    while (ok) {
        ssize_t n = read(source, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        data.append(piece, (size_t)n);
    }
    close(source);
    if (!ok) return DOS_ACCESS_DENIED;
    std::string host = file.held >= 0 ? heldFile(file.held).host : file.host;
    bool undated;
    if (replaceHostFile(host, file.held, data, &taken.st_mtim, true, undated) != 0) return DOS_ACCESS_DENIED;
    // The file is given back.  A snapshot that cannot go (its folder has
    // become read-only) stays, and the report names it.
    forgetListings();
    if (unlink(snap.host.c_str()) == 0) {
        forgetAttributes(st);
        syncFolder(snap.host);
    }
    return undated ? GIVE_BACK_UNDATED : 0;
}
