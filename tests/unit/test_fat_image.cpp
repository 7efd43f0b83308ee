// The FAT layer over disk images, checked with the real tools: images made
// by mkfs.fat and sfdisk, files read back by mtools, the file system
// checked by fsck.fat -n after every test.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/fat/drive.h"
#include "platform/host/fat/image.h"
#include "platform/platform.h"
#include "support/images.h"
#include "support/scenario.h"

namespace {

using fatdrive::Parts;

using images::KindCase;
using images::localMoment;

// Repeatable bytes that differ from sector to sector, so a sector put in the wrong place shows. i
// * 131 alone repeats every 256 bytes; i / 511 shifts it. With seed 1, byte 0 is 7 and byte 512 is
// 8.
std::string pattern(size_t size, unsigned seed)
{
    std::string s(size, 0);
    for (size_t i = 0; i < size; i++) s[i] = (char)((i * 131 + seed * 7 + i / 511) & 0xFF);
    return s;
}

// Returns the bytes taken, or -1 on an error. The count of one write is 16 bits wide, so the text
// goes in pieces of at most 60000: 70000 bytes make one of 60000 and one of 10000.
int writeAll(int handle, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        uint16_t n = (uint16_t)std::min<size_t>(bytes.size() - done, 60000);
        int32_t w = fatdrive::writeHandle(handle, bytes.data() + done, n);
        if (w < 0) return -1;
        done += (size_t)w;
        // A short write means that the disk is full; trying again would not help, and the count so
        // far is what AFullDiskLeavesTheFileAsItWas checks.
        if (w < n) break;
    }
    return (int)done;
}

// A file that cannot be opened gives a text no test expects, so the comparison fails and shows
// why. A read error ends the loop as the end of the file does, with what came before it.
std::string readAll(const Parts &path)
{
    int h = fatdrive::openHandle(path, HANDLE_READ);
    if (h < 0) return "<cannot open>";
    std::string out;
    char buffer[4096];
    int32_t n;
    while ((n = fatdrive::readHandle(h, buffer, sizeof buffer)) > 0) out.append(buffer, (size_t)n);
    fatdrive::closeHandle(h);
    return out;
}

// Each test runs once for every kind of image in images::ALL_KINDS, on a fresh image in a folder
// of its own.
class FatImage : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        image = images::make(GetParam().kind, folder.path("disk.img"));
    }
    void TearDown() override
    {
        // Closed first, since fsck.fat reads the image file itself. The check holds for every test
        // of this fixture, so a test may not leave lost clusters or other damage behind.
        fatdrive::close();
        EXPECT_EQ(images::fsckProblems(image), "");
    }
    // Not part of SetUp, so that a test can first fill the image with mtools while no drive is
    // open on it.
    void open()
    {
        std::string error;
        ASSERT_TRUE(fatdrive::open(image.path, 0, error)) << error;
    }
    scenario::Folder folder;
    images::Image image;
};

TEST_P(FatImage, FilesWrittenHereReadByMtoolsAndBack)
{
    std::string original = "DEVICE=HIMEM.SYS\r\nFILES=30\r\n";
    // More than 65535 bytes, so that writing it takes more than one call.
    std::string big = pattern(70000, 1);
    images::put(image, "CONFIG.SYS", original);
    images::makeDir(image, "DOS");
    images::put(image, "DOS/BIG.DAT", big);
    open();
    // The lower-case name has to find the upper-case entry.
    EXPECT_EQ(readAll({"config.sys"}), original);
    EXPECT_EQ(readAll({"DOS", "BIG.DAT"}), big);

    // Rewritten in place, longer, through the create handle.
    std::string longer = pattern(20000, 2);
    // The old text has 28 bytes and the new one 20000, so the file has to gain clusters.
    int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeAll(h, longer), (int)longer.size());
    // The old contents stand until the handle closes.
    EXPECT_EQ(readAll({"CONFIG.SYS"}), original);
    EXPECT_EQ(fatdrive::closeHandle(h), 0);

    // A new file, then a stamp carried from another file.
    h = fatdrive::createNewHandle({"DOS", "ED~0.TMP"}, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeAll(h, big), (int)big.size());
    EXPECT_EQ(fatdrive::closeHandle(h), 0);
    // The same name in lower case is the same file, so creating it anew must fail.
    EXPECT_EQ(fatdrive::createNewHandle({"DOS", "ed~0.tmp"}, nullptr), -1);
    EXPECT_EQ(errno, EEXIST);

    FileStamp stamp;
    struct timespec when = {localMoment(1994, 5, 6, 7, 8), 0};
    // On the host the raw bytes of a stamp begin with a timespec; the rest is cleared so that no
    // stray bytes go along. FAT keeps time in steps of two seconds, so a moment with no seconds
    // comes back exactly.
    memset(stamp.raw, 0, sizeof stamp.raw);
    memcpy(stamp.raw, &when, sizeof when);
    // A read handle is enough to set the time.
    h = fatdrive::openHandle({"DOS", "ED~0.TMP"}, HANDLE_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fatdrive::setFileTime(h, &stamp), 0);
    EXPECT_EQ(fatdrive::closeHandle(h), 0);
    fatdrive::close();

    EXPECT_EQ(images::get(image, "CONFIG.SYS"), longer);
    EXPECT_EQ(images::get(image, "DOS/ED~0.TMP"), big);
    EXPECT_EQ(images::stamp(image, "DOS/ED~0.TMP"), "1994-05-06 07:08");
}

