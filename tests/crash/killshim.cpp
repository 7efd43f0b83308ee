// A preload shim of the tests' own (LD_PRELOAD=libkillshim.so): it counts
// the file-changing system calls a program makes and, when told, kills the
// program with SIGKILL just before one of them, so a test can stop bootpad
// at every point of its file work and look at what the disk holds then.
//
//   BOOTPAD_KILL_AT=N    SIGKILL just before the Nth call (from 1)
//   BOOTPAD_KILL_LOG=F   one line per call appended to F: its number, the
//                        call and its file ("3 rename c/ed~0.tmp c/config.baz")
//
// The calls counted are those that change a file or a folder: open and
// openat that create or truncate, write and pwrite to a regular file,
// ftruncate, rename, link, unlink, chmod, chown, utimensat and futimens,
// and the extended attribute calls.  fsync and fdatasync are logged (marked
// "sync", not counted): a kill before them changes nothing on the disk the
// process sees, but the log shows where a power cut would find each step.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// No call has the number -1, since counting starts at 1, so without BOOTPAD_KILL_AT the program
// runs to its end. A value that is not a number becomes 0 in atol and matches no call either.
long killAt = -1;
// The number of the latest counted call in this process. A fork copies it, so the child counts on
// from the parent's value, while a program started with exec begins again at 0.
long calls = 0;
// Stays negative when no log was asked for or when opening it failed; logLine() then does nothing,
// but counting and the kill still work.
int logFd = -1;
bool ready = false;

