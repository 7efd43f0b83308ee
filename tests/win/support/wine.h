// End-to-end tests of Windows programs under Wine: a program runs in a tmux
// pane (support/tmux.h) through wine and the helper winkeys.exe, which also
// types the key events Wine's terminal input cannot make.  The Wine prefix
// is the build folder's (WINEPREFIX when set), its one wineserver started
// by the win_wine fixture of cmake/win-tests.cmake.  Host-only.
//
//     wine::Run run(folder, {"--drive", wine::windowsPath(folder)});
//     ASSERT_TRUE(run.pane().waitFor("autoexec.bat"));
//     run.keypad('+');
#ifndef BOOTPAD_TEST_WINE_H
#define BOOTPAD_TEST_WINE_H

#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/tmux.h"

namespace wine {

// Why the tests cannot run here (wine, tmux, the helpers or, when asked
// for, bootpad.exe not there); empty when they can.
std::string missing(bool bootpadToo = true);

// Skips the calling test in one line when bootpad.exe cannot run, or (the
// second) when the helpers alone cannot.
#define WINE_REQUIRED()                                               \
    do {                                                              \
        std::string why_ = ::wine::missing();                         \
        if (!why_.empty()) GTEST_SKIP() << why_;                      \
    } while (0)
#define WINE_HELPERS_REQUIRED()                                       \
    do {                                                              \
        std::string why_ = ::wine::missing(false);                    \
        if (!why_.empty()) GTEST_SKIP() << why_;                      \
    } while (0)

// build/win/bootpad.exe, and a helper of build/win-tests by name.
std::string bootpadExe();
std::string helper(const std::string &name);

// A host path as the Windows program sees it: Z: is the host's root.
std::string windowsPath(const std::string &hostPath);

// A Windows console key as KEY_EVENT_RECORD carries it.
struct Key {
    uint16_t virtualKey, scanCode, character;
    uint32_t controlState;
};
// The numeric keypad's + and - (VK_ADD, VK_SUBTRACT), Num Lock on.
extern const Key KEYPAD_PLUS, KEYPAD_MINUS;

class Run {
public:
    // Starts program (default bootpad.exe) with its arguments in a pane of
    // 80 x 25 whose shell stands in folder.
    Run(const std::string &folder, const std::vector<std::string> &arguments,
        const std::string &program = bootpadExe());
    // The same in a session of its own (setsid): the pane's hang-up then
    // reaches the console alone, not the program.
    static std::unique_ptr<Run> detached(const std::string &folder,
                                         const std::vector<std::string> &arguments,
                                         const std::string &program);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    tmux::Session &pane() { return *pane_; }
    // Ends the pane (its tmux server goes with it), as a user closing the
    // terminal: the terminal hangs up.  pane() is gone from then on.
    void endPane() { pane_.reset(); }
    // Types the key into the console's input (through winkeys.exe).
    void type(const Key &key);
    void keypad(char sign) { type(sign == '-' ? KEYPAD_MINUS : KEYPAD_PLUS); }
    // The host process (wine's) running the program, -1 when none is.
    pid_t programPid() const;
    // Polls until the program's process is gone.
    bool waitGone(int timeoutMs = 5000) const;

private:
    Run(const std::string &folder, const std::vector<std::string> &arguments,
        const std::string &program, bool detached);

    std::string folder_, program_, keyFile_;
    std::unique_ptr<tmux::Session> pane_;
};

// A capture-pane -e row as cells: each character with the SGR colours in
// force (-1: the terminal's default; 0-15 the 16 colours).
struct Cell {
    std::string character;
    int foreground = -1, background = -1;
};
std::vector<Cell> colouredCells(const std::string &capturedRow);

}  // namespace wine

#endif