TEST_P(FatImage, RenameReplaceDeleteAndAttributes)
{
    images::put(image, "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    images::put(image, "ED~0.TMP", "old autoexec\r\n");
    images::put(image, "NOTES.TXT", "notes\r\n");
    open();
    // The results are DOS error codes: 5 is access denied, 2 file not found, 3 path not found. The
    // target exists here, and a rename, unlike replaceFile() below, does not overwrite it.
    EXPECT_EQ(fatdrive::renameFile({"NOTES.TXT"}, {"AUTOEXEC.BAT"}), 5);
    EXPECT_EQ(fatdrive::renameFile({"NOTES.TXT"}, {"README.TXT"}), 0);
    EXPECT_EQ(fatdrive::renameFile({"MISSING.TXT"}, {"X.TXT"}), 2);
    // The source exists, but the target's folder does not, hence 3 and not 2.
    EXPECT_EQ(fatdrive::renameFile({"README.TXT"}, {"NODIR", "X.TXT"}), 3);
    // Set on the temporary file before the replace: the attributes go with it to the new name,
    // where mtools shows them as "AH" at the end.
    EXPECT_EQ(fatdrive::setFileAttributes({"ED~0.TMP"}, ATTR_HIDDEN | ATTR_ARCHIVE), 0);
    EXPECT_EQ(fatdrive::getFileAttributes({"ED~0.TMP"}), ATTR_HIDDEN | ATTR_ARCHIVE);
    EXPECT_EQ(fatdrive::replaceFile({"ED~0.TMP"}, {"AUTOEXEC.BAT"}), 0);
    // The source's name is gone after the replace, and the answer is again the code for file not
    // found.
    EXPECT_EQ(fatdrive::fileExists({"ED~0.TMP"}), 2);
    EXPECT_EQ(fatdrive::setFileAttributes({"README.TXT"}, ATTR_READ_ONLY), 0);
    // Read-only stops both the deletion and an open for writing; once the attribute is cleared the
    // same deletion succeeds.
    EXPECT_EQ(fatdrive::deleteFile({"README.TXT"}), 5);
    EXPECT_EQ(fatdrive::openHandle({"README.TXT"}, HANDLE_READ_WRITE), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(fatdrive::setFileAttributes({"README.TXT"}, 0), 0);
    EXPECT_EQ(fatdrive::deleteFile({"README.TXT"}), 0);
    // An empty path is the root, which has no directory entry of its own to take attributes from.
    EXPECT_EQ(fatdrive::getFileAttributes({}), ATTR_DIRECTORY);
    fatdrive::close();
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), "old autoexec\r\n");
    EXPECT_EQ(images::attributes(image, "AUTOEXEC.BAT"), "AH");
    EXPECT_FALSE(images::exists(image, "ED~0.TMP"));
    EXPECT_FALSE(images::exists(image, "README.TXT"));
}

