// What Wine's console gives a Windows program in a tmux pane, found with
// conprobe.exe: the cells and colours it draws, the key events the
// terminal's keys become, and what ending the pane delivers.  The
// end-to-end tests of bootpad.exe stand on these.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/scenario.h"
#include "support/wine.h"

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Polls until the log holds the text.
bool waitForLog(const std::string &path, const std::string &text, int timeoutMs = 5000)
{
    for (int waited = 0; readAll(path).find(text) == std::string::npos; waited += 20) {
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class WineConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        WINE_HELPERS_REQUIRED();
        log = folder.path("probe.log");
    }
    void startProbe(bool detached = false)
    {
        std::vector<std::string> arguments = {wine::windowsPath(folder.root()) + "\\probe.log"};
        if (detached)
            owned = wine::Run::detached(folder.root(), arguments, wine::helper("conprobe"));
        else
            owned.reset(new wine::Run(folder.root(), arguments, wine::helper("conprobe")));
        ASSERT_TRUE(owned->pane().started());
        ASSERT_TRUE(waitForLog(log, "drawn\n")) << readAll(log);
    }
    wine::Run &run() { return *owned; }
    // The key-down lines logged since the last call.
    std::vector<std::string> newKeyDowns()
    {
        std::string text = readAll(log);
        std::vector<std::string> downs;
        std::istringstream lines(text.substr(seen));
        std::string line;
        while (std::getline(lines, line))
            if (line.compare(0, 6, "key 1 ") == 0) downs.push_back(line.substr(6));
        seen = text.size();
        return downs;
    }

    scenario::Folder folder;
    std::string log;
    std::unique_ptr<wine::Run> owned;
    size_t seen = 0;
};

