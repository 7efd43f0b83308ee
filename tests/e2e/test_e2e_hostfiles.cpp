// The terminal program against real host objects: a second bootpad on a
// drive another one holds, a file held through Z:, a FIFO named on the
// command line, and control bytes in what goes to standard error.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host/fs/fs.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "support/tmux.h"

namespace {

using scenario::dosLines;

struct Result {
    int status;
    std::string error;
};

// Runs the program in folder with no terminal, its standard error kept.
Result runProgram(const std::string &folder, const std::string &argument = "")
{
    scenario::Folder scratch;
    std::string errors = scratch.path("stderr");
    std::string command = "cd " + tmux::shellQuote(folder) + " && TERM=dumb " +
                          tmux::shellQuote(tmux::bootpadBinary());
    if (!argument.empty()) command += " " + tmux::shellQuote(argument);
    command += " </dev/null >/dev/null 2>" + tmux::shellQuote(errors);
    int status = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.error = scratch.read("stderr");
    return r;
}

std::vector<std::string> snapshots(const scenario::Folder &folder)
{
    std::vector<std::string> found;
    for (const std::string &name : folder.list())
        if (name.rfind("ed~", 0) == 0) found.push_back(name);
    return found;
}

class HostFilesE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMUX_REQUIRED();
        for (scenario::Folder *f : {&first, &second}) {
            f->write("CONFIG.SYS", dosLines({"FILES=30"}));
            f->write("AUTOEXEC.BAT", dosLines({"@ECHO OFF"}));
        }
    }

    void expectOriginal(const scenario::Folder &f)
    {
        EXPECT_EQ(f.read("CONFIG.SYS"), dosLines({"FILES=30"}));
        EXPECT_EQ(f.read("AUTOEXEC.BAT"), dosLines({"@ECHO OFF"}));
        EXPECT_TRUE(snapshots(f).empty());
    }

    scenario::Folder first, second;
};

TEST_F(HostFilesE2E, ASecondBootpadLeavesTheDriveAlone)
{
    tmux::Session session(first.root());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.keys({"F2"});
    ASSERT_TRUE(session.waitFor(" config.sys ")) << session.screenText();
    session.text("X");
    session.keys({"F1"});
    ASSERT_TRUE(session.waitForSpan(1, 1, "@ECHO")) << session.screenText();
    ASSERT_EQ(first.read("CONFIG.SYS"), dosLines({"XFILES=30"}));

    // The same drive folder: one line on standard error, status 3, nothing
    // touched.
    Result again = runProgram(first.root());
    EXPECT_EQ(again.status, 3);
    EXPECT_EQ(again.error, "bootpad: another bootpad is editing the drive " + first.root() + "\n");
    EXPECT_EQ(snapshots(first).size(), 2u);

    // A drive folder inside it, whose files the first holds: refused the
    // same way, naming the drive that holds it.
    first.write("SUB/CONFIG.SYS", dosLines({"FILES=40"}));
    Result inside = runProgram(first.path("SUB"));
    EXPECT_EQ(inside.status, 3);
    EXPECT_EQ(inside.error, "bootpad: another bootpad is editing the drive " + first.root() + ", which holds " +
                                first.path("SUB") + "\n");
    EXPECT_EQ(first.read("SUB/CONFIG.SYS"), dosLines({"FILES=40"}));
    EXPECT_TRUE(snapshots(first).size() == 2u);

    // Files of that drive reached through Z: from another drive, open in the
    // first bootpad or not.
    headless::reset();
    headless::setStartFolder(second.root());
    ASSERT_TRUE(headless::start(nullptr));
    for (const char *name : {"CONFIG.SYS", "AUTOEXEC.BAT", "NEW.TXT"}) {
        SCOPED_TRACE(name);
        std::string dos = hostfs::toDosPath(first.path(name));
        ASSERT_EQ(dos.substr(0, 3), "Z:\\");
        loadFile(dos.c_str());
        EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
    }
    headless::pushKey(keys::ALT_Q);
    headless::run();
    ASSERT_TRUE(headless::exited());
    expectOriginal(second);

    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    expectOriginal(first);
    EXPECT_FALSE(first.exists("NEW.TXT"));
}

