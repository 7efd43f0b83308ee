// Finding the FAT volume in a disk image's bytes (an MBR partition,
// primary or logical, or the whole disk): plain code over fat::Disk, shared
// with the Windows program.  The image file itself is image.cpp's.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/image/image.h"
#include "platform/host/image/format.h"
#include "platform/host/fat/volume.h"
#include "platform/host/fat/volume_internal.h"

namespace fatimage {

namespace {

using fat::le16;
using fat::le32;

// An MBR's (or EBR's) partition table: four entries of 16 bytes.
enum { MBR_TABLE = 446, PART_ENTRY = 16, PART_STATUS = 0, PART_TYPE = 4, PART_START = 8, PART_SECTORS = 12 };

bool readDisk(const fat::Disk &disk, uint64_t at, uint8_t *buffer, size_t count)
{
    return at + count <= disk.bytes && disk.read(at, buffer, count) == 0;
}

bool bootJump(const uint8_t *b)
{
    return b[fat::BOOT_JUMP] == 0xE9 || b[fat::BOOT_JUMP] == 0xEB || b[fat::BOOT_JUMP] == 0x69;
}

// A boot sector with a BPB a FAT driver would take.
bool fatBootSector(const uint8_t *b)
{
    return bootJump(b) && fat::bootSectorFault(b).empty();
}

// The bytes the boot sector says its file system takes, in 64 bits.
uint64_t fileSystemBytes(const uint8_t *b)
{
    uint32_t total = le16(b + fat::BOOT_TOTAL_SECTORS_16);
    if (!total) total = le32(b + fat::BOOT_TOTAL_SECTORS_32);
    return (uint64_t)total * le16(b + fat::BOOT_BYTES_PER_SECTOR);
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
        const uint8_t *e = mbr + MBR_TABLE + i * PART_ENTRY;
        if (e[PART_TYPE] == 0) continue;
        Partition p{i + 1, e[PART_TYPE], le32(e + PART_START), le32(e + PART_SECTORS)};
        if (extendedType(p.type) && extended == 0) extended = p.start;
        out.push_back(p);
    }
    if (!extended) return out;
    uint64_t ebr = extended;
    for (int number = 5; number < 64; number++) {
        uint8_t b[512];
        if (!readDisk(disk, ebr * 512, b, sizeof b) || b[fat::BOOT_SIGNATURE] != 0x55 || b[fat::BOOT_SIGNATURE + 1] != 0xAA) break;
        const uint8_t *e = b + MBR_TABLE;
        if (e[PART_TYPE] != 0)
            out.push_back(Partition{number, e[PART_TYPE], ebr + le32(e + PART_START), le32(e + PART_SECTORS)});
        const uint8_t *link = b + MBR_TABLE + PART_ENTRY;
        if (!extendedType(link[PART_TYPE]) || le32(link + PART_START) == 0) break;
        ebr = extended + le32(link + PART_START);
    }
    return out;
}

}  // namespace

std::string inUse(const std::string &path)
{
    return path + " is in use by another program; shut the emulator down first";
}

fat::Result locate(const fat::Disk &disk, const std::string &path, int partition, uint64_t &offset,
                   uint64_t &limit, std::string &error)
{
    uint64_t size = disk.bytes;
    offset = 0;
    limit = 0;
    // The volume may use the disk up to its end (a fixed VHD's footer left
    // out) and never past it.
    uint64_t end = size;
    uint8_t foot[512];
    if (size >= 1024 && readDisk(disk, size - 512, foot, sizeof foot) && imageformat::fixedVhdFooter(foot))
        end = size - 512;
    uint8_t b[512];
    if (size < 512 || !readDisk(disk, 0, b, sizeof b)) {
        error = path + " is too small to be a disk image";
        return EIO;
    }
    bool mbr = b[fat::BOOT_SIGNATURE] == 0x55 && b[fat::BOOT_SIGNATURE + 1] == 0xAA;
    bool noPartitions = true;
    for (int i = 0; mbr && i < 4; i++) {
        const uint8_t *e = b + MBR_TABLE + i * PART_ENTRY;
        if (e[PART_STATUS] != 0 && e[PART_STATUS] != 0x80) mbr = false;
        if (e[PART_TYPE] != 0) noPartitions = false;
    }
    if (partition == 0 && bootJump(b) && (fatBootSector(b) || !mbr || noPartitions)) {
        // A floppy or superfloppy: its boot sector, even a damaged one (whose
        // zero bytes would read as an empty partition table), is told about.
        std::string fault = fat::bootSectorFault(b);
        if (!fault.empty()) {
            error = path + ": " + fault;
            return EIO;
        }
        if (fileSystemBytes(b) > end) {
            error = path + ": the file system (" + std::to_string(fileSystemBytes(b)) +
                    " bytes) is larger than the image file (" + std::to_string(end) + " bytes)";
            return EIO;
        }
        limit = end;
        return 0;
    }
    if (!mbr) {
        error = partition ? path + " has no partition table" : path + " holds no FAT file system";
        return EIO;
    }
    for (const Partition &p : partitions(disk, b)) {
        if (partition ? p.number != partition : !fatType(p.type)) continue;
        std::string named = path + ": partition " + std::to_string(p.number);
        uint8_t boot[512];
        if (extendedType(p.type) || !readDisk(disk, p.start * 512, boot, sizeof boot) || !bootJump(boot)) {
            error = named + " holds no FAT file system";
            return EIO;
        }
        std::string fault = fat::bootSectorFault(boot);
        if (!fault.empty()) {
            error = named + ": " + fault;
            return EIO;
        }
        uint64_t start = p.start * 512, bytes = p.sectors * 512;
        if (fileSystemBytes(boot) > bytes) {
            error = named + ": the file system (" + std::to_string(fileSystemBytes(boot)) +
                    " bytes) is larger than its partition (" + std::to_string(bytes) + " bytes)";
            return EIO;
        }
        if (start + fileSystemBytes(boot) > end) {
            error = named + ": the file system runs past the end of the image file (" +
                    std::to_string(end) + " bytes)";
            return EIO;
        }
        offset = start;
        limit = std::min(start + bytes, end) - offset;
        return 0;
    }
    if (partition)
        error = path + " has no partition " + std::to_string(partition);
    else
        error = path + " has no FAT partition (types 01, 04, 06, 0B, 0C, 0E)";
    return EIO;
}

}  // namespace fatimage
