// Damaged disk images, made by tests/images/damaged.sh and named after what
// is wrong with them: each is refused in one line naming the fault, with the
// image left byte for byte as it was, or edited with the file system no
// worse by fsck.fat's account and the file no larger.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/fat/drive.h"
#include "platform/platform.h"
#include "support/images.h"
#include "support/scenario.h"
#include "support/tmux.h"

namespace {

// A missing file reads as empty, so a caller that compares contents first checks that there are
// some.
std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// fsck.fat's complaints, its version line and its closing count left out.
int complaints(const images::Image &image)
{
    std::string out = images::fsckProblems(image);
    int lines = 0;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        // rfind from position 0 matches at the start of the line only, so a complaint that names
        // fsck.fat further on still counts.
        if (!line.empty() && line.rfind("fsck.fat ", 0) != 0 && line.find(" files, ") == std::string::npos &&
            line.find("Leaving filesystem unchanged") == std::string::npos)
            lines++;
        // Without a final newline end is the size, so this steps past it and the loop ends.
        at = end + 1;
    }
    return lines;
}

// The script makes the images once for the whole suite, and the tests share the folder. A test
// that edits an image leaves it edited, so no image is used by two tests.
class DamagedImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures = new scenario::Folder;
        int status = 0;
        std::string out = images::shell(std::string(BOOTPAD_SOURCE_DIR) + "/tests/images/damaged.sh " +
                                            images::quote(fixtures->root()),
                                        &status);
        // The script's output becomes the failure message, which tells which step of making the
        // images went wrong.
        ASSERT_EQ(status, 0) << out;
    }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }
    // Also runs after an ASSERT has ended a test halfway, so the next test does not start with
    // this one's drive open.
    void TearDown() override { fatdrive::close(); }
    static scenario::Folder *fixtures;
};

// A pointer, so that the folder lives just from SetUpTestSuite to TearDownTestSuite.
scenario::Folder *DamagedImages::fixtures = nullptr;

