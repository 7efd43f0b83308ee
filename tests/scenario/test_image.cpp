// The whole program on drive C: inside a disk image: start-up, edits kept
// with Esc + Yes, given back with No and Alt-Q, the dialog in a directory of
// 1,000 files and a full disk.  Afterwards mtools reads every file with its
// DOS date, and fsck.fat -n finds the file system clean.
#include <gtest/gtest.h>
#include <stdio.h>
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "support/images.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "test_dialog_script.h"

namespace {

using scenario::dosLines;

using images::KindCase;
using images::localMoment;

// Both originals are built as bytes with dosLines so that images::get can be compared with them
// directly. The tests rely on their first characters: a typed "A" turns AUTOEXEC.BAT into "A@..."
// and a typed "C" turns CONFIG.SYS into "CD...".
const std::string configOriginal = dosLines({"DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=30", "BUFFERS=20"});
const std::string autoexecOriginal = dosLines({"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS"});

// Two past moments that differ from each other. A stamp that matches shows that the date was
// carried over with the file, since a freshly written file would bear the present time.
const time_t configTime = localMoment(2001, 2, 3, 4, 5);
const time_t autoexecTime = localMoment(1998, 7, 6, 5, 4);

// Ends each line with CR LF, the last one too, so {"a", "b"} gives "a\r\nb\r\n" and an empty list
// gives no bytes. This turns what scenario::bufferLines() returns into the bytes expected in the
// saved file.
std::string joinCrLf(const std::vector<std::string> &lines)
{
    std::string bytes;
    for (const std::string &line : lines) bytes += line + "\r\n";
    return bytes;
}

// A test calls makeImage, adds any further files, then startOnImage. answer() must come before the
// key that raises the question, because press() works through the exit. The image can be read with
// the images helpers while the program runs as well as after it.
class ImageRun : public scenario::Test {
protected:
    // Can be called again within a test: the old disk image is removed first, so each pass of a
    // loop begins with the two originals and their dates. On the first call there is nothing to
    // remove, and that result is ignored.
    void makeImage(images::Kind kind)
    {
        remove(folder.path("disk.img").c_str());
        image = images::make(kind, folder.path("disk.img"));
        images::put(image, "CONFIG.SYS", configOriginal, configTime);
        images::put(image, "AUTOEXEC.BAT", autoexecOriginal, autoexecTime);
    }

    // Without an argument the program opens the start-up files; with one it opens the named file.
    // False means that the start failed, and headless::imageError() then holds the text the tests
    // print. The reset at the top lets one test start the program more than once.
    bool startOnImage(const char *argument = nullptr)
    {
        headless::reset();
        // The host folder it starts in has start-up files of its own: none
        // of them may be touched.
        folder.write("host/CONFIG.SYS", "host\r\n");
        headless::setStartFolder(folder.path("host"));
        headless::setImage(image.path);
        return headless::start(argument);
    }

    // The image is released before fsck reads it. An empty path means there is nothing to check:
    // either the test made no image, or it did its own checks and cleared the path. The host file
    // is compared under the same condition because startOnImage is what writes it.
    void TearDown() override
    {
        headless::reset();  // lets the image go
        if (!image.path.empty()) {
            EXPECT_EQ(images::fsckProblems(image), "");
            EXPECT_EQ(folder.read("host/CONFIG.SYS"), "host\r\n");
        }
    }

    // Answers each " Save Changes? " question in turn.
    void answer(std::vector<uint16_t> answers)
    {
        // The list is kept in the fixture because the idle handler uses it long after answer() has
        // returned. A second call replaces any answers left over from the first.
        pending = answers;
        // The handler pushes a key only when the title stands at row 4, columns 32 to 46, and an
        // answer is left; otherwise it returns false and touches nothing. ENTER takes Yes and ESC
        // takes No in these tests.
        headless::onIdle([this] {
            if (scenario::screenSpan(4, 32, 15) != " Save Changes? " || pending.empty()) return false;
            questions++;
            // Taken while the question is still on the screen, before its key is pushed, so it
            // shows the snapshots as they are before the program acts on the answer. Each question
            // overwrites the result of the one before.
            snapshotsWhileAsked = snapshotAttributes();
            headless::pushKey(pending.front());
            pending.erase(pending.begin());
            return true;
        });
    }

