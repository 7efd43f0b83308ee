// The exit-time commit: kept files get their snapshot as a .baz backup,
// changed files not kept get their exact original back with its date, files
// never changed are left alone, and a snapshot that cannot be put in place
// stays on disk where the report says.
#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "fault/faults.h"
#include "files/files.h"
#include "platform/host/fs/fs.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using scenario::dosLines;

// Everything the loader changes: tabs, trailing blanks, LF-only ends, a line
// longer than a piece and text after a Ctrl-Z.  Only a byte copy gives it back.
const std::string configOriginal = "DEVICE=C:\\DOS\\HIMEM.SYS  \r\n\tFILES=30\r\nBUFFERS=20\n" +
                                   std::string(1200, 'L') + "\r\nLAST\r\n\x1A tail after eof";
const std::string autoexecOriginal = dosLines({"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS"});

// Two whole-second moments long past, as the file clock counts them (C++17
// has no portable way from a calendar date to it).
const std::filesystem::file_time_type configTime =
    std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now()) -
    std::chrono::hours(24 * 365 * 20);
const std::filesystem::file_time_type autoexecTime = configTime + std::chrono::hours(24 * 200);

std::string joinCrLf(const std::vector<std::string> &lines)
{
    std::string bytes;
    for (const std::string &line : lines) bytes += line + "\r\n";
    return bytes;
}

class Commit : public scenario::Test {
protected:
    void SetUp() override
    {
        scenario::Test::SetUp();
        folder.write("CONFIG.SYS", configOriginal);
        folder.write("AUTOEXEC.BAT", autoexecOriginal);
        setTime("CONFIG.SYS", configTime);
        setTime("AUTOEXEC.BAT", autoexecTime);
    }

    void setTime(const std::string &name, std::filesystem::file_time_type when)
    {
        folder.setModified(name, when);
    }

    void expectTime(const std::string &name, std::filesystem::file_time_type when)
    {
        EXPECT_TRUE(folder.modified(name) == when) << name;
    }

    std::vector<std::string> snapshotsLeft()
    {
        std::vector<std::string> found;
        for (const std::string &name : folder.list())
            if (name.rfind("ed~", 0) == 0) found.push_back(name);
        return found;
    }

    // Answers each " Save Changes? " question in turn, keeping what was on
    // the screen and the message of each.
    void answer(std::vector<uint16_t> answers)
    {
        pending = answers;
        headless::onIdle([this] {
            if (scenario::screenSpan(4, 32, 15) != " Save Changes? " || pending.empty())
                return false;
            screens.push_back(headless::screenText());
            std::string message = scenario::screenSpan(5, 26, 29);
            size_t first = message.find_first_not_of(' ');
            size_t last = message.find_last_not_of(' ');
            questions.push_back(first == std::string::npos ? ""
                                                           : message.substr(first, last - first + 1));
            headless::pushKey(pending.front());
            pending.erase(pending.begin());
            return true;
        });
    }

    std::vector<uint16_t> pending;
    std::vector<std::string> screens, questions;
};

TEST_F(Commit, YesKeepsTheEditAndMakesTheOriginalItsBackup)
{
    ASSERT_TRUE(start());
    press({keys::F2});
    type("X");
    std::string edited = joinCrLf(scenario::bufferLines());
    answer({keys::ENTER});
    press({keys::ESC});

    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_EQ(questions, std::vector<std::string>{"config.sys"});
    EXPECT_EQ(folder.read("CONFIG.SYS"), edited);
    ASSERT_TRUE(folder.exists("config.baz"));
    EXPECT_EQ(folder.read("config.baz"), configOriginal);
    expectTime("config.baz", configTime);
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), autoexecOriginal) << "never changed: not rewritten";
    expectTime("AUTOEXEC.BAT", autoexecTime);
    EXPECT_TRUE(snapshotsLeft().empty());
    EXPECT_NE(headless::teletypeOutput().find("Changes were saved to ==> c:\\config.sys\r\n"),
              std::string::npos);
    EXPECT_EQ(getFileAttributes("c:\\config.baz") & ATTR_HIDDEN, 0);
}

