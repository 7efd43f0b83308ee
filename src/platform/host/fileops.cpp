// Files by name: whether one exists, rename without replacing, replace,
// delete.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/faulthook.h"
#include "platform/host/hostfs_internal.h"
#include "platform/platform.h"

using namespace hostfs;

// Checks, renames, replaces and deletes host files by path, returning 0 or an error number: 2 when
// the source is not found, 3 when the new name cannot be resolved, 5 for other refusals. Paths are
// resolved to host names first, and the calls that change the disk run forgetListings just before
// they do.
int fileExists(const char *path)
{
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || stat(r.host.c_str(), &st) != 0) return 2;
    return 0;
}

int renameFile(const char *oldPath, const char *newPath)
{
    if (faultHit(OP_RENAME)) return 5;
    Resolved from, to;
    struct stat st;
    if (!resolve(oldPath, from, false) || lstat(from.host.c_str(), &st) != 0) return 2;
    if (!resolve(newPath, to, true)) return 3;
    if (to.exists) return 5;
    forgetListings();
    if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, to.host.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these three errors mean the flag or call is unsupported; any other, EEXIST included, is
    // a real refusal.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return 5;
    // No RENAME_NOREPLACE here: a hard link refuses an existing name just as
    // well; where links are not to be had either, look first.
    if (link(from.host.c_str(), to.host.c_str()) == 0) return unlink(from.host.c_str()) == 0 ? 0 : 5;
    if (errno == EEXIST) return 5;
    if (lstat(to.host.c_str(), &st) == 0) return 5;
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 0 : 5;
}

int replaceFile(const char *fromPath, const char *toPath)
{
    if (faultHit(OP_RENAME)) return 5;
    Resolved from, to;
    struct stat st;
    if (!resolve(fromPath, from, false) || lstat(from.host.c_str(), &st) != 0) return 2;
    if (!resolve(toPath, to, true)) return 3;
    forgetListings();
    // Unlike renameFile, an existing target is allowed: rename puts the new file in its place in
    // one step.
    return rename(from.host.c_str(), to.host.c_str()) == 0 ? 0 : 5;
}

int deleteFile(const char *path)
{
    if (faultHit(OP_DELETE)) return 5;
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || lstat(r.host.c_str(), &st) != 0) return 2;
    if (S_ISDIR(st.st_mode)) return 5;
    forgetListings();
    if (unlink(r.host.c_str()) != 0) return 5;
    // Uses the device and inode read before the unlink, as the name is gone by now.
    forgetAttributes(st);
    return 0;
}
