// The terminal program on a disk image: an edit kept with Esc and Yes inside
// FAT12, FAT16, FAT32 and partitioned images, the snapshots hidden in it while the program runs, a second
// bootpad refused while the first holds the image, and the images it will
// not use, each refused in one line with status 3 before the screen is
// touched.  Then the emulators' formats (qcow2, VDI, VMDK, dynamic VHD,
// VHDX) made by qemu-img from a floppy and a partitioned disk, edited every
// way out and converted back to be checked with mtools, fsck.fat and
// qemu-img check.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>

#include <stdio.h>
#include <unistd.h>

#include <memory>

#include <fstream>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/scenario.h"
#include "support/tmux.h"

namespace {

// The program run without a terminal: its status and standard error.
struct Outcome {
    int status = -1;
    std::string error;
};

Outcome runBootpad(const std::string &folder, const std::string &arguments)
{
    std::string errorFile = folder + "/stderr.txt";
    int status = 0;
    images::shell("(cd " + images::quote(folder) + " && " + images::quote(tmux::bootpadBinary()) + " " +
                      arguments + " </dev/null >/dev/null 2>" + images::quote(errorFile) + ")",
                  &status);
    Outcome out;
    out.status = status;
    std::ifstream in(errorFile);
    std::getline(in, out.error, '\0');
    remove(errorFile.c_str());
    return out;
}

using images::KindCase;

class ImageKindsE2E : public ::testing::TestWithParam<KindCase> {};

TEST_P(ImageKindsE2E, AnEditKeptInTheImageWhileASecondBootpadIsRefused)
{
    TMUX_REQUIRED();
    scenario::Folder folder;
    images::Image image = images::make(GetParam().kind, folder.path("dos.img"));
    images::put(image, "CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
    images::put(image, "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    tmux::Options options;
    options.arguments = {"--image", image.path};
    tmux::Session s(folder.root(), options);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor("autoexec.bat")) << s.screenText() << s.errorOutput();
    EXPECT_EQ(images::attributes(image, "ED~0.TMP"), "AH");
    EXPECT_EQ(images::attributes(image, "ED~1.TMP"), "AH");

    Outcome second = runBootpad(folder.root(), "-i " + images::quote(image.path));
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(second.error, "bootpad: " + image.path +
                                " is in use by another program; shut the emulator down first\n");

    s.keys({"F2"});
    ASSERT_TRUE(s.waitFor("config.sys"));
    s.keys({"KP+"});
    s.keys({"Escape"});
    ASSERT_TRUE(s.waitFor("Save Changes?"));
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitExit()) << s.screenText();
    EXPECT_EQ(s.exitStatus(), 1);
    EXPECT_NE(s.screenText().find("==> c:\\config.sys"), std::string::npos) << s.screenText();
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), "rem FILES=30\r\nBUFFERS=20\r\n");
    EXPECT_EQ(images::get(image, "CONFIG.BAZ"), "FILES=30\r\nBUFFERS=20\r\n");
    EXPECT_EQ(images::names(image), "AUTOEXEC.BAT\nCONFIG.BAZ\nCONFIG.SYS\n");
    EXPECT_EQ(images::fsckProblems(image), "");
    // Once it has ended the image is free again.
    Outcome help = runBootpad(folder.root(), "--help");
    EXPECT_EQ(help.status, 0);
}

const KindCase kinds[] = {
    {images::FLOPPY_FAT12, "Fat12Floppy"}, {images::FAT16_32MB, "Fat16"},
    {images::FAT32_600MB, "Fat32"},        {images::MBR_LOGICAL, "MbrLogical"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ImageKindsE2E, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<KindCase> &kind) { return kind.param.name; });

