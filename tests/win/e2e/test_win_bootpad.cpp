// bootpad.exe end to end under Wine in tmux, on a copy of the sample drive:
// the start-up screen against the host program's, the function keys and
// the keypad's + and -, what is on disk after Esc and Yes, Esc and No,
// Alt-Q and an ended console, and a raw FAT16 image as drive C:.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/drivefiles.h"
#include "support/images.h"
#include "support/scenario.h"
#include "support/wine.h"

namespace {

using drivefiles::editConfigAndLeave;
using drivefiles::expectTime;
using drivefiles::snapshots;
using drivefiles::autoexecTime;
using drivefiles::configTime;
using drivefiles::stamp;

class WinBootpad : public ::testing::Test {
protected:
    void SetUp() override
    {
        WINE_REQUIRED();
        drive.copyFrom(scenario::sampleDrive());
        stamp(drive, "CONFIG.SYS", configTime);
        stamp(drive, "AUTOEXEC.BAT", autoexecTime);
        config = drive.read("CONFIG.SYS");
        autoexec = drive.read("AUTOEXEC.BAT");
    }

    // bootpad.exe on the drive, its first screen up.
    std::unique_ptr<wine::Run> start(const std::vector<std::string> &arguments = {})
    {
        std::unique_ptr<wine::Run> run(new wine::Run(drive.root(), arguments));
        EXPECT_TRUE(run->pane().started());
        EXPECT_TRUE(run->pane().waitFor(" autoexec.bat ", 10000)) << run->pane().screenText();
        return run;
    }

    void expectAllOriginal()
    {
        EXPECT_EQ(drive.read("CONFIG.SYS"), config);
        EXPECT_EQ(drive.read("AUTOEXEC.BAT"), autoexec);
        expectTime(drive, "CONFIG.SYS", configTime);
        expectTime(drive, "AUTOEXEC.BAT", autoexecTime);
        EXPECT_FALSE(drive.exists("config.baz"));
        EXPECT_FALSE(drive.exists("autoexec.baz"));
        EXPECT_TRUE(snapshots(drive).empty());
        EXPECT_FALSE(drive.exists("bootpad.run"));
    }

    scenario::Folder drive;
    std::string config, autoexec;
};

// The same characters as the host program shows in tmux, cell for cell,
// and the same colours where Wine shows them (see WineConsole: its grey
// text is the terminal's default, and may drop the background after it).
TEST_F(WinBootpad, StartsWithTheHostsScreen)
{
    scenario::Folder hostDrive;
    hostDrive.copyFrom(scenario::sampleDrive());
    tmux::Session host(hostDrive.root());
    ASSERT_TRUE(host.waitFor(" autoexec.bat ")) << host.screenText();
    ASSERT_TRUE(host.waitStable());
    std::unique_ptr<wine::Run> run = start();
    ASSERT_TRUE(run->pane().waitStable());
    EXPECT_EQ(run->pane().screen(), host.screen());
    EXPECT_EQ(run->pane().cursor(), host.cursor());

    std::vector<std::string> winRows = run->pane().screenWithColours();
    std::vector<std::string> hostRows = host.screenWithColours();
    ASSERT_EQ(winRows.size(), hostRows.size());
    int compared = 0;
    for (size_t r = 0; r < winRows.size(); r++) {
        std::vector<wine::Cell> w = wine::colouredCells(winRows[r]);
        std::vector<wine::Cell> h = wine::colouredCells(hostRows[r]);
        ASSERT_EQ(w.size(), h.size()) << "row " << r;
        for (size_t c = 0; c < w.size(); c++) {
            int hostForeground = h[c].foreground < 0 ? 7 : h[c].foreground;
            int hostBackground = h[c].background < 0 ? 0 : h[c].background;
            EXPECT_EQ(w[c].foreground < 0 ? 7 : w[c].foreground, hostForeground)
                << "row " << r << " column " << c;
            if (w[c].background >= 0) {
                EXPECT_EQ(w[c].background, hostBackground) << "row " << r << " column " << c;
                compared++;
            }
        }
    }
    EXPECT_GT(compared, 0) << "Wine showed no background at all";
    run->pane().keys({"M-q"});
    host.keys({"M-q"});
    ASSERT_TRUE(run->pane().waitExit());
}

// F1 to F6 through Wine's terminal input; the keypad's + and - through the
// console's input as a keyboard gives them.
TEST_F(WinBootpad, TheFunctionKeysAndTheKeypad)
{
    std::unique_ptr<wine::Run> run = start();
    tmux::Session &pane = run->pane();
    pane.keys({"F2"});
    EXPECT_TRUE(pane.waitFor(" config.sys ")) << pane.screenText();
    pane.keys({"F4"});
    EXPECT_TRUE(pane.waitFor(" win.ini ")) << pane.screenText();
    pane.keys({"F5"});
    EXPECT_TRUE(pane.waitFor(" system.ini ")) << pane.screenText();
    pane.keys({"F1"});
    EXPECT_TRUE(pane.waitFor(" autoexec.bat ")) << pane.screenText();
    pane.keys({"F6"});
    EXPECT_TRUE(pane.waitFor(" win.ini ")) << "the next open file, as the host program goes";
    pane.keys({"F3"});
    EXPECT_TRUE(pane.waitFor(" Open File ")) << pane.screenText();
    pane.keys({"Escape"});
    EXPECT_TRUE(pane.waitForSpan(1, 1, "[windows] ")) << pane.screenText();

    run->keypad('+');
    EXPECT_TRUE(pane.waitForSpan(1, 1, "rem [windows] ")) << pane.screenText();
    run->keypad('-');
    EXPECT_TRUE(pane.waitForSpan(1, 1, "[windows] ")) << pane.screenText();
    pane.keys({"M-q"});
    ASSERT_TRUE(pane.waitExit()) << pane.screenText();
    expectAllOriginal();
}

TEST_F(WinBootpad, EscAndYesKeepsTheEditWithTheOriginalAsBackup)
{
    std::unique_ptr<wine::Run> run = start();
    ASSERT_NO_FATAL_FAILURE(editConfigAndLeave(run->pane()));
    run->pane().keys({"Enter"});
    ASSERT_TRUE(run->pane().waitExit()) << run->pane().screenText();
    EXPECT_EQ(run->pane().exitStatus(), 1);
    // The kept text as the host program keeps it: the X before the first
    // line, the rest the original's lines.
    std::string kept = drive.read("CONFIG.SYS");
    EXPECT_EQ(kept.substr(0, 8), "XDEVICE=");
    EXPECT_EQ(kept.substr(1, config.find("\r\n") + 2), config.substr(0, config.find("\r\n") + 2));
    EXPECT_EQ(drive.read("config.baz"), config);
    expectTime(drive, "config.baz", configTime);
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), autoexec);
    expectTime(drive, "AUTOEXEC.BAT", autoexecTime);
    EXPECT_TRUE(snapshots(drive).empty());
    EXPECT_TRUE(run->pane().waitFor("Changes were saved to ==> c:\\config.sys"))
        << run->pane().screenText();
}