TEST_F(Commit, NoOrAltQGivesTheExactOriginalBackWithItsDate)
{
    struct Case {
        const char *name;
        bool altQ;
    };
    for (const Case &c : {Case{"Esc, then No", false}, Case{"Alt-Q", true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(start());
        press({keys::F2});
        type("X");
        press({keys::F1});  // CONFIG.SYS written back
        type("Y");
        ASSERT_NE(folder.read("CONFIG.SYS"), configOriginal);
        answer({keys::ESC, keys::ESC});
        press({c.altQ ? keys::ALT_Q : keys::ESC});

        ASSERT_TRUE(headless::exited());
        if (c.altQ)
            EXPECT_TRUE(questions.empty()) << "Alt-Q asks nothing";
        else
            EXPECT_EQ(questions.size(), 2u);
        EXPECT_EQ(folder.read("CONFIG.SYS"), configOriginal);
        EXPECT_EQ(folder.read("AUTOEXEC.BAT"), autoexecOriginal);
        expectTime("CONFIG.SYS", configTime);
        expectTime("AUTOEXEC.BAT", autoexecTime);
        EXPECT_FALSE(folder.exists("config.baz"));
        EXPECT_TRUE(snapshotsLeft().empty());
        EXPECT_EQ(headless::teletypeOutput().find("Changes were saved"), std::string::npos);
        EXPECT_EQ(getFileAttributes("c:\\config.sys") & ATTR_HIDDEN, 0);
        questions.clear();
        screens.clear();
    }
}

// A write-back empties and recreates the file; whatever the answer, it ends
// with the attribute byte it came with, and its backup is a plain file.
TEST_F(Commit, ASystemFileEndsWithItsAttributesAndItsBackupIsPlain)
{
    struct Case {
        const char *name;
        uint16_t exitKey, answer;
    };
    for (const Case &c : {Case{"Alt-Q", keys::ALT_Q, 0}, Case{"No", keys::ESC, keys::ESC},
                          Case{"Yes", keys::ESC, keys::ENTER}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(folder.setDosAttributes("CONFIG.SYS", 0x26));
        ASSERT_TRUE(start());
        press({keys::F2});
        type("X");
        press({keys::F1});  // CONFIG.SYS written back
        if (c.answer != 0) answer({c.answer});
        press({c.exitKey});
        ASSERT_TRUE(headless::exited());
        EXPECT_EQ(getFileAttributes("c:\\config.sys") & KEPT_ATTRIBUTES, 0x26);
        if (c.answer == keys::ENTER) {
            ASSERT_TRUE(folder.exists("config.baz"));
            EXPECT_EQ(getFileAttributes("c:\\config.baz") & KEPT_ATTRIBUTES, ATTR_ARCHIVE);
        } else {
            EXPECT_EQ(folder.read("CONFIG.SYS"), configOriginal);
        }
        std::filesystem::remove(folder.path("config.baz"));
        questions.clear();
        screens.clear();
    }
}

TEST_F(Commit, TwoChangedFilesAreAskedInTableOrderEachShownBehindItsQuestion)
{
    ASSERT_TRUE(start());  // CONFIG.SYS first, AUTOEXEC.BAT on the screen
    type("A");
    press({keys::F2});
    type("C");
    press({keys::F1});  // AUTOEXEC.BAT current when Esc comes
    answer({keys::ENTER, keys::ESC});
    press({keys::ESC});

    ASSERT_TRUE(headless::exited());
    ASSERT_EQ(questions, (std::vector<std::string>{"config.sys", "autoexec.bat"}));
    EXPECT_NE(screens[0].find("CDEVICE=C:\\DOS\\HIMEM.SYS"), std::string::npos)
        << "CONFIG.SYS is loaded behind its question";
    EXPECT_NE(screens[1].find("A@ECHO OFF"), std::string::npos);
    EXPECT_EQ(folder.read("CONFIG.SYS").substr(0, 5), "CDEVI");
    EXPECT_EQ(folder.read("config.baz"), configOriginal);
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), autoexecOriginal);
    EXPECT_FALSE(folder.exists("autoexec.baz"));
    std::string report = headless::teletypeOutput();
    EXPECT_NE(report.find("Changes were saved to ==> c:\\config.sys"), std::string::npos);
    EXPECT_EQ(report.find("autoexec.bat"), std::string::npos);
}

// Two changed files of one name in two folders: each question has its own
// file behind it, not the text of the other one that happens to be current.
TEST_F(Commit, TwoChangedFilesOfOneNameAreEachShownBehindTheirOwnQuestion)
{
    folder.write("DOS/CONFIG.SYS", dosLines({"DOSCFG"}));
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    type("A");
    loadFile("C:\\DOS\\CONFIG.SYS");
    type("B");  // C:\DOS\CONFIG.SYS current when Esc comes
    answer({keys::ENTER, keys::ESC});
    press({keys::ESC});

    ASSERT_TRUE(headless::exited());
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0].find("ADEVICE=C:\\DOS\\HIMEM.SYS"), std::string::npos)
        << "C:\\CONFIG.SYS is loaded behind its question";
    EXPECT_EQ(screens[0].find("BDOSCFG"), std::string::npos);
    EXPECT_NE(screens[1].find("BDOSCFG"), std::string::npos);
    EXPECT_EQ(folder.read("CONFIG.SYS").substr(0, 7), "ADEVICE");
    EXPECT_EQ(folder.read("DOS/CONFIG.SYS"), dosLines({"DOSCFG"}));
}

