// Files by name: whether one exists, rename without replacing, replace,
// delete.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/faulthook.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

using namespace hostfs;

int fileExists(const char *path)
{
    fatdrive::Parts parts;
    if (onImage(path, parts)) return fatdrive::fileExists(parts);
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || stat(r.host.c_str(), &st) != 0) return DOS_FILE_NOT_FOUND;
    return 0;
}

// Both names of a move: 0, or the DOS error (2 when there is nothing to
// move, 3 when the new name's directory is not there).
static int resolveMove(const char *fromPath, const char *toPath, Resolved &from, Resolved &to)
{
    struct stat st;
    if (!resolve(fromPath, from, false) || lstat(from.host.c_str(), &st) != 0)
        return DOS_FILE_NOT_FOUND;
    if (!resolve(toPath, to, true)) return DOS_PATH_NOT_FOUND;
    return 0;
}

int renameFile(const char *oldPath, const char *newPath)
{
    if (faultHit(OP_RENAME)) return DOS_ACCESS_DENIED;
    fatdrive::Parts fromParts, toParts;
    bool fromImage = onImage(oldPath, fromParts), toImage = onImage(newPath, toParts);
    if (fromImage && toImage) return fatdrive::renameFile(fromParts, toParts);
    if (fromImage || toImage) return DOS_NOT_SAME_DEVICE;
    Resolved from, to;
    if (int error = resolveMove(oldPath, newPath, from, to)) return error;
    if (to.exists) return DOS_ACCESS_DENIED;
    struct stat st;
    forgetListings();
    if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, to.host.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return DOS_ACCESS_DENIED;
    // No RENAME_NOREPLACE here: a hard link refuses an existing name just as
    // well; where links are not to be had either, look first.
    if (link(from.host.c_str(), to.host.c_str()) == 0)
        return unlink(from.host.c_str()) == 0 ? 0 : DOS_ACCESS_DENIED;
    if (errno == EEXIST) return DOS_ACCESS_DENIED;
    if (lstat(to.host.c_str(), &st) == 0) return DOS_ACCESS_DENIED;
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 0 : DOS_ACCESS_DENIED;
}

int replaceFile(const char *fromPath, const char *toPath)
{
    if (faultHit(OP_RENAME)) return DOS_ACCESS_DENIED;
    fatdrive::Parts fromParts, toParts;
    bool fromImage = onImage(fromPath, fromParts), toImage = onImage(toPath, toParts);
    if (fromImage && toImage) return fatdrive::replaceFile(fromParts, toParts);
    if (fromImage || toImage) return DOS_NOT_SAME_DEVICE;
    Resolved from, to;
    if (int error = resolveMove(fromPath, toPath, from, to)) return error;
    forgetListings();
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 0 : DOS_ACCESS_DENIED;
}

int deleteFile(const char *path)
{
    if (faultHit(OP_DELETE)) return DOS_ACCESS_DENIED;
    fatdrive::Parts parts;
    if (onImage(path, parts)) return fatdrive::deleteFile(parts);
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || lstat(r.host.c_str(), &st) != 0) return DOS_FILE_NOT_FOUND;
    if (S_ISDIR(st.st_mode)) return DOS_ACCESS_DENIED;
    forgetListings();
    if (unlink(r.host.c_str()) != 0) return DOS_ACCESS_DENIED;
    forgetAttributes(st);
    return 0;
}

// The snapshot's bytes go back into the file itself rather than the
// snapshot taking its place: a new file would lose the file's other links,
// its owner (when the user is not its owner), set-ID bits and extended
// attributes.  The snapshot stays until the file is whole on disk, so a
// crash part way leaves the original in it, visible.
int giveBackFile(const char *snapshotPath, const char *filePath)
{
    // Inside an image there are no links, owners or extended attributes to
    // keep: the snapshot takes the file's place, as on DOS.
    fatdrive::Parts parts;
    if (onImage(snapshotPath, parts) || onImage(filePath, parts)) return replaceFile(snapshotPath, filePath);
    if (faultHit(OP_RENAME)) return DOS_ACCESS_DENIED;
    Resolved from, to;
    struct stat st;
    if (!resolve(snapshotPath, from, false) || lstat(from.host.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return DOS_FILE_NOT_FOUND;
    if (!resolve(filePath, to, true)) return DOS_PATH_NOT_FOUND;
    int source = open(from.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) return DOS_ACCESS_DENIED;
    struct stat snap;
    if (fstat(source, &snap) != 0 || !S_ISREG(snap.st_mode)) {
        close(source);
        return DOS_ACCESS_DENIED;
    }
    int target;
    if (to.held >= 0) {
        HeldFile &h = heldFile(to.held);
        // Whatever another program put there since bootpad last wrote the
        // file stays; so does the snapshot.
        struct stat now;
        if (!h.present) {
            // Not on disk when opened and never written: it ends as its
            // empty snapshot, unless another program has made it since.
            forgetListings();
            target = open(h.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } else if (lstat(h.host.c_str(), &now) != 0 || !checkHeld(to.held, now, true)) {
            target = -1;
        } else {
            target = open(h.host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (target >= 0 && (fstat(target, &now) != 0 || !checkHeld(to.held, now, true))) {
                close(target);
                target = -1;
            }
        }
    } else {
        target = open(to.host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        struct stat now;
        if (target >= 0 && (fstat(target, &now) != 0 || !S_ISREG(now.st_mode))) {
            close(target);
            target = -1;
        }
    }
    if (target < 0) {
        close(source);
        return DOS_ACCESS_DENIED;
    }
    static char piece[16384];
    bool ok = true;
    off_t total = 0;
    for (;;) {
        ssize_t n = read(source, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(target, piece + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
        total += n;
    }
    close(source);
    if (ok && ftruncate(target, total) != 0) ok = false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = snap.st_mtim;
    if (ok && futimens(target, times) != 0) ok = false;
    if (ok && fsync(target) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    struct stat after;
    if (ok && to.held >= 0 && fstat(target, &after) == 0) noteWritten(to.held, after);
    if (close(target) != 0) ok = false;
    if (!ok) return DOS_ACCESS_DENIED;
    forgetListings();
    if (unlink(from.host.c_str()) != 0) return DOS_ACCESS_DENIED;
    forgetAttributes(st);
    return 0;
}