    // mattrib's letters of each ED~N.TMP in the root, in name order.
    std::vector<std::string> snapshotAttributes()
    {
        // Walks a newline-separated list. With "CONFIG.SYS\nED~0.TMP\n" the first name ends at 10,
        // the second runs from 11 to 19, and at = 20 equals the size and ends the loop. A last
        // name without a newline is taken up to the end of the list.
        std::vector<std::string> found;
        std::string list = images::names(image);
        size_t at = 0;
        while (at < list.size()) {
            size_t end = list.find('\n', at);
            if (end == std::string::npos) end = list.size();
            std::string name = list.substr(at, end - at);
            // rfind with position 0 can match only at the very start, so this is a prefix test and
            // a name with "ED~" further in is passed over.
            if (name.rfind("ED~", 0) == 0) found.push_back(name + " " + images::attributes(image, name));
            at = end + 1;
        }
        return found;
    }

    // Gives local time down to the minute, such as "2001-02-03 04:05". Seconds are left out: FAT
    // keeps modification times in steps of two seconds, so an odd second could not come back
    // exactly.
    std::string dosStamp(time_t when)
    {
        char text[32];
        struct tm t;
        localtime_r(&when, &t);
        strftime(text, sizeof text, "%Y-%m-%d %H:%M", &t);
        return text;
    }

    images::Image image;
    std::vector<uint16_t> pending;
    // Counts the questions answered since the fixture was made. A test that loops has to set it
    // back to 0 itself.
    int questions = 0;
    std::vector<std::string> snapshotsWhileAsked;
};

// GoogleTest makes a parameterised fixture by joining the plain one with WithParamInterface. Tests
// that need one particular kind of image use ImageRun directly and run once.
class ImageKinds : public ImageRun, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ImageKinds, StartUpOpensConfigThenAutoexecOfTheImage)
{
    makeImage(GetParam().kind);
    ASSERT_TRUE(startOnImage()) << headless::imageError();
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS"}));
    press({keys::F6});
    EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
    EXPECT_EQ(scenario::bufferLines()[0], "DEVICE=C:\\DOS\\HIMEM.SYS");
    // The snapshots are in the image beside the files, hidden, while the
    // program runs.
    EXPECT_EQ(snapshotAttributes(), (std::vector<std::string>{"ED~0.TMP AH", "ED~1.TMP AH"}));
    // The date shows that ED~0.TMP belongs to CONFIG.SYS, although AUTOEXEC.BAT is the file on the
    // screen first.
    EXPECT_EQ(images::stamp(image, "ED~0.TMP"), dosStamp(configTime)) << "a snapshot carries the file's date";
    char dir[82];
    ASSERT_EQ(getCurrentDir(dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "C:\\");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_TRUE(snapshotAttributes().empty());
}

TEST_P(ImageKinds, EscAndYesKeepsTheEditWithTheOriginalAsItsBackup)
{
    makeImage(GetParam().kind);
    ASSERT_TRUE(startOnImage()) << headless::imageError();
    // F2 moves on to CONFIG.SYS. As AUTOEXEC.BAT is unchanged, it must not be written on the way,
    // which its stamp confirms below. The keypad plus then puts "rem " in front of the line.
    press({keys::F2, keys::KP_PLUS});
    std::string edited = joinCrLf(scenario::bufferLines());
    ASSERT_EQ(edited.substr(0, 4), "rem ");
    answer({keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    // One question for two open files: the unchanged AUTOEXEC.BAT raises none.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(snapshotsWhileAsked, (std::vector<std::string>{"ED~0.TMP AH", "ED~1.TMP AH"}));
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), edited);
    EXPECT_EQ(images::get(image, "CONFIG.BAZ"), configOriginal);
    EXPECT_EQ(images::stamp(image, "CONFIG.BAZ"), dosStamp(configTime));
    // The snapshots had "AH"; the backup must show "A" alone, so that the user can see it in a
    // directory listing.
    EXPECT_EQ(images::attributes(image, "CONFIG.BAZ"), "A");
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), autoexecOriginal);
    EXPECT_EQ(images::stamp(image, "AUTOEXEC.BAT"), dosStamp(autoexecTime)) << "never changed: not rewritten";
    // Comparing the full listing also proves that no ED~N.TMP is left and that the unchanged file
    // got no .BAZ.
    EXPECT_EQ(images::names(image), "AUTOEXEC.BAT\nCONFIG.BAZ\nCONFIG.SYS\n");
    EXPECT_NE(headless::teletypeOutput().find("Changes were saved to ==> c:\\config.sys\r\n"),
              std::string::npos);
}

