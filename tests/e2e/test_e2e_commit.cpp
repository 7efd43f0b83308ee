// The terminal program end to end on a copy of the sample drive: what is on
// disk after Esc and Yes, Esc and No, Alt-Q and a hang-up, the report left
// readable in the terminal, and the snapshot's hidden bit while it runs (on
// a real FAT file system where one can be mounted, else in user.DOSATTRIB).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/msdos_fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/drivefiles.h"
#include "support/scenario.h"
#include "support/tmux.h"

namespace {

using drivefiles::editConfigAndLeave;
using drivefiles::expectTime;
using drivefiles::snapshots;
using drivefiles::autoexecTime;
using drivefiles::configTime;
using drivefiles::stamp;

// Drives the terminal program inside tmux on a scratch copy of the sample drive and judges it by
// the files it leaves. SetUp fills the drive and keeps the bytes of both startup files. A test
// then opens a session on the folder, types, waits for the exit and compares the disk with the
// kept bytes and stamped times. Keys are handled asynchronously, so a disk check made while the
// program runs comes after a wait for the screen. The last tests read DOS attributes, from an
// extended attribute or through a FAT ioctl.
class CommitE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMUX_REQUIRED();
        prepare(drive);
    }

    // Fixed times are stamped before the program starts, so that a file given back can be told
    // from one merely rewritten with the same bytes. Each call reloads config and autoexec, which
    // expectAllOriginal compares with.
    void prepare(scenario::Folder &folder)
    {
        folder.copyFrom(scenario::sampleDrive());
        stamp(folder, "CONFIG.SYS", configTime);
        stamp(folder, "AUTOEXEC.BAT", autoexecTime);
        config = folder.read("CONFIG.SYS");
        autoexec = folder.read("AUTOEXEC.BAT");
    }

    // Call this only after the program has ended: while it runs, its snapshots are still in the
    // folder and the last check would fail.
    void expectAllOriginal(scenario::Folder &folder)
    {
        EXPECT_EQ(folder.read("CONFIG.SYS"), config);
        EXPECT_EQ(folder.read("AUTOEXEC.BAT"), autoexec);
        expectTime(folder, "CONFIG.SYS", configTime);
        expectTime(folder, "AUTOEXEC.BAT", autoexecTime);
        EXPECT_FALSE(folder.exists("config.baz"));
        EXPECT_FALSE(folder.exists("autoexec.baz"));
        EXPECT_TRUE(snapshots(folder).empty());
    }

    scenario::Folder drive;
    std::string config, autoexec;
};

TEST_F(CommitE2E, EscAndYesKeepsTheEditWithTheOriginalAsBackup)
{
    tmux::Session session(drive.root());
    editConfigAndLeave(session);
    EXPECT_TRUE(session.waitFor("Esc=No, Enter=Yes"));
    session.keys({"Enter"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);

    std::string kept = drive.read("CONFIG.SYS");
    EXPECT_EQ(kept.substr(0, 8), "XDEVICE=");
    // The typed X moves the original one place along, so the kept text from offset 1 must match
    // the original from offset 0. find gives the length of the first line and the 2 takes in its
    // CR and LF: a line of 20 characters compares 22 bytes.
    EXPECT_EQ(kept.substr(1, config.find("\r\n") + 2), config.substr(0, config.find("\r\n") + 2));
    EXPECT_EQ(drive.read("config.baz"), config);
    expectTime(drive, "config.baz", configTime);
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), autoexec);
    expectTime(drive, "AUTOEXEC.BAT", autoexecTime);
    EXPECT_TRUE(snapshots(drive).empty()) << "no ed~*.tmp is left";
    // The last screen stays in the terminal after the program is gone.
    EXPECT_TRUE(session.waitFor("Changes were saved to ==> c:\\config.sys")) << session.screenText();
}