TEST(ImageE2E, ImagesThatCannotBeUsedAreRefusedInOneLine)
{
    scenario::Folder folder;
    images::Image readOnly = images::make(images::FLOPPY_FAT12, folder.path("ro.img"));
    chmod(readOnly.path.c_str(), 0444);
    std::string qcow = std::string("QFI\xfb\0\0\0\3", 8) + std::string(4088, '\0');
    folder.write("disk.qcow2", qcow);
    folder.write("zeros.img", std::string(65536, '\0'));
    images::Image partitioned = images::make(images::MBR_PRIMARY, folder.path("mbr.img"));
    mkfifo(folder.path("fifo").c_str(), 0600);
    struct Case {
        std::string arguments;
        std::string words;
    } cases[] = {
        {"--image ro.img", "ro.img is read-only"},
#ifdef BOOTPAD_LIBNBD
        {"-i disk.qcow2", "cannot open the qcow2 image disk.qcow2: "},
#else
        {"-i disk.qcow2", "built without libnbd (the package libnbd-dev)"},
#endif
        {"--image=zeros.img", "zeros.img holds no FAT file system"},
        {"-i mbr.img --partition 3", "mbr.img has no partition 3"},
        {"-i missing.img", "cannot open the image missing.img"},
        {"-i fifo", "fifo is not a disk image file"},
        {"-i /dev/null", "/dev/null is not a disk image file"},
    };
    // Mistakes on the command line itself are usage faults, told with the
    // hint to --help.
    struct UsageCase {
        std::string arguments;
        std::string words;
    } usageCases[] = {
        {"--image", "--image needs a value"},
        {"-p", "-p needs a value"},
        {"--image= CONFIG.SYS", "--image needs the path of a disk image"},
        {"--partition 2 CONFIG.SYS", "--partition goes with --image"},
        {"-i mbr.img -p x", "the partition number x is not one"},
        {"-i mbr.img --partition=0", "the partition number 0 is not one"},
        {"--imgae mbr.img", "unknown option '--imgae'"},
    };
    for (const UsageCase &c : usageCases) {
        SCOPED_TRACE(c.arguments);
        Outcome out = runBootpad(folder.root(), c.arguments);
        EXPECT_EQ(out.status, 2);
        EXPECT_NE(out.error.find(c.words), std::string::npos) << out.error;
        EXPECT_NE(out.error.find("(bootpad --help shows the usage)"), std::string::npos) << out.error;
        EXPECT_EQ(out.error.find('\n'), out.error.size() - 1) << "one line: " << out.error;
    }
    // The image is looked at before the terminal: a refused image is told
    // even with no terminal at hand (these runs have none).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome out = runBootpad(folder.root(), c.arguments);
        EXPECT_EQ(out.status, 3);
        EXPECT_NE(out.error.find(c.words), std::string::npos) << out.error;
        EXPECT_EQ(out.error.rfind("bootpad: ", 0), 0u) << out.error;
        EXPECT_EQ(out.error.find('\n'), out.error.size() - 1) << "one line: " << out.error;
    }
    EXPECT_EQ(folder.read("disk.qcow2"), qcow) << "a refused image is not touched";
    EXPECT_EQ(images::fsckProblems(readOnly), "");
    Outcome help = runBootpad(folder.root(), "--help");
    EXPECT_EQ(help.status, 0);
}

