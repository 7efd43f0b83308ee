// Images served by qemu-nbd: see nbd.h.
#include "platform/host/image/nbd.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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
#include <dlfcn.h>
#include <libnbd.h>
#endif

#include "platform/host/image/image.h"

namespace nbdimage {

namespace {

const char PACKAGE[] = "qemu-utils";

#ifdef BOOTPAD_LIBNBD

// libnbd is loaded when the first image of such a format is opened, not
// linked in: what it brings with it (GnuTLS, libxml2, ICU) would cost every
// start, on a folder or a raw image too, millions of instructions of
// relocation.
struct Library {
    bool tried = false;
    void *handle = nullptr;
    decltype(&::nbd_create) create;
    decltype(&::nbd_connect_unix) connectUnix;
    decltype(&::nbd_get_error) getError;
    decltype(&::nbd_get_errno) getErrno;
    decltype(&::nbd_get_size) getSize;
    decltype(&::nbd_is_read_only) isReadOnly;
    decltype(&::nbd_get_block_size) getBlockSize;
    decltype(&::nbd_pread) pread;
    decltype(&::nbd_pwrite) pwrite;
    decltype(&::nbd_flush) flush;
    decltype(&::nbd_shutdown) shutdown;
    decltype(&::nbd_close) close;
} lib;

template <typename F> bool bind(F &to, const char *name)
{
    to = (F)dlsym(lib.handle, name);
    return to != nullptr;
}

// True when libnbd is there with every call bootpad makes.
bool loadLibrary()
{
    if (lib.tried) return lib.handle != nullptr;
    lib.tried = true;
    lib.handle = dlopen("libnbd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) return false;
    bool all = bind(lib.create, "nbd_create") && bind(lib.connectUnix, "nbd_connect_unix") &&
               bind(lib.getError, "nbd_get_error") && bind(lib.getErrno, "nbd_get_errno") &&
               bind(lib.getSize, "nbd_get_size") && bind(lib.isReadOnly, "nbd_is_read_only") &&
               bind(lib.getBlockSize, "nbd_get_block_size") && bind(lib.pread, "nbd_pread") &&
               bind(lib.pwrite, "nbd_pwrite") && bind(lib.flush, "nbd_flush") &&
               bind(lib.shutdown, "nbd_shutdown") && bind(lib.close, "nbd_close");
    if (!all) {
        dlclose(lib.handle);
        lib.handle = nullptr;
    }
    return all;
}

#endif


// qemu-nbd along PATH; empty when there is none.  Only absolute folders
// count: an empty or relative entry would run whatever qemu-nbd lies in
// the folder bootpad was started in.
std::string findServer()
{
    const char *path = getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    for (;;) {
        size_t colon = list.find(':', from);
        std::string dir = list.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        std::string candidate = dir + "/qemu-nbd";
        struct stat st;
        if (!dir.empty() && dir[0] == '/' && stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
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
    return line;
}

// Whether qemu-nbd found the image locked by another program (QEMU, a
// qemu-nbd, another bootpad).
bool lockRefused(const std::string &text)
{
    return text.find("Failed to get \"write\" lock") != std::string::npos ||
           text.find("Failed to get shared \"write\" lock") != std::string::npos;
}

// Waits for the warden, which ends with its qemu-nbd; with bootpad's end
// of the pipe closed first (force), the warden ends the server itself.
void endServer(pid_t warden, int &alive, bool force)
{
    if (force && alive >= 0) {
        ::close(alive);
        alive = -1;
    }
    while (warden > 0 && waitpid(warden, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (alive >= 0) ::close(alive);
    alive = -1;
}

// qemu-nbd itself: on the listening socket as fd 3 (socket activation),
// with its output in the log.
[[noreturn]] void runServer(const std::string &server, const std::string &image, const char *driver,
                            int listener, int log)
{
    int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none < 0 || dup2(none, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(127);
    if (listener != 3 && dup2(listener, 3) < 0) _exit(127);
    for (int fd = 0; fd <= 3; fd++) fcntl(fd, F_SETFD, 0);
    // Nothing else of bootpad's goes along: a lock held through a
    // descriptor must not outlive bootpad in its server.
    close_range(4, ~0U, 0);
    sigset_t none_blocked;
    sigemptyset(&none_blocked);
    sigprocmask(SIG_SETMASK, &none_blocked, nullptr);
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

void noteChild(int)
{
}

// A line to bootpad; should bootpad be gone, nobody is left to hear it.
void tell(int report, const std::string &words)
{
    ssize_t n = ::write(report, words.data(), words.size());
    (void)n;
}

// The child's side of the fork: a small warden between bootpad and its
// qemu-nbd, in a session of its own so that the terminal's signals (a
// hang-up above all, when bootpad still needs the server to give files
// back) never reach either.  It ends when qemu-nbd ends, with its status.
// When bootpad is gone (its end of the pipe alive closes, even on SIGKILL)
// the warden sends qemu-nbd SIGTERM, again and again: a qemu-nbd still
// opening the image forgets a SIGTERM that comes then, and a client that
// goes before the handshake leaves it waiting for the next one.  After 10
// seconds it is killed.
[[noreturn]] void runWarden(const std::string &server, const std::string &image, const char *driver,
                            const std::string &base, int log, int alive, int report)
{
    setsid();
    prctl(PR_SET_NAME, "bootpad-nbd");
    // The socket's folder is made here, so that whenever bootpad ends there
    // is a warden to take it away again.
    std::string dir = base + "/bootpad-nbd-XXXXXX";
    if (!mkdtemp(&dir[0])) {
        tell(report, "error cannot make a private folder for qemu-nbd's socket in " + base + ": " +
                         strerror(errno));
        _exit(127);
    }
    std::string socketPath = dir + "/socket";
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ready = listener >= 0 && socketPath.size() < sizeof address.sun_path;
    if (ready) {
        memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        ready = bind(listener, (struct sockaddr *)&address, sizeof address) == 0 && listen(listener, 1) == 0;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = noteChild;
    sigaction(SIGCHLD, &action, nullptr);
    sigset_t childBlocked, waiting;
    sigemptyset(&childBlocked);
    sigaddset(&childBlocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childBlocked, &waiting);
    sigdelset(&waiting, SIGCHLD);
    pid_t pid = ready ? fork() : -1;
    if (pid == 0) runServer(server, image, driver, listener, log);
    std::string words = pid > 0 ? "socket " + socketPath
                                : "error cannot start qemu-nbd: " + std::string(strerror(errno));
    // Only the server listens: should it end early, bootpad's connect is
    // refused instead of waiting for it for ever.
    if (listener >= 0) ::close(listener);
    ::close(log);
    tell(report, words);
    ::close(report);
    bool bootpadGone = false;
    for (int sent = 0; pid > 0;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            unlink(socketPath.c_str());
            rmdir(dir.c_str());
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        if (bootpadGone) {
            kill(pid, sent++ < 200 ? SIGTERM : SIGKILL);
            struct timespec pause = {0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        struct pollfd watch = {alive, POLLIN, 0};
        if (ppoll(&watch, 1, nullptr, &waiting) > 0) bootpadGone = true;
    }
    unlink(socketPath.c_str());
    rmdir(dir.c_str());
    _exit(127);
}

// The warden's one line: the socket to connect to, or why there is none.
std::string readReport(int report)
{
    std::string text;
    char buffer[512];
    ssize_t n;
    while (text.size() < 4096 && ((n = ::read(report, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) text.append(buffer, (size_t)n);
    return text;
}

#endif

}  // namespace

#ifdef BOOTPAD_LIBNBD

bool open(const std::string &path, const char *driver, const char *shownName, Connection &c,
          std::string &error)
{
    c = Connection();
    if (!loadLibrary()) {
        error = path + " is a " + shownName + " image, which bootpad opens through qemu-nbd and libnbd: " +
                "install the packages libnbd0 and " + PACKAGE;
        return false;
    }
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
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    // qemu-nbd's words, in a file without a name: nothing to leave behind.
    int log = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (log < 0) {
        std::string logPath = base + "/bootpad-nbd-log-XXXXXX";
        log = mkostemp(&logPath[0], O_CLOEXEC);
        if (log >= 0) unlink(logPath.c_str());
    }
    // alive is never written to: bootpad's end closes when bootpad ends,
    // however it ends.  report brings the warden's line back.
    int alive[2] = {-1, -1}, report[2] = {-1, -1};
    bool ready = log >= 0 && pipe2(alive, O_CLOEXEC) == 0 && pipe2(report, O_CLOEXEC) == 0;
    int saved = errno;
    pid_t pid = ready ? fork() : -1;
    if (pid == 0) {
        ::close(alive[1]);
        ::close(report[0]);
        runWarden(server, image, driver, base, log, alive[0], report[1]);
    }
    if (pid < 0) saved = errno;
    for (int fd : {alive[0], report[1]})
        if (fd >= 0) ::close(fd);
    std::string said = pid > 0 ? readReport(report[0]) : "error cannot start qemu-nbd: " + std::string(strerror(saved));
    if (report[0] >= 0) ::close(report[0]);
    std::string socketPath = said.compare(0, 7, "socket ") == 0 ? said.substr(7) : "";
    struct nbd_handle *nbd = socketPath.empty() ? nullptr : lib.create();
    bool connected = nbd && lib.connectUnix(nbd, socketPath.c_str()) == 0;
    std::string why = connected ? "" : nbd ? lib.getError() : said.substr(said.find(' ') + 1);
    // Connected, the socket needs no name.
    if (!socketPath.empty()) {
        unlink(socketPath.c_str());
        rmdir(socketPath.substr(0, socketPath.rfind('/')).c_str());
    }
    int64_t size = connected ? lib.getSize(nbd) : -1;
    if (connected && (size < 0 || lib.isReadOnly(nbd) == 1)) {
        why = size < 0 ? lib.getError() : "qemu-nbd serves it read-only";
        connected = false;
    }
    if (!connected) {
        bool tried = nbd != nullptr;
        if (nbd) lib.close(nbd);
        endServer(pid, alive[1], true);
        std::string words = tried ? logText(log) : "", last = lastWords(words);
        if (lockRefused(words))
            error = fatimage::inUse(path);
        else if (tried)
            error = "cannot open the " + std::string(shownName) + " image " + path + ": " +
                    (last.empty() ? why : last);
        else
            error = path + ": " + why;
        if (log >= 0) ::close(log);
        return false;
    }
    ::close(log);
    c.nbd = nbd;
    c.server = pid;
    c.alive = alive[1];
    c.size = (uint64_t)size;
    int64_t block = lib.getBlockSize(nbd, LIBNBD_SIZE_MINIMUM);
    if (block > 1 && block <= 65536) c.block = (uint32_t)block;
    return true;
}

namespace {

bool failed()
{
    errno = lib.getErrno() ? lib.getErrno() : EIO;
    return false;
}

// Requests the server takes as they are: whole blocks, in pieces; p is
// read into, or written from.
bool transfer(const Connection &c, bool writing, uint64_t at, uint8_t *p, size_t count)
{
    while (count) {
        size_t piece = count < PIECE ? count : PIECE;
        int r = writing ? lib.pwrite(c.nbd, p, piece, at, 0) : lib.pread(c.nbd, p, piece, at, 0);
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
    return lib.flush(c.nbd, 0) == 0 || failed();
}

void close(Connection &c)
{
    if (c.nbd) {
        lib.shutdown(c.nbd, 0);
        lib.close(c.nbd);
    }
    endServer(c.server, c.alive, false);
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
