// libFuzzer target: mounting a disk image and a few writes to it.  The
// input gives the boot sector, the start of the FAT and the root folder
// (with what follows it) of a small FAT12, FAT16 or FAT32 image, laid into
// a sparse file of a chosen size where the boot sector says they go.  The
// image is opened as bootpad opens one; when it is taken, its root is
// listed, CONFIG.SYS read and some files written, renamed and deleted.
// Nothing may crash, leak, or make the file larger than it was; an image
// refused is not written at all.
//
// FUZZ_TRACE=1 prints whether each input mounted, or why not.
//
// Input: one byte choosing the file's size, one byte of operations, 512
// bytes of boot sector, two bytes of FAT length and that many bytes of FAT
// (into every copy), then the root folder's bytes and the clusters after.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host/fat/drive.h"
#include "platform/platform.h"

namespace {

std::string imagePath;

[[noreturn]] void fail(const char *what, long long a, long long b)
{
    fprintf(stderr, "invariant broken: %s (%lld, %lld)\n", what, a, b);
    abort();
}

uint32_t le16(const uint8_t *p) { return (uint32_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

void put(int fd, uint64_t at, const uint8_t *bytes, size_t count, uint64_t size)
{
    if (at >= size || count == 0) return;
    if (count > size - at) count = (size_t)(size - at);
    if (pwrite(fd, bytes, count, (off_t)at) != (ssize_t)count) fail("cannot write the image", (long long)at, 0);
}

// The image file of the input; its size.
uint64_t makeImage(const uint8_t *data, size_t size)
{
    static const uint64_t sizes[8] = {1474560, 368640, 65536, 2949120, 1048576, 16u << 20, 40960000, 34603008};
    uint64_t fileSize = sizes[data[0] & 7];
    const uint8_t *boot = data + 2;
    int fd = open(imagePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, (off_t)fileSize) != 0) fail("cannot make the image", 0, 0);
    put(fd, 0, boot, 512, fileSize);
    const uint8_t *rest = boot + 512;
    size_t left = size - 514;
    size_t fatLength = 0;
    if (left >= 2) {
        fatLength = le16(rest);
        rest += 2;
        left -= 2;
        if (fatLength > left) fatLength = left;
    }
    // Where the boot sector puts things, in 64 bits whatever it says.
    uint64_t bps = le16(boot + 11), reserved = le16(boot + 14), fats = boot[16];
    uint64_t rootEntries = le16(boot + 17), spc = boot[13];
    uint64_t fatSectors = le16(boot + 22) ? le16(boot + 22) : le32(boot + 36);
    if (fats > 4) fats = 4;
    for (uint64_t copy = 0; copy < fats; copy++)
        put(fd, (reserved + copy * fatSectors) * bps, rest, fatLength, fileSize);
    rest += fatLength;
    left -= fatLength;
    uint64_t root = (reserved + fats * fatSectors) * bps;
    if (rootEntries == 0) {  // FAT32: the root is a cluster chain
        uint64_t cluster = le32(boot + 44);
        root += (cluster >= 2 ? cluster - 2 : 0) * spc * bps;
    }
    put(fd, root, rest, left, fileSize);
    close(fd);
    return fileSize;
}

int writeBytes(int handle, size_t count, char fill)
{
    std::string bytes(count, fill);
    int32_t n = fatdrive::writeHandle(handle, bytes.data(), (uint16_t)count);
    return fatdrive::closeHandle(handle) == 0 && n == (int32_t)count ? 0 : -1;
}

void exercise(uint8_t operations)
{
    FindRecord record;
    char first[13] = "";
    int listed = 0;
    for (int r = fatdrive::findFirst({}, "*.*", 0x37, &record); r == 0 && listed < 64;
         r = fatdrive::findNext(&record), listed++)
        if (!first[0] && !(record.attribute & 0x10)) memcpy(first, record.name, sizeof first);
    int h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_READ);
    if (h >= 0) {
        char buffer[4096];
        for (int i = 0; i < 64 && fatdrive::readHandle(h, buffer, sizeof buffer) > 0; i++) {
        }
        fatdrive::closeHandle(h);
    }
    if (operations & 1) {
        h = fatdrive::openHandle({"CONFIG.SYS"}, HANDLE_CREATE);
        if (h >= 0) writeBytes(h, operations & 0x10 ? 3000 : 40, 'c');
    }
    if (operations & 2) {
        h = fatdrive::createNewHandle({"NEW.TXT"}, nullptr);
        if (h >= 0) writeBytes(h, 700, 'n');
    }
    if (operations & 4) fatdrive::renameFile({"AUTOEXEC.BAT"}, {"AUTOEXEC.OLD"});
    if (operations & 8) fatdrive::replaceFile({"NEW.TXT"}, {"CONFIG.SYS"});
    if ((operations & 0x20) && first[0]) fatdrive::deleteFile({first});
    if (operations & 0x40) {
        h = fatdrive::openHandle({first[0] ? first : "X"}, HANDLE_READ_WRITE);
        if (h >= 0) {
            fatdrive::seekHandle(h, 0, SEEK_FROM_END);
            writeBytes(h, 513, 'a');
        }
    }
    DiskSpace space;
    fatdrive::diskFree(&space);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    imagePath = std::string(base) + "/bootpad-fuzz-image-" + std::to_string(getpid()) + ".img";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 514) return 0;
    uint64_t fileSize = makeImage(data, size);
    struct stat before, after;
    if (stat(imagePath.c_str(), &before) != 0) fail("no image", 0, 0);
    std::string error;
    bool opened = fatdrive::open(imagePath, 0, error);
    if (getenv("FUZZ_TRACE")) fprintf(stderr, "%s\n", opened ? "mounted" : error.c_str());
    if (opened) {
        exercise(data[1]);
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        fail("a refusal not told in one line", (long long)error.size(), 0);
    }
    fatdrive::close();
    if (stat(imagePath.c_str(), &after) != 0) fail("the image went", 0, 0);
    if ((uint64_t)after.st_size != fileSize) fail("the image changed size", (long long)fileSize, (long long)after.st_size);
    if (!opened && (after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec))
        fail("a refused image was written", 0, 0);
    unlink(imagePath.c_str());
    return 0;
}