// Reads the environment once, at the first intercepted call that needs it. The variables above
// have constant initial values, so they hold good even if that call comes before other start-up
// code has run. Changing the environment later has no effect.
void setUp()
{
    if (ready) return;
    ready = true;
    if (const char *at = getenv("BOOTPAD_KILL_AT")) killAt = atol(at);
    // The log is opened by a raw system call because the shim's own openat would count it and
    // shift the numbers. O_APPEND puts each line at the end, so processes sharing the log do not
    // overwrite one another, and O_CLOEXEC keeps the descriptor out of programs started with exec.
    if (const char *log = getenv("BOOTPAD_KILL_LOG"))
        logFd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// The number comes as text so that the sync calls can pass "-" in its place. A null first name
// prints as nothing; a null second name also drops the space before it.
void logLine(const char *number, const char *call, const char *a, const char *b)
{
    if (logFd < 0) return;
    char line[PATH_MAX * 2 + 64];
    int n = snprintf(line, sizeof line, "%s %s %s%s%s\n", number, call, a ? a : "", b ? " " : "",
                     b ? b : "");
    // snprintf returns the length the whole line would have had, which can exceed the buffer;
    // without this limit the write below would read past its end.
    if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
    // Calling write() here would enter the shim's own version, which would count the log line as a
    // file change of the program and log it again.
    if (n > 0) syscall(SYS_write, logFd, line, (size_t)n);
}

// The file a descriptor names, for the log.
const char *fdName(int fd, char *buffer, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no closing NUL, hence the byte kept free for it. A failure gives an empty
    // name, so the call is still counted and logged.
    ssize_t n = readlink(link, buffer, size - 1);
    if (n < 0) n = 0;
    buffer[n] = 0;
    return buffer;
}

// Called before each counted call: the kill, or a line in the log.
void before(const char *call, const char *a, const char *b = nullptr)
{
    setUp();
    // Counting comes before the comparison, so the first call is number 1. The call is counted
    // whether or not it later succeeds: an unlink of a file that is not there takes a number too.
    calls++;
    // The kill comes before the log line, so the log ends with the last call let through: with
    // BOOTPAD_KILL_AT=3 it holds numbers 1 and 2. SIGKILL cannot be caught, so no handler or exit
    // code of the program runs and data still in its own buffers is lost.
    if (calls == killAt) syscall(SYS_kill, (long)getpid(), (long)SIGKILL);
    char number[24];
    snprintf(number, sizeof number, "%ld", calls);
    logLine(number, call, a, b);
}

// Logs the full path that /proc gives, whereas calls that take a path log it just as the program
// passed it. One file can therefore appear under two spellings.
void beforeFd(const char *call, int fd)
{
    char name[PATH_MAX];
    before(call, fdName(fd, name, sizeof name));
}

// Keeps output to terminals, pipes and sockets out of the count, so that printing a message does
// not move the kill points. A descriptor that fstat rejects is not counted either.
bool regularFile(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Decides by the flags alone: O_CREAT counts even when the file already exists. Opening just to
// write is not counted, since it changes nothing until a write follows, and that is counted by
// itself.
bool changesOnOpen(int flags)
{
    return (flags & (O_CREAT | O_TRUNC)) != 0;
}

// RTLD_NEXT finds the definition after this library in the search order, normally the C library's.
// A plain call by name would come back to the shim and recurse without end. Callers keep the
// result in a static, so each lookup is done once.
template <typename F> F real(const char *name)
{
    return (F)dlsym(RTLD_NEXT, name);
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    if (changesOnOpen(flags)) before("open", path);
    static auto next = real<int (*)(const char *, int, ...)>("open");
    return next(path, flags, mode);
}

// Code built with _FILE_OFFSET_BITS=64 reaches glibc under the names ending in 64, so these need
// wrappers of their own. They log the same word as the plain names, which keeps a log independent
// of how the program was built.
int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    if (changesOnOpen(flags)) before("open", path);
    static auto next = real<int (*)(const char *, int, ...)>("open64");
    return next(path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    // The path is logged without dirfd, so a relative one is to be read from that folder and not
    // from the working directory.
    if (changesOnOpen(flags)) before("open", path);
    static auto next = real<int (*)(int, const char *, int, ...)>("openat");
    return next(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    if (changesOnOpen(flags)) before("open", path);
    static auto next = real<int (*)(int, const char *, int, ...)>("openat64");
    return next(dirfd, path, flags, mode);
}

// creat is open with O_CREAT and O_TRUNC, so it is counted without looking at flags and logged as
// "open".
int creat(const char *path, mode_t mode)
{
    before("open", path);
    static auto next = real<int (*)(const char *, mode_t)>("creat");
    return next(path, mode);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    // One call is one number whatever its size: a kill here leaves the bytes of earlier writes in
    // the file and none of this one's.
    if (regularFile(fd)) beforeFd("write", fd);
    static auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    return next(fd, buffer, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t at)
{
    if (regularFile(fd)) beforeFd("pwrite", fd);
    static auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return next(fd, buffer, count, at);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t at)
{
    if (regularFile(fd)) beforeFd("pwrite", fd);
    static auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    return next(fd, buffer, count, at);
}

// All the pieces go out in one call and take one number, so there is no kill point between them.
ssize_t writev(int fd, const struct iovec *pieces, int count)
{
    if (regularFile(fd)) beforeFd("writev", fd);
    static auto next = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return next(fd, pieces, count);
}

int ftruncate(int fd, off_t length)
{
    // No test for a regular file here, unlike the writes: a call on another kind of descriptor is
    // counted too.
    beforeFd("ftruncate", fd);
    static auto next = real<int (*)(int, off_t)>("ftruncate");
    return next(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    beforeFd("ftruncate", fd);
    static auto next = real<int (*)(int, off_t)>("ftruncate64");
    return next(fd, length);
}

int truncate(const char *path, off_t length)
{
    before("truncate", path);
    static auto next = real<int (*)(const char *, off_t)>("truncate");
    return next(path, length);
}

int rename(const char *from, const char *to)
{
    before("rename", from, to);
    static auto next = real<int (*)(const char *, const char *)>("rename");
    return next(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    before("rename", from, to);
    static auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    // Exchange and no-replace renames are logged like plain ones; the flags do not show in the
    // log.
    before("rename", from, to);
    static auto next = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    return next(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to)
{
    before("link", from, to);
    static auto next = real<int (*)(const char *, const char *)>("link");
    return next(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    before("link", from, to);
    static auto next = real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return next(fromDir, from, toDir, to, flags);
}

int unlink(const char *path)
{
    before("unlink", path);
    static auto next = real<int (*)(const char *)>("unlink");
    return next(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    // Also counts the removal of a folder through AT_REMOVEDIR, logged with the same word as a
    // file's.
    before("unlink", path);
    static auto next = real<int (*)(int, const char *, int)>("unlinkat");
    return next(dirfd, path, flags);
}

int chmod(const char *path, mode_t mode)
{
    before("chmod", path);
    static auto next = real<int (*)(const char *, mode_t)>("chmod");
    return next(path, mode);
}

int fchmod(int fd, mode_t mode)
{
    beforeFd("chmod", fd);
    static auto next = real<int (*)(int, mode_t)>("fchmod");
    return next(fd, mode);
}

int fchmodat(int dirfd, const char *path, mode_t mode, int flags)
{
    before("chmod", path);
    static auto next = real<int (*)(int, const char *, mode_t, int)>("fchmodat");
    return next(dirfd, path, mode, flags);
}

int chown(const char *path, uid_t owner, gid_t group)
{
    before("chown", path);
    static auto next = real<int (*)(const char *, uid_t, gid_t)>("chown");
    return next(path, owner, group);
}

int lchown(const char *path, uid_t owner, gid_t group)
{
    // Logged like chown, although this one acts on a symbolic link itself and not on its target.
    before("chown", path);
    static auto next = real<int (*)(const char *, uid_t, gid_t)>("lchown");
    return next(path, owner, group);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    beforeFd("chown", fd);
    static auto next = real<int (*)(int, uid_t, gid_t)>("fchown");
    return next(fd, owner, group);
}

int fchownat(int dirfd, const char *path, uid_t owner, gid_t group, int flags)
{
    before("chown", path);
    static auto next = real<int (*)(int, const char *, uid_t, gid_t, int)>("fchownat");
    return next(dirfd, path, owner, group, flags);
}

int futimens(int fd, const struct timespec times[2])
{
    beforeFd("utimens", fd);
    static auto next = real<int (*)(int, const struct timespec *)>("futimens");
    return next(fd, times);
}

int utimensat(int dirfd, const char *path, const struct timespec times[2], int flags)
{
    before("utimens", path);
    static auto next = real<int (*)(int, const char *, const struct timespec *, int)>("utimensat");
    return next(dirfd, path, times, flags);
}

int setxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
    // The attribute's name takes the place of the second file name, so a line reads like "5
    // setxattr c/config.baz user.note".
    before("setxattr", path, name);
    static auto next = real<int (*)(const char *, const char *, const void *, size_t, int)>("setxattr");
    return next(path, name, value, size, flags);
}

int lsetxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
    before("setxattr", path, name);
    static auto next = real<int (*)(const char *, const char *, const void *, size_t, int)>("lsetxattr");
    return next(path, name, value, size, flags);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    char path[PATH_MAX];
    // Calls before() directly because beforeFd() has no room for the attribute's name.
    before("setxattr", fdName(fd, path, sizeof path), name);
    static auto next = real<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr");
    return next(fd, name, value, size, flags);
}

int removexattr(const char *path, const char *name)
{
    before("removexattr", path, name);
    static auto next = real<int (*)(const char *, const char *)>("removexattr");
    return next(path, name);
}

int fremovexattr(int fd, const char *name)
{
    char path[PATH_MAX];
    before("removexattr", fdName(fd, path, sizeof path), name);
    static auto next = real<int (*)(int, const char *)>("fremovexattr");
    return next(fd, name);
}

int fsync(int fd)
{
    // before() is not called here, so the set-up must be done explicitly: a sync may be the first
    // call intercepted, and the log would not be open yet.
    setUp();
    char name[PATH_MAX];
    logLine("-", "sync", fdName(fd, name, sizeof name), nullptr);
    static auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

int fdatasync(int fd)
{
    setUp();
    char name[PATH_MAX];
    logLine("-", "sync", fdName(fd, name, sizeof name), nullptr);
    static auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

}  // extern "C"