TEST_F(Commit, BackupIsNamedFromTheFileNameNotADottedDirectory)
{
    folder.write("WIN.31/WIN.INI", "[windows]\r\nload=\t\r\n");
    ASSERT_TRUE(start("c:\\win.31\\win.ini"));
    type("X");
    answer({keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("WIN.31/win.baz"), "[windows]\r\nload=\t\r\n");
    EXPECT_FALSE(folder.exists("win.baz")) << "never a file in another folder";
}

TEST_F(Commit, AFailedRenameLeavesTheSnapshotVisibleAndReported)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "given back");
        SetUp();
        ASSERT_TRUE(start());
        press({keys::F2});
        type("X");
        hostfs::failFrom(hostfs::OP_RENAME, 1, EIO);
        answer({keep ? keys::ENTER : keys::ESC});
        press({keys::ESC});
        ASSERT_TRUE(headless::exited());

        EXPECT_EQ(folder.read("CONFIG.SYS").substr(0, 7), "XDEVICE") << "the edit stays";
        ASSERT_TRUE(folder.exists("ed~0.tmp")) << "the only copy of the original";
        EXPECT_EQ(folder.read("ed~0.tmp"), configOriginal);
        EXPECT_EQ(getFileAttributes("c:\\ed~0.tmp") & ATTR_HIDDEN, 0);
        std::string report = headless::teletypeOutput();
        EXPECT_NE(report.find("c:\\config.sys: original kept in ==> c:\\ed~0.tmp"), std::string::npos)
            << report;
        EXPECT_EQ(report.find("Changes were saved") != std::string::npos, keep);
        folder.write("CONFIG.SYS", configOriginal);
        std::remove(folder.path("ed~0.tmp").c_str());
        questions.clear();
    }
}

