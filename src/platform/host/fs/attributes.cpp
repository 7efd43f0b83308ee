// DOS attributes over the host: the read-only bit is the owner's write
// permission, a leading dot is hidden, and the rest of the byte is kept by
// the FAT driver, in the user.DOSATTRIB extended attribute, or (where the
// file system keeps neither) in memory for the run.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/faulthook.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"
// After platform.h: the kernel header's ATTR_ macros would rename its enum.
#include <linux/magic.h>
#include <linux/msdos_fs.h>

using namespace hostfs;

namespace {

std::map<std::pair<dev_t, ino_t>, int> keptAttributes;

// Whether the file system of a file is FAT, asked once per device: a
// directory listing asks for every entry.
bool onFat(const char *host, dev_t device)
{
    static std::map<dev_t, bool> known;
    auto found = known.find(device);
    if (found != known.end()) return found->second;
    struct statfs fs;
    if (statfs(host, &fs) != 0) return false;
    bool fat = fs.f_type == MSDOS_SUPER_MAGIC;
    known[device] = fat;
    return fat;
}

bool unsupported(int e)
{
    return e == ENOTSUP || e == EOPNOTSUPP || e == EPERM || e == EACCES || e == ENOSYS;
}

// The stored attribute byte (without what the mode and name give), or -1.
int storedAttributes(const std::string &host, const struct stat &st)
{
    if (onFat(host.c_str(), st.st_dev)) {
        int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            __u32 bits = 0;
            int ok = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits);
            close(fd);
            if (ok == 0) return (int)(bits & 0xFF);
        }
    }
    char value[64];
    ssize_t n = getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n > 2) {
        value[n] = 0;
        if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
            return (int)(strtoul(value + 2, nullptr, 16) & 0xFF);
    }
    auto kept = keptAttributes.find({st.st_dev, st.st_ino});
    if (kept != keptAttributes.end()) return kept->second;
    return -1;
}

}  // namespace

namespace hostfs {

int attributesOf(const std::string &host, const std::string &name, const struct stat &st)
{
    int a = storedAttributes(host, st);
    if (a < 0) a = S_ISDIR(st.st_mode) ? 0 : ATTR_ARCHIVE;
    a &= ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READ_ONLY;
    if (!name.empty() && name[0] == '.') a |= ATTR_HIDDEN;
    if (S_ISDIR(st.st_mode)) a |= ATTR_DIRECTORY;
    return a;
}

void forgetAttributes(const struct stat &st)
{
    keptAttributes.erase({st.st_dev, st.st_ino});
}

void carryAttributes(int fromFd, int toFd, const struct stat &from, const struct stat &to)
{
    // On a FAT mount the attribute byte lives in the entry itself.
    struct statfs fs;
    if (fstatfs(fromFd, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC) {
        __u32 bits = 0;
        if (ioctl(fromFd, FAT_IOCTL_GET_ATTRIBUTES, &bits) == 0) ioctl(toFd, FAT_IOCTL_SET_ATTRIBUTES, &bits);
    }
    auto kept = keptAttributes.find({from.st_dev, from.st_ino});
    if (kept != keptAttributes.end()) keptAttributes[{to.st_dev, to.st_ino}] = kept->second;
}

void forgetAllAttributes()
{
    keptAttributes.clear();
}

}  // namespace hostfs

int getFileAttributes(const char *path)
{
    fatdrive::Parts parts;
    if (onImage(path, parts)) return fatdrive::getFileAttributes(parts);
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || stat(r.host.c_str(), &st) != 0) return -1;
    return attributesOf(r.host, lastName(r), st);
}

int setFileAttributes(const char *path, int attributes)
{
    if (faultHit(OP_ATTRIBUTES)) return DOS_ACCESS_DENIED;
    fatdrive::Parts parts;
    if (onImage(path, parts)) return fatdrive::setFileAttributes(parts, attributes);
    Resolved r;
    struct stat st;
    if (!resolve(path, r, false) || lstat(r.host.c_str(), &st) != 0) return DOS_FILE_NOT_FOUND;
    // Never through a link: a link planted where a snapshot or backup goes
    // must not steer a change of mode into a file the run never opened.
    // (A held file's path names its target already.)
    if (S_ISLNK(st.st_mode)) return DOS_ACCESS_DENIED;
    const char *host = r.host.c_str();
    int stored = attributes & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    if (S_ISDIR(st.st_mode)) stored |= ATTR_DIRECTORY;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & ATTR_READ_ONLY) ? (mode & ~(mode_t)S_IWUSR) : (mode | S_IWUSR);
    // Write permission first when it is given, last when it is taken away,
    // so the attribute store stays writable in between.
    if (wanted != mode && (wanted & S_IWUSR) && chmod(host, wanted) != 0) return DOS_ACCESS_DENIED;
    bool done = false;
    if (onFat(host, st.st_dev)) {
        int fd = open(host, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd >= 0) {
            __u32 bits = (__u32)stored;
            done = ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &bits) == 0;
            close(fd);
        }
    }
    if (!done) {
        char text[8];
        snprintf(text, sizeof text, "0x%02x", stored & 0xFF);
        if (lsetxattr(host, "user.DOSATTRIB", text, strlen(text), 0) == 0) {
            done = true;
        } else if (!unsupported(errno)) {
            return DOS_ACCESS_DENIED;
        }
    }
    if (done)
        keptAttributes.erase({st.st_dev, st.st_ino});
    else
        keptAttributes[{st.st_dev, st.st_ino}] = stored;
    if (wanted != mode && !(wanted & S_IWUSR) && chmod(host, wanted) != 0) return DOS_ACCESS_DENIED;
    return 0;
}
