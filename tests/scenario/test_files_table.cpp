// The open-file table and its snapshots: one record per file in the order
// first opened, a hidden byte copy of each file with its date, its mode and
// a name never taken from an earlier run; F6 and the "Files Open:" list.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "fault/faults.h"
#include "files/files.h"
#include "frame/frame.h"
#include "opendlg/opendlg.h"
#include "platform/host/fs/fs.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using scenario::dosLines;

// Runs the editor on the headless host with a test folder as drive C: and checks which record and
// snapshot each load produces. A test starts the run, loads files by key or by loadFile, and then
// compares the shared fileSet and editor state with the bytes, dates and names in the folder.
// Records are only looked at after a successful start, since that is what fills the table. Faults
// in file calls or free space are set after the start, so that they hit the load under test and
// not the start-up files.
const std::string configBytes = "FILES=30   \r\n\tDEVICE=X.SYS\nLAST\r\n\x1A junk";
const std::string autoexecBytes = dosLines({"@ECHO OFF", "PATH C:\\DOS"});
// CONFIG.SYS's date: a moment long past with a fraction of a second, which
// its snapshot must keep too (C++17 has no portable way from a calendar date
// to the file clock).  The standard library's file dates on Windows are
// whole seconds: the fraction is left out there.
#ifdef _WIN32
const std::chrono::microseconds fraction(0);
#else
const std::chrono::microseconds fraction(5);
#endif
// Rounding down to whole seconds comes before the fraction is added, so the fraction is exactly
// the one above and a date cut to seconds compares unequal.
const std::filesystem::file_time_type configTime =
    std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now()) -
    std::chrono::hours(24 * 365 * 20) + fraction;

class Table : public scenario::Test {
protected:
    void SetUp() override
    {
        scenario::Test::SetUp();
        // Trailing blanks, a tab, a bare LF and bytes after 0x1A: writing the loaded lines back
        // would not give these bytes again, so only a true byte copy matches.
        folder.write("CONFIG.SYS", configBytes);
        folder.write("AUTOEXEC.BAT", autoexecBytes);
        // Has to follow the write, which would set the date to the present.
        folder.setModified("CONFIG.SYS", configTime);
#ifndef _WIN32
        // Owner-only access, so that a snapshot made with wider default permissions shows up.
        chmod(folder.path("CONFIG.SYS").c_str(), 0600);
#endif
    }

    int snapshotCount()
    {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test: "ed~0.tmp" adds 1, "CONFIG.SYS" adds 0.
        for (const std::string &name : folder.list()) n += name.rfind("ed~", 0) == 0;
        return n;
    }

    // The "Files Open:" entries as WALK_LIST_NAMES writes them into a far
    // block, and what the walk gave back.
    std::vector<ListEntry> listedNames(int *walked = nullptr)
    {
        // One entry for each open file, so the block below is exactly as large as the walk needs
        // for the current table.
        std::vector<ListEntry> entries(fileSet.openFileCount);
        FarBlock block = allocateFar((uint16_t)(entries.size() * LIST_ENTRY_SIZE));
        // The second argument is a path when selecting a record; for this walk it carries the
        // address of the block handle, hence the cast.
        int result = walkOpenFiles(WALK_LIST_NAMES, (const char *)&block, nullptr);
        if (walked != nullptr) *walked = result;
        // The entries are copied out before the block is released, so callers may go on using
        // them.
        farCopyOut(entries.data(), block, 0, (uint16_t)(entries.size() * LIST_ENTRY_SIZE));
        releaseFar(block);
        return entries;
    }
};

