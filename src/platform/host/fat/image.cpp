// Disk image files and their partitions: see image.h.
#include "platform/host/fat/image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/host/fat/format.h"

namespace fatimage {

namespace {

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool readAt(int fd, uint64_t at, uint8_t *buffer, size_t count)
{
    ssize_t n = pread(fd, buffer, count, (off_t)at);
    return n == (ssize_t)count;
}

bool readDisk(const fat::Disk &disk, uint64_t at, uint8_t *buffer, size_t count)
{
    return at + count <= disk.bytes && disk.read(at, buffer, count);
}

// A boot sector with a BPB a FAT driver would take.
bool fatBootSector(const uint8_t *b)
{
    bool jump = b[0] == 0xE9 || b[0] == 0xEB || b[0] == 0x69;
    uint32_t bps = (uint32_t)(b[11] | b[12] << 8), spc = b[13];
    uint32_t reserved = (uint32_t)(b[14] | b[15] << 8);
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
    uint64_t start, sectors;  // in 512-byte sectors
};

// The partitions of an MBR table, numbered as Linux numbers them.
std::vector<Partition> partitions(const fat::Disk &disk, const uint8_t *mbr)
{
    std::vector<Partition> out;
    uint64_t extended = 0;
    for (int i = 0; i < 4; i++) {
        const uint8_t *e = mbr + 446 + i * 16;
        if (e[4] == 0) continue;
        Partition p{i + 1, e[4], le32(e + 8), le32(e + 12)};
        if (extendedType(p.type) && extended == 0) extended = p.start;
        out.push_back(p);
    }
    if (!extended) return out;
    uint64_t ebr = extended;
    for (int number = 5; number < 64; number++) {
        uint8_t b[512];
        if (!readDisk(disk, ebr * 512, b, sizeof b) || b[510] != 0x55 || b[511] != 0xAA) break;
        const uint8_t *e = b + 446;
        if (e[4] != 0) out.push_back(Partition{number, e[4], ebr + le32(e + 8), le32(e + 12)});
        const uint8_t *link = b + 446 + 16;
        if (!extendedType(link[4]) || le32(link + 8) == 0) break;
        ebr = extended + le32(link + 8);
    }
    return out;
}

}  // namespace

std::string inUse(const std::string &path)
{
    return path + " is in use by another program; shut the emulator down first";
}

int openFile(const std::string &path, std::string &error)
{
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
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
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        error = path + " is read-only; bootpad must write to the image";
        close(fd);
        return -1;
    }
    return fd;
}

bool lockFile(int fd, const std::string &path, std::string &error)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    int e = errno;
    if (e == EAGAIN || e == EACCES)
        error = inUse(path);
    else
        error = "cannot lock the image " + path + ": " + strerror(e);
    return false;
}

int openLocked(const std::string &path, std::string &error)
{
    int fd = openFile(path, error);
    if (fd >= 0 && !lockFile(fd, path, error)) {
        close(fd);
        return -1;
    }
    return fd;
}

uint64_t fileSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    if (!S_ISBLK(st.st_mode)) return (uint64_t)st.st_size;
    off_t end = lseek(fd, 0, SEEK_END);
    return end > 0 ? (uint64_t)end : 0;
}

imageformat::Format formatOf(int fd)
{
    uint8_t head[512] = {}, foot[512];
    uint64_t size = fileSize(fd);
    ssize_t n = pread(fd, head, sizeof head, 0);
    bool footer = size >= 1024 && readAt(fd, size - 512, foot, sizeof foot);
    return imageformat::detect(head, n > 0 ? (size_t)n : 0, footer ? foot : nullptr);
}

bool locate(const fat::Disk &disk, const std::string &path, int partition, uint64_t &offset,
            uint64_t &limit, std::string &error)
{
    uint64_t size = disk.bytes;
    offset = 0;
    limit = 0;
    // A fixed VHD: raw sectors with a footer, which stays as it is.
    uint8_t foot[512];
    if (size >= 1024 && readDisk(disk, size - 512, foot, sizeof foot) && imageformat::fixedVhdFooter(foot))
        limit = size - 512;
    uint8_t b[512];
    if (size < 512 || !readDisk(disk, 0, b, sizeof b)) {
        error = path + " is too small to be a disk image";
        return false;
    }
    if (partition == 0 && fatBootSector(b)) return true;
    bool mbr = b[510] == 0x55 && b[511] == 0xAA;
    for (int i = 0; mbr && i < 4; i++)
        if (b[446 + i * 16] != 0 && b[446 + i * 16] != 0x80) mbr = false;
    if (!mbr) {
        error = partition ? path + " has no partition table" : path + " holds no FAT file system";
        return false;
    }
    for (const Partition &p : partitions(disk, b)) {
        if (partition ? p.number != partition : !fatType(p.type)) continue;
        uint8_t boot[512];
        if (extendedType(p.type) || !readDisk(disk, p.start * 512, boot, sizeof boot) || !fatBootSector(boot)) {
            error = path + ": partition " + std::to_string(p.number) + " holds no FAT file system";
            return false;
        }
        offset = p.start * 512;
        uint64_t end = (p.start + p.sectors) * 512;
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