// A file outside its drive held by one bootpad (here the headless one) is
// not edited by another.
TEST_F(HostFilesE2E, AFileHeldThroughZIsNotEditedByAnother)
{
    scenario::Folder away;
    away.write("SHARED.INI", dosLines({"[boot]"}));
    headless::reset();
    headless::setStartFolder(second.root());
    ASSERT_TRUE(headless::start(nullptr));
    loadFile(hostfs::toDosPath(away.path("SHARED.INI")).c_str());
    ASSERT_EQ(scenario::bufferLines(), std::vector<std::string>{"[boot]"});

    tmux::Options options;
    options.arguments = {away.path("SHARED.INI")};
    tmux::Session session(first.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("Can't edit: ")) << session.screenText();
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();

    headless::pushKey(keys::ALT_Q);
    headless::run();
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(away.read("SHARED.INI"), dosLines({"[boot]"}));
    EXPECT_TRUE(snapshots(away).empty());
    expectOriginal(first);
}

// A FIFO named on the command line neither blocks nor is read: "Can't
// edit: " at once, and an end signal still ends the run with the files
// given back.
TEST_F(HostFilesE2E, AFifoIsRefusedAndTheRunStillEnds)
{
    ASSERT_EQ(mkfifo(first.path("PIPE.SYS").c_str(), 0644), 0);
    tmux::Options options;
    options.arguments = {first.path("PIPE.SYS")};
    tmux::Session session(first.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("Can't edit: ")) << session.screenText();
    session.keys({"F2"});
    ASSERT_TRUE(session.waitFor(" config.sys ")) << session.screenText();
    session.text("X");
    session.keys({"F1"});
    ASSERT_TRUE(session.waitForSpan(1, 1, "@ECHO")) << session.screenText();
    pid_t pid = tmux::programIn(first.root());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    expectOriginal(first);
}

// An end signal cuts a folder listing short, but not the listings the exit
// needs to find the files it gives back: here a folder whose name differs
// in case from its DOS name, in a root of 3,000 names.
TEST_F(HostFilesE2E, AfterAnEndSignalTheExitStillFindsEveryFile)
{
    for (int i = 0; i < 3000; i++) first.write("filler" + std::to_string(i) + ".txt", "");
    first.write("Dos/config.sys", dosLines({"FILES=40"}));
    tmux::Options options;
    options.arguments = {first.path("Dos/config.sys")};
    tmux::Session session(first.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" CONFIG.SYS ")) << session.screenText();
    ASSERT_TRUE(session.waitForSpan(1, 1, "FILES=40")) << session.screenText();
    session.text("X");
    session.keys({"F1"});
    ASSERT_TRUE(session.waitForSpan(1, 1, "@ECHO")) << session.screenText();
    ASSERT_EQ(first.read("Dos/config.sys"), dosLines({"XFILES=40"}));
    pid_t pid = tmux::programIn(first.root());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(first.read("Dos/config.sys"), dosLines({"FILES=40"}));
    EXPECT_TRUE(first.list("Dos").size() == 1) << "no snapshot is left";
    expectOriginal(first);
}

TEST(HostMessages, ControlBytesOnStandardErrorAreEscaped)
{
    scenario::Folder folder;
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    std::string argument = "/\x1b]0;owned\x07" + std::string(90, 'a');
    Result r = runProgram(folder.root(), argument);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.error.find('\x1b'), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\x07'), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("\\x1b]0;OWNED\\x07"), std::string::npos) << r.error;
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"}));
}

// --check quotes the lines it finds fault with: an escape sequence, a bell
// or a carriage return in one reaches standard output escaped, the line
// ends and a tab as they are.
TEST(HostMessages, ControlBytesOfACheckedLineAreEscaped)
{
    scenario::Folder folder;
    folder.write("CONFIG.SYS", dosLines({"DEVICE=\x1b]0;owned\x07\x1b[2J.SYS", "FILES\t=300",
                                         "BUF\rFERS=20\x7f"}));
    std::string out = folder.path("stdout");
    std::string command = "cd " + tmux::shellQuote(folder.root()) + " && " +
                          tmux::shellQuote(tmux::bootpadBinary()) + " --check CONFIG.SYS </dev/null >" +
                          tmux::shellQuote(out) + " 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(folder.read("stdout"),
              "c:\\config.sys:1: error: DEVICE=\\x1b]0;owned\\x07\\x1b[2J.SYS: no such file\n"
              "c:\\config.sys:2: error: FILES\t=300: out of range (8 to 255)\n"
              "c:\\config.sys:3: warning: BUF\\x0dFERS=20\\x7f: unknown directive\n"
              "1 file checked: 2 errors, 1 warning\n");
}

}  // namespace