TEST_F(Table, StartUpRegistersBothFilesWithHiddenByteCopies)
{
    ASSERT_TRUE(start());
    // Stops the test here if a record is missing, before the lines below read it.
    ASSERT_EQ(fileSet.openFileCount, 2);
    EXPECT_STREQ(scenario::openRecord(0).filePath, "c:\\config.sys");
    EXPECT_STREQ(scenario::openRecord(0).snapshotPath, "c:\\ed~0.tmp");
    EXPECT_STREQ(scenario::openRecord(1).filePath, "c:\\autoexec.bat");
    EXPECT_STREQ(scenario::openRecord(1).snapshotPath, "c:\\ed~1.tmp");
    // CONFIG.SYS is loaded first and AUTOEXEC.BAT second, so the last one loaded is current.
    EXPECT_EQ(fileSet.currentRecord, 1);
    EXPECT_EQ(scenario::openRecord(0).modified, 0);
    EXPECT_EQ(scenario::openRecord(0).commitState, COMMIT_RESTORE);

    EXPECT_EQ(folder.read("ed~0.tmp"), configBytes) << "the file as on disk, not as loaded";
    EXPECT_EQ(folder.read("ed~1.tmp"), autoexecBytes);
    EXPECT_NE(getFileAttributes("c:\\ed~0.tmp") & ATTR_HIDDEN, 0);
    EXPECT_NE(getFileAttributes("c:\\ed~1.tmp") & ATTR_HIDDEN, 0);
    EXPECT_TRUE(folder.modified("ed~0.tmp") == configTime) << "the original's date";
#ifndef _WIN32
    // Windows files have no mode bits: a private file there is one in a
    // private folder, and the snapshot is made beside it.
    struct stat snapshot = {};
    stat(folder.path("ed~0.tmp").c_str(), &snapshot);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(snapshot.st_mode & 0777, 0600u) << "a private file's copy stays private";
#endif
}

TEST_F(Table, LoadingAgainMakesTheRecordCurrentWithoutANewSnapshot)
{
    ASSERT_TRUE(start());
    // The first F2 goes back to a file that is already in the table, the second loads the current
    // file over itself.
    press({keys::F2, keys::F2});
    EXPECT_EQ(fileSet.openFileCount, 2);
    EXPECT_EQ(fileSet.currentRecord, 0);
    EXPECT_EQ(snapshotCount(), 2);
    // The counter holds the next number to try: with ed~0 and ed~1 made it is 2, and a needless
    // snapshot would have raised it.
    EXPECT_EQ(fileSet.snapshotCounter, 2);
    EXPECT_EQ(walkOpenFiles(WALK_SELECT_PATH, "C:\\AUTOEXEC.BAT", nullptr), 1)
        << "paths compare without regard to case";
    EXPECT_EQ(fileSet.currentRecord, 1);
    EXPECT_EQ(fileSet.currentFileIndex, 1);
    // A path without a record gives 0 and adds none; a null path gives 0 as well.
    EXPECT_EQ(walkOpenFiles(WALK_SELECT_PATH, "c:\\other.sys", nullptr), 0);
    EXPECT_EQ(walkOpenFiles(WALK_SELECT_PATH, nullptr, nullptr), 0);
}

// Every way of naming one file finds its one record: a second record would
// take its snapshot after the first write-back, and giving the file back
// would then give back the edit.
TEST_F(Table, OneFileUnderManyNamesIsOneRecord)
{
    // Made so that the name going through "dos\.." passes a folder that exists.
    folder.makeFolder("DOS");
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    // Leaves an unsaved edit, so the first load below writes it back and the file on disk no
    // longer holds its original bytes.
    type("A");
    // The same file reached through the host's own path, on another drive letter than C:.
    std::string zPath = scenario::machinePath(folder.path("CONFIG.SYS"));
    ASSERT_LT(zPath.size(), 80u);
    for (const std::string &name :
         {std::string("c:\\dos\\..\\config.sys"), std::string("C:\\.\\CONFIG.SYS"),
          std::string("c:config.sys"), std::string("c:\\\\config.sys"), zPath}) {
        SCOPED_TRACE(name);
        loadFile(name.c_str());
        EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
        EXPECT_EQ(fileSet.openFileCount, 1);
        EXPECT_EQ(fileSet.currentRecord, 0);
        // A new edit before each further name, so that every load has something to write back.
        type("B");
    }
    EXPECT_EQ(snapshotCount(), 1);
    std::vector<ListEntry> entries = listedNames();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].name, "config.sys");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("CONFIG.SYS"), configBytes) << "the original, not the first edit";
    EXPECT_TRUE(folder.modified("CONFIG.SYS") == configTime);
}

TEST_F(Table, F6StepsThroughEveryFileAndWraps)
{
    folder.write("NOTES.TXT", "n\r\n");
    ASSERT_TRUE(start());
    // The third file becomes current, so the first F6 has to wrap to record 0. Four presses over
    // three files also show the step after the last.
    loadFile("c:\\notes.txt");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; i++) {
        press({keys::F6});
        seen.push_back(editor.currentPath);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"c:\\config.sys", "c:\\autoexec.bat",
                                              "c:\\notes.txt", "c:\\config.sys"}));
}