TEST_P(FatImage, SearchGivesDosNamesAttributesAndDots)
{
    images::put(image, "CONFIG.SYS", "files=30\r\n");
    images::put(image, "Long File Name.txt", "long\r\n");
    images::makeDir(image, "WINDOWS");
    images::put(image, "WINDOWS/WIN.INI", "[windows]\r\n");
    open();
    // Sets the attributes to hidden alone, so the searches below show CONFIG.SYS or not by their
    // mask.
    ASSERT_EQ(fatdrive::setFileAttributes({"CONFIG.SYS"}, ATTR_HIDDEN), 0);
    std::string seen;
    FindRecord r;
    // The mask adds kinds to the plain files. ATTR_DIRECTORY brings WINDOWS but not the hidden
    // CONFIG.SYS, ATTR_HIDDEN the reverse, and the long-named file comes with both.
    for (int rc = fatdrive::findFirst({}, "*.*", ATTR_DIRECTORY, &r); rc == 0; rc = fatdrive::findNext(&r))
        seen += std::string(r.name) + ";";
    EXPECT_EQ(seen, "LONGFI~1.TXT;WINDOWS;");
    seen.clear();
    for (int rc = fatdrive::findFirst({}, "*.*", ATTR_HIDDEN, &r); rc == 0; rc = fatdrive::findNext(&r))
        seen += std::string(r.name) + ";";
    EXPECT_EQ(seen, "CONFIG.SYS;LONGFI~1.TXT;");
    seen.clear();
    // Only a subfolder has the entries "." and ".."; the searches of the root above gave none.
    for (int rc = fatdrive::findFirst({"WINDOWS"}, "*.*", ATTR_DIRECTORY, &r); rc == 0;
         rc = fatdrive::findNext(&r))
        seen += std::string(r.name) + ";";
    EXPECT_EQ(seen, ".;..;WIN.INI;");
    // CONFIG.SYS is hidden and the mask is 0, so it may not be found: 18 is the code for no more
    // files. A folder that does not exist gives 3 instead.
    EXPECT_EQ(fatdrive::findFirst({}, "CONFIG?.SYS", 0, &r), 18);
    EXPECT_EQ(fatdrive::findFirst({"NOPE"}, "*.*", 0, &r), 3);
    // Opened by its 8.3 name; deleting it takes its long name along.
    EXPECT_EQ(readAll({"longfi~1.txt"}), "long\r\n");
    EXPECT_EQ(fatdrive::deleteFile({"LONGFI~1.TXT"}), 0);
    Parts canonical;
    EXPECT_TRUE(fatdrive::canonical({"windows", "win.ini"}, canonical, false));
    EXPECT_EQ(canonical, (Parts{"WINDOWS", "WIN.INI"}));
    // With the last argument true, a path that ends in a file is refused.
    EXPECT_FALSE(fatdrive::canonical({"windows", "win.ini"}, canonical, true));
    fatdrive::close();
    // The long name must be gone as well; entries of it left behind would be damage for fsck.fat
    // to report.
    EXPECT_EQ(images::names(image), "CONFIG.SYS\nWINDOWS\n");
}

TEST_P(FatImage, ReplacingALongNamedFileTakesItsLongNameAlong)
{
    images::put(image, "Program Settings.ini", "old\r\n");
    // Entries enough that the two files' entries lie in different sectors.
    for (int i = 0; i < 20; i++) images::put(image, "F" + std::to_string(i) + ".TXT", "x");
    images::put(image, "NEW.TMP", "new\r\n");
    open();
    EXPECT_EQ(fatdrive::replaceFile({"NEW.TMP"}, {"PROGRA~1.INI"}), 0);
    EXPECT_EQ(readAll({"PROGRA~1.INI"}), "new\r\n");
    fatdrive::close();
    EXPECT_EQ(images::get(image, "PROGRA~1.INI"), "new\r\n");
    // The new contents are listed under the 8.3 name alone, with nothing of the old long name
    // attached to it.
    EXPECT_EQ(images::names(image).find("Program"), std::string::npos);
    EXPECT_FALSE(images::exists(image, "NEW.TMP"));
}

