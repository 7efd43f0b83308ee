// End-to-end tests through a real terminal: build/bootpad runs in a detached
// tmux session of its own (private socket and TMUX_TMPDIR, so parallel tests
// never meet), keys go in with send-keys and the screen comes back with
// capture-pane.  Host-only.
//
//     tmux::Session s(folder);            // 80 x 25, TERM=tmux-256color
//     ASSERT_TRUE(s.waitFor("autoexec.bat"));
//     s.keys({"F2"});  s.text("rem ");     // named keys, literal text
//     ASSERT_TRUE(s.waitExit());  EXPECT_EQ(s.exitStatus(), 1);
#ifndef BOOTPAD_TEST_TMUX_H
#define BOOTPAD_TEST_TMUX_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace tmux {

// True when a tmux binary can be run.
bool available();

// Skips the calling test cleanly when tmux is missing.
#define TMUX_REQUIRED()                                              \
    do {                                                             \
        if (!::tmux::available()) GTEST_SKIP() << "tmux not found";  \
    } while (0)

#ifdef BOOTPAD_BINARY
inline std::string bootpadBinary() { return BOOTPAD_BINARY; }
#else
inline std::string bootpadBinary() { return "build/bootpad"; }
#endif

struct Options {
    int columns = 80;
    int rows = 25;
    std::vector<std::string> arguments;
    std::string term = "tmux-256color";
    std::string binary = bootpadBinary();
};

class Session {
public:
    // Starts the program in folder; started() tells whether tmux took it.
    explicit Session(const std::string &folder, const Options &options = Options());
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool started() const { return started_; }

    // Named tmux keys, each a send-keys argument: "F2", "Escape", "M-q",
    // "KP+", "Down", "Enter", "C-a" ...
    void keys(const std::vector<std::string> &names);
    // Literal text, typed character by character.
    void text(const std::string &characters);
    // Raw bytes as the terminal would send them (send-keys -H), and a
    // bracketed paste of text through a tmux buffer (paste-buffer -p -r:
    // the markers only when the program asked for them, line ends as given).
    void bytes(const std::string &raw);
    void paste(const std::string &text);
    // Resizes the window, as a user dragging its corner.
    void resize(int columns, int rows);

    // The pane as rows of UTF-8 text (trailing blanks kept, rows padded to
    // the width), and with the colour escapes when withColours is set.
    std::vector<std::string> screen();
    std::string screenText();
    std::vector<std::string> screenWithColours();
    // One row, and the characters of a span of it (columns count characters,
    // not bytes: the frame and the marker are multi-byte in UTF-8).
    std::string row(int r);
    std::string span(int r, int column, int count);

    // Polls until the screen contains the text (true) or the time runs out.
    bool waitFor(const std::string &needle, int timeoutMs = 5000);
    // Polls until the given row's span equals the text.
    bool waitForSpan(int r, int column, const std::string &expected, int timeoutMs = 5000);
    // Polls until two captures quietMs apart are the same.
    bool waitStable(int quietMs = 200, int timeoutMs = 5000);
    // Polls until the terminal's own cursor stands at (row, column).
    bool waitForCursor(int r, int column, int timeoutMs = 5000);
    // The terminal's cursor as "row,column".
    std::string cursor();
    // Polls until the program has ended; its status is then exitStatus().
    bool waitExit(int timeoutMs = 5000);
    // The program's exit status, -1 while it runs.
    int exitStatus();
    // What the program wrote to its standard error.
    std::string errorOutput();

private:
    std::string tmux(const std::string &arguments, int *status = nullptr);

    std::string socket_, tmpdir_, statusFile_, errorFile_;
    bool started_ = false;
};

// A file of /proc read with read(2): a process that ends meanwhile gives
// what was read so far (the streams would throw).
std::string readProcFile(const std::string &path);

// Runs a shell command: its standard output, and its exit status in
// status (-1 when it could not run or did not exit).
std::string run(const std::string &command, int *status = nullptr);

// The bootpad process whose working folder is folder, -1 when none is
// (a test's own program, to send it a signal).
pid_t programIn(const std::string &folder);

// Characters of a UTF-8 string, one code point each.
std::vector<std::string> utf8Characters(const std::string &text);
// Single-quoted for sh.
std::string shellQuote(const std::string &text);

}  // namespace tmux

#endif
