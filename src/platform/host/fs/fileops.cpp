// Files by name: whether one exists, rename without replacing, replace,
// delete (giving a snapshot back is replace.cpp).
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

// A rename is on the disk once the folder is: until then a power cut may
// bring back the old name (a .baz made at exit, for one).  Both names are
// in one folder here, bootpad's renames being within a file's folder.
static int synced(const Resolved &to)
{
    return syncFolder(to.host) == 0 ? 0 : DOS_ACCESS_DENIED;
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
        return synced(to);
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return DOS_ACCESS_DENIED;
    // No RENAME_NOREPLACE here: a hard link refuses an existing name just as
    // well; where links are not to be had either, look first.
    if (link(from.host.c_str(), to.host.c_str()) == 0)
        return unlink(from.host.c_str()) == 0 ? synced(to) : DOS_ACCESS_DENIED;
    if (errno == EEXIST) return DOS_ACCESS_DENIED;
    if (lstat(to.host.c_str(), &st) == 0) return DOS_ACCESS_DENIED;
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? synced(to) : DOS_ACCESS_DENIED;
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
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? synced(to) : DOS_ACCESS_DENIED;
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