TEST_P(ImageKinds, NoAndAltQGiveTheExactOriginalsBackWithTheirDates)
{
    for (bool altQ : {false, true}) {
        SCOPED_TRACE(altQ ? "Alt-Q" : "Esc, then No");
        makeImage(GetParam().kind);
        ASSERT_TRUE(startOnImage()) << headless::imageError();
        // Leaves the two files in different states: the "A" is written into the image by F2, which
        // then moves to CONFIG.SYS, where the "C" stays in memory. Giving up must undo the first
        // on disk and drop the second.
        type("A");
        press({keys::F2});  // AUTOEXEC.BAT written back into the image
        // Without this check the test could pass on a write that never happened, with nothing to
        // give back.
        ASSERT_NE(images::get(image, "AUTOEXEC.BAT"), autoexecOriginal);
        type("C");
        questions = 0;
        answer({keys::ESC, keys::ESC});
        press({altQ ? keys::ALT_Q : keys::ESC});
        ASSERT_TRUE(headless::exited());
        // Esc asks about both files, even the one F2 has already written. Alt-Q asks nothing, so
        // its two prepared answers stay unused.
        EXPECT_EQ(questions, altQ ? 0 : 2);
        EXPECT_EQ(images::get(image, "CONFIG.SYS"), configOriginal);
        EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), autoexecOriginal);
        EXPECT_EQ(images::stamp(image, "CONFIG.SYS"), dosStamp(configTime));
        EXPECT_EQ(images::stamp(image, "AUTOEXEC.BAT"), dosStamp(autoexecTime));
        EXPECT_EQ(images::attributes(image, "AUTOEXEC.BAT"), "A");
        EXPECT_EQ(images::names(image), "AUTOEXEC.BAT\nCONFIG.SYS\n");
        // Each pass checks its own image, since the next makeImage removes it and TearDown sees
        // only the last one. The reset comes first so that the program no longer holds the image.
        headless::reset();
        EXPECT_EQ(images::fsckProblems(image), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageKinds, ::testing::ValuesIn(images::ALL_KINDS),
                         [](const ::testing::TestParamInfo<KindCase> &kind) { return kind.param.name; });

