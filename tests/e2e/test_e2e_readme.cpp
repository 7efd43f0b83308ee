// The screen at the top of the README is the one bootpad draws: the first
// screen on a copy of the sample drive in an 80 x 25 tmux pane (what
// tools/screenshot.sh prints).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/tmux.h"

namespace {

std::string rightTrimmed(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

// The rows of the README's first code block that begins with the frame.
std::vector<std::string> readmeScreen() {
    std::ifstream in(BOOTPAD_SOURCE_DIR "/README.md");
    std::vector<std::string> rows;
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            if (inBlock) break;
            inBlock = true;
            continue;
        }
        if (!inBlock) continue;
        if (rows.empty() && line.rfind("\u2552", 0) != 0) {
            inBlock = false;  // some other block: look on
            continue;
        }
        rows.push_back(rightTrimmed(line));
    }
    return rows;
}

TEST(ReadmeE2E, TheScreenShownIsTheFirstScreenOnTheSampleDrive) {
    TMUX_REQUIRED();
    std::vector<std::string> shown = readmeScreen();
    ASSERT_EQ(shown.size(), 25u) << "the README's screen block";
    scenario::Folder drive;
    drive.copyFrom(scenario::sampleDrive());
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    std::vector<std::string> screen = session.screen();
    ASSERT_EQ(screen.size(), 25u);
    for (size_t r = 0; r < 25; r++)
        EXPECT_EQ(shown[r], rightTrimmed(screen[r])) << "row " << r << ": rerun tools/screenshot.sh";
    session.keys({"M-q"});
    EXPECT_TRUE(session.waitExit());
}

}  // namespace