TEST_P(FatImage, AFolderGrowsAsFilesAreAdded)
{
    images::makeDir(image, "MANY");
    open();
    // With "." and ".." that is 152 entries of 32 bytes, 4864 in all: ten clusters where a cluster
    // has 512 bytes, so the folder's own chain must grow while files are added.
    for (int i = 0; i < 150; i++) {
        std::string name = "FILE" + std::to_string(i) + ".TXT";
        int h = fatdrive::createNewHandle({"MANY", name}, nullptr);
        ASSERT_GE(h, 0) << name;
        std::string text = name + "\r\n";
        ASSERT_EQ(writeAll(h, text), (int)text.size());
        ASSERT_EQ(fatdrive::closeHandle(h), 0);
    }
    fatdrive::close();
    // The last and the first file, so that a folder which lost its start or its end while growing
    // would show.
    EXPECT_EQ(images::get(image, "MANY/FILE149.TXT"), "FILE149.TXT\r\n");
    EXPECT_EQ(images::get(image, "MANY/FILE0.TXT"), "FILE0.TXT\r\n");
}

TEST_P(FatImage, AFullDiskLeavesTheFileAsItWas)
{
    open();
    DiskSpace space;
    ASSERT_EQ(fatdrive::diskFree(&space), 0);
    // Widened before the multiplication, so that the product is worked out in 64 bits.
    uint64_t freeBytes = (uint64_t)space.freeClusters * space.sectorsPerCluster * space.bytesPerSector;
    fatdrive::close();
    // Fill all but a few clusters with one file.
    uint32_t cluster = (uint32_t)space.sectorsPerCluster * space.bytesPerSector;
    std::string filler = folder.path("filler");
    ASSERT_EQ(truncate(filler.c_str(), 0) == 0 || true, true);
    { std::ofstream(filler, std::ios::binary); }
    // truncate() makes the filler a sparse file, which takes no real space in the test folder
    // however large the image is.
    ASSERT_EQ(truncate(filler.c_str(), (off_t)(freeBytes - 3 * cluster)), 0);
    images::shell("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mcopy -i " + image.drive() + " " +
                  images::quote(filler) + " ::/FILLER.BIN");
    images::put(image, "CONFIG.SYS", "files=30\r\n");
    open();
    ASSERT_EQ(fatdrive::diskFree(&space), 0);
    // The filler left three clusters, and the ten bytes of CONFIG.SYS took one of them.
    EXPECT_EQ(space.freeClusters, 2u);
    int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    ASSERT_GE(h, 0);
    std::string big = pattern(3 * cluster, 3);
    // Three clusters are asked for and two are free. The cluster of the old text does not count,
    // since that text has to stand until the new one is complete.
    EXPECT_EQ(writeAll(h, big), (int)(2 * cluster));
    // The write fell short, so the close fails and the old text stays in place. The check in
    // TearDown also shows that the clusters taken for the new text were given back.
    EXPECT_EQ(fatdrive::closeHandle(h), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(readAll({"CONFIG.SYS"}), "files=30\r\n");
    fatdrive::close();
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), "files=30\r\n");
}

// The last argument names each run after its kind of image; without it they would just be
// numbered.
INSTANTIATE_TEST_SUITE_P(Kinds, FatImage, ::testing::ValuesIn(images::ALL_KINDS),
                         [](const ::testing::TestParamInfo<KindCase> &kind) { return kind.param.name; });

// ---- finding the volume, and refusing what cannot be used

class ImageFiles : public ::testing::Test {
protected:
    void TearDown() override { fatdrive::close(); }
    // Returns the message of a refusal and "" on success. The drive then stays open, so the tests
    // also use this to open the image they go on to work with.
    std::string openError(const std::string &path, int partition = 0)
    {
        std::string error;
        if (fatdrive::open(path, partition, error)) return "";
        return error;
    }
    scenario::Folder folder;
};

TEST_F(ImageFiles, PartitionsArePickedByNumberOrTheFirstFatOne)
{
    images::Image image = images::make(images::MBR_LOGICAL, folder.path("disk.img"));
    images::put(image, "CONFIG.SYS", "logical\r\n");
    // Partition 0 asks for the first partition with a FAT file system, here the logical one.
    EXPECT_EQ(openError(image.path), "");
    EXPECT_EQ(readAll({"CONFIG.SYS"}), "logical\r\n");
    // Opened while the drive from above is still open, which must not stand in its way. Logical
    // partitions are numbered from 5, since 1 to 4 are the places in the MBR's own table.
    EXPECT_EQ(openError(image.path, 5), "");
    EXPECT_NE(openError(image.path, 1).find("partition 1 holds no FAT file system"), std::string::npos);
    EXPECT_NE(openError(image.path, 2).find("partition 2 holds no FAT file system"), std::string::npos);
    EXPECT_NE(openError(image.path, 7).find("has no partition 7"), std::string::npos);
}