TEST_F(ImageRun, AFileNamedOnTheCommandLineIsOnTheImageAndLongNamesStay)
{
    makeImage(images::FAT16_32MB);
    images::makeDir(image, "WINDOWS");
    images::put(image, "WINDOWS/WIN.INI", "[windows]\r\nload=\r\n");
    // A long name beside it, which only mtools gives, must survive the run.
    images::put(image, "WINDOWS/Long Name Notes.txt", "notes\r\n");
    // The path is in lower case while the image holds upper-case names; FAT looks names up without
    // regard to case.
    ASSERT_TRUE(startOnImage("c:\\windows\\win.ini")) << headless::imageError();
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"[windows]", "load="}));
    type(";");
    answer({keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(images::get(image, "WINDOWS/WIN.INI"), ";[windows]\r\nload=\r\n");
    EXPECT_EQ(images::get(image, "WINDOWS/WIN.BAZ"), "[windows]\r\nload=\r\n");
    EXPECT_EQ(images::get(image, "WINDOWS/Long Name Notes.txt"), "notes\r\n");
}

TEST_F(ImageRun, F4FindsWindowsOnTheImageAndZIsStillTheHost)
{
    makeImage(images::FAT32_600MB);
    images::makeDir(image, "WINDOWS");
    images::put(image, "WINDOWS/WIN.INI", "[windows]\r\n");
    images::put(image, "WINDOWS/SYSTEM.INI", "[boot]\r\n");
    folder.write("host/notes.txt", "host notes\r\n");
    ASSERT_TRUE(startOnImage()) << headless::imageError();
    // F4 and F5 bring in the two files from WINDOWS, and F1 goes back to AUTOEXEC.BAT, which was
    // opened at the start.
    press({keys::F4});
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\win.ini");
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"[windows]"}));
    press({keys::F5});
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\system.ini");
    press({keys::F1});
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    // The snapshots of files opened later must go at the exit too, from their own directory and
    // not just from the root.
    EXPECT_EQ(images::names(image, "WINDOWS"), "SYSTEM.INI\nWIN.INI\n");

    // Turns a host path into a DOS one: /tmp/x/host/notes.txt becomes z:\tmp\x\host\notes.txt.
    std::string hostFile = "z:" + folder.path("host/notes.txt");
    for (char &c : hostFile)
        if (c == '/') c = '\\';
    ASSERT_TRUE(startOnImage(hostFile.c_str())) << headless::imageError();
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"host notes"}));
    type("H");
    answer({keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("host/notes.txt"), "Hhost notes\r\n");
    // The backup's name is in lower case here, which matters because the host's file names can be
    // case-sensitive.
    EXPECT_EQ(folder.read("host/notes.baz"), "host notes\r\n");
    EXPECT_EQ(images::names(image), "AUTOEXEC.BAT\nCONFIG.SYS\nWINDOWS\n") << "the image untouched";
}