// A card or disk as a block device: used when bootpad can have it to itself;
// one the system mounted (here: held exclusively, as a mount holds it) is
// refused in one line and left as it was, since the mount would write its
// own FAT back over bootpad's.  Needs root for a loop device.
TEST(ImageE2E, ABlockDeviceIsUsedOnlyWhenNothingElseHasIt)
{
    if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    scenario::Folder folder;
    images::Image image = images::make(images::FLOPPY_FAT12, folder.path("card.img"));
    images::put(image, "CONFIG.SYS", "FILES=30\r\n", images::localMoment(1994, 5, 31, 6, 22));
    int status = 0;
    std::string device = images::shell("losetup -f --show " + images::quote(image.path) + " 2>/dev/null", &status);
    if (status != 0 || device.empty()) GTEST_SKIP() << "no loop device here";
    device.erase(device.find_last_not_of("\n") + 1);
    int holder = open(device.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    EXPECT_GE(holder, 0) << device;
    Outcome held = runBootpad(folder.root(), "-i " + device + " CONFIG.SYS");
    EXPECT_EQ(held.status, 3);
    EXPECT_EQ(held.error, "bootpad: " + device + " is mounted or in use by another program; unmount it first\n");
    Outcome check = runBootpad(folder.root(), "--check -i " + device);
    EXPECT_EQ(check.status, 0) << "reading it is still allowed: " << check.error;
    if (holder >= 0) close(holder);
    Outcome free = runBootpad(folder.root(), "-i " + device + " CONFIG.SYS");
    EXPECT_EQ(free.status, 3);
    EXPECT_NE(free.error.find("standard input is not a terminal"), std::string::npos)
        << "past the device, on to the terminal: " << free.error;
    images::shell("losetup -d " + images::quote(device));
    EXPECT_EQ(images::fsckProblems(image), "");
}

// One emulator format on one kind of disk.
struct FormatKind {
    images::FormatCase format;
    images::KindCase kind;
};

std::string formatKindName(const ::testing::TestParamInfo<FormatKind> &info)
{
    return std::string(info.param.format.name) + info.param.kind.name;
}

class FormatsE2E : public ::testing::TestWithParam<FormatKind> {
protected:
    void SetUp() override
    {
        if (!images::qemuAvailable()) GTEST_SKIP() << "qemu-utils missing";
#ifndef BOOTPAD_LIBNBD
        GTEST_SKIP() << "built without libnbd";
#endif
        raw = images::make(GetParam().kind.kind, folder.path("made.img"));
        images::makeDir(raw, "SUB");
        images::put(raw, "CONFIG.SYS", config, configTime);
        images::put(raw, "AUTOEXEC.BAT", autoexec, autoexecTime);
        images::put(raw, "SUB/NOTES.TXT", notes, notesTime);
        format = GetParam().format.format;
        image = images::convert(raw, format, folder.path(std::string("dos.") + format));
    }

    // The image as it stands, in raw form for mtools and fsck.fat.
    images::Image back()
    {
        return images::convertBack(image, format, raw, folder.path("back.img"));
    }

    void expectClean()
    {
        EXPECT_EQ(images::serversOf(image), "") << "no qemu-nbd outlives bootpad";
        // qemu-img checks these formats; VMDK and VHD it cannot.
        if (format == "qcow2" || format == "vdi" || format == "vhdx") {
            EXPECT_EQ(images::qemuCheck(image, format), "");
        }
        EXPECT_EQ(images::fsckProblems(back()), "");
    }

    std::unique_ptr<tmux::Session> start()
    {
        tmux::Options options;
        options.arguments = {"--image", image};
        std::unique_ptr<tmux::Session> s(new tmux::Session(folder.root(), options));
        EXPECT_TRUE(s->started());
        EXPECT_TRUE(s->waitFor(" autoexec.bat ")) << s->screenText() << s->errorOutput();
        return s;
    }

    // Whether " Save Changes? " comes to ask about the file.
    static bool asked(tmux::Session &s, const std::string &name)
    {
        for (int i = 0; i < 250; i++) {
            if (s.row(4).find("Save Changes?") != std::string::npos &&
                s.row(5).find(name) != std::string::npos)
                return true;
            usleep(20000);
        }
        return false;
    }

    scenario::Folder folder;
    images::Image raw;
    std::string format, image;
    const std::string config = "FILES=30\r\nBUFFERS=20\r\n", autoexec = "@ECHO OFF\r\n",
                      notes = "first line\r\nsecond line\r\n";
    const time_t configTime = images::localMoment(1994, 5, 31, 6, 22),
                 autoexecTime = images::localMoment(1995, 8, 24, 9, 30),
                 notesTime = images::localMoment(2001, 1, 2, 3, 4);
};

TEST_P(FormatsE2E, EditedEveryWayOutAndConvertedBack)
{
    images::Image before = back();
    std::string configStamp = images::stamp(before, "CONFIG.SYS"),
                autoexecStamp = images::stamp(before, "AUTOEXEC.BAT"),
                notesStamp = images::stamp(before, "SUB/NOTES.TXT");
    {
        // F2 and a comment, F3 to a file in a subfolder and a letter, then
        // Esc: Yes for CONFIG.SYS, No for NOTES.TXT.
        std::unique_ptr<tmux::Session> s = start();
        Outcome second = runBootpad(folder.root(), "-i " + images::quote(image));
        EXPECT_EQ(second.status, 3);
        EXPECT_EQ(second.error, "bootpad: " + image + " is in use by another program; shut the emulator down first\n");
        s->keys({"F2"});
        ASSERT_TRUE(s->waitFor(" config.sys ")) << s->screenText();
        s->keys({"KP+"});
        ASSERT_TRUE(s->waitForSpan(1, 1, "rem FILES")) << s->screenText();
        s->keys({"F3"});
        ASSERT_TRUE(s->waitFor(" Open File ")) << s->screenText();
        s->keys(std::vector<std::string>(81, "BSpace"));
        s->text("c:\\sub\\notes.txt");
        s->keys({"Enter"});
        ASSERT_TRUE(s->waitForSpan(1, 1, "first line")) << s->screenText();
        s->text("x");
        ASSERT_TRUE(s->waitForSpan(1, 1, "xfirst line")) << s->screenText();
        s->keys({"Escape"});
        ASSERT_TRUE(asked(*s, "config.sys")) << s->screenText();
        s->keys({"Enter"});
        ASSERT_TRUE(asked(*s, "notes.txt")) << s->screenText();
        s->keys({"Escape"});
        ASSERT_TRUE(s->waitExit()) << s->screenText();
        EXPECT_EQ(s->exitStatus(), 1);
        EXPECT_NE(s->screenText().find("==> c:\\config.sys"), std::string::npos) << s->screenText();
    }
    images::Image kept = back();
    EXPECT_EQ(images::get(kept, "CONFIG.SYS"), "rem " + config);
    EXPECT_EQ(images::get(kept, "CONFIG.BAZ"), config);
    EXPECT_EQ(images::stamp(kept, "CONFIG.BAZ"), configStamp);
    EXPECT_EQ(images::get(kept, "AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(images::stamp(kept, "AUTOEXEC.BAT"), autoexecStamp);
    EXPECT_EQ(images::get(kept, "SUB/NOTES.TXT"), notes);
    EXPECT_EQ(images::stamp(kept, "SUB/NOTES.TXT"), notesStamp);
    EXPECT_EQ(images::names(kept), "AUTOEXEC.BAT\nCONFIG.BAZ\nCONFIG.SYS\nSUB\n");
    EXPECT_EQ(images::names(kept, "SUB"), "NOTES.TXT\n");
    expectClean();
    {
        // Edits in both start-up files, then Alt-Q: everything given back.
        std::unique_ptr<tmux::Session> s = start();
        s->text("y");
        s->keys({"F2"});
        ASSERT_TRUE(s->waitFor(" config.sys ")) << s->screenText();
        s->text("z");
        ASSERT_TRUE(s->waitForSpan(1, 1, "zrem FILES")) << s->screenText();
        s->keys({"M-q"});
        ASSERT_TRUE(s->waitExit()) << s->screenText();
        EXPECT_EQ(s->screenText().find("Changes were saved"), std::string::npos);
    }
    images::Image after = back();
    EXPECT_EQ(images::get(after, "CONFIG.SYS"), "rem " + config);
    EXPECT_EQ(images::get(after, "AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(images::stamp(after, "AUTOEXEC.BAT"), autoexecStamp);
    EXPECT_EQ(images::names(after), "AUTOEXEC.BAT\nCONFIG.BAZ\nCONFIG.SYS\nSUB\n");
    expectClean();
}

// A hang-up after a write-back: every file given back through qemu-nbd,
// which lives in a session of its own, so that the terminal's signals
// reach bootpad alone and it is there to the end.
TEST_P(FormatsE2E, AHangUpGivesEveryFileBackAndQemuNbdEndsWithBootpad)
{
    std::unique_ptr<tmux::Session> s = start();
    s->keys({"F2"});
    ASSERT_TRUE(s->waitFor(" config.sys ")) << s->screenText();
    s->text("C");
    s->keys({"F1"});
    ASSERT_TRUE(s->waitForSpan(1, 1, "@ECHO")) << s->screenText();
    pid_t pid = tmux::programIn(folder.root());
    ASSERT_GT(pid, 0);
    std::string server = images::serversOf(image);
    EXPECT_NE(server, "");
    pid_t serverPid = (pid_t)atoi(server.c_str());
    EXPECT_GT(serverPid, 0);
    EXPECT_NE(getsid(serverPid), getsid(pid));
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    ASSERT_TRUE(s->waitExit()) << s->screenText();
    images::Image after = back();
    EXPECT_EQ(images::get(after, "CONFIG.SYS"), config);
    EXPECT_EQ(images::stamp(after, "CONFIG.SYS"), images::stamp(raw, "CONFIG.SYS"));
    EXPECT_EQ(images::names(after), "AUTOEXEC.BAT\nCONFIG.SYS\nSUB\n");
    expectClean();
}

std::vector<FormatKind> formatKinds()
{
    std::vector<FormatKind> out;
    for (const images::KindCase &kind : {images::KindCase{images::FLOPPY_FAT12, "Fat12Floppy"},
                                         images::KindCase{images::MBR_PRIMARY, "MbrFat16"}})
        for (const images::FormatCase &format : images::EMULATOR_FORMATS) out.push_back({format, kind});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatsE2E, ::testing::ValuesIn(formatKinds()), formatKindName);

TEST(FormatsRefusedE2E, HeldByQemuNbdOrWithoutQemuNbdInOneLineTouchingNothing)
{
    if (!images::qemuAvailable()) GTEST_SKIP() << "qemu-utils missing";
    scenario::Folder folder;
    images::Image raw = images::make(images::FLOPPY_FAT12, folder.path("made.img"));
    std::string image = images::convert(raw, "qcow2", folder.path("held.qcow2"));
    // A qemu-nbd of someone else's serving the image for writing, as a
    // running QEMU would hold it: a qcow2, and a raw image, which bootpad's
    // own lock keeps to itself.
    for (const char *format : {"qcow2", "raw"}) {
        SCOPED_TRACE(format);
        std::string name = std::string(format) == "raw" ? "made.img" : "held.qcow2";
        std::string pidFile = folder.path("holder.pid");
        int status = 0;
        std::string out = images::shell("qemu-nbd --fork --pid-file=" + images::quote(pidFile) + " -k " +
                                            images::quote(folder.path("holder.sock")) + " -f " + format + " " +
                                            images::quote(folder.path(name)),
                                        &status);
        ASSERT_EQ(status, 0) << out;
        Outcome held = runBootpad(folder.root(), "--image " + name);
        images::shell("kill $(cat " + images::quote(pidFile) + ")");
        bool lockTried = true;
#ifndef BOOTPAD_LIBNBD
        // Refused for want of libnbd before any lock is tried.
        lockTried = std::string(format) == "raw";
#endif
        if (lockTried) {
            EXPECT_EQ(held.error, "bootpad: " + name + " is in use by another program; shut the emulator down first\n");
        }
        EXPECT_EQ(held.status, 3);
        for (int i = 0; i < 50 && images::serversOf(folder.path(name)) != ""; i++) usleep(20000);
        EXPECT_EQ(images::serversOf(folder.path(name)), "");
    }

    std::string bytes = folder.read("held.qcow2");
    std::string errorFile = folder.path("stderr.txt");
    int status = 0;
    images::shell("(cd " + images::quote(folder.root()) + " && PATH=/nonexistent " +
                      images::quote(tmux::bootpadBinary()) + " -i held.qcow2 </dev/null >/dev/null 2>" +
                      images::quote(errorFile) + ")",
                  &status);
    EXPECT_EQ(status, 3);
#ifdef BOOTPAD_LIBNBD
    EXPECT_EQ(folder.read("stderr.txt"), "bootpad: held.qcow2 is a qcow2 image, which bootpad opens "
                                         "through qemu-nbd: install the package qemu-utils\n");
#else
    EXPECT_NE(folder.read("stderr.txt").find("(the package libnbd-dev)"), std::string::npos);
#endif
    EXPECT_EQ(folder.read("held.qcow2"), bytes) << "a refused image is not touched";
}

// Killed while its qemu-nbd is still starting (one that never answers,
// here), bootpad leaves no server behind: the server's parent-death signal
// ends it.
TEST(FormatsRefusedE2E, KilledBeforeQemuNbdAnswersLeavesNoServer)
{
    if (!images::qemuAvailable()) GTEST_SKIP() << "qemu-utils missing";
#ifndef BOOTPAD_LIBNBD
    GTEST_SKIP() << "built without libnbd";
#endif
    scenario::Folder folder;
    images::Image raw = images::make(images::FLOPPY_FAT12, folder.path("made.img"));
    images::convert(raw, "qcow2", folder.path("slow.qcow2"));
    // A stand-in that never answers; its pid stays through the exec.
    std::string serverPidFile = folder.path("server.pid");
    folder.write("bin/qemu-nbd", "#!/bin/sh\necho $$ >" + images::quote(serverPidFile) + "\nexec sleep 30\n");
    chmod(folder.path("bin/qemu-nbd").c_str(), 0755);
    std::string pidFile = folder.path("bootpad.pid");
    images::shell("(cd " + images::quote(folder.root()) + " && PATH=" + images::quote(folder.path("bin")) +
                  ":/usr/bin:/bin " + images::quote(tmux::bootpadBinary()) +
                  " -i slow.qcow2 </dev/null >/dev/null 2>&1 & echo $! >" + images::quote(pidFile) + ")");
    pid_t pid = (pid_t)atoi(folder.read("bootpad.pid").c_str());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 100 && !folder.exists("server.pid"); i++) usleep(20000);
    std::string server = folder.read("server.pid");
    ASSERT_NE(server, "") << "the stand-in qemu-nbd was started";
    usleep(50000);
    kill(pid, SIGKILL);
    pid_t serverPid = (pid_t)atoi(server.c_str());
    // Running, that is: an ended process its new parent has not reaped yet
    // counts as gone.
    auto running = [&] {
        std::string stat = images::shell("cat /proc/" + std::to_string(serverPid) + "/stat 2>/dev/null || true");
        size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    for (int i = 0; i < 100 && running(); i++) usleep(20000);
    EXPECT_FALSE(running()) << "the server outlived bootpad";
    if (running()) kill(serverPid, SIGKILL);
}

TEST(ImageE2E, HelpSaysToShutTheEmulatorDownFirst)
{
    scenario::Folder folder;
    std::string out = images::shell(images::quote(tmux::bootpadBinary()) + " --help");
    EXPECT_NE(out.find("--image IMAGE"), std::string::npos) << out;
    EXPECT_NE(out.find("--partition N"), std::string::npos) << out;
    EXPECT_NE(out.find("Shut the\n                       emulator"), std::string::npos) << out;
    for (const char *format : {"qcow2 (QEMU)", "VDI", "(VirtualBox)", "VMDK (VMware)", "dynamic VHD", "VHDX (Hyper-V)",
                               "qemu-nbd (package qemu-utils)"})
        EXPECT_NE(out.find(format), std::string::npos) << format;
}

}  // namespace
