// Disk image files and their partitions: see image.h.
#include "platform/host/fat/image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace fatimage {

namespace {

// Opens a disk image under a lock and works out which bytes of it hold a FAT volume. openLocked
// yields a descriptor that the caller must close, and locate then reads through it. locate first
// turns away container formats, then takes a FAT boot sector at the very start, and last walks the
// MBR partition table with its chain of logical partitions. Its answer is a byte offset and a byte
// limit, where a limit of 0 means no bound. Failures leave a message in error.
uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// A short read counts as failure, so callers never look at a half-filled sector; pread also leaves
// the descriptor's file position alone.
bool readAt(int fd, uint64_t at, uint8_t *buffer, size_t count)
{
    ssize_t n = pread(fd, buffer, count, (off_t)at);
    return n == (ssize_t)count;
}

// A boot sector with a BPB a FAT driver would take.
bool fatBootSector(const uint8_t *b)
{
    bool jump = b[0] == 0xE9 || b[0] == 0xEB || b[0] == 0x69;
    uint32_t bps = (uint32_t)(b[11] | b[12] << 8), spc = b[13];
    uint32_t reserved = (uint32_t)(b[14] | b[15] << 8);
    // The test spc & (spc - 1) is zero only for powers of two: 8 & 7 gives 0, 6 & 5 gives 4. Zero
    // would pass it too, hence the separate check on spc.
    return jump && (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && spc &&
           !(spc & (spc - 1)) && reserved >= 1 && b[16] >= 1 && b[16] <= 2 &&
           (b[21] == 0xF0 || b[21] >= 0xF8);
}

bool fatType(uint8_t t)
{
    return t == 0x01 || t == 0x04 || t == 0x06 || t == 0x0B || t == 0x0C || t == 0x0E;
}

bool extendedType(uint8_t t)
{
    return t == 0x05 || t == 0x0F || t == 0x85;
}

struct Partition {
    int number;
    uint8_t type;
    // Held in 64 bits although the table stores 32, so that multiplying by 512 cannot wrap.
    uint64_t start, sectors;  // in 512-byte sectors
};

// The partitions of an MBR table, numbered as Linux numbers them.
std::vector<Partition> partitions(int fd, const uint8_t *mbr)
{
    std::vector<Partition> out;
    uint64_t extended = 0;
    for (int i = 0; i < 4; i++) {
        const uint8_t *e = mbr + 446 + i * 16;
        if (e[4] == 0) continue;
        // The number comes from the slot, not from a count of used slots: with slot 2 empty, slot
        // 3 is still partition 3.
        Partition p{i + 1, e[4], le32(e + 8), le32(e + 12)};
        if (extendedType(p.type) && extended == 0) extended = p.start;
        out.push_back(p);
    }
    if (!extended) return out;
    uint64_t ebr = extended;
    // The bound also ends a chain of links that loops back on itself.
    for (int number = 5; number < 64; number++) {
        uint8_t b[512];
        if (!readAt(fd, ebr * 512, b, sizeof b) || b[510] != 0x55 || b[511] != 0xAA) break;
        const uint8_t *e = b + 446;
        // A logical partition's start counts from its own table sector, while the link to the next
        // table counts from the start of the extended partition. With the extended partition at
        // 1000, an entry start of 63 gives 1063, and a link of 500 gives the next table at 1500.
        if (e[4] != 0) out.push_back(Partition{number, e[4], ebr + le32(e + 8), le32(e + 12)});
        const uint8_t *link = b + 446 + 16;
        if (!extendedType(link[4]) || le32(link + 8) == 0) break;
        ebr = extended + le32(link + 8);
    }
    return out;
}

// The converter line for image formats that are not raw; empty for raw.
std::string otherFormat(int fd, const std::string &path, uint64_t size, uint64_t &limit)
{
    uint8_t head[512] = {};
    // An unreadable first sector passes as raw here; locate then reports the file as too small.
    if (!readAt(fd, 0, head, sizeof head)) return std::string();
    std::string convert = "; make a raw copy first, for example: qemu-img convert -f ";
    std::string to = " -O raw " + path + " disk.img";
    if (memcmp(head, "QFI\xfb", 4) == 0) return path + " is a qcow2 image" + convert + "qcow2" + to;
    if (memcmp(head, "KDMV", 4) == 0 || memcmp(head, "# Disk DescriptorFile", 21) == 0 ||
        memcmp(head, "COWD", 4) == 0)
        return path + " is a VMDK image" + convert + "vmdk" + to;
    if (memcmp(head + 64, "\x7f\x10\xda\xbe", 4) == 0)
        return path + " is a VirtualBox VDI image" + convert + "vdi" + to;
    uint8_t foot[512] = {};
    if (memcmp(head, "conectix", 8) == 0) return path + " is a dynamic VHD image" + convert + "vpc" + to;
    if (size >= 1024 && readAt(fd, size - 512, foot, sizeof foot) && memcmp(foot, "conectix", 8) == 0) {
        // The footer's fields are big-endian, unlike those of the partition table.
        if (be32(foot + 60) != 2) return path + " is a dynamic VHD image" + convert + "vpc" + to;
        // Fixed: raw sectors with a footer, which stays as it is.
        limit = size - 512;
    }
    return std::string();
}

}  // namespace

int openLocked(const std::string &path, std::string &error, bool readOnly)
{
    int fd = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        int e = errno;
        if (e == EACCES || e == EROFS || e == EPERM)
            error = path + " is read-only; bootpad must write to the image (" + strerror(e) + ")";
        else
            error = "cannot open the image " + path + ": " + strerror(e);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        error = path + " is not a disk image file";
        close(fd);
        return -1;
    }
    // Read-only as the file says, even to root, as for files on the drive.
    if (!readOnly && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        error = path + " is read-only; bootpad must write to the image";
        close(fd);
        return -1;
    }
    struct flock lock;
    // Zero start and length cover the whole file however far it grows, and an OFD lock requires
    // l_pid to be 0.
    memset(&lock, 0, sizeof lock);
    lock.l_type = readOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to the open file description, so it lasts until the last descriptor for it
    // is closed. F_SETLK does not wait: a conflict fails at once.
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        int e = errno;
        if (e == EAGAIN || e == EACCES)
            error = path + " is in use by another program; shut the emulator down first";
        else
            error = "cannot lock the image " + path + ": " + strerror(e);
        close(fd);
        return -1;
    }
    return fd;
}