TEST_F(ImageRun, TheDialogWalksADirectoryOfAThousandFiles)
{
    using namespace dialogscript;
    makeImage(images::FAT16_32MB);
    images::makeDir(image, "MANY");
    // mcopy takes them all in one call: a thousand calls would take minutes.
    std::string local = folder.path("many");
    folder.makeFolder("many");
    // Four digits with leading zeros make the order by name the same as the order by number, so
    // the first rows and the last name are known in advance.
    for (int i = 0; i < 1000; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%04d.TXT", i);
        folder.write(std::string("many/") + name, std::string("file ") + name + "\r\n");
    }
    // The star stands outside the quoted part, so the shell expands it to the thousand names while
    // the folder's path stays protected. The two variables turn off mtools' own geometry checks
    // and keep a user's settings file out of the run.
    images::shell("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mcopy -i " + image.drive() + " " +
                  images::quote(local) + "/* ::/MANY/");
    // Checks that the copy reached its last file before the dialog is blamed for a missing name.
    ASSERT_EQ(images::get(image, "MANY/F0999.TXT"), "file F0999.TXT\r\n");
    ASSERT_TRUE(startOnImage()) << headless::imageError();
    std::vector<std::string> firstShown;
    play({
        {openEmpty() + typed("many\\*.txt") + Keys{keys::ENTER},
         [&] {
             // Reads the first three rows of the files pane. Twelve columns hold the longest 8.3
             // name, and the padding after shorter names is cut off.
             for (int row = 8; row <= 10; row++) {
                 std::string name = scenario::screenSpan(row, 52, 12);
                 while (!name.empty() && name.back() == ' ') name.pop_back();
                 firstShown.push_back(name);
             }
         }},
        // Into the files pane, to its last name, and open it.
        {Keys{keys::TAB, keys::TAB, keys::TAB, keys::END, keys::ENTER}, nullptr},
    });
    EXPECT_EQ(firstShown, (std::vector<std::string>{"f0000.txt", "f0001.txt", "f0002.txt"}));
    EXPECT_STREQ(editor.currentPath, "c:\\many\\f0999.txt");
    EXPECT_EQ(scenario::bufferLines()[0], "file F0999.TXT");
    type("X");
    answer({keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(images::get(image, "MANY/F0999.TXT"), "Xfile F0999.TXT\r\n");
    EXPECT_EQ(images::get(image, "MANY/F0999.BAZ"), "file F0999.TXT\r\n");
    // A file in the middle of the directory, to show that saving the last one did not disturb its
    // neighbours.
    EXPECT_EQ(images::get(image, "MANY/F0500.TXT"), "file F0500.TXT\r\n");
}

TEST_F(ImageRun, AFullImageRefusesTheWriteBackAndLosesNothing)
{
    makeImage(images::FLOPPY_FAT12);
    // Leave room for the two snapshots, the run record (and its new copy
    // while it is rewritten) and little more.
    DiskSpace space;
    {
        // Opens the image without starting the program, so that the free space is counted by the
        // same code the program uses. Drive 3 is C: in DOS numbering. The closing reset releases
        // the image before mcopy writes to it.
        headless::reset();
        headless::setImage(image.path);
        std::string error;
        ASSERT_TRUE(hostfs::useImage(image.path, 0, error)) << error;
        ASSERT_EQ(diskFree(3, &space), 0);
        headless::reset();
    }
    uint32_t cluster = (uint32_t)space.sectorsPerCluster * space.bytesPerSector;
    // Fills all but four clusters. With 100 free clusters of 512 bytes the filler would be 96 *
    // 512 = 49152 bytes. The start then takes three of the four, which leaves the single one
    // asserted below.
    uint64_t filler = ((uint64_t)space.freeClusters - 4) * cluster;
    folder.write("filler", std::string((size_t)filler, 'F'));
    images::shell("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mcopy -i " + image.drive() + " " +
                  images::quote(folder.path("filler")) + " ::/FILLER.BIN");
    ASSERT_TRUE(startOnImage()) << headless::imageError();
    ASSERT_EQ(diskFree(0, &space), 0);
    ASSERT_EQ(space.freeClusters, 1u) << "two snapshots and the run record took a cluster each";
    // More text than the one free cluster holds.
    for (int i = 0; i < 12; i++) type(std::string(70, 'x') + "\n");
    press({keys::F2});
    EXPECT_EQ(scenario::screenSpan(24, 0, 19), "Unable to save file");
    // Looked at before the exit as well as after it: the refused write must leave the old text in
    // place at once, not depend on Alt-Q to bring it back.
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), autoexecOriginal);
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), autoexecOriginal);
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), configOriginal);
    EXPECT_EQ(images::names(image), "AUTOEXEC.BAT\nCONFIG.SYS\nFILLER.BIN\n");
    EXPECT_EQ(images::stamp(image, "AUTOEXEC.BAT"), dosStamp(autoexecTime));
    EXPECT_EQ(images::get(image, "FILLER.BIN").size(), filler);
}

// A new name the image cannot hold is never written: at the end there is
// nothing to give back, so neither a snapshot nor "Original kept in" stays.
TEST_F(ImageRun, ANewNameTheImageRefusesLeavesNoSnapshotAndNoReport)
{
    makeImage(images::FLOPPY_FAT12);
    // FAT does not allow "|" in a name, so the file can be edited in memory but not created.
    ASSERT_TRUE(startOnImage("C:\\A|B.TXT")) << headless::imageError();
    type("NEW");
    press({keys::F2});
    EXPECT_EQ(scenario::screenSpan(24, 0, 19), "Unable to save file");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(headless::teletypeOutput().find("original kept in"), std::string::npos)
        << headless::teletypeOutput();
    EXPECT_EQ(images::names(image), "AUTOEXEC.BAT\nCONFIG.SYS\n");
}