TEST_F(Table, F6StepsByIndexWhatTheNamesContain)
{
    // Each of these paths holds the name of another: a search by name would
    // pick the wrong record, or loop on one.
    const std::vector<std::vector<std::string>> runs = {
        {"c:\\utils\\logo.bat", "c:\\utils\\go.bat"},
        {"c:\\config.sys", "c:\\dos\\config.sys"},
        {"c:\\windows\\win.ini", "c:\\win.ini", "c:\\config.sys"},
    };
    for (const char *name : {"UTILS", "DOS", "WINDOWS"}) folder.makeFolder(name);
    for (const std::vector<std::string> &paths : runs) {
        SCOPED_TRACE(paths[1]);
        // Starting again ends the run left over from the previous round, so each round begins with
        // a table of its own.
        ASSERT_TRUE(start(paths[0].c_str()));
        for (size_t i = 1; i < paths.size(); i++) loadFile(paths[i].c_str());
        // Several of these files do not exist on disk; a new file gets a record all the same.
        ASSERT_EQ(fileSet.openFileCount, paths.size());
        std::vector<std::string> seen;
        // One press more than there are files, so the wrap is seen twice: two files give first,
        // second, first.
        for (size_t i = 0; i <= paths.size(); i++) {
            press({keys::F6});
            seen.push_back(editor.currentPath);
        }
        std::vector<std::string> expected;
        for (size_t i = 0; i <= paths.size(); i++) expected.push_back(paths[i % paths.size()]);
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(Table, ListNamesMarksModifiedFilesAndShortensLongNames)
{
    folder.write("averylongname.text", "x\r\n");
    ASSERT_TRUE(start());
    // Typed into AUTOEXEC.BAT, the current file after the start; loading another file does not
    // clear its mark.
    type("x");
    loadFile("c:\\averylongname.text");
    int walked = -1;
    std::vector<ListEntry> entries = listedNames(&walked);
    EXPECT_EQ(walked, 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].marker, ' ');
    EXPECT_STREQ(entries[0].name, "config.sys");
    EXPECT_EQ(entries[1].marker, 4);
    EXPECT_STREQ(entries[1].name, "autoexec.bat");
    // The 8.3 form keeps six characters, adds ~1 and cuts the extension to three. The helper
    // allows for a volume that has its own short name for the file.
    EXPECT_EQ(std::string(entries[2].name),
              scenario::volumeShortName(folder.path("averylongname.text"), "averyl~1.tex"))
        << "a long host name is listed by the 8.3 name the file pane shows";
    char path[82];
    EXPECT_EQ(pathOfListedRecord(&entries[2], 0, path), 1) << "the entry still finds its file";
    EXPECT_STREQ(path, "c:\\averylongname.text") << "the host's own name, which stays";
}

TEST_F(Table, HidingKeepsTheOtherAttributes)
{
    folder.write("RO.TXT", "r");
    folder.makeReadOnly("RO.TXT");
    ASSERT_TRUE(start());
    setHiddenAttribute("c:\\ro.txt", 1);
    // Both bits are masked in, so hiding must add its bit without dropping read-only, and other
    // attributes do not disturb the comparison.
    EXPECT_EQ(getFileAttributes("c:\\ro.txt") & (ATTR_HIDDEN | ATTR_READ_ONLY),
              ATTR_HIDDEN | ATTR_READ_ONLY);
    setHiddenAttribute("c:\\ro.txt", 0);
    EXPECT_EQ(getFileAttributes("c:\\ro.txt") & (ATTR_HIDDEN | ATTR_READ_ONLY), ATTR_READ_ONLY);
    setHiddenAttribute("c:\\missing.txt", 1);  // nothing happens
    // fileExists gives 0 for a file that is there, so a nonzero result means the call above
    // created nothing.
    EXPECT_NE(fileExists("c:\\missing.txt"), 0);
}

TEST_F(Table, ASnapshotNameOnDiskIsPassedOverAndKept)
{
    folder.write("ed~0.tmp", "an earlier run's only copy");
    folder.write("ed~2.tmp", "another");
    ASSERT_TRUE(start());
    // Number 0 is taken, so the first file gets 1; 2 is taken too, so the second gets 3.
    EXPECT_STREQ(scenario::openRecord(0).snapshotPath, "c:\\ed~1.tmp");
    EXPECT_STREQ(scenario::openRecord(1).snapshotPath, "c:\\ed~3.tmp");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("ed~0.tmp"), "an earlier run's only copy");
    EXPECT_EQ(folder.read("ed~2.tmp"), "another");
    // Exit removes the snapshots this run made, and only those: the two older files above keep
    // their bytes.
    EXPECT_FALSE(folder.exists("ed~1.tmp"));
    EXPECT_FALSE(folder.exists("ed~3.tmp"));
}

