// End-to-end tests in a real terminal emulator (xterm, rxvt-unicode) beside
// tmux: each session has an Xvfb display of its own (its number chosen by
// Xvfb, so parallel tests never meet), the terminal runs build/bootpad in a
// folder, and keys go in with xdotool as a keyboard would send them.  The
// tests judge the files and the exit status; xterm's own screen can be
// read back as text (its print action, on a key bootpad never sees).
//
//     xterm::Session s("xterm", folder, {tmux::bootpadBinary()});
//     ASSERT_TRUE(s.waitForFile(folder + "/ed~1.tmp"));
//     s.keys({"F2", "End"});  s.text("X");  s.keys({"alt+q"});
//     ASSERT_TRUE(s.waitExit());  EXPECT_EQ(s.exitStatus(), 1);
#ifndef BOOTPAD_TEST_XTERM_H
#define BOOTPAD_TEST_XTERM_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace xterm {

// True when Xvfb, xdotool and the terminal (xterm, urxvt) can be run.
bool available(const std::string &terminal);

class Session {
public:
    // Starts the terminal, 80x25, in a UTF-8 locale, running the command
    // (the program and its arguments) in folder.
    Session(const std::string &terminal, const std::string &folder,
            const std::vector<std::string> &command);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool started() const { return window_ != 0; }

    // xdotool key names ("F2", "KP_Add", "alt+q", "Prior"), each sent
    // after the one before it has had time to arrive.
    void keys(const std::vector<std::string> &names);
    void text(const std::string &characters);

    bool waitForFile(const std::string &path, int timeoutMs = 5000);
    bool waitExit(int timeoutMs = 5000);
    int exitStatus() const;
    // The terminal's answers to DECRQM for its meta-sends-escape (1036) and
    // alt-sends-escape (1039) modes, asked before and after bootpad ran.
    std::string modesBefore() const;
    std::string modesAfter() const;
    // xterm's screen as it shows it, 25 rows of text (its print action to a
    // file); empty from another terminal or when nothing came.
    std::vector<std::string> printedScreen();

private:
    std::string xdotool(const std::string &arguments) const;

    std::string scratch_;
    std::string display_;
    int prints_ = 0;
    pid_t server_ = -1;
    pid_t terminal_ = -1;
    unsigned long window_ = 0;
};

}  // namespace xterm

#endif
