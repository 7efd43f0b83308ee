/*
 * Programs are driven here in a real terminal: each session starts its own tmux server, sends
 * input through tmux commands and reads the screen back as text. A private temporary folder holds
 * the server's socket, its configuration and the files that receive the program's error output and
 * exit status; the destructor stops the server and then deletes the folder. The program runs on
 * its own while the test goes on, so after sending input a test should use one of the waiting
 * methods before it judges the screen. They poll until the wanted state appears or time runs out.
 */
#include "support/tmux.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tmux {

std::string run(const std::string &command, int *status) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The output is read to its end first, so the command cannot block on a full pipe. A command
    // killed by a signal has no exit code and reports -1, as does a failed popen.
    int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

namespace {

// Pause between two looks; a look at the screen also runs a tmux command, so the real interval is
// longer.
const int POLL_MS = 20;


// A missing file reads as empty, which exitStatus() takes to mean that the program is still
// running.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

std::string readProcFile(const std::string &path)
{
    std::string text;
    // Files in /proc report no useful size, so this reads until nothing more comes. Close-on-exec
    // keeps the descriptor out of commands started meanwhile by other threads.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
    ::close(fd);
    return text;
}

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long long nowMs() {
    // The steady clock keeps timeouts right when the wall clock is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool available() {
    // -1 means not asked yet; the answer is kept, so tmux is tried once per process.
    static int found = -1;
    if (found < 0) {
        int status = 0;
        run("tmux -V >/dev/null 2>&1", &status);
        found = status == 0;
    }
    return found == 1;
}

std::string shellQuote(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> utf8Characters(const std::string &text) {
    std::vector<std::string> characters;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = (unsigned char)text[i];
        // The lead byte tells the length: C3 A9 7C splits into a two-byte character and a one-byte
        // one. A stray continuation byte counts as one character, and a sequence cut off at the
        // end keeps the bytes it has.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + length > text.size()) length = text.size() - i;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// ---- session

Session::Session(const std::string &folder, const Options &options) {
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side, the counter the sessions within
    // one.
    std::string name = "bootpad-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    char pattern[] = "/tmp/bootpad-tmux-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    tmpdir_ = pattern;
    socket_ = name;
    statusFile_ = tmpdir_ + "/status";
    errorFile_ = tmpdir_ + "/stderr";

    // No status line (all rows are the program's), keep the pane after the
    // program ends so its last screen can still be read.
    std::string config = tmpdir_ + "/tmux.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // tmux reads it. An escape-time of 0 stops tmux from holding back an Escape to see whether
    // more follows.
    std::ofstream(config) << "set -g status off\n"
                             "set -g remain-on-exit on\n"
                             "set -g escape-time 0\n"
                             "set -g default-terminal " << options.term << "\n";

    std::string command = "cd " + shellQuote(folder) + " && TERM=" + shellQuote(options.term) +
                          " LANG=C.UTF-8 LC_ALL=C.UTF-8 " + shellQuote(options.binary);
    for (const std::string &argument : options.arguments) command += " " + shellQuote(argument);
    // The status is written under another name and then renamed, so exitStatus() cannot find a
    // file that exists but is still empty. If the cd fails, its status is recorded instead.
    command += " 2>" + shellQuote(errorFile_) + "; echo $? >" + shellQuote(statusFile_ + ".new") +
               " && mv " + shellQuote(statusFile_ + ".new") + " " + shellQuote(statusFile_);

    int status = 0;
    // The command is quoted twice: once for the inner sh -c, once for the shell that run() starts.
    // With -d the session needs no terminal of its own.
    tmux("-f " + shellQuote(config) + " new-session -d -s main -x " +
             std::to_string(options.columns) + " -y " + std::to_string(options.rows) + " " +
             shellQuote("sh -c " + shellQuote(command)),
         &status);
    started_ = status == 0;
}

Session::~Session() {
    // The server goes first, as its socket lies in the folder removed next.
    if (!socket_.empty()) tmux("kill-server");
    if (!tmpdir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(tmpdir_, ignored);
    }
}

std::string Session::tmux(const std::string &arguments, int *status) {
    // The separate folder and socket name keep this server apart from the user's, and TMUX is
    // unset in case the tests themselves run inside tmux. Error text is dropped; failures show in
    // the status alone.
    std::string command = "env -u TMUX TMUX_TMPDIR=" + shellQuote(tmpdir_) + " tmux -L " +
                          shellQuote(socket_) + " " + arguments + " 2>/dev/null";
    return run(command, status);
}

void Session::keys(const std::vector<std::string> &names) {
    std::string arguments = "send-keys -t main";
    // These are tmux key names such as Enter or F1. Text that might spell one belongs in text(),
    // where -l sends it literally.
    for (const std::string &key : names) arguments += " " + shellQuote(key);
    tmux(arguments);
}

void Session::text(const std::string &characters) {
    if (characters.empty()) return;
    tmux("send-keys -t main -l " + shellQuote(characters));
}

void Session::bytes(const std::string &raw) {
    if (raw.empty()) return;
    std::string arguments = "send-keys -t main -H";
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : raw) {
        // Each byte becomes two hex digits, Escape 1b for instance. The loop variable is unsigned
        // so that bytes from 80h up still index the table within 0 to 15.
        arguments += ' ';
        arguments += hex[c >> 4];
        arguments += hex[c & 15];
    }
    tmux(arguments);
}

void Session::paste(const std::string &text) {
    std::string file = tmpdir_ + "/paste";
    std::ofstream(file, std::ios::binary) << text;
    tmux("load-buffer -b paste " + shellQuote(file));
    // -p adds bracketed paste marks if the program asked for them, -r keeps line feeds from
    // becoming carriage returns, and -d drops the buffer afterwards.
    tmux("paste-buffer -p -r -d -b paste -t main");
}

void Session::resize(int columns, int rows) {
    tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::vector<std::string> Session::screen() {
    // -N keeps trailing blanks, so a row's text can be compared by column.
    std::string text = tmux("capture-pane -p -N -t main");
    std::vector<std::string> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) rows.push_back(line);
    return rows;
}

std::string Session::screenText() {
    std::string joined;
    for (const std::string &line : screen()) joined += line + "\n";
    return joined;
}

std::vector<std::string> Session::screenWithColours() {
    // With -e the colour sequences are part of the text, so positions in these rows are not screen
    // columns.
    std::string text = tmux("capture-pane -p -e -N -t main");
    std::vector<std::string> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) rows.push_back(line);
    return rows;
}

std::string Session::row(int r) {
    // Each call captures the whole screen anew; to compare several rows of one moment, take them
    // from a single screen().
    std::vector<std::string> rows = screen();
    return r >= 0 && r < (int)rows.size() ? rows[(size_t)r] : std::string();
}

std::string Session::span(int r, int column, int count) {
    std::vector<std::string> characters = utf8Characters(row(r));
    std::string out;
    // Columns are counted in characters, not bytes, which matches the screen while each character
    // fills one cell. Columns past the row's end read as blanks.
    for (int i = column; i < column + count; i++)
        out += i < (int)characters.size() ? characters[(size_t)i] : std::string(" ");
    return out;
}

bool Session::waitFor(const std::string &needle, int timeoutMs) {
    for (long long end = nowMs() + timeoutMs;; sleepMs(POLL_MS)) {
        // The look comes before the time check, so even a timeout of 0 gets one. Rows are joined
        // by newlines, so text that runs over two rows is found only with the newline in it.
        if (screenText().find(needle) != std::string::npos) return true;
        if (nowMs() > end) return false;
    }
}

bool Session::waitForSpan(int r, int column, const std::string &expected, int timeoutMs) {
    int count = (int)utf8Characters(expected).size();
    for (long long end = nowMs() + timeoutMs;; sleepMs(POLL_MS)) {
        if (span(r, column, count) == expected) return true;
        if (nowMs() > end) return false;
    }
}

bool Session::waitStable(int quietMs, int timeoutMs) {
    std::string last = screenText();
    long long end = nowMs() + timeoutMs, since = nowMs();
    while (nowMs() <= end) {
        sleepMs(POLL_MS);
        std::string now = screenText();
        if (now != last) {
            last = now;
            // Any change restarts the quiet period: with quietMs 100, a change seen at 60 ms puts
            // the earliest success at 160 ms.
            since = nowMs();
        } else if (nowMs() - since >= quietMs) {
            return true;
        }
    }
    return false;
}

bool Session::waitExit(int timeoutMs) {
    for (long long end = nowMs() + timeoutMs;; sleepMs(POLL_MS)) {
        if (exitStatus() >= 0) return true;
        if (nowMs() > end) return false;
    }
}

int Session::exitStatus() {
    std::string text = readFile(statusFile_);
    if (text.empty()) return -1;
    // A program killed by a signal shows as the shell reports it, 128 plus the signal number, such
    // as 139 for signal 11.
    return atoi(text.c_str());
}

std::string Session::cursor() {
    std::string text = tmux("display-message -p -t main '#{cursor_y},#{cursor_x}'");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool Session::waitForCursor(int r, int column, int timeoutMs) {
    const std::string wanted = std::to_string(r) + "," + std::to_string(column);
    // Time is counted in pauses, not by the clock: a timeout of 100 gives five looks, each
    // followed by a pause, and a last one after the loop.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (cursor() == wanted) return true;
        usleep(20 * 1000);
    }
    return cursor() == wanted;
}

std::string Session::errorOutput() { return readFile(errorFile_); }

pid_t programIn(const std::string &folder)
{
    char real[4096];
    // The cwd links in /proc hold resolved paths, so the folder must be resolved before comparing.
    if (!realpath(folder.c_str(), real)) return -1;
    DIR *proc = opendir("/proc");
    if (!proc) return -1;
    // bootpad's own children (the warden of an image's qemu-nbd) run the
    // same program in the same folder: the one wanted is their parent.
    std::vector<std::pair<pid_t, pid_t>> found;  // pid, parent
    while (dirent *entry = readdir(proc)) {
        pid_t pid = (pid_t)atoi(entry->d_name);
        // Entries that are not process numbers convert to 0 and are skipped.
        if (pid <= 0) continue;
        std::string base = std::string("/proc/") + entry->d_name;
        char cwd[4096], exe[4096];
        ssize_t n = readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
        ssize_t m = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
        // Links of processes that have ended or belong to others may be unreadable. readlink adds
        // no terminator, which is why a byte was kept free for it.
        if (n <= 0 || m <= 0) continue;
        cwd[n] = exe[m] = 0;
        std::string program(exe);
        if (std::string(cwd) == real && program.size() >= 8 &&
            program.compare(program.size() - 8, 8, "/bootpad") == 0) {
            std::string stat = readProcFile(base + "/stat");
            // The name in parentheses may itself contain ')', so the last one counts. In "123
            // (bootpad) S 77" the parent's number starts four characters after it, past the blank,
            // the state letter and another blank.
            size_t close = stat.rfind(')');
            pid_t parent = close == std::string::npos ? 0 : (pid_t)atoi(stat.c_str() + close + 4);
            found.push_back({pid, parent});
        }
    }
    closedir(proc);
    for (const auto &candidate : found) {
        bool child = false;
        for (const auto &other : found)
            if (other.first == candidate.second) child = true;
        if (!child) return candidate.first;
    }
    return -1;
}

}  // namespace tmux