// Damaged images of the emulators' formats: QEMU's words on them in one
// line naming the format, the file as it was, no qemu-nbd left behind.
TEST_F(ImageFiles, OtherFormatsQemuRefusesAreNamed)
{
    if (!images::qemuAvailable()) GTEST_SKIP() << "qemu-utils missing";
    struct Case {
        // A std::string with its length given, since the first case contains zero bytes at which a
        // C string would end.
        std::string head;
        const char *words;
    } cases[] = {
        {std::string("QFI\xfb\0\0\0\3", 8), "the qcow2 image"},
        {"KDMV", "the VMDK image"},
        {"# Disk DescriptorFile\n", "the VMDK image"},
        {"conectix", "the dynamic VHD image"},
        {"vhdxfile", "the VHDX image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        std::string path = folder.path("other.img");
        // Only the signature is real; the zeros after it make an image that is recognised by its
        // format but cannot be used.
        std::string bytes = c.head + std::string(4096 - c.head.size(), '\0');
        std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        std::string error = openError(path);
#ifdef BOOTPAD_LIBNBD
        // rfind from position 0 demands that the message begins with these words; what follows the
        // path is left open.
        EXPECT_EQ(error.rfind(std::string("cannot open ") + c.words + " " + path + ": ", 0), 0u) << error;
#else
        EXPECT_NE(error.find("built without libnbd"), std::string::npos) << error;
#endif
        // QEMU may have more than one line to say, but the message has to stay on one.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
        EXPECT_EQ(images::serversOf(path), "");
    }
    // The counterpart: without a signature the file is taken as a plain disk image, and the
    // complaint is about the missing file system.
    std::string plain = folder.path("zeros.img");
    std::ofstream(plain, std::ios::binary) << std::string(8192, '\0');
    EXPECT_NE(openError(plain).find("holds no FAT file system"), std::string::npos);
}

TEST_F(ImageFiles, AFixedVhdKeepsItsFooter)
{
    images::Image image = images::make(images::FAT16_32MB, folder.path("disk.vhd"));
    images::put(image, "CONFIG.SYS", "vhd\r\n");
    // A fixed VHD is a plain disk image followed by a footer of 512 bytes. The filler byte makes a
    // change anywhere in it show.
    std::string footer(512, '\x11');
    memcpy(&footer[0], "conectix", 8);
    // The disk type, four bytes with the highest first: 2 means a fixed disk.
    footer[60] = 0;
    footer[61] = 0;
    footer[62] = 0;
    footer[63] = 2;
    std::ofstream(image.path, std::ios::binary | std::ios::app).write(footer.data(), 512);
    ASSERT_EQ(openError(image.path), "");
    int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeAll(h, "edited\r\n"), 8);
    EXPECT_EQ(fatdrive::closeHandle(h), 0);
    fatdrive::close();
    // Read after the close, so that anything the drive wrote late is included.
    std::ifstream in(image.path, std::ios::binary);
    in.seekg(-512, std::ios::end);
    std::string tail(512, 0);
    in.read(&tail[0], 512);
    EXPECT_EQ(tail, footer);
    // A footer of type 3 is a dynamic disk.
    std::fstream patch(image.path, std::ios::binary | std::ios::in | std::ios::out);
    // 449 bytes before the end of the file is byte 63 of the footer, the low byte of the type.
    patch.seekp(-512 + 63, std::ios::end);
    patch.put(3);
    patch.close();
    EXPECT_NE(openError(image.path).find("dynamic VHD"), std::string::npos);
}

