/*
 * Starts a Windows program under Wine in a tmux pane and finds it again among the host's
 * processes. A Run creates a key file in its folder and passes it to the winkeys helper ahead of
 * the program; type() appends key lines to that file. The program's process is looked up in /proc
 * whenever it is asked for, so nothing stored goes stale when the pane ends. Apart from that,
 * colouredCells turns a captured row's escape sequences into cells.
 */
#include "support/wine.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace wine {

namespace {

// The name goes into a shell command unquoted, so it must be a plain word.
bool onPath(const std::string &program)
{
    int status = 0;
    tmux::run("command -v " + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

bool fileThere(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

// The name a path ends in, after its last / or \ .
std::string baseName(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const Key KEYPAD_PLUS = {0x6B, 0x4E, '+', 0x20};
const Key KEYPAD_MINUS = {0x6D, 0x4A, '-', 0x20};

std::string bootpadExe() { return BOOTPAD_WIN_DIR "/bootpad.exe"; }
std::string helper(const std::string &name) { return BOOTPAD_WIN_TESTS_DIR "/" + name + ".exe"; }

// The prefix and settings of tests/win/wine.sh, for every wine started.
static void setUpEnvironment()
{
    // The final 0 keeps a WINEPREFIX that is already set; the two settings below replace whatever
    // was there.
    setenv("WINEPREFIX", BOOTPAD_WINE_PREFIX, 0);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// Sets the environment as a side effect, then returns the first reason found, so one missing piece
// hides later ones.
std::string missing(bool bootpadToo)
{
    setUpEnvironment();
    if (!onPath("wine")) return "no wine (make test installs it)";
    if (!tmux::available()) return "no tmux";
    std::vector<std::string> programs = {helper("winkeys"), helper("conprobe")};
    if (bootpadToo) programs.push_back(bootpadExe());
    for (const std::string &program : programs)
        if (!fileThere(program)) return "no " + program + " (mingw-w64 missing?)";
    return "";
}

std::string windowsPath(const std::string &hostPath)
{
    char real[PATH_MAX];
    std::string path = realpath(hostPath.c_str(), real) ? real : hostPath;
    for (char &c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

Run::Run(const std::string &folder, const std::vector<std::string> &arguments,
         const std::string &program)
    : Run(folder, arguments, program, false)
{
}

std::unique_ptr<Run> Run::detached(const std::string &folder,
                                   const std::vector<std::string> &arguments,
                                   const std::string &program)
{
    // The constructor taking the flag is private, so std::make_unique could not call it.
    return std::unique_ptr<Run>(new Run(folder, arguments, program, true));
}

Run::Run(const std::string &folder, const std::vector<std::string> &arguments,
         const std::string &program, bool detached)
    : folder_(folder), program_(program), keyFile_(folder + "/.winkeys")
{
    setUpEnvironment();
    // The key file lives in the pane's folder, named so that no DOS name
    // of a test's drive is hidden by it.
    std::ofstream(keyFile_).flush();
    tmux::Options options;
    options.binary = detached ? "setsid" : "wine";
    // With -w setsid waits for wine to end, so the pane's command lasts as long as the program
    // does.
    if (detached) options.arguments = {"-w", "wine"};
    for (const std::string &word : {helper("winkeys"), windowsPath(keyFile_), program})
        options.arguments.push_back(word);
    for (const std::string &argument : arguments) options.arguments.push_back(argument);
    pane_.reset(new tmux::Session(folder, options));
}

Run::~Run()
{
    // The pane must go before the lookup, so that only a program that survived the hang-up is
    // killed.
    pane_.reset();
    // The pane's end hangs the program up; one that outlived it goes now.
    pid_t pid = programPid();
    if (pid > 0) kill(pid, SIGKILL);
    unlink(keyFile_.c_str());
}

void Run::type(const Key &key)
{
    char line[64];
    // Four hexadecimal fields to a line: KEYPAD_PLUS becomes "6b 4e 2b 20".
    snprintf(line, sizeof line, "%x %x %x %x\n", key.virtualKey, key.scanCode, key.character,
             (unsigned)key.controlState);
    std::ofstream(keyFile_, std::ios::app) << line;
}

// A process matches when its working directory is the resolved folder and its argv[0] ends in the
// program's name, whatever the case. If several match, the last one read wins, so runs of one
// program need separate folders to be told apart.
pid_t Run::programPid() const
{
    char real[PATH_MAX];
    if (!realpath(folder_.c_str(), real)) return -1;
    std::string wanted = baseName(program_);
    DIR *proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (dirent *entry = readdir(proc)) {
        // Entries that are not process numbers, such as "self", give 0 and are skipped.
        pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0) continue;
        std::string base = std::string("/proc/") + entry->d_name;
        char cwd[PATH_MAX];
        // readlink adds no terminator, hence the byte kept free for it.
        ssize_t n = readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (n <= 0) continue;
        cwd[n] = 0;
        if (std::string(cwd) != real) continue;
        // Wine gives each Windows process the command line as argv[0]...
        std::string commandLine = tmux::readProcFile(base + "/cmdline");
        std::string first = commandLine.substr(0, commandLine.find('\0'));
        if (strcasecmp(baseName(first).c_str(), wanted.c_str()) == 0) found = pid;
    }
    closedir(proc);
    return found;
}

bool Run::waitGone(int timeoutMs) const
{
    // Only the sleeps count towards the limit; the time spent scanning /proc comes on top.
    for (int waited = 0; programPid() > 0; waited += 20) {
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<Cell> colouredCells(const std::string &row)
{
    std::vector<Cell> cells;
    int foreground = -1, background = -1;
    for (size_t i = 0; i < row.size();) {
        if (row[i] == '\033' && i + 1 < row.size() && row[i + 1] == '[') {
            // A sequence cut off before its final letter ends the row, keeping the cells read so
            // far.
            size_t end = row.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (row[end] == 'm') {
                std::string codes = row.substr(i + 2, end - i - 2);
                if (codes.empty()) codes = "0";
                // Codes apply from left to right: "97;44" gives foreground 15 and background 4.
                // The <= lets an empty last code through, which atoi reads as 0, a reset.
                for (size_t at = 0; at <= codes.size();) {
                    size_t semi = codes.find(';', at);
                    if (semi == std::string::npos) semi = codes.size();
                    int code = atoi(codes.substr(at, semi - at).c_str());
                    if (code == 0) foreground = background = -1;
                    else if (code >= 30 && code <= 37) foreground = code - 30;
                    else if (code == 39) foreground = -1;
                    else if (code >= 40 && code <= 47) background = code - 40;
                    else if (code == 49) background = -1;
                    else if (code >= 90 && code <= 97) foreground = code - 90 + 8;
                    else if (code >= 100 && code <= 107) background = code - 100 + 8;
                    at = semi + 1;
                }
            }
            i = end + 1;
            continue;
        }
        Cell cell;
        // Four bytes hold the longest UTF-8 character; only the first character is taken, and i
        // moves on by its own length.
        cell.character = tmux::utf8Characters(row.substr(i, 4)).front();
        cell.foreground = foreground;
        cell.background = background;
        i += cell.character.size();
        cells.push_back(cell);
    }
    return cells;
}

}  // namespace wine
