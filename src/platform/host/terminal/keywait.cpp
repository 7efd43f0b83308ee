// Keys from the terminal: its bytes are read here, never by curses, and
// parsed into keys; the wait for them ends early on a resize or a wake-up,
// and while the screen is too small to be seen only Alt-Q gets through.
#include "platform/host/terminal/io.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/terminal/internal.h"
#include "platform/host/keys/keyparse.h"

namespace termscreen {

namespace {

keyparse::Parser parser;
sigset_t waitMask;          // the signal mask while waiting for input
int wakePipe[2] = {-1, -1}; // a byte in it ends the wait for input

// How long the rest of a sequence already begun may take.
const int SEQUENCE_WAIT_MS = 200;
const uint16_t ALT_Q = 0x1000;

}  // namespace

void prepareWait()
{
    // Held off except while waiting for input, so that a resize coming
    // just before the wait still wakes it and the screen follows at once.
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &waitMask);
    sigdelset(&waitMask, SIGWINCH);
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void learnKeys(bool utf8)
{
    parser = keyparse::Parser(utf8);
    parser.learnTerminfo(keyCapability);
}

// A parsed event as the program's key: true with one to give.  While the
// screen cannot be seen only Alt-Q gets through.
static bool deliver(const keyparse::Event &e, uint16_t &key)
{
    if (e.kind == keyparse::KEY && (!terminal.holding || e.key == ALT_Q)) {
        key = e.key;
        return true;
    }
    // Held keys ring once for all that came together (a paste is one ring,
    // not one a character).
    if (!terminal.holding || !parser.pending()) ringBell();
    return false;
}

int waitKey(uint16_t &key, bool block)
{
    if (!terminal.isStarted) return -1;
    bool pauseOver = false;
    for (;;) {
        followSize();
        keyparse::Event e = parser.next(pauseOver);
        pauseOver = false;
        if (e.kind == keyparse::KEY || e.kind == keyparse::BELL) {
            if (deliver(e, key)) return 1;
            continue;
        }
        int timeout = -1;
        if (e.kind == keyparse::MORE)
            timeout = parser.lonelyEscape() ? escapeDelayMs() : SEQUENCE_WAIT_MS;
        if (!block) timeout = 0;
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        struct pollfd &input = fds[0];
        struct timespec wait = {timeout / 1000, (long)(timeout % 1000) * 1000000L};
        int n = ppoll(fds, wakePipe[0] < 0 ? 1 : 2, timeout < 0 ? nullptr : &wait, &waitMask);
        if (n < 0) return errno == EINTR ? 0 : -1;  // a signal: the caller looks
        if (n == 0) {
            // Only a wait of its full length tells a lone Esc from the
            // start of a sequence.
            if (!block) return 0;
            pauseOver = true;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drained[64];
            while (read(wakePipe[0], drained, sizeof drained) > 0) {
            }
            return 0;
        }
        if (input.revents & POLLIN) {
            char bytes[4096];
            ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got > 0) {
                parser.feed(bytes, (size_t)got);
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
            return -1;
        }
        if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    }
}

void wakeWait()
{
    if (wakePipe[1] < 0) return;
    int saved = errno;
    char byte = 0;
    if (write(wakePipe[1], &byte, 1) < 0) {
        // Full: a wake-up is already waiting.
    }
    errno = saved;
}

}  // namespace termscreen
