// The terminal program with --drive: drive C: is a folder named on the
// command line, whatever folder bootpad starts in.  F1, F2 and F4 open the
// drive's own files, a kept edit leaves its backup beside the drive's file
// and nothing is made in the start folder; a FILE is a path on the drive;
// --drive with --image, or onto no folder, is refused in one line.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/scenario.h"
#include "support/tmux.h"

namespace {

struct Outcome {
    int status = -1;
    std::string error;
};

// The program run without a terminal, from folder: status and stderr
// (kept in a scratch folder of its own, so the start folder stays bare).
Outcome runBootpad(const std::string &folder, const std::string &arguments)
{
    scenario::Folder errors;
    std::string errorFile = errors.path("stderr.txt");
    int status = 0;
    images::shell("(cd " + images::quote(folder) + " && " + images::quote(tmux::bootpadBinary()) +
                      " " + arguments + " </dev/null >/dev/null 2>" + images::quote(errorFile) +
                      ")",
                  &status);
    Outcome out;
    out.status = status;
    std::ifstream in(errorFile);
    std::getline(in, out.error, '\0');
    return out;
}

class DriveE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMUX_REQUIRED();
        drive.copyFrom(scenario::sampleDrive());
        start.write("NOTES.TXT", "not a drive\r\n");
        winIni = drive.read("WINDOWS/WIN.INI");
        config = drive.read("CONFIG.SYS");
    }

    scenario::Folder drive, start;
    std::string winIni, config;
};

TEST_F(DriveE2E, TheNamedFolderIsDriveCFromAnUnrelatedFolder)
{
    tmux::Options options;
    options.arguments = {"--drive", drive.root()};
    tmux::Session session(start.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    EXPECT_TRUE(session.waitFor("@ECHO OFF")) << session.screenText();
    session.keys({"F2"});
    ASSERT_TRUE(session.waitFor(" config.sys ")) << session.screenText();
    EXPECT_TRUE(session.waitForSpan(1, 1, "DEVICE=C:\\DOS\\HIMEM.SYS")) << session.screenText();
    session.keys({"F1"});
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.keys({"F4"});
    ASSERT_TRUE(session.waitFor(" win.ini ")) << session.screenText();
    EXPECT_FALSE(session.waitFor("Can't find Windows", 300)) << session.screenText();
    session.text("X");
    ASSERT_TRUE(session.waitForSpan(1, 1, "X[windows]")) << session.screenText();
    session.keys({"Escape"});
    ASSERT_TRUE(session.waitFor(" Save Changes? ")) << session.screenText();
    session.keys({"Enter"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_TRUE(session.waitFor("Changes were saved to ==> c:\\windows\\win.ini"))
        << session.screenText();

    EXPECT_EQ(drive.read("WINDOWS/WIN.INI"), "X" + winIni);
    EXPECT_EQ(drive.read("WINDOWS/win.baz"), winIni);
    EXPECT_EQ(drive.read("CONFIG.SYS"), config);
    EXPECT_EQ(start.list(), std::vector<std::string>{"NOTES.TXT"}) << "nothing made in the start folder";
    for (const std::string &name : drive.list()) EXPECT_NE(name.rfind("ed~", 0), 0u) << name;
}

// FILE is a path on the drive: a DOS path, or one with slashes relative to
// the drive's root.
TEST_F(DriveE2E, AFileIsAPathOnTheDrive)
{
    for (const char *file : {"C:\\WINDOWS\\WIN.INI", "WINDOWS/WIN.INI", "windows\\win.ini"}) {
        SCOPED_TRACE(file);
        tmux::Options options;
        options.arguments = {"-d", drive.root(), file};
        tmux::Session session(start.root(), options);
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitForSpan(1, 1, "[windows]")) << session.screenText();
        session.keys({"M-q"});
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        EXPECT_EQ(session.exitStatus(), 1);
    }
    EXPECT_EQ(drive.read("WINDOWS/WIN.INI"), winIni);
    EXPECT_FALSE(drive.exists("WINDOWS/win.baz"));
    EXPECT_EQ(start.list(), std::vector<std::string>{"NOTES.TXT"});
}

// A second bootpad on the same drive folder is refused, as on a start
// folder, even when it is started somewhere else.
TEST_F(DriveE2E, TheDriveLockHoldsForTheNamedFolder)
{
    tmux::Session first(drive.root());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waitFor(" autoexec.bat ")) << first.screenText();
    Outcome second = runBootpad(start.root(), "--drive " + images::quote(drive.root()));
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.error.find("another bootpad"), std::string::npos) << second.error;
    first.keys({"M-q"});
    ASSERT_TRUE(first.waitExit());
}