TEST_F(WinBootpad, EscAndNoGivesEveryFileBack)
{
    std::unique_ptr<wine::Run> run = start();
    ASSERT_NO_FATAL_FAILURE(editConfigAndLeave(run->pane()));
    run->pane().keys({"Escape"});
    ASSERT_TRUE(run->pane().waitExit()) << run->pane().screenText();
    EXPECT_EQ(run->pane().exitStatus(), 1);
    expectAllOriginal();
}

TEST_F(WinBootpad, AltQGivesAWrittenBackFileBack)
{
    std::unique_ptr<wine::Run> run = start();
    tmux::Session &pane = run->pane();
    pane.text("A");
    pane.keys({"F2"});
    ASSERT_TRUE(pane.waitFor(" config.sys ")) << pane.screenText();
    pane.text("C");
    pane.keys({"F1"});  // CONFIG.SYS is written back
    ASSERT_TRUE(pane.waitForSpan(1, 1, "A@ECHO")) << pane.screenText();
    EXPECT_EQ(drive.read("CONFIG.SYS").substr(0, 8), "CDEVICE=");
    pane.keys({"M-q"});
    ASSERT_TRUE(pane.waitExit()) << pane.screenText();
    EXPECT_EQ(pane.screenText().find("Save Changes"), std::string::npos);
    expectAllOriginal();
}

// Wine 8 delivers no console event when the pane goes: the program dies of
// the hang-up where it stands, its written-back edit on disk.  The next
// start finishes the dead run, and No there gives the original back.
TEST_F(WinBootpad, AnEndedConsoleIsFinishedByTheNextStart)
{
    {
        std::unique_ptr<wine::Run> run = start();
        tmux::Session &pane = run->pane();
        pane.keys({"F2"});
        ASSERT_TRUE(pane.waitFor(" config.sys ")) << pane.screenText();
        pane.text("C");
        pane.keys({"F1"});
        ASSERT_TRUE(pane.waitForSpan(1, 1, "@ECHO")) << pane.screenText();
        ASSERT_EQ(drive.read("CONFIG.SYS").substr(0, 8), "CDEVICE=");
        run->endPane();
        ASSERT_TRUE(run->waitGone());
    }
    EXPECT_TRUE(drive.exists("bootpad.run")) << "the run's record is left for the next start";
    wine::Run next(drive.root(), {});
    tmux::Session &pane = next.pane();
    ASSERT_TRUE(pane.waitFor(" Save Changes? ", 10000)) << pane.screenText();
    EXPECT_TRUE(pane.waitFor("config.sys")) << pane.screenText();
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.waitFor("The last run did not end")) << pane.screenText();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.waitStable());
    ASSERT_TRUE(pane.waitFor(" autoexec.bat ")) << pane.screenText();
    next.pane().keys({"M-q"});
    ASSERT_TRUE(next.pane().waitExit()) << next.pane().screenText();
    expectAllOriginal();
}

// A raw FAT16 image as drive C: (--image), edited and kept.
TEST_F(WinBootpad, ARawFat16ImageIsDriveC)
{
    scenario::Folder place;
    images::Image image = images::make(images::FAT16_32MB, place.path("dos.img"));
    images::put(image, "CONFIG.SYS", "FILES=30\r\n");
    images::put(image, "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    wine::Run run(place.root(), {"--image", wine::windowsPath(image.path)});
    tmux::Session &pane = run.pane();
    ASSERT_TRUE(pane.waitFor(" autoexec.bat ", 10000)) << pane.screenText();
    EXPECT_EQ(pane.span(1, 1, 9), "@ECHO OFF");
    pane.keys({"F2"});
    ASSERT_TRUE(pane.waitForSpan(1, 1, "FILES=30")) << pane.screenText();
    pane.bytes("\033[F");  // End, as Wine reads it
    pane.keys({"BSpace", "BSpace"});
    pane.text("40");
    ASSERT_TRUE(pane.waitForSpan(1, 1, "FILES=40")) << pane.screenText();
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.waitFor(" Save Changes? ")) << pane.screenText();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.waitExit()) << pane.screenText();
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), "FILES=40\r\n");
    EXPECT_EQ(images::get(image, "CONFIG.BAZ"), "FILES=30\r\n");
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    EXPECT_EQ(images::fsckProblems(image), "");
}

}  // namespace