TEST_F(ImageFiles, AFullFixedRootRefusesTheNextFileAndStaysClean)
{
    images::Image image = images::make(images::FLOPPY_FAT12, folder.path("floppy.img"));
    ASSERT_EQ(openError(image.path), "");
    int made = 0;
    // Creates empty files until one is refused; made is then the number that fitted. Files without
    // contents take no clusters, so it is the slots of the root that run out, not the data area.
    for (;; made++) {
        std::string name = "F" + std::to_string(made) + ".TXT";
        int h = fatdrive::createNewHandle({name}, nullptr);
        if (h < 0) {
            EXPECT_EQ(errno, ENOSPC) << name;
            break;
        }
        ASSERT_EQ(fatdrive::closeHandle(h), 0);
        // Ends the test should the root never report that it is full.
        ASSERT_LT(made, 1000);
    }
    EXPECT_EQ(made, 224) << "a 1.44 MB floppy's root holds 224 entries";
    // CONFIG.SYS has no entry yet, so even a create handle needs a free slot, and the refusal
    // comes at the open rather than at the close.
    int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(errno, ENOSPC);
    // F7.TXT lies in the middle of the root, so the next file has to search for the freed slot and
    // cannot just go at the end.
    EXPECT_EQ(fatdrive::deleteFile({"F7.TXT"}), 0);
    h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    ASSERT_GE(h, 0) << "the freed slot is used again";
    EXPECT_EQ(writeAll(h, "files=30\r\n"), 10);
    EXPECT_EQ(fatdrive::closeHandle(h), 0);
    fatdrive::close();
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), "files=30\r\n");
    EXPECT_EQ(images::fsckProblems(image), "");
}

// The date and time words go from a file to its snapshot as they are, even
// where they name no moment of local time: an hour skipped when summer time
// began, a day 0 some tools write.
TEST_F(ImageFiles, AStampGoesToTheSnapshotWordForWord)
{
    // Copied because setenv may make the pointer from getenv stale; after that the pointer only
    // tells whether TZ was set at all.
    const char *oldZone = getenv("TZ");
    std::string keptZone = oldZone ? oldZone : "";
    // The zone is fixed because the skipped hour below exists in some zones only; tzset makes the
    // C library take it up.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    images::Image image = images::make(images::FAT16_32MB, folder.path("disk.img"));
    images::put(image, "CONFIG.SYS", "files=30\r\n");
    images::put(image, "AUTOEXEC.BAT", "@echo off\r\n");
    struct Case {
        const char *name, *snapshot;
        // The date is the year since 1980 << 9 | month << 5 | day, the time hour << 11 | minute <<
        // 5 | seconds / 2. The first case is 28 March 2021, 02:30, when clocks in Berlin went from
        // 02:00 to 03:00; the second is day 0 of February 1998, 10:03:08.
        uint16_t date, time;
    } cases[] = {
        {"CONFIG.SYS", "ED~0.TMP", (uint16_t)(41 << 9 | 3 << 5 | 28), (uint16_t)(2 << 11 | 30 << 5)},
        {"AUTOEXEC.BAT", "ED~1.TMP", (uint16_t)(18 << 9 | 2 << 5 | 0), (uint16_t)(10 << 11 | 3 << 5 | 4)},
    };
    {
        // The words written straight into the directory entries.
        std::fstream disk(image.path, std::ios::binary | std::ios::in | std::ios::out);
        std::string bytes((std::istreambuf_iterator<char>(disk)), {});
        for (const Case &c : cases) {
            // A directory entry stores the name without its dot, filled up with blanks to eight
            // characters: CONFIG.SYS is "CONFIG  SYS" and AUTOEXEC.BAT is "AUTOEXECBAT".
            std::string stored = std::string(c.name).substr(0, std::string(c.name).find('.'));
            stored.resize(8, ' ');
            stored += std::string(c.name).substr(std::string(c.name).find('.') + 1);
            size_t at = bytes.find(stored);
            ASSERT_NE(at, std::string::npos) << c.name;
            // Low byte first, and the time before the date, as the entry has them from byte 22 on.
            char words[4] = {(char)(c.time & 0xFF), (char)(c.time >> 8), (char)(c.date & 0xFF),
                             (char)(c.date >> 8)};
            disk.seekp((std::streamoff)(at + 22));
            disk.write(words, 4);
        }
    }
    // The stream was closed at the end of the block above, so the changed words are in the file
    // before the drive opens it.
    ASSERT_EQ(openError(image.path), "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int from = fatdrive::openHandle({c.name}, HANDLE_READ);
        ASSERT_GE(from, 0);
        FileStamp stamp;
        ASSERT_EQ(fatdrive::getFileTime(from, &stamp), 0);
        int to = fatdrive::createNewHandle({c.snapshot}, nullptr);
        ASSERT_GE(to, 0);
        EXPECT_EQ(writeAll(to, "copy\r\n"), 6);
        // Set after the write and before the close, which must not put the current time in its
        // place.
        EXPECT_EQ(fatdrive::setFileTime(to, &stamp), 0);
        EXPECT_EQ(fatdrive::closeHandle(to), 0);
        EXPECT_EQ(fatdrive::closeHandle(from), 0);
        FindRecord r;
        ASSERT_EQ(fatdrive::findFirst({}, c.snapshot, 0, &r), 0);
        // The search hands out the words of the entry as stored. Had they gone through local time
        // on the way, neither case could come back unchanged.
        EXPECT_EQ(r.date, c.date);
        EXPECT_EQ(r.time, c.time);
    }
    fatdrive::close();
    if (oldZone)
        setenv("TZ", keptZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Another program writing a file inside the image (mcopy -o) while bootpad
// has read it: bootpad's write is refused and the other program's text
// stays, as on a folder.  A file bootpad wrote itself it may write again.
TEST_F(ImageFiles, AFileAnotherProgramChangedIsNotWrittenOver)
{
    images::Image image = images::make(images::FLOPPY_FAT12, folder.path("floppy.img"));
    images::put(image, "AUTOEXEC.BAT", "@echo off\r\n");
    images::put(image, "CONFIG.SYS", "files=30\r\n");
    ASSERT_EQ(openError(image.path), "");
    // Both files are read first: a later change by another program is measured against what was
    // read here.
    EXPECT_EQ(readAll({"AUTOEXEC.BAT"}), "@echo off\r\n");
    EXPECT_EQ(readAll({"CONFIG.SYS"}), "files=30\r\n");
    int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeAll(h, "files=40\r\n"), 10);
    ASSERT_EQ(fatdrive::closeHandle(h), 0);
    // Goes into the image behind the open drive's back, so the drive has to notice it from the
    // image itself.
    images::put(image, "AUTOEXEC.BAT", "@echo on\r\nrem theirs\r\n");
    // Both ways of opening for writing are refused at the open, before a byte could be changed.
    for (int mode : {HANDLE_CREATE, HANDLE_READ_WRITE}) {
        EXPECT_EQ(fatdrive::openHandle({"AUTOEXEC.BAT"}, mode), -1);
        EXPECT_EQ(errno, ESTALE);
    }
    h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
    ASSERT_GE(h, 0) << "bootpad's own write is no change by another";
    EXPECT_EQ(writeAll(h, "files=50\r\n"), 10);
    EXPECT_EQ(fatdrive::closeHandle(h), 0);
    fatdrive::close();
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), "@echo on\r\nrem theirs\r\n");
    EXPECT_EQ(images::get(image, "CONFIG.SYS"), "files=50\r\n");
    EXPECT_EQ(images::fsckProblems(image), "");
}