TEST_F(Table, ASnapshotThatCannotBeWrittenFailsThatLoadOnly)
{
    folder.write("NOTES.TXT", "notes\r\n");
    struct Case {
        const char *name;
        // Runs only when the case is reached, so the call counts inside are read after the start
        // and the numbers added to them count from the load.
        void (*inject)();
    };
    // The first case fails a single write. The second lets two opens through and fails every one
    // from the third on. The last leaves 7 bytes free, just the size of "notes\r\n", which is not
    // enough because there must be more room than the file takes.
    const Case cases[] = {
        {"disk full while copying",
         [] { hostfs::failCall(hostfs::OP_WRITE, hostfs::callCount(hostfs::OP_WRITE) + 1, ENOSPC); }},
        {"snapshot cannot be created",
         [] { hostfs::failFrom(hostfs::OP_OPEN, hostfs::callCount(hostfs::OP_OPEN) + 3, EROFS); }},
        {"no room for the file's size", [] { hostfs::setFreeSpace(7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(start("c:\\config.sys"));
        // Counted after the start, so the snapshot of CONFIG.SYS is included and only one from the
        // failed load would change the number.
        int before = snapshotCount();
        c.inject();
        loadFile("c:\\notes.txt");
        EXPECT_FALSE(headless::exited()) << "the run goes on";
        EXPECT_EQ(scenario::screenSpan(1, 1, 25), "Can't edit:  c:\\notes.txt");
        EXPECT_EQ(fileSet.openFileCount, 1);
        // CONFIG.SYS keeps record 0, but it must not stay current, or edits to the untitled text
        // would be taken for edits to that file.
        EXPECT_EQ(fileSet.currentRecord, NO_RECORD) << "the untitled text has no record";
        EXPECT_EQ(snapshotCount(), before) << "no partial snapshot is left";
        // Clears the fault before the next case starts its run.
        hostfs::reset();
    }
}

TEST_F(Table, TheSnapshotRoomTestUsesTheFileSize)
{
    // 40 bytes on disk, 2 once loaded: room for the text is not room for
    // the copy.
    folder.write("PAD.TXT", "a" + std::string(37, ' ') + "\r\n");
    ASSERT_TRUE(start("c:\\config.sys"));
    // Free space equal to the file size is refused, and one byte more is accepted below.
    hostfs::setFreeSpace(40);
    loadFile("c:\\pad.txt");
    EXPECT_EQ(fileSet.openFileCount, 1);
    hostfs::setFreeSpace(41);
    loadFile("c:\\pad.txt");
    EXPECT_EQ(fileSet.openFileCount, 2);
    // The refused load used up no number, so the retry gets ed~1 directly after the ed~0 of
    // CONFIG.SYS.
    EXPECT_EQ(folder.read("ed~1.tmp").size(), 40u);
}

TEST_F(Table, NoMemoryForTheTableEndsTheRun)
{
    headless::reset();
    headless::setStartFolder(folder.root());
    // Set before the start, so the first allocation fails and start itself reports the end of the
    // run.
    headless::failAllocationsFrom(1);
    EXPECT_FALSE(headless::start(nullptr));
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(headless::exitStatus(), 1);
    EXPECT_NE(headless::screenText().find("Insufficient memory"), std::string::npos);
    // The run ends with no snapshot left in the folder and CONFIG.SYS as it was.
    EXPECT_EQ(snapshotCount(), 0);
    EXPECT_EQ(folder.read("CONFIG.SYS"), configBytes);
}

}  // namespace
