// The FAT file system of an image (see volume.h): the boot sector and
// reading and writing the image's bytes.
#include "platform/host/fat/volume.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "platform/host/image/disk.h"
#include "platform/host/fat/volume_internal.h"

namespace fat {

namespace {

// Mounts a FAT volume and moves bytes between its clusters and the image. mount must succeed
// before anything else is used: it checks the boot sector, derives the layout in sectors, loads
// the first FAT into memory and sets up the free-space figures. Positions given to readBytes and
// writeBytes count from the volume's boot sector, and the two add the volume's offset in the
// image. readFile builds on clusterOffset and readBytes to follow a chain that the caller has
// already collected.
bool powerOfTwo(uint32_t v)
{
    return v && !(v & (v - 1));
}

// Prints the low byte alone, as two digits: 12h for 0x12.
std::string hex(uint32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string(1, digits[v >> 4 & 15]) + digits[v & 15] + "h";
}

}  // namespace

// ---- boot sector

std::string bootSectorFault(const uint8_t *b)
{
    // The checks run in order and the first failure is the one reported. Passing them guarantees
    // mount nonzero sector and cluster sizes to divide by.
    uint32_t bytesPerSector = le16(b + BOOT_BYTES_PER_SECTOR), sectorsPerCluster = b[BOOT_SECTORS_PER_CLUSTER];
    uint32_t fats = b[BOOT_FAT_COUNT], media = b[BOOT_MEDIA];
    std::string field = "the boot sector's ";
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !powerOfTwo(bytesPerSector))
        return field + "bytes per sector (" + std::to_string(bytesPerSector) + ") is not 512, 1024, 2048 or 4096";
    if (!powerOfTwo(sectorsPerCluster))
        return field + "sectors per cluster (" + std::to_string(sectorsPerCluster) + ") is not a power of two";
    if (le16(b + BOOT_RESERVED_SECTORS) == 0) return field + "reserved sectors (0) leave no room for itself";
    if (fats < 1 || fats > 2) return field + "number of FATs (" + std::to_string(fats) + ") is not 1 or 2";
    if (media != 0xF0 && media < 0xF8) return field + "media byte (" + hex(media) + ") is not one";
    return std::string();
}