TEST(DriveOptions, RefusedInOneLine)
{
    scenario::Folder folder;
    folder.write("dos.img", std::string(1474560, '\0'));
    folder.write("plain.txt", "x\r\n");
    struct Case {
        std::string arguments;
        int status;
        std::string words;
    } cases[] = {
        {"--drive . --image dos.img", 2, "--drive and --image exclude each other"},
        {"-i dos.img -d .", 2, "--drive and --image exclude each other"},
        {"--drive", 2, "--drive needs a value"},
        {"--drive= CONFIG.SYS", 2, "--drive needs the path of a folder"},
        {"-d . --partition 1", 2, "--partition goes with --image"},
        {"--drive missing", 3, "the drive folder missing cannot be opened"},
        {"--drive plain.txt", 3, "the drive plain.txt is not a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome out = runBootpad(folder.root(), c.arguments);
        EXPECT_EQ(out.status, c.status);
        EXPECT_NE(out.error.find(c.words), std::string::npos) << out.error;
        EXPECT_EQ(out.error.find('\n'), out.error.size() - 1) << "one line: " << out.error;
    }
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"dos.img", "plain.txt"}));
}

// bootpad --check from an unrelated folder: the drive named, no terminal,
// status 1 for an error; nothing written on the drive or in the start folder.
TEST_F(DriveE2E, CheckWithDriveNeedsNoTerminalAndWritesNothing)
{
    drive.write("CONFIG.SYS", config + "DEVICE=C:\\DOS\\GONE.SYS\r\n");
    std::string before = images::shell("cd " + images::quote(drive.root()) +
                                       " && find . -printf '%p %s %T@\\n' | sort");
    std::string out = images::shell("cd " + images::quote(start.root()) + " && " +
                                    images::quote(tmux::bootpadBinary()) + " --check --drive " +
                                    images::quote(drive.root()) + " </dev/null; echo status $?");
    EXPECT_EQ(out, "c:\\config.sys:11: error: DEVICE=C:\\DOS\\GONE.SYS: no such file\n"
                   "4 files checked: 1 error, no warnings\nstatus 1\n");
    out = images::shell("cd " + images::quote(start.root()) + " && " +
                        images::quote(tmux::bootpadBinary()) + " -c -d " + images::quote(drive.root()) +
                        " WINDOWS/WIN.INI </dev/null; echo status $?");
    EXPECT_EQ(out, "1 file checked: no errors, no warnings\nstatus 0\n");
    EXPECT_EQ(images::shell("cd " + images::quote(drive.root()) + " && find . -printf '%p %s %T@\\n' | sort"),
              before);
    EXPECT_EQ(start.list(), std::vector<std::string>{"NOTES.TXT"});
}

// In the terminal: the findings of a kept CONFIG.SYS come after the final
// screen, which is printed as it was.
TEST_F(DriveE2E, AKeptConfigSysPrintsItsFindingAfterTheScreen)
{
    tmux::Options options;
    options.arguments = {"--drive", drive.root(), "CONFIG.SYS"};
    tmux::Session session(start.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForSpan(1, 1, "DEVICE=C:\\DOS\\HIMEM.SYS")) << session.screenText();
    session.text("DEVICE=C:\\DOS\\GONE.SYS");
    session.keys({"Enter", "Escape"});
    ASSERT_TRUE(session.waitFor(" Save Changes? ")) << session.screenText();
    session.keys({"Enter"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    ASSERT_TRUE(session.waitFor("1 file checked: 1 error, no warnings")) << session.screenText();
    std::string text = session.screenText();
    size_t report = text.find("Changes were saved to ==> c:\\config.sys");
    size_t finding = text.find("c:\\config.sys:1: error: DEVICE=C:\\DOS\\GONE.SYS: no such file");
    ASSERT_NE(report, std::string::npos) << text;
    ASSERT_NE(finding, std::string::npos) << text;
    EXPECT_LT(report, finding);
}

// bootpad --check --image: the image read only (a read-only image file
// too), its bytes and date the same after; --check with both drive options
// is refused like an edit.
TEST(CheckImageE2E, ChecksAReadOnlyImageAndLeavesItAsItWas)
{
    scenario::Folder folder;
    images::Image image = images::make(images::FLOPPY_FAT12, folder.path("dos.img"));
    images::put(image, "CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\n");
    ASSERT_EQ(chmod(image.path.c_str(), 0444), 0);
    std::string before = images::shell("md5sum < " + images::quote(image.path) + " && stat -c %Y " +
                                       images::quote(image.path));
    std::string out = images::shell("cd " + images::quote(folder.root()) + " && " +
                                    images::quote(tmux::bootpadBinary()) +
                                    " --check --image dos.img </dev/null; echo status $?");
    EXPECT_EQ(out, "c:\\config.sys:1: error: DEVICE=C:\\DOS\\HIMEM.SYS: no such file\n"
                   "1 file checked: 1 error, no warnings\nstatus 1\n");
    EXPECT_EQ(images::shell("md5sum < " + images::quote(image.path) + " && stat -c %Y " +
                            images::quote(image.path)),
              before);
    Outcome both = runBootpad(folder.root(), "--check --image dos.img --drive .");
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.error.find("--drive and --image exclude each other"), std::string::npos) << both.error;
}

}  // namespace