TEST_F(CommitE2E, EscAndNoGivesEveryFileBack)
{
    tmux::Session session(drive.root());
    editConfigAndLeave(session);
    session.keys({"Escape"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 1);
    expectAllOriginal(drive);
    EXPECT_EQ(session.screenText().find("Changes were saved"), std::string::npos);
}

TEST_F(CommitE2E, AltQGivesEveryFileBackWithoutAsking)
{
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.text("A");
    session.keys({"F2"});
    ASSERT_TRUE(session.waitFor(" config.sys ")) << session.screenText();
    session.text("C");
    ASSERT_TRUE(session.waitForSpan(1, 1, "CDEVICE")) << session.screenText();
    session.keys({"F1"});  // CONFIG.SYS is written back
    ASSERT_TRUE(session.waitForSpan(1, 1, "A@ECHO")) << session.screenText();
    // Proves that the edit reached the disk; otherwise the comparison after Alt-Q could pass with
    // nothing given back.
    EXPECT_NE(drive.read("CONFIG.SYS"), config);
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    EXPECT_EQ(session.screenText().find("Save Changes"), std::string::npos);
    expectAllOriginal(drive);
}

// One file under two names is one record: its snapshot is the original,
// taken before either edit, and Alt-Q gives that back.
TEST_F(CommitE2E, OneFileOpenedUnderTwoNamesIsGivenBackAsItWas)
{
    tmux::Options options;
    options.arguments = {"C:\\CONFIG.SYS"};
    tmux::Session session(drive.root(), options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" CONFIG.SYS ")) << session.screenText();
    session.text("X");
    ASSERT_TRUE(session.waitForSpan(1, 1, "XDEVICE")) << session.screenText();
    session.keys({"F3"});
    ASSERT_TRUE(session.waitFor(" Open File ")) << session.screenText();
    // The backspaces empty the name field first, so that the path typed next stands alone in it.
    session.keys(std::vector<std::string>(81, "BSpace"));
    // This leads to the same file as C:\CONFIG.SYS, but differs in both case and route, so
    // comparing the two names as text would not match them.
    session.text("c:\\dos\\..\\config.sys");
    session.keys({"Enter"});
    // The diamond: the record is the one already changed.
    ASSERT_TRUE(session.waitFor(" config.sys\u2666")) << session.screenText();
    ASSERT_TRUE(session.waitForSpan(1, 1, "XDEVICE")) << "the same file, its edit written back";
    session.text("Y");
    ASSERT_TRUE(session.waitForSpan(1, 1, "YXDEVICE")) << session.screenText();
    session.keys({"F3"});
    ASSERT_TRUE(session.waitFor("Files Open:")) << session.screenText();
    ASSERT_TRUE(session.waitStable());
    std::vector<std::string> listed;
    for (int row = 8; row <= 16; row++) {
        std::string name = session.span(row, 12, 12);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Blank rows are dropped and padding is cut, so a second record for the same file would
        // show up as a second entry in the list.
        if (!name.empty()) listed.push_back(name);
    }
    EXPECT_EQ(listed, std::vector<std::string>{"config.sys"}) << session.screenText();
    session.keys({"Escape"});
    ASSERT_TRUE(session.waitForSpan(1, 1, "YXDEVICE")) << session.screenText();
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    // Had the second opening taken a new snapshot, the file would come back beginning with the X
    // of the first edit.
    EXPECT_EQ(drive.read("CONFIG.SYS"), config);
    expectTime(drive, "CONFIG.SYS", configTime);
    EXPECT_TRUE(snapshots(drive).empty());
}

// CONFIG.SYS changed and written back (F2, a typed C, F1), so that a
// hang-up has a file to give back; pid is the program's, for the signal.
void writeConfigBack(tmux::Session &session, scenario::Folder &folder,
                     const std::string &original, pid_t &pid)
{
    // A failed ASSERT returns only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, and why the process id comes back through a reference: gtest allows
    // ASSERT only in functions returning void.
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    session.keys({"F2"});
    ASSERT_TRUE(session.waitFor(" config.sys "));
    session.text("C");
    session.keys({"F1"});
    ASSERT_TRUE(session.waitForSpan(1, 1, "@ECHO")) << session.screenText();
    ASSERT_NE(folder.read("CONFIG.SYS"), original);
    pid = tmux::programIn(folder.root());
    // kill treats 0 and negative numbers as process groups or as every process it may signal, so a
    // failed lookup must stop the test here.
    ASSERT_GT(pid, 0);
}

TEST_F(CommitE2E, AHangUpGivesEveryFileBack)
{
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        // Each signal gets its own folder, so what one round leaves behind cannot affect the next.
        scenario::Folder folder;
        prepare(folder);
        tmux::Session session(folder.root());
        pid_t pid = -1;
        ASSERT_NO_FATAL_FAILURE(writeConfigBack(session, folder, config, pid));
        ASSERT_EQ(kill(pid, signal), 0);
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        expectAllOriginal(folder);
    }
}

// Hidden in user.DOSATTRIB on a folder that is not FAT.
int xattrAttributes(const std::string &path)
{
    char value[32] = {};
    // One byte is held back so that the zeroed buffer always ends in a NUL for strtoul. The value
    // is text such as "0x26": the first two characters are skipped and "26" is read as
    // hexadecimal, giving 38. An error (-1) or a value with no digits after the prefix gives -1.
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n <= 2) return -1;
    return (int)strtoul(value + 2, nullptr, 16);
}

