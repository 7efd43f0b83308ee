// Images served by qemu-nbd: see nbd.h.
#include "platform/host/fat/nbd.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#ifdef BOOTPAD_LIBNBD
#include <libnbd.h>
#endif

#include "platform/host/fat/image.h"

namespace nbdimage {

namespace {

const char PACKAGE[] = "qemu-utils";

// qemu-nbd along PATH; empty when there is none.
std::string findServer()
{
    const char *path = getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    for (;;) {
        size_t colon = list.find(':', from);
        std::string dir = list.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        std::string candidate = (dir.empty() ? "." : dir) + "/qemu-nbd";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return std::string();
        from = colon + 1;
    }
}

#ifdef BOOTPAD_LIBNBD

// Requests of at most this many bytes: NBD servers refuse larger ones.
const size_t PIECE = 4u << 20;

// What qemu-nbd wrote to its log (the first 64 KiB).
std::string logText(int log)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    while (text.size() < 65536 && (n = pread(log, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, (size_t)n);
        at += n;
    }
    return text;
}

// What qemu-nbd said, as one line: its last line that is not blank, its
// own name taken off.
std::string lastWords(const std::string &text)
{
    std::string line;
    size_t end = text.size();
    while (line.empty() && end > 0) {
        size_t start = text.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        end = start ? start - 1 : 0;
    }
    const char prefix[] = "qemu-nbd: ";
    if (line.compare(0, sizeof prefix - 1, prefix) == 0) line.erase(0, sizeof prefix - 1);
    return line.empty() ? "qemu-nbd ended without a word" : line;
}

// Whether qemu-nbd found the image locked by another program (QEMU, a
// qemu-nbd, another bootpad).
bool lockRefused(const std::string &text)
{
    return text.find("Failed to get \"write\" lock") != std::string::npos ||
           text.find("Failed to get shared \"write\" lock") != std::string::npos;
}

void endServer(pid_t pid, bool force)
{
    if (pid <= 0) return;
    if (force) kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The child's side of the fork: qemu-nbd on the listening socket as fd 3
// (socket activation), in a session of its own so that the terminal's
// signals (a hang-up above all, when bootpad still needs it to give files
// back) never reach it, with its output in the log.
[[noreturn]] void runServer(const std::string &server, const std::string &image, const char *driver,
                            int listener, int log, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    setsid();
    int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none < 0 || dup2(none, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(127);
    if (listener != 3 && dup2(listener, 3) < 0) _exit(127);
    for (int fd = 0; fd <= 3; fd++) fcntl(fd, F_SETFD, 0);
    // Nothing else of bootpad's goes along: a lock held through a
    // descriptor must not outlive bootpad in its server.
    close_range(4, ~0U, 0);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) signal(s, SIG_DFL);
    char pid[24];
    snprintf(pid, sizeof pid, "%ld", (long)getpid());
    setenv("LISTEN_PID", pid, 1);
    setenv("LISTEN_FDS", "1", 1);
    unsetenv("LISTEN_FDNAMES");
    std::string format = std::string("--format=") + driver;
    // The format is always named: QEMU never guesses, and never takes a
    // file for raw.  The path is absolute, so QEMU reads no protocol
    // ("nbd:", "json:") into it.  No --persistent: the server ends when its
    // one client goes.
    const char *argv[] = {server.c_str(), format.c_str(), "--shared=1", image.c_str(), nullptr};
    execv(server.c_str(), (char *const *)argv);
    _exit(127);
}

#endif

}  // namespace

#ifdef BOOTPAD_LIBNBD

bool open(const std::string &path, const char *driver, const char *shownName, Connection &c,
          std::string &error)
{
    c = Connection();
    std::string server = findServer();
    if (server.empty()) {
        error = path + " is a " + shownName + " image, which bootpad opens through qemu-nbd: install " +
                "the package " + PACKAGE;
        return false;
    }
    char *real = realpath(path.c_str(), nullptr);
    if (!real) {
        error = "cannot open the image " + path + ": " + strerror(errno);
        return false;
    }
    std::string image = real;
    free(real);

    const char *tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/bootpad-nbd-XXXXXX";
    if (!mkdtemp(&dir[0])) {
        error = "cannot make a private folder for qemu-nbd's socket in " + dir.substr(0, dir.rfind('/')) +
                ": " + strerror(errno);
        return false;
    }
    std::string socketPath = dir + "/socket";
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int log = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (log < 0) {
        std::string logPath = dir + "/log";
        log = ::open(logPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        unlink(logPath.c_str());
    }
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    bool ready = listener >= 0 && log >= 0 && socketPath.size() < sizeof address.sun_path;
    if (ready) {
        memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        ready = bind(listener, (struct sockaddr *)&address, sizeof address) == 0 && listen(listener, 1) == 0;
    }
    pid_t pid = -1;
    if (ready) {
        pid_t parent = getpid();
        pid = fork();
        if (pid == 0) runServer(server, image, driver, listener, log, parent);
    }
    int saved = errno;
    // Only the server listens: should it end early, the connect below is
    // refused instead of waiting for it for ever.
    if (listener >= 0) ::close(listener);
    struct nbd_handle *nbd = pid > 0 ? nbd_create() : nullptr;
    bool connected = nbd && nbd_connect_unix(nbd, socketPath.c_str()) == 0;
    std::string why = connected ? "" : nbd ? nbd_get_error() : strerror(saved);
    // Connected, the socket needs no name: nothing is left behind even if
    // bootpad is killed from here on.
    unlink(socketPath.c_str());
    rmdir(dir.c_str());
    int64_t size = connected ? nbd_get_size(nbd) : -1;
    if (connected && (size < 0 || nbd_is_read_only(nbd) == 1)) {
        why = size < 0 ? nbd_get_error() : "qemu-nbd serves it read-only";
        connected = false;
    }
    if (!connected) {
        if (nbd) nbd_close(nbd);
        endServer(pid, true);
        std::string said = pid > 0 ? logText(log) : "";
        if (pid > 0 && lockRefused(said))
            error = fatimage::inUse(path);
        else if (pid > 0)
            error = "cannot open the " + std::string(shownName) + " image " + path + ": " + lastWords(said);
        else
            error = "cannot start qemu-nbd for " + path + ": " + why;
        if (log >= 0) ::close(log);
        return false;
    }
    ::close(log);
    c.nbd = nbd;
    c.server = pid;
    c.size = (uint64_t)size;
    int64_t block = nbd_get_block_size(nbd, LIBNBD_SIZE_MINIMUM);
    if (block > 1 && block <= 65536) c.block = (uint32_t)block;
    return true;
}

namespace {

bool failed()
{
    errno = nbd_get_errno() ? nbd_get_errno() : EIO;
    return false;
}

// Requests the server takes as they are: whole blocks, in pieces; p is
// read into, or written from.
bool transfer(const Connection &c, bool writing, uint64_t at, uint8_t *p, size_t count)
{
    while (count) {
        size_t piece = count < PIECE ? count : PIECE;
        int r = writing ? nbd_pwrite(c.nbd, p, piece, at, 0) : nbd_pread(c.nbd, p, piece, at, 0);
        if (r != 0) return failed();
        p += piece;
        at += piece;
        count -= piece;
    }
    return true;
}

bool readBlocks(const Connection &c, uint64_t at, uint8_t *p, size_t count)
{
    return transfer(c, false, at, p, count);
}

bool writeBlocks(const Connection &c, uint64_t at, const uint8_t *p, size_t count)
{
    return transfer(c, true, at, const_cast<uint8_t *>(p), count);
}

}  // namespace

bool read(const Connection &c, uint64_t at, void *buffer, size_t count)
{
    if (!c.nbd) {
        errno = EBADF;
        return false;
    }
    uint64_t start = at - at % c.block, end = at + count;
    end += (c.block - end % c.block) % c.block;
    if (start == at && end == at + count) return readBlocks(c, at, (uint8_t *)buffer, count);
    std::vector<uint8_t> blocks((size_t)(end - start));
    if (!readBlocks(c, start, blocks.data(), blocks.size())) return false;
    memcpy(buffer, blocks.data() + (at - start), count);
    return true;
}

// A write that is not whole blocks is made one: bootpad is the server's
// only client, so the bytes around it read back are the disk's own.
bool write(const Connection &c, uint64_t at, const void *buffer, size_t count)
{
    if (!c.nbd) {
        errno = EBADF;
        return false;
    }
    uint64_t start = at - at % c.block, end = at + count;
    end += (c.block - end % c.block) % c.block;
    if (start == at && end == at + count) return writeBlocks(c, at, (const uint8_t *)buffer, count);
    std::vector<uint8_t> blocks((size_t)(end - start));
    if (!readBlocks(c, start, blocks.data(), blocks.size())) return false;
    memcpy(blocks.data() + (at - start), buffer, count);
    return writeBlocks(c, start, blocks.data(), blocks.size());
}

bool flush(const Connection &c)
{
    if (!c.nbd) {
        errno = EBADF;
        return false;
    }
    return nbd_flush(c.nbd, 0) == 0 || failed();
}

void close(Connection &c)
{
    if (c.nbd) {
        nbd_shutdown(c.nbd, 0);
        nbd_close(c.nbd);
    }
    endServer(c.server, false);
    c = Connection();
}

#else  // built without libnbd: the formats are refused

bool open(const std::string &path, const char *driver, const char *shownName, Connection &c,
          std::string &error)
{
    c = Connection();
    error = path + " is a " + shownName + " image, and this bootpad was built without libnbd " +
            "(the package libnbd-dev) to open it through qemu-nbd; make a raw copy first, for " +
            "example: qemu-img convert -f " + driver + " -O raw " + path + " disk.img";
    (void)findServer;
    (void)PACKAGE;
    return false;
}

bool read(const Connection &, uint64_t, void *, size_t)
{
    errno = EIO;
    return false;
}

bool write(const Connection &, uint64_t, const void *, size_t)
{
    errno = EIO;
    return false;
}

bool flush(const Connection &)
{
    errno = EIO;
    return false;
}

void close(Connection &c)
{
    c = Connection();
}

#endif

}  // namespace nbdimage
