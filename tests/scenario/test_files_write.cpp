// Writing the text back: the file format, the free-space test on the drive
// written to, every way a write fails (the text always stays), and naming an
// untitled text with "Save as:".
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "fault/faults.h"
#include "files/files.h"
#include "platform/host/fs/fs.h"
#include "platform/host/headless/headless.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using Lines = std::vector<std::string>;
using scenario::dosLines;

class Write : public scenario::Test {
protected:
    void SetUp() override
    {
        scenario::Test::SetUp();
        folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
        folder.write("AUTOEXEC.BAT", dosLines({"@ECHO OFF"}));
    }
    std::string message() { return scenario::screenSpan(24, 0, 19); }
    uint8_t messageAttribute() { return headless::cellAttr(24, 0); }
};

TEST_F(Write, LinesEndInCrLfAndAChangeIsWrittenOnceAtTheNextSwitch)
{
    folder.write("NOTES.TXT", "x\r\n");
    ASSERT_TRUE(start("notes.txt"));
    type("ab\ncd");
    press({keys::F6});  // the only file: written back, then loaded again
    EXPECT_EQ(folder.read("NOTES.TXT"), "ab\r\ncdx\r\n");
    EXPECT_EQ(scenario::cursorScreenRow(), 1);
    // Unchanged since: nothing is written, though the file stays modified
    // for the question at exit; a change by another program is loaded.
    folder.write("NOTES.TXT", "changed by another\r\n");
    press({keys::F6});
    EXPECT_EQ(scenario::bufferLines(), Lines{"changed by another"});
    EXPECT_NE(message(), "Unable to save file");
    EXPECT_EQ(currentFileModified(), 1);
    // A change typed over a file another program has changed since bootpad
    // last read it is not written over it.
    type("q");
    folder.write("NOTES.TXT", "changed behind our back\r\n");
    press({keys::F6});
    EXPECT_EQ(folder.read("NOTES.TXT"), "changed behind our back\r\n");
    EXPECT_EQ(message(), "Unable to save file");
}

TEST_F(Write, ThereMustBeMoreRoomThanTheText)
{
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        SetUp();
        ASSERT_TRUE(start("c:\\config.sys"));
        type("A");  // "AFILES=30" and its NUL: 10 bytes, 11 on disk
        ASSERT_EQ(editor.usedBytes, 10);
        hostfs::setFreeSpace(editor.usedBytes + extra);
        press({keys::F2});  // written back, then loaded again
        if (extra == 0) {
            EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"})) << "not touched";
            EXPECT_EQ(message(), "Unable to save file");
            EXPECT_EQ(messageAttribute(), display.highlightAttribute);
            EXPECT_EQ(scenario::cursorScreenColumn(), 2) << "the load is abandoned";
            EXPECT_EQ(scenario::bufferLines(), Lines{"AFILES=30"});
        } else {
            EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"AFILES=30"}));
            EXPECT_NE(message(), "Unable to save file");
            EXPECT_EQ(scenario::cursorScreenColumn(), 1) << "loaded again";
        }
    }
}