// A hidden system file written back and then given back on a hang-up ends
// hidden and system again.
TEST_F(CommitE2E, AHangUpGivesASystemFileItsAttributesBack)
{
    // 0x26 is hidden (0x02), system (0x04) and archive (0x20). It is set before the session
    // starts, so that the program finds the file that way.
    if (setxattr(drive.path("CONFIG.SYS").c_str(), "user.DOSATTRIB", "0x26", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    tmux::Session session(drive.root());
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(writeConfigBack(session, drive, config, pid));
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    ASSERT_TRUE(session.waitExit()) << session.screenText();
    expectAllOriginal(drive);
    // The mask adds read-only (0x01) to those three bits, so the file must not come back read-only
    // either. A missing attribute fails too, as -1 & 0x27 is 0x27.
    EXPECT_EQ(xattrAttributes(drive.path("CONFIG.SYS")) & 0x27, 0x26);
}

TEST_F(CommitE2E, TheSnapshotIsHiddenWhileBootpadRuns)
{
    // A probe under another name, removed again below, so that the program meets the file without
    // it.
    if (setxattr(drive.path("CONFIG.SYS").c_str(), "user.test", "1", 1, 0) != 0)
        GTEST_SKIP() << "this file system takes no user xattrs: " << strerror(errno);
    removexattr(drive.path("CONFIG.SYS").c_str(), "user.test");
    tmux::Session session(drive.root());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ")) << session.screenText();
    ASSERT_TRUE(drive.exists("ed~0.tmp"));
    int attributes = xattrAttributes(drive.path("ed~0.tmp"));
    // Needed before the bit test: -1 has all bits set, so a missing attribute would look hidden.
    EXPECT_GE(attributes, 0) << "no user.DOSATTRIB on the snapshot";
    EXPECT_NE(attributes & 0x02, 0) << "hidden";
    EXPECT_NE(xattrAttributes(drive.path("ed~1.tmp")) & 0x02, 0);
    session.keys({"M-q"});
    ASSERT_TRUE(session.waitExit());
    expectAllOriginal(drive);
}

TEST_F(CommitE2E, TheSnapshotIsHiddenOnARealFatFileSystem)
{
    scenario::Folder work;
    std::string image = work.path("drive.img"), mountPoint = work.path("c");
    work.makeFolder("c");
    // With -C mkfs.fat creates the image file itself, and counts its size in blocks of 1024 bytes:
    // 2048 make 2 MB.
    std::string make = "mkfs.fat -C " + tmux::shellQuote(image) + " 2048 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "mkfs.fat is not available";
    std::string mountCommand = "mount -o loop " + tmux::shellQuote(image) + " " +
                               tmux::shellQuote(mountPoint) + " >/dev/null 2>&1";
    if (std::system(mountCommand.c_str()) != 0)
        GTEST_SKIP() << "this machine does not allow a loop mount of a FAT image; "
                        "the user.DOSATTRIB test covers the hidden bit";
    std::string copy = "cp " + tmux::shellQuote(scenario::sampleDrive()) + "/CONFIG.SYS " +
                       tmux::shellQuote(scenario::sampleDrive()) + "/AUTOEXEC.BAT " +
                       tmux::shellQuote(mountPoint);
    // From here to the umount results are only stored, not asserted: a failed ASSERT would return
    // at once and leave the image mounted.
    bool copied = std::system(copy.c_str()) == 0;
    int attributes = -1;
    bool exited = false;
    if (copied) {
        // The session lives in this inner block so that it is gone before the umount, which fails
        // while a process still uses the mount.
        tmux::Session session(mountPoint);
        if (session.started() && session.waitFor(" autoexec.bat ")) {
            int fd = open((mountPoint + "/ED~0.TMP").c_str(), O_RDONLY);
            // The case in which a FAT mount shows a short name depends on its options, so both
            // spellings are tried.
            if (fd < 0) fd = open((mountPoint + "/ed~0.tmp").c_str(), O_RDONLY);
            __u32 bits = 0;
            // The ioctl reads the attribute bits from the FAT directory entry itself. If the open
            // or the ioctl fails, attributes stays -1 and is reported after the umount.
            if (fd >= 0 && ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits) == 0) attributes = (int)bits;
            if (fd >= 0) close(fd);
            session.keys({"M-q"});
            exited = session.waitExit();
        }
    }
    std::string unmount = "umount " + tmux::shellQuote(mountPoint);
    // ADD_FAILURE records the failure without returning, so the checks below still run.
    if (std::system(unmount.c_str()) != 0) ADD_FAILURE() << "could not unmount " << mountPoint;
    ASSERT_TRUE(copied);
    EXPECT_TRUE(exited);
    ASSERT_GE(attributes, 0) << "no snapshot found on the FAT drive";
    EXPECT_NE(attributes & 0x02, 0) << "hidden";
}

}  // namespace