TEST_F(ImageFiles, AnImageInUseOrReadOnlyIsRefused)
{
    images::Image image = images::make(images::FLOPPY_FAT12, folder.path("floppy.img"));
    std::string error;
    // The descriptor holds the lock until it is closed. The open below is refused although it
    // comes from the same process, so the lock counts for each open file and not for the process.
    int holder = fatimage::openLocked(image.path, error);
    ASSERT_GE(holder, 0) << error;
    EXPECT_EQ(openError(image.path), image.path + " is in use by another program; shut the emulator down first");
    close(holder);
    EXPECT_EQ(openError(image.path), "");
    fatdrive::close();
    // The other kinds of lock: flock (the flock command's) and a POSIX
    // record lock, each taken on a descriptor of its own.
    for (int kind = 0; kind < 2; kind++) {
        SCOPED_TRACE(kind == 0 ? "flock" : "POSIX lock");
        int fd = ::open(image.path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock lock;
        // Start and length stay 0, which for a record lock means the whole file.
        memset(&lock, 0, sizeof lock);
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(kind == 0 ? flock(fd, LOCK_EX) : fcntl(fd, F_SETLK, &lock), 0);
        // One attempt for each lock: closing any descriptor of a file drops the POSIX locks its
        // process has on it, so a second attempt might find the image free.
        EXPECT_EQ(openError(image.path), image.path + " is in use by another program; shut the emulator down first");
        close(fd);
        // Closing the descriptor released the lock, so the same image opens now; it is closed
        // again to leave the next round a free file.
        EXPECT_EQ(openError(image.path), "");
        fatdrive::close();
    }
    // Comes last, since the locks above need the file opened for writing.
    chmod(image.path.c_str(), 0444);
    EXPECT_NE(openError(image.path).find("is read-only"), std::string::npos);
}

}  // namespace