TEST_F(ImageRun, FilesAnotherProgramWritesWhileItRunsStayIntact)
{
    // mtools takes no lock that bootpad's would stop: what it writes into the
    // image while bootpad runs must be seen, not written over.
    makeImage(images::FAT16_32MB);
    ASSERT_TRUE(startOnImage()) << headless::imageError();
    std::string other(20000, 'o');
    // Written after the start, so these clusters are taken behind the program's back. If it
    // trusted a picture of the free space from its start, the F2 below could hand the same
    // clusters out again. OTHER2.DAT repeats this after the program's own write.
    images::put(image, "OTHER.DAT", other);
    type("A");
    press({keys::F2});  // AUTOEXEC.BAT written back: new clusters
    type("C");
    images::put(image, "OTHER2.DAT", other + "2");
    answer({keys::ENTER, keys::ENTER});
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    // EXPECT_TRUE on a comparison, rather than EXPECT_EQ, keeps 20,000 characters out of the
    // message when it fails.
    EXPECT_TRUE(images::get(image, "OTHER.DAT") == other) << "OTHER.DAT written over";
    EXPECT_TRUE(images::get(image, "OTHER2.DAT") == other + "2") << "OTHER2.DAT written over";
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT").substr(0, 2), "A@");
    EXPECT_EQ(images::get(image, "CONFIG.SYS").substr(0, 2), "CD");
    EXPECT_EQ(images::get(image, "CONFIG.BAZ"), configOriginal);
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAZ"), autoexecOriginal);
}

// Another program (mcopy -o) writing the file bootpad has open: as on a
// folder, its text is neither written over nor undone at the exit.
TEST_F(ImageRun, AFileAnotherProgramChangedIsNeitherWrittenOverNorUndone)
{
    const std::string theirs = joinCrLf({"@ECHO ON", "REM installed by a setup program"});
    struct Variant {
        const char *what;
        bool writtenFirst;  // bootpad wrote the file before the other program
        // 0 means that no key is pressed between the other program's write and Alt-Q.
        uint16_t key;       // the key that writes it back after the change
    } variants[] = {
        {"changed before Esc", false, keys::ESC},
        {"changed before F2", false, keys::F2},
        {"changed after a write-back", true, 0},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.what);
        makeImage(images::FLOPPY_FAT12);
        ASSERT_TRUE(startOnImage()) << headless::imageError();
        type("X");
        if (v.writtenFirst) {
            press({keys::F2});
            ASSERT_EQ(images::get(image, "AUTOEXEC.BAT").substr(0, 2), "X@");
        }
        // Replaces the file while the program has it open. In the last variant this covers the
        // program's own "X@" text, so the exit has to notice that the file no longer holds what it
        // wrote.
        images::put(image, "AUTOEXEC.BAT", theirs);
        if (v.key) {
            press({v.key});
            ASSERT_FALSE(headless::exited()) << "a refused write-back does not leave";
            EXPECT_EQ(scenario::screenSpan(24, 0, 19), "Unable to save file");
            EXPECT_EQ(scenario::bufferLines()[0], "X@ECHO OFF") << "the edit stays in memory";
        }
        // Alt-Q normally gives the original back. Here that would destroy the other program's
        // text, so CONFIG.SYS is cleaned up as usual and AUTOEXEC.BAT is left alone.
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), theirs);
        EXPECT_EQ(images::get(image, "CONFIG.SYS"), configOriginal);
        // The original stays, under its snapshot's name, and the report says where.
        std::vector<std::string> left = snapshotAttributes();
        ASSERT_EQ(left.size(), 1u);
        // Cuts the attribute letters off, so "ED~1.TMP AH" gives "ED~1.TMP". The report shows
        // paths in lower case, hence the conversion below.
        std::string kept = left[0].substr(0, left[0].find(' '));
        EXPECT_EQ(images::get(image, kept), autoexecOriginal);
        std::string shown = kept;
        for (char &c : shown) c = (char)tolower((unsigned char)c);
        EXPECT_NE(headless::teletypeOutput().find(": original kept in ==> c:\\" + shown),
                  std::string::npos)
            << headless::teletypeOutput();
        headless::reset();
        EXPECT_EQ(images::fsckProblems(image), "");
    }
}

