// The terminal program on a disk image: an edit kept with Esc and Yes inside
// FAT12, FAT16, FAT32 and partitioned images, the snapshots hidden in it while the program runs, a second
// bootpad refused while the first holds the image, and the images it will
// not use, each refused in one line with status 3 before the screen is
// touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <stdio.h>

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
        {"-i disk.qcow2", "qcow2 image; make a raw copy first, for example: qemu-img convert"},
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

TEST(ImageE2E, HelpSaysToShutTheEmulatorDownFirst)
{
    scenario::Folder folder;
    std::string out = images::shell(images::quote(tmux::bootpadBinary()) + " --help");
    EXPECT_NE(out.find("--image IMAGE"), std::string::npos) << out;
    EXPECT_NE(out.find("--partition N"), std::string::npos) << out;
    EXPECT_NE(out.find("Shut the\n                       emulator"), std::string::npos) << out;
}

}  // namespace