TEST_F(Commit, ABackupNeverReplacesAFileOfTheRunOrAnotherBackup)
{
    // notes.baz kept would be its own backup; config.txt kept after
    // config.sys would replace config.sys's fresh backup.
    folder.write("NOTES.BAZ", "notes\r\n");
    folder.write("CONFIG.TXT", "text\r\n");
    ASSERT_TRUE(start("notes.baz"));
    type("N");
    press({keys::F2});
    type("C");
    // As F3 would load it.
    loadFile("c:\\config.txt");
    headless::pushText("T");
    headless::run();
    answer({keys::ENTER, keys::ENTER, keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());

    EXPECT_EQ(folder.read("NOTES.BAZ"), "Nnotes\r\n") << "the kept edit is not replaced";
    EXPECT_EQ(folder.read("config.baz"), configOriginal) << "the first backup stays";
    EXPECT_EQ(folder.read("CONFIG.TXT"), "Ttext\r\n");
    std::string report = headless::teletypeOutput();
    // Each snapshot left in view names the file whose original it holds.
    EXPECT_NE(report.find("\nc:\\notes.baz: original kept in ==> c:\\ed~0.tmp\r"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\nc:\\config.txt: original kept in ==> c:\\ed~2.tmp\r"), std::string::npos)
        << report;
    EXPECT_EQ(folder.read("ed~0.tmp"), "notes\r\n");
    EXPECT_EQ(folder.read("ed~2.tmp"), "text\r\n");
}

// A file that was not there before the run is not there after it, even once
// written back: a missing AUTOEXEC.BAT and an empty one start DOS apart.
// CONFIG.SYS and CONFIG.DOS of a dual-boot pair, both changed and kept:
// both want config.baz, so CONFIG.DOS's original stays in its snapshot and
// the report says whose it is.  Deep in folders the line would pass 79
// columns: the file is then named by its name alone.
TEST_F(Commit, ASnapshotLeftInViewNamesItsFile)
{
    const std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/";
    const std::string deepDos = "c:\\aaaaaaaa\\bbbbbbbb\\cccccccc\\";
    folder.write("CONFIG.DOS", "dos\r\n");
    folder.write(deep + "CONFIG.SYS", "deep sys\r\n");
    folder.write(deep + "CONFIG.DOS", "deep dos\r\n");
    ASSERT_TRUE(start());
    press({keys::F2});
    type("S");
    for (std::string path : {std::string("c:\\config.dos"), deepDos + "config.sys",
                             deepDos + "config.dos"}) {
        loadFile(path.c_str());
        headless::pushText("D");
        headless::run();
    }
    answer({keys::ENTER, keys::ENTER, keys::ENTER, keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());

    EXPECT_EQ(folder.read("config.baz"), configOriginal);
    EXPECT_EQ(folder.read("ed~2.tmp"), "dos\r\n");
    EXPECT_EQ(folder.read(deep + "config.baz"), "deep sys\r\n");
    EXPECT_EQ(folder.read(deep + "ed~4.tmp"), "deep dos\r\n");
    std::string report = headless::teletypeOutput();
    EXPECT_NE(report.find("\nc:\\config.dos: original kept in ==> c:\\ed~2.tmp\r\n"),
              std::string::npos)
        << report;
    std::string deepLine = "\nconfig.dos: original kept in ==> " + deepDos + "ed~4.tmp\r\n";
    EXPECT_NE(report.find(deepLine), std::string::npos) << report;
    size_t start = 0;
    for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 79u) << report.substr(start, end - start);
}

TEST_F(Commit, AHiddenFileStaysHiddenAndANewFileNotKeptIsGone)
{
    ASSERT_TRUE(folder.setDosAttributes("AUTOEXEC.BAT", 0x22));
    ASSERT_TRUE(start("new.txt"));
    type("hello");
    press({keys::F1});
    answer({keys::ESC});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(getFileAttributes("c:\\autoexec.bat") & KEPT_ATTRIBUTES, 0x22);
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), autoexecOriginal);
    EXPECT_FALSE(folder.exists("new.txt"));
    EXPECT_TRUE(snapshotsLeft().empty());
}

TEST_F(Commit, AFailedWriteBackOnEscKeepsTheRunGoing)
{
    ASSERT_TRUE(start());
    type("A");
    const std::string keyBar = scenario::screenSpan(24, 0, 80);
    hostfs::failCall(hostfs::OP_WRITE, hostfs::callCount(hostfs::OP_WRITE) + 1, ENOSPC);
    press({keys::ESC});
    ASSERT_FALSE(headless::exited()) << "a failed write-back does not leave";
    EXPECT_EQ(scenario::screenSpan(24, 0, 19), "Unable to save file");
    EXPECT_EQ(scenario::bufferLines()[0], "A@ECHO OFF") << "the edit stays in memory";
    // The key bar drawn again leaves no letter of the message in its gaps.
    press({keys::RIGHT, keys::LEFT});
    EXPECT_EQ(scenario::screenSpan(24, 0, 80), keyBar);
    answer({keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), dosLines({"A@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS"}));
    EXPECT_EQ(folder.read("autoexec.baz"), autoexecOriginal);
}

}  // namespace