// A sparse image on a full host file system: the image's free clusters
// are holes the host has no room to fill.
TEST_F(ImageRun, ASparseImageOnAFullHostDiskLosesNothing)
{
    std::string tiny = folder.path("tiny");
    folder.makeFolder("tiny");
    // Mounting needs privileges that a test run may lack, so the test is skipped then. image.path
    // is still empty at that point, and TearDown has nothing to check.
    if (mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << strerror(errno) << ")";
    // Does by hand what makeImage does, because the image has to lie on the small tmpfs and not in
    // the test folder.
    image = images::make(images::FAT16_32MB, tiny + "/disk.img");
    images::put(image, "CONFIG.SYS", configOriginal, configTime);
    images::put(image, "AUTOEXEC.BAT", autoexecOriginal, autoexecTime);
    {
        std::ofstream fill(tiny + "/filler", std::ios::binary);
        // Whole blocks are written until one fails, each flushed so that the failure shows at
        // once. The loop after it uses up what is left of the last block byte by byte, opening the
        // file anew each time.
        std::string block(4096, 'f');
        while (fill.write(block.data(), (std::streamsize)block.size())) fill.flush();
    }
    for (int i = 0; i < 4096; i++) {
        std::ofstream one(tiny + "/byte", std::ios::binary | std::ios::app);
        if (!one.put('b').flush()) break;
    }
    bool started = startOnImage();
    // No room for a snapshot: the file is not edited, as on a full disk.
    EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
    EXPECT_NE(headless::rowText(1).find("c:\\autoexec.bat"), std::string::npos) << headless::rowText(1);
    // Either outcome of the start is accepted. If the program is running, an edit, a write-back
    // and Alt-Q must still leave the originals as they were.
    if (started) {
        type("A");
        press({keys::F2});
        press({keys::ALT_Q});
    }
    EXPECT_TRUE(headless::exited());
    headless::reset();
    // Room for mtools' own scratch copies beside the image.
    remove((tiny + "/filler").c_str());
    remove((tiny + "/byte").c_str());
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), configOriginal);
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), autoexecOriginal);
    EXPECT_EQ(images::stamp(image, "AUTOEXEC.BAT"), dosStamp(autoexecTime));
    EXPECT_EQ(images::fsckProblems(image), "");
    // Read while the tmpfs is still mounted, and compared after it has gone.
    std::string names = images::names(image);
    image.path.clear();  // checked here, before the tmpfs goes
    // MNT_DETACH takes the mount out of the tree at once, even if something still holds a file on
    // it.
    umount2(tiny.c_str(), MNT_DETACH);
    EXPECT_EQ(names, "AUTOEXEC.BAT\nCONFIG.SYS\n");
}

TEST_F(ImageRun, AnImageThatCannotBeUsedStopsBeforeTheScreen)
{
    // Uses neither makeImage nor startOnImage, so image.path stays empty and TearDown does not run
    // fsck on a file that holds no file system.
    folder.write("zeros.img", std::string(65536, '\0'));
    headless::reset();
    headless::setStartFolder(folder.root());
    headless::setImage(folder.path("zeros.img"));
    EXPECT_FALSE(headless::start(nullptr));
    EXPECT_NE(headless::imageError().find("holds no FAT file system"), std::string::npos)
        << headless::imageError();
    EXPECT_EQ(headless::exitStatus(), 1);
    // A refused image must not be changed by the attempt to open it.
    EXPECT_EQ(folder.read("zeros.img"), std::string(65536, '\0'));
}

}  // namespace