// The PC's colour number (blue 1, green 2, red 4) as the terminal's (red 1,
// green 2, blue 4), intensity kept.
int terminalColour(int pc) { return (pc & 8) | (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2; }

TEST_F(WineConsole, DrawsTheCellsCharactersAndSixteenColours)
{
    startProbe();
    ASSERT_TRUE(run().pane().waitStable());
    std::vector<std::string> rows = run().pane().screenWithColours();
    ASSERT_EQ(rows.size(), 25u);
    std::vector<wine::Cell> top = wine::colouredCells(rows[0]);
    ASSERT_EQ(top.size(), 80u);
    std::string drawn;
    for (int c = 0; c < 16; c++) drawn += top[(size_t)c].character;
    EXPECT_EQ(drawn, "╔═╗│░▒▓█ bootpad");
    EXPECT_EQ(top[0].foreground, 15);
    EXPECT_EQ(top[0].background, 4);
    // Wine 8 draws light grey text as the terminal's default colours (ESC
    // [ m), which drops the background too, and sets a background again
    // only where it differs from the cell before: the cells after a change
    // to light grey text show the default background until the next change
    // of background.  So backgrounds are compared up to the first grey.
    for (int r = 1; r < 25; r++) {
        std::vector<wine::Cell> cells = wine::colouredCells(rows[(size_t)r]);
        ASSERT_EQ(cells.size(), 80u) << "row " << r;
        for (int c = 0; c < 80; c++) {
            const wine::Cell &cell = cells[(size_t)c];
            int foreground = cell.foreground < 0 ? 7 : cell.foreground;
            int background = cell.background < 0 ? 0 : cell.background;
            EXPECT_EQ(foreground, terminalColour(c % 16)) << "row " << r << " column " << c;
            if (c < 7)
                EXPECT_EQ(background, terminalColour(r % 16)) << "row " << r << " column " << c;
            else
                EXPECT_TRUE(cell.background < 0 || background == terminalColour(r % 16))
                    << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ(run().pane().cursor(), "3,5");
}

// The terminal's keys as Wine 8 turns them into key events: virtual key,
// scan code (the PC's own), character, control-key state (Alt 2, Ctrl 8,
// Shift 10h).
TEST_F(WineConsole, TurnsTheTerminalsKeysIntoPcScanCodes)
{
    startProbe();
    struct Case {
        std::vector<std::string> keys;
        std::vector<std::string> downs;
    };
    const Case cases[] = {
        {{"F1", "F2", "F3", "F4", "F5", "F6"},
         {"70 3b 0000 0", "71 3c 0000 0", "72 3d 0000 0", "73 3e 0000 0", "74 3f 0000 0",
          "75 40 0000 0"}},
        {{"Escape"}, {"1b 01 0000 0"}},
        {{"M-q"}, {"12 38 0000 2", "51 10 0071 2"}},
        {{"Up", "Down", "PPage", "NPage", "IC", "DC"},
         {"26 48 0000 0", "28 50 0000 0", "21 49 0000 0", "22 51 0000 0", "2d 52 0000 0",
          "2e 53 0000 0"}},
        {{"Enter", "BSpace", "Tab", "a", "C-a"},
         {"0d 1c 000d 0", "08 0e 0008 0", "09 0f 0009 0", "41 1e 0061 0", "11 1d 0000 8",
          "41 1e 0001 8"}},
        // tmux's keypad + and - in the keypad's normal mode are the plain
        // characters: the main keyboard's keys, as Shift-= and -.
        {{"KP+", "KP-"}, {"10 2a 0000 10", "bb 0d 002b 10", "bd 0c 002d 0"}},
    };
    for (const Case &c : cases) {
        run().pane().keys(c.keys);
        std::vector<std::string> downs;
        for (int waited = 0; downs.size() < c.downs.size() && waited < 5000; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (const std::string &line : newKeyDowns()) downs.push_back(line);
        }
        EXPECT_EQ(downs, c.downs) << c.keys.front();
    }
}

// Home and End come as ESC [ H and ESC [ F (xterm's); tmux's own ESC [ 1 ~
// and ESC [ 4 ~ are lost (virtual key 0).  The keypad's keys reach a
// program only as winkeys.exe types them.
TEST_F(WineConsole, HomeEndAndTheKeypadTakeTheirOwnRoutes)
{
    startProbe();
    run().pane().bytes("\033[H");
    run().pane().bytes("\033[F");
    run().pane().keys({"Home"});
    ASSERT_TRUE(waitForLog(log, "key 1 00")) << readAll(log);
    run().keypad('+');
    run().keypad('-');
    ASSERT_TRUE(waitForLog(log, "key 1 6d")) << readAll(log);
    std::vector<std::string> downs = newKeyDowns();
    std::vector<std::string> expected = {"24 47 0000 0", "23 4f 0000 0", "00 00 0000 0",
                                         "6b 4e 002b 20", "6d 4a 002d 20"};
    EXPECT_EQ(downs, expected);
}

// Ending the pane hangs up its process group: Wine 8 lets SIGHUP kill the
// program outright, with no console control event (no CTRL_CLOSE_EVENT);
// when the console (conhost) goes first, the program's read of keys fails
// before the signal lands.
TEST_F(WineConsole, AnEndedPaneKillsTheProgramWithoutAnEvent)
{
    startProbe();
    ASSERT_GT(run().programPid(), 0);
    run().pane().keys({"a"});
    ASSERT_TRUE(waitForLog(log, "key 0 41"));
    run().endPane();
    ASSERT_TRUE(run().waitGone());
    std::string text = readAll(log);
    EXPECT_EQ(text.find("control"), std::string::npos) << text;
}

// A program outside the pane's session outlives the hang-up; the console
// (conhost) does not, and the program's next read of keys fails with
// ERROR_INVALID_HANDLE (6), again with no control event.
TEST_F(WineConsole, AProgramOutsideThePanesSessionSeesItsReadFail)
{
    startProbe(true);
    run().endPane();
    ASSERT_TRUE(waitForLog(log, "read-failed 6")) << readAll(log);
    EXPECT_EQ(readAll(log).find("control"), std::string::npos) << readAll(log);
}

}  // namespace