Result Volume::mount(Disk &image, uint64_t at, uint64_t usable, std::string &error)
{
    // These three come first because readBytes already needs them for the boot sector. A failed
    // mount leaves them set, along with whatever fields were filled before the fault.
    disk = &image;
    offset = at;
    limit = usable;
    uint8_t b[512];
    if (readBytes(0, b, sizeof b)) {
        error = "cannot read the boot sector";
        return EIO;
    }
    error = bootSectorFault(b);
    if (!error.empty()) return EIO;
    bytesPerSector = le16(b + BOOT_BYTES_PER_SECTOR);
    sectorsPerCluster = b[BOOT_SECTORS_PER_CLUSTER];
    reservedSectors = le16(b + BOOT_RESERVED_SECTORS);
    fatCount = b[BOOT_FAT_COUNT];
    rootEntries = le16(b + BOOT_ROOT_ENTRIES);
    uint32_t total16 = le16(b + BOOT_TOTAL_SECTORS_16), fat16 = le16(b + BOOT_FAT_SECTORS_16);
    // The 16-bit field wins when it is nonzero; zero means that the count is in the 32-bit field.
    // The FAT size below follows the same rule.
    totalSectors = total16 ? total16 : le32(b + BOOT_TOTAL_SECTORS_32);
    fatSectors = fat16 ? fat16 : le32(b + BOOT_FAT_SECTORS_32);
    std::string field = "the boot sector's ";
    if (totalSectors == 0) {
        error = field + "total sectors (0) leave no file system";
        return EIO;
    }
    if (fatSectors == 0) {
        error = field + "sectors per FAT (0) leave no FAT";
        return EIO;
    }
    // Every size in 64 bits: a field of 2^31 sectors times two FATs must
    // not wrap into a layout that looks sound.
    uint64_t bytes = (uint64_t)totalSectors * bytesPerSector;
    if (limit && bytes > limit) {
        error = "the file system (" + std::to_string(bytes) + " bytes) is larger than the image (" +
                std::to_string(limit) + " bytes)";
        return EIO;
    }
    uint64_t fatsEnd = (uint64_t)reservedSectors + (uint64_t)fatCount * fatSectors;
    if (fatsEnd >= totalSectors) {
        error = field + "sectors per FAT (" + std::to_string(fatSectors) + ") do not fit in its " +
                std::to_string(totalSectors) + " sectors";
        return EIO;
    }
    // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, 14 sectors of 512. With
    // no root entries, as FAT32 requires, this is 0 and the data starts right after the FATs.
    uint64_t rootSectors = ((uint64_t)rootEntries * ENTRY_SIZE + bytesPerSector - 1) / bytesPerSector;
    if (fatsEnd + rootSectors >= totalSectors) {
        error = field + "root entries (" + std::to_string(rootEntries) + ") leave no room for data";
        return EIO;
    }
    firstRootSector = (uint32_t)fatsEnd;
    firstDataSector = (uint32_t)(fatsEnd + rootSectors);
    // The check above keeps this subtraction from wrapping. A floppy of 2880 sectors with 1
    // reserved, two FATs of 9 and 14 root sectors has its data at sector 33 and 2847 clusters of
    // one sector.
    clusterCount = (totalSectors - firstDataSector) / sectorsPerCluster;
    // The cluster count alone decides the type, not any label in the boot sector: 4084 clusters
    // are FAT12, 4085 are FAT16, 65525 are FAT32.
    type = clusterCount < 4085 ? 12 : clusterCount < 65525 ? 16 : 32;
    if (type == 32) {
        rootCluster = le32(b + BOOT_ROOT_CLUSTER);
        fsInfoSector = le16(b + BOOT_FSINFO_SECTOR);
        // FAT32 keeps its root in an ordinary cluster chain, so a fixed root area or a root
        // cluster out of range is refused.
        if (rootEntries != 0 || !validCluster(rootCluster)) {
            error = "the FAT32 boot sector is damaged";
            return EIO;
        }
    }
    // The FAT may not claim more clusters than it has room for.
    uint64_t entries = (uint64_t)fatSectors * bytesPerSector * 2 / (type == 12 ? 3 : type / 8);
    if (entries < clusterCount + 2) clusterCount = (uint32_t)std::max<uint64_t>(entries, 2) - 2;
    // The FAT lies inside the file system and the file system inside the
    // image: the table is never larger than the image file.
    try {
        table.assign((size_t)fatSectors * bytesPerSector, 0);
    } catch (const std::bad_alloc &) {
        error = "not enough memory for its FAT";
        return EIO;
    }
    if (readBytes((uint64_t)reservedSectors * bytesPerSector, table.data(), table.size())) {
        error = "cannot read the FAT";
        return EIO;
    }
    freeCount = 0;
    // Cluster numbers begin at 2, so the last one is clusterCount + 1. The free count comes from
    // the FAT itself, not from the FSInfo sector.
    for (uint32_t c = 2; c < clusterCount + 2; c++)
        if (next(c) == 0) freeCount++;
    nextFree = 2;
    fsInfo = false;
    // FSInfo is optional: a sector number of 0 or outside the reserved area, a failed read or a
    // wrong signature leaves fsInfo false, and the mount still succeeds.
    if (type == 32 && fsInfoSector && fsInfoSector < reservedSectors) {
        uint8_t s[512];
        if (readBytes((uint64_t)fsInfoSector * bytesPerSector, s, sizeof s) == 0 &&
            le32(s + FSINFO_LEAD_SIGNATURE) == 0x41615252 && le32(s + FSINFO_STRUCT_SIGNATURE) == 0x61417272 &&
            le32(s + FSINFO_TRAIL_SIGNATURE) == 0xAA550000) {
            fsInfo = true;
            uint32_t hint = le32(s + FSINFO_NEXT_FREE);
            // An out-of-range hint, such as FFFFFFFFh for unknown, leaves the search starting at
            // cluster 2.
            if (validCluster(hint)) nextFree = hint;
        }
    }
    dirty = false;
    noteTimes();
    return 0;
}

// ---- data

Result Volume::readBytes(uint64_t at, void *buffer, size_t count) const
{
    return disk->read(offset + at, buffer, count);
}

Result Volume::writeBytes(uint64_t at, const void *buffer, size_t count)
{
    // Refused whole, before a byte is written, so a write cannot run past the volume's share into
    // the next partition or a VHD footer.
    if (limit && at + count > limit) return ENOSPC;
    return disk->write(offset + at, buffer, count);
}

uint64_t Volume::clusterOffset(uint32_t cluster) const
{
    // The cluster must be 2 or more, or the subtraction wraps. With data at sector 33 and one
    // 512-byte sector per cluster, cluster 5 lies at (33 + 3) * 512 = 18432.
    return ((uint64_t)firstDataSector + (uint64_t)(cluster - 2) * sectorsPerCluster) * bytesPerSector;
}

Result Volume::readFile(const std::vector<uint32_t> &clusters, uint32_t size, uint64_t position,
                        void *buffer, size_t count, size_t &done) const
{
    done = 0;
    // Reading at or past the end is no error: it gives 0 with done at 0.
    if (position >= size) return 0;
    count = (size_t)std::min<uint64_t>(count, size - position);
    uint32_t cs = clusterBytes();
    while (done < count) {
        uint64_t at = position + done;
        size_t index = (size_t)(at / cs);
        // A size past the chain's end: what the chain holds, then an error.
        if (index >= clusters.size()) return done ? 0 : EIO;
        size_t within = (size_t)(at % cs);
        // Each piece stops at a cluster's end, as the next cluster may lie anywhere. With 512-byte
        // clusters and a size of 1300, asking for 1000 bytes at 500 is cut to 800 and read as 12,
        // 512 and 276.
        size_t piece = std::min<size_t>(count - done, cs - within);
        // On a failed read, done still tells how many bytes of the earlier pieces are in the
        // buffer.
        if (Result r = readBytes(clusterOffset(clusters[index]) + within, (uint8_t *)buffer + done, piece)) return r;
        done += piece;
    }
    return 0;
}

}  // namespace fat
