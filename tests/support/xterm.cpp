/*
 * Runs a terminal emulator on a private Xvfb display, types into it with xdotool and learns how
 * the command fares from files in a scratch folder. The constructor writes a shell script there
 * and has the terminal run it: it asks for the terminal modes, runs the command, then stores the
 * exit status and asks again. The waiting methods poll for such files, so status, after and print
 * are written under another name and moved into place whole. A constructor that stops early leaves
 * the window number 0, which started() reports, and the destructor clears up whatever was begun.
 */
#include "support/xterm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/tmux.h"

namespace xterm {

namespace {

using tmux::shellQuote;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The steady clock keeps a deadline right even when the system time is set meanwhile.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A file that is missing gives an empty string, which exitStatus() turns into -1.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Asks the terminal for both modes and writes its answers to the file
// named; a terminal that does not answer within half a second gets "".
const char modesScript[] =
    "import os, select, sys, termios, tty\n"
    "fd = os.open('/dev/tty', os.O_RDWR)\n"
    "old = termios.tcgetattr(fd)\n"
    "tty.setraw(fd)\n"
    "os.write(fd, b'\\033[?1036$p\\033[?1039$p')\n"
    "answer = b''\n"
    "while answer.count(b'y') < 2 and select.select([fd], [], [], 0.5)[0]:\n"
    "    answer += os.read(fd, 64)\n"
    "termios.tcsetattr(fd, termios.TCSADRAIN, old)\n"
    "open(sys.argv[1], 'wb').write(answer)\n";

// The guard matters: kill() with 0 or -1 would reach a whole group of processes. waitpid() reaps
// the child, and the -1 left behind makes a second call do nothing.
void stop(pid_t &pid)
{
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

bool available(const std::string &terminal)
{
    int status = 0;
    // The chain stops at the first program not found, so the status is 0 with all four present.
    tmux::run("command -v Xvfb && command -v xdotool && command -v python3 && command -v " +
                  shellQuote(terminal) + " >/dev/null 2>&1",
              &status);
    return status == 0;
}

Session::Session(const std::string &terminal, const std::string &folder,
                 const std::vector<std::string> &command)
{
    char pattern[] = "/tmp/bootpad-xterm-XXXXXX";
    if (!mkdtemp(pattern)) return;
    scratch_ = pattern;
    writeFile(scratch_ + "/modes.py", modesScript);
    std::string line;
    // Each word is quoted by itself, so blanks and quotes in an argument reach the command
    // unchanged.
    for (const std::string &word : command) line += " " + shellQuote(word);
    std::string s = shellQuote(scratch_);
    // The closing sleep keeps the terminal open for a while after the last answers are stored.
    writeFile(scratch_ + "/run.sh", "cd " + shellQuote(folder) + " || exit 1\n" +
                                        "python3 " + s + "/modes.py " + s + "/before\n" + line +
                                        "\necho $? >" + s + "/status.new && mv " + s +
                                        "/status.new " + s + "/status\n" + "python3 " + s +
                                        "/modes.py " + s + "/after.new && mv " + s + "/after.new " +
                                        s + "/after\nsleep 5\n");

    // Xvfb picks a free display and writes its number down the pipe.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
        // The write end stays open across exec: Xvfb inherits it under the number given to
        // -displayfd.
        close(pipeEnds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(pipeEnds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", (char *)nullptr);
        // _exit, so that a child whose exec failed does not run the test program's exit handlers
        // or flush its buffers.
        _exit(127);
    }
    // With the parent's copy closed, an Xvfb that dies gives end of file at once instead of a wait
    // for the full five seconds.
    close(pipeEnds[1]);
    std::string number;
    pollfd wait = {pipeEnds[0], POLLIN, 0};
    long long end = nowMs() + 5000;
    while (number.find('\n') == std::string::npos && nowMs() < end &&
           poll(&wait, 1, 100) >= 0) {
        char c;
        // A poll that timed out has no events and goes back to the deadline check; a hang-up goes
        // on to read(), which then returns 0 and ends the loop.
        if (!(wait.revents & (POLLIN | POLLHUP))) continue;
        if (read(pipeEnds[0], &c, 1) != 1) break;
        number += c;
    }
    close(pipeEnds[0]);
    if (number.find('\n') == std::string::npos) return;
    // The line "7\n", for example, becomes the display ":7".
    display_ = ":" + number.substr(0, number.find('\n'));

    terminal_ = fork();
    if (terminal_ == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        // Otherwise a test run started inside tmux would hand its TMUX variable on to the command.
        unsetenv("TMUX");
        std::string script = scratch_ + "/run.sh";
        if (terminal == "xterm") {
            // F12 prints the screen's text to a file of its own each time.
            std::string printer = "XTerm*printerCommand: sh -c 'cat >" + scratch_ +
                                  "/print.new && mv " + scratch_ + "/print.new " + scratch_ +
                                  "/print'";
            execlp("xterm", "xterm", "-geometry", "80x25", "-xrm", printer.c_str(), "-xrm",
                   "XTerm*printAttributes: 0", "-xrm", "XTerm*printerExtent: true", "-xrm",
                   "XTerm*VT100.translations: #override <Key>F12: print()", "-e", "sh",
                   script.c_str(), (char *)nullptr);
        }
        execlp(terminal.c_str(), terminal.c_str(), "-geometry", "80x25", "-e", "sh",
               script.c_str(), (char *)nullptr);
        _exit(127);
    }
    // The search waits for the window to appear, within the five seconds xdotool() allows. No
    // output parses as 0, and of several lines only the first number counts.
    std::string found = xdotool("search --sync --pid " + std::to_string(terminal_));
    window_ = strtoul(found.c_str(), nullptr, 10);
    // No window manager runs on this display to give the window the keyboard focus, which the keys
    // sent later depend on.
    if (window_ != 0) xdotool("windowfocus --sync " + std::to_string(window_));
}

Session::~Session()
{
    // The terminal goes first, while its display still exists. KEEP_XTERM in the environment keeps
    // the scratch folder for a look at its files.
    stop(terminal_);
    stop(server_);
    if (!scratch_.empty() && !getenv("KEEP_XTERM")) std::filesystem::remove_all(scratch_);
}

std::string Session::xdotool(const std::string &arguments) const
{
    return tmux::run("DISPLAY=" + display_ + " timeout 5 xdotool " + arguments + " 2>/dev/null");
}

void Session::keys(const std::vector<std::string> &names)
{
    // Each key alone, with a pause after it: Esc followed at once by a key
    // would be that key with Alt.
    for (const std::string &name : names) {
        xdotool("key " + shellQuote(name));
        sleepMs(80);
    }
}

void Session::text(const std::string &characters)
{
    xdotool("type --delay 20 " + shellQuote(characters));
    sleepMs(120);
}

bool Session::waitForFile(const std::string &path, int timeoutMs)
{
    long long end = nowMs() + timeoutMs;
    while (!exists(path)) {
        if (nowMs() > end) return false;
        sleepMs(20);
    }
    // The screen comes up before the first file is opened; the keys may
    // then go in.
    sleepMs(100);
    return true;
}

bool Session::waitExit(int timeoutMs) { return waitForFile(scratch_ + "/status", timeoutMs); }

int Session::exitStatus() const
{
    std::string text = readFile(scratch_ + "/status");
    return text.empty() ? -1 : atoi(text.c_str());
}

std::vector<std::string> Session::printedScreen()
{
    std::string path = scratch_ + "/print";
    // An earlier print has to go first, or the wait below would find it and return the old screen.
    std::filesystem::remove(path);
    xdotool("key F12");
    std::vector<std::string> rows;
    if (!waitForFile(path, 3000)) return rows;
    std::string text = readFile(path);
    // "ab\r\ncd\r\n" gives the rows "ab" and "cd": the carriage return is cut and the last line
    // end adds no empty row.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        if (!row.empty() && row.back() == '\r') row.pop_back();
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

// Does not wait: the script writes this file before the command starts, so call it once the
// command has shown a sign of life.
std::string Session::modesBefore() const { return readFile(scratch_ + "/before"); }

std::string Session::modesAfter() const
{
    // The second query runs only after the status file is in place, so waitExit() may return
    // before its answer exists.
    long long end = nowMs() + 2000;
    while (!exists(scratch_ + "/after") && nowMs() < end) sleepMs(20);
    return readFile(scratch_ + "/after");
}

}  // namespace xterm