bool locate(int fd, const std::string &path, int partition, uint64_t &offset, uint64_t &limit,
            std::string &error)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    uint64_t size = (uint64_t)st.st_size;
    if (S_ISBLK(st.st_mode)) {
        // For a block device st_size does not give the capacity, so the end is sought instead; a
        // failed seek becomes size 0 and is refused below as too small.
        off_t end = lseek(fd, 0, SEEK_END);
        size = end > 0 ? (uint64_t)end : 0;
    }
    offset = 0;
    limit = 0;
    error = otherFormat(fd, path, size, limit);
    if (!error.empty()) return false;
    uint8_t b[512];
    if (size < 512 || !readAt(fd, 0, b, sizeof b)) {
        error = path + " is too small to be a disk image";
        return false;
    }
    // Tested before the partition table because a FAT boot sector usually ends in 55 AA as well. A
    // caller who names a partition skips this.
    if (partition == 0 && fatBootSector(b)) return true;
    bool mbr = b[510] == 0x55 && b[511] == 0xAA;
    // A boot sector of another file system can carry 55 AA too; a real table has only 00 or 80h in
    // its four status bytes.
    for (int i = 0; mbr && i < 4; i++)
        if (b[446 + i * 16] != 0 && b[446 + i * 16] != 0x80) mbr = false;
    if (!mbr) {
        error = partition ? path + " has no partition table" : path + " holds no FAT file system";
        return false;
    }
    for (const Partition &p : partitions(fd, b)) {
        // A named partition is taken whatever its type byte, save an extended one. With partition
        // 0 the first FAT type decides: if its boot sector fails, later partitions are not tried.
        if (partition ? p.number != partition : !fatType(p.type)) continue;
        uint8_t boot[512];
        if (extendedType(p.type) || !readAt(fd, p.start * 512, boot, sizeof boot) || !fatBootSector(boot)) {
            error = path + ": partition " + std::to_string(p.number) + " holds no FAT file system";
            return false;
        }
        offset = p.start * 512;
        uint64_t end = (p.start + p.sectors) * 512;
        // Until here limit is an end position in the image, set only for a fixed VHD; the nearer
        // end wins and is then made a length. A start of 2048 and 20480 sectors give offset
        // 1048576, end 11534336 and limit 10485760.
        if (!limit || end < limit) limit = end;
        limit -= offset;
        return true;
    }
    if (partition)
        error = path + " has no partition " + std::to_string(partition);
    else
        error = path + " has no FAT partition (types 01, 04, 06, 0B, 0C, 0E)";
    return false;
}

}  // namespace fatimage