TEST_F(Write, AFailedWriteKeepsTheTextAndTheOriginal)
{
    // Larger than one buffer of the writer, so that a write can fail midway.
    std::string big;
    for (int i = 0; i < 600; i++) big += "LINE " + std::to_string(i) + std::string(30, '.') + "\r\n";
    struct Case {
        const char *name;
        hostfs::Operation operation;
        int after;  // fail the n-th call of the write-back
        int error;
    };
    const Case cases[] = {
        {"disk full midway", hostfs::OP_WRITE, 2, ENOSPC},
        {"write error", hostfs::OP_WRITE, 1, EIO},
        {"failing close", hostfs::OP_CLOSE, 1, EIO},
        {"cannot be created", hostfs::OP_OPEN, 1, EACCES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        folder.write("BIG.TXT", big);
        ASSERT_TRUE(start("big.txt"));
        type("Z");
        Lines text = scenario::bufferLines();
        hostfs::failCall(c.operation, hostfs::callCount(c.operation) + c.after, c.error);
        press({keys::F2});
        EXPECT_EQ(message(), "Unable to save file");
        EXPECT_STREQ(editor.currentPath, "c:\\big.txt");
        EXPECT_EQ(scenario::bufferLines(), text) << "no edit is lost";
        EXPECT_EQ(folder.read("ed~0.tmp"), big) << "the original is safe in the snapshot";
        press({keys::F2});  // the fault is gone: the retry writes it all
        EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
        EXPECT_EQ(folder.read("BIG.TXT"), "Z" + big);
    }
}

// The snapshot need not reach the disk when a file is opened, but it must
// before the file is first written over: when it cannot, nothing is written.
TEST_F(Write, TheFileIsNotWrittenOverBeforeItsSnapshotIsOnTheDisk)
{
    folder.write("NOTES.TXT", "notes\r\n");
    ASSERT_TRUE(start("notes.txt"));
    type("Z");
    // The first call that waits for the disk is the snapshot's.
    hostfs::failCall(hostfs::OP_CLOSE, hostfs::callCount(hostfs::OP_CLOSE) + 1, EIO);
    press({keys::F2});
    EXPECT_EQ(message(), "Unable to save file");
    EXPECT_EQ(folder.read("NOTES.TXT"), "notes\r\n") << "not touched";
    EXPECT_EQ(scenario::bufferLines(), Lines{"Znotes"});
    press({keys::F2});
    EXPECT_EQ(folder.read("NOTES.TXT"), "Znotes\r\n");
    EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
}

// A ~N alias is worked out from the whole folder, so it moves when a name
// comes beside it: the file is kept under its own name and the write-back
// still reaches it, not the file that now has its alias.  (The volume's own
// short names on Windows stay put; the write-back must reach the file all
// the same.)
TEST_F(Write, AFileOpenedByItsAliasIsWrittenBackThereWhenTheAliasMoves)
{
    folder.write("Long folder name/NOTES.TXT", "mine\r\n");
    std::string alias = scenario::volumeShortName(folder.path("Long folder name"), "longfo~1");
    ASSERT_TRUE(start(("c:\\" + alias + "\\notes.txt").c_str()));
    ASSERT_EQ(scenario::bufferLines(), Lines{"mine"});
    folder.write("Long folder a/NOTES.TXT", "other\r\n");  // now LONGFO~1
    type("E");
    press({keys::F6});
    EXPECT_EQ(folder.read("Long folder name/NOTES.TXT"), "Emine\r\n");
    EXPECT_EQ(folder.read("Long folder a/NOTES.TXT"), "other\r\n");
    press({keys::ALT_Q});
    EXPECT_EQ(folder.read("Long folder name/NOTES.TXT"), "mine\r\n");
    EXPECT_EQ(folder.read("Long folder a/NOTES.TXT"), "other\r\n");
}

// The free space that counts is the one of the drive being written, not of
// the current drive: C: is a full 64 KB tmpfs, the file is on Z:.
#ifndef _WIN32
TEST_F(Write, TheRoomTestLooksAtTheDriveOfTheFile)
{
    std::string tiny = folder.path("tiny");
    folder.makeFolder("tiny");
    if (mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << strerror(errno) << ")";
    {
        std::ofstream fill(tiny + "/fill", std::ios::binary);
        std::string block(4096, 'f');
        while (fill.write(block.data(), (std::streamsize)block.size())) {}
    }
    // Outside C:'s folder, so that the file's one name is on Z:.
    scenario::Folder elsewhere;
    elsewhere.write("NOTES.TXT", "notes\r\n");
    headless::reset();
    headless::setStartFolder(tiny);
    std::string dosPath = scenario::machinePath(elsewhere.path("NOTES.TXT"));
    bool started = headless::start(dosPath.c_str());
    if (started) {
        EXPECT_EQ(editor.currentPath[0], 'z');
        headless::pushText("N");
        headless::pushKey(keys::F6);
        headless::run();
        EXPECT_EQ(elsewhere.read("NOTES.TXT"), "Nnotes\r\n") << editor.currentPath;
        headless::pushKey(keys::ALT_Q);
        headless::run();
    }
    umount(tiny.c_str());
    ASSERT_TRUE(started);
}
#endif

// An untitled text: CONFIG.SYS cannot be opened, so F2 fails after NOTES.TXT
// was changed, and the untitled text shares NOTES.TXT's modified flag.
class SaveAs : public Write {
protected:
    void SetUp() override
    {
        Write::SetUp();
        folder.write("NOTES.TXT", "notes\r\n");
        folder.makeReadOnly("CONFIG.SYS");
        ASSERT_TRUE(start("notes.txt"));
        type("x");
        press({keys::F2});
        ASSERT_STREQ(editor.currentPath, "");
    }
    bool prompted() { return scenario::screenSpan(24, 0, 8) == "Save as:"; }
};

TEST_F(SaveAs, AnEmptyUntitledTextHasNothingToSave)
{
    press({keys::F1});
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    EXPECT_EQ(fileSet.openFileCount, 2);
}

TEST_F(SaveAs, TheNameIsAskedInRow24AndTheTextSavedUnderIt)
{
    type("hello");
    const std::string keyBar = scenario::screenSpan(24, 0, 80);
    ASSERT_EQ(keyBar.substr(10, 11), "F1 AutoExec");
    bool seen = false;
    headless::onIdle([&] {
        if (!prompted() || seen) return false;
        seen = true;
        EXPECT_EQ(scenario::cursorScreenRow(), 24);
        EXPECT_EQ(scenario::cursorScreenColumn(), 9);
        EXPECT_EQ(scenario::windowRow(1), std::string(78, ' ')) << "the window is cleared";
        EXPECT_EQ(scenario::screenSpan(24, 10, 70), keyBar.substr(10))
            << "the rest of row 24 stays as it was";
        headless::pushText("saved.txt\n");
        return true;
    });
    press({keys::F1});
    ASSERT_TRUE(seen);
    EXPECT_EQ(folder.read("saved.txt"), "hello\r\n");
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat") << "the load goes on";
    ASSERT_EQ(fileSet.openFileCount, 3);
    EXPECT_STREQ(scenario::openRecord(1).filePath, "c:\\saved.txt")
        << "completed like a loaded path";
    EXPECT_EQ(scenario::openRecord(1).modified, 1);
    EXPECT_TRUE(folder.exists("ed~1.tmp"));
    EXPECT_EQ(folder.read("ed~1.tmp"), "") << "a new file's snapshot is empty";
}

TEST_F(SaveAs, EscOrAnEmptyNameSavesNothingAndTheLoadGoesOn)
{
    for (const char *answer : {"\x1B", "\n"}) {
        SCOPED_TRACE(answer[0] == '\n' ? "Enter on an empty field" : "Esc");
        SetUp();
        type("hello");
        headless::pushKey(keys::F1);
        headless::pushKey(answer[0] == '\n' ? keys::ENTER : keys::ESC);
        headless::run();
        EXPECT_FALSE(headless::exited());
        EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat") << "declining a name lets the text go";
        EXPECT_EQ(fileSet.openFileCount, 2) << "nothing registered for the untitled text";
        EXPECT_NE(message(), "Unable to save file");
    }
}

// The terminal hangs up while the name is asked: the load that asked goes no
// further (AUTOEXEC.BAT is not opened, no snapshot made) and the run ends
// with every file given back.
TEST_F(SaveAs, AHangUpInThePromptOpensNothingMoreAndEndsTheRun)
{
    type("hello");
    headless::onIdle([this] {
        if (!prompted()) return false;
        headless::hangUp();
        return true;
    });
    press({keys::F1});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_EQ(fileSet.openFileCount, 1) << "only NOTES.TXT was ever opened";
    EXPECT_EQ(folder.read("NOTES.TXT"), "notes\r\n");
    EXPECT_FALSE(folder.exists("ed~1.tmp"));
}

// A wildcard names no one file: the name is refused and no file made.
TEST_F(SaveAs, ANameWithAWildcardIsRefused)
{
    for (const char *name : {"a*b.txt\n", "conf?g.sys\n"}) {
        SCOPED_TRACE(name);
        SetUp();
        type("hello");
        headless::pushKey(keys::F1);
        headless::pushText(name);
        headless::run();
        EXPECT_FALSE(headless::exited());
        EXPECT_EQ(message(), "Unable to save file");
        for (const std::string &file : folder.list())
            EXPECT_EQ(file.find_first_of("*?"), std::string::npos) << file;
    }
}

TEST_F(SaveAs, EscAtTheNameOnEscLeavesWithoutWriting)
{
    for (const char *answer : {"\x1B", "\n"}) {
        SCOPED_TRACE(answer[0] == '\n' ? "Enter on an empty field" : "Esc");
        SetUp();
        type("hello");
        headless::pushKey(keys::ESC);
        headless::pushKey(answer[0] == '\n' ? keys::ENTER : keys::ESC);
        // Asked again as NOTES.TXT is loaded for its question.
        headless::pushKey(answer[0] == '\n' ? keys::ENTER : keys::ESC);
        headless::pushKey(keys::ESC);  // No, for NOTES.TXT, written back before the failed load
        headless::run();
        EXPECT_TRUE(headless::exited());
        EXPECT_EQ(headless::exitStatus(), 1);
        EXPECT_EQ(folder.read("NOTES.TXT"), "notes\r\n");
        // The fixture's first run, left running by the loop's SetUp, was
        // finished by the start after it.
        EXPECT_EQ(folder.list(), (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS",
                                                           "NOTES.TXT"}))
            << "nothing saved, no snapshot of this run left";
    }
}

// "Save as:" declined at Esc is asked once more, by the first question that
// shows another file: a second chance to keep the typed text.
TEST_F(SaveAs, TheExitQuestionsAskForTheNameOnceMore)
{
    type("hello");
    int prompts = 0;
    headless::onIdle([&] {
        if (!prompted()) return false;
        prompts++;
        if (prompts == 1) headless::pushKey(keys::ESC);
        if (prompts == 2) {
            headless::pushText("saved.txt\n");
            headless::pushKey(keys::ESC);    // No for NOTES.TXT
            headless::pushKey(keys::ENTER);  // Yes for SAVED.TXT
        }
        return true;
    });
    press({keys::ESC});
    headless::onIdle(nullptr);
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(folder.read("saved.txt"), "hello\r\n");
    EXPECT_EQ(folder.read("NOTES.TXT"), "notes\r\n");
    EXPECT_NE(headless::teletypeOutput().find("Changes were saved to ==> c:\\saved.txt"),
              std::string::npos);
}

TEST_F(SaveAs, SavingOverAFileKeepsItsOldBytesForTheExit)
{
    folder.write("OLD.TXT", "old\tbytes  \r\n");
    type("new");
    headless::pushKey(keys::F1);
    headless::pushText("old.txt\n");
    headless::run();
    EXPECT_EQ(folder.read("OLD.TXT"), "new\r\n");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("OLD.TXT"), "old\tbytes  \r\n");
    EXPECT_EQ(folder.read("NOTES.TXT"), "notes\r\n");
}

TEST_F(SaveAs, ANameThatCannotBeWrittenIsAskedForAgain)
{
    folder.write("LOCKED.TXT", "locked\r\n");
    folder.makeReadOnly("LOCKED.TXT");
    type("hello");
    headless::pushKey(keys::F1);
    headless::pushText("locked.txt\n");
    headless::run();
    EXPECT_EQ(message(), "Unable to save file");
    EXPECT_STREQ(editor.currentPath, "") << "still untitled";
    EXPECT_EQ(folder.read("LOCKED.TXT"), "locked\r\n");
    int asked = 0;
    headless::onIdle([&] {
        if (!prompted() || asked++) return false;
        headless::pushText("other.txt\n");
        return true;
    });
    press({keys::F1});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(folder.read("other.txt"), "hello\r\n");
}

}  // namespace