// Each image is opened twice, through fatdrive::open and then by the program itself, and both must
// give the same reason.
TEST_F(DamagedImages, EachIsRefusedInOneLineNamingTheFaultAndLeftAsItWas)
{
    struct Case {
        const char *name, *words;
    } cases[] = {
        {"bytes-per-sector-0", "the boot sector's bytes per sector (0) is not 512, 1024, 2048 or 4096"},
        {"bytes-per-sector-3", "bytes per sector (3)"},
        {"bytes-per-sector-65535", "bytes per sector (65535)"},
        {"sectors-per-cluster-0", "the boot sector's sectors per cluster (0) is not a power of two"},
        {"sectors-per-cluster-3", "sectors per cluster (3)"},
        {"reserved-sectors-0", "the boot sector's reserved sectors (0)"},
        {"fat-count-0", "the boot sector's number of FATs (0) is not 1 or 2"},
        {"fat-count-255", "number of FATs (255)"},
        {"media-byte-0", "the boot sector's media byte (00h) is not one"},
        {"total-sectors-0", "the boot sector's total sectors (0)"},
        {"fat-size-0", "the boot sector's sectors per FAT"},
        {"fat12-fat-size-wraps", "the boot sector's sectors per FAT (2147483648) do not fit in its 2880 sectors"},
        {"root-entries-fill-disk", "the boot sector's root entries (65535) leave no room for data"},
        {"cut-mid-fat", "the file system (1474560 bytes) is larger than the image file (2048 bytes)"},
        {"cut-mid-root", "is larger than the image file (12000 bytes)"},
        {"cut-mid-data", "is larger than the image file (40000 bytes)"},
        {"fat32-claims-4g-sectors", "is larger than the image file (40960000 bytes)"},
        {"partition-smaller-than-fs", "partition 1: the file system (1474560 bytes) is larger than its partition (1024000 bytes)"},
        {"partition-size-0", "is larger than its partition (0 bytes)"},
        {"partition-past-end", "partition 1: the file system runs past the end of the image file"},
        {"cross-linked-files", "CONFIG.SYS and AUTOEXEC.BAT share clusters (the file system is damaged; run fsck.fat"},
        {"subdir-points-to-parent", "DOS and DOS\\SUB share clusters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fixtures->path(std::string(c.name) + ".img");
        std::string before = fileBytes(path);
        // An image the script did not make would be refused too and would compare equal as empty;
        // this catches it.
        ASSERT_FALSE(before.empty());
        std::string error;
        EXPECT_FALSE(fatdrive::open(path, 0, error));
        // Closed even after a refusal, so the program below meets the image with no drive of this
        // process on it.
        fatdrive::close();
        // Some cases give the whole phrase, others just the field and its value, so this looks for
        // a part of the message.
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        // The program itself: one line, status 3, before any terminal.
        std::string errorFile = fixtures->path("stderr.txt");
        int status = 0;
        images::shell("(" + images::quote(tmux::bootpadBinary()) + " --image " + images::quote(path) +
                          " </dev/null >/dev/null 2>" + images::quote(errorFile) + ")",
                      &status);
        std::string told = fileBytes(errorFile);
        EXPECT_EQ(status, 3) << told;
        // The message up to its first colon and blank gives way to the program's name and the
        // path; the rest must match word for word, with a single newline at the end.
        EXPECT_EQ(told, "bootpad: " + path + ": " + error.substr(error.find(": ") + 2) + "\n");
        EXPECT_EQ(fileBytes(path), before) << "a refused image is not touched";
    }
}

// Damage a write cannot make worse: the file is written, fsck.fat finds no
// more than it did, and the image grows by no byte.
TEST_F(DamagedImages, DamageAWriteCannotWorsenLeavesTheFileEditable)
{
    struct Case {
        const char *name;
        // Where the file system starts in the image, for the helpers in images. fatdrive::open is
        // not told and has to find it: sector 2048 of 512 bytes is byte 1048576.
        uint64_t offset;
        bool hasAutoexec;
    } cases[] = {
        {"longer-than-fs", 0, true},
        {"partition-larger-than-fs", 2048 * 512, true},
        {"looping-chain-elsewhere", 0, true},
        {"lost-cluster", 0, true},
        {"fats-differ", 0, true},
        {"fat32-fsinfo-free-count-wrong", 0, false},
    };
    // 10 + 1500 + 2 = 1512 bytes, enough to need three sectors of 512 bytes, so the write has to
    // allocate beyond a single sector.
    const std::string edited = "files=40\r\n" + std::string(1500, 'x') + "\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        images::Image image;
        image.path = fixtures->path(std::string(c.name) + ".img");
        image.offset = c.offset;
        struct stat st;
        ASSERT_EQ(stat(image.path.c_str(), &st), 0);
        off_t size = st.st_size;
        // These images have complaints from the start, so the count before the write is the
        // measure, not zero.
        int complaintsBefore = complaints(image);
        // The neighbouring file is read before and after, to show that the write did not stray
        // into its clusters.
        std::string autoexec = c.hasAutoexec ? images::get(image, "AUTOEXEC.BAT") : "";
        std::string error;
        ASSERT_TRUE(fatdrive::open(image.path, 0, error)) << error;
        int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
        ASSERT_GE(h, 0);
        EXPECT_EQ(fatdrive::writeHandle(h, edited.data(), (uint16_t)edited.size()), (int32_t)edited.size());
        EXPECT_EQ(fatdrive::closeHandle(h), 0);
        // The tools below read the image file itself, so the drive is closed before they look.
        fatdrive::close();
        EXPECT_EQ(images::get(image, "CONFIG.SYS"), edited);
        if (c.hasAutoexec) {
            EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), autoexec);
        }
        EXPECT_LE(complaints(image), complaintsBefore) << images::fsckProblems(image);
        ASSERT_EQ(stat(image.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, size);
    }
}

// A file whose entry claims more than its chain holds (4 GB on a floppy):
// read as far as the chain goes, then an error, never 4 GB of memory; it
// can still be written anew, and the rest of the image stays as it was.
TEST_F(DamagedImages, ASizePastItsChainIsReadAsFarAsItGoes)
{
    images::Image image;
    image.path = fixtures->path("size-past-its-chain.img");
    std::string autoexec = images::get(image, "AUTOEXEC.BAT");
    std::string error;
    ASSERT_TRUE(fatdrive::open(image.path, 0, error)) << error;
    int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_READ_WRITE);
    ASSERT_GE(h, 0);
    char buffer[1024];
    EXPECT_EQ(fatdrive::readHandle(h, buffer, sizeof buffer), 512) << "one cluster";
    // The entry promises more bytes than the chain has. A 0 here would pass for the end of the
    // file, and a caller would take the 512 bytes for the whole text.
    EXPECT_EQ(fatdrive::readHandle(h, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EIO);
    // The handle now stands where the chain broke off, so a write there fails in the same way.
    EXPECT_EQ(fatdrive::writeHandle(h, "x", 1), -1);
    EXPECT_EQ(errno, EIO);
    fatdrive::closeHandle(h);
    // A create handle replaces the contents, and the wrong size goes with them.
    h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fatdrive::writeHandle(h, "files=40\r\n", 10), 10);
    EXPECT_EQ(fatdrive::closeHandle(h), 0);
    fatdrive::close();
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), "files=40\r\n");
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), autoexec);
    // The size was the one fault in this image, so after the rewrite fsck.fat has nothing left to
    // report.
    EXPECT_EQ(images::fsckProblems(image), "");
}

}  // namespace
