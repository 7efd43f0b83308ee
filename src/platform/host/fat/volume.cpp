// The FAT file system of an image (see volume.h): the boot sector and
// reading and writing the image's bytes.
#include "platform/host/fat/volume.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/fat/volume_internal.h"

namespace fat {

namespace {

bool powerOfTwo(uint32_t v)
{
    return v && !(v & (v - 1));
}

}  // namespace

// ---- boot sector

bool Volume::mount(int imageFd, uint64_t at, uint64_t usable, std::string &error)
{
    fd = imageFd;
    offset = at;
    limit = usable;
    uint8_t b[512];
    if (!readBytes(0, b, sizeof b)) {
        error = "cannot read the boot sector";
        return false;
    }
    bytesPerSector = le16(b + 11);
    sectorsPerCluster = b[13];
    reservedSectors = le16(b + 14);
    fatCount = b[16];
    rootEntries = le16(b + 17);
    totalSectors = le16(b + 19) ? le16(b + 19) : le32(b + 32);
    fatSectors = le16(b + 22) ? le16(b + 22) : le32(b + 36);
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !powerOfTwo(bytesPerSector) ||
        !powerOfTwo(sectorsPerCluster) || reservedSectors == 0 || fatCount == 0 || fatCount > 4 ||
        fatSectors == 0 || totalSectors == 0 || (b[21] != 0xF0 && b[21] < 0xF8)) {
        error = "no FAT file system there (the boot sector is not one)";
        return false;
    }
    uint32_t rootSectors = (rootEntries * ENTRY_SIZE + bytesPerSector - 1) / bytesPerSector;
    firstRootSector = reservedSectors + fatCount * fatSectors;
    firstDataSector = firstRootSector + rootSectors;
    if (firstDataSector >= totalSectors) {
        error = "the boot sector's layout leaves no room for data";
        return false;
    }
    clusterCount = (totalSectors - firstDataSector) / sectorsPerCluster;
    type = clusterCount < 4085 ? 12 : clusterCount < 65525 ? 16 : 32;
    if (type == 32) {
        rootCluster = le32(b + 44);
        fsInfoSector = le16(b + 48);
        if (rootEntries != 0 || !validCluster(rootCluster)) {
            error = "the FAT32 boot sector is damaged";
            return false;
        }
    }
    // The FAT may not claim more clusters than it has room for.
    uint64_t entries = (uint64_t)fatSectors * bytesPerSector * 2 / (type == 12 ? 3 : type / 8);
    if (entries < clusterCount + 2) clusterCount = (uint32_t)std::max<uint64_t>(entries, 2) - 2;
    if (limit && (uint64_t)totalSectors * bytesPerSector > limit) {
        error = "the file system is larger than the image";
        return false;
    }
    table.assign((size_t)fatSectors * bytesPerSector, 0);
    if (!readBytes((uint64_t)reservedSectors * bytesPerSector, table.data(), table.size())) {
        error = "cannot read the FAT";
        return false;
    }
    freeCount = 0;
    for (uint32_t c = 2; c < clusterCount + 2; c++)
        if (next(c) == 0) freeCount++;
    nextFree = 2;
    fsInfo = false;
    if (type == 32 && fsInfoSector && fsInfoSector < reservedSectors) {
        uint8_t s[512];
        if (readBytes((uint64_t)fsInfoSector * bytesPerSector, s, sizeof s) &&
            le32(s) == 0x41615252 && le32(s + 484) == 0x61417272 && le32(s + 508) == 0xAA550000) {
            fsInfo = true;
            uint32_t hint = le32(s + 492);
            if (validCluster(hint)) nextFree = hint;
        }
    }
    dirty = false;
    noteTimes();
    return true;
}

// ---- data

bool Volume::readBytes(uint64_t at, void *buffer, size_t count) const
{
    uint8_t *p = (uint8_t *)buffer;
    while (count) {
        ssize_t n = pread(fd, p, count, (off_t)(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A sparse or short image reads as zeros past its end.
        if (n == 0) {
            memset(p, 0, count);
            return true;
        }
        p += n;
        at += (uint64_t)n;
        count -= (size_t)n;
    }
    return true;
}

bool Volume::writeBytes(uint64_t at, const void *buffer, size_t count)
{
    if (limit && at + count > limit) {
        errno = ENOSPC;
        return false;
    }
    const uint8_t *p = (const uint8_t *)buffer;
    while (count) {
        ssize_t n = pwrite(fd, p, count, (off_t)(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        at += (uint64_t)n;
        count -= (size_t)n;
    }
    return true;
}

uint64_t Volume::clusterOffset(uint32_t cluster) const
{
    return ((uint64_t)firstDataSector + (uint64_t)(cluster - 2) * sectorsPerCluster) * bytesPerSector;
}

long Volume::readFile(const std::vector<uint32_t> &clusters, uint32_t size, uint64_t position,
                      void *buffer, size_t count) const
{
    if (position >= size) return 0;
    count = (size_t)std::min<uint64_t>(count, size - position);
    uint32_t cs = clusterBytes();
    size_t done = 0;
    while (done < count) {
        uint64_t at = position + done;
        size_t index = (size_t)(at / cs);
        if (index >= clusters.size()) {
            errno = EIO;
            return -1;
        }
        size_t within = (size_t)(at % cs);
        size_t piece = std::min<size_t>(count - done, cs - within);
        if (!readBytes(clusterOffset(clusters[index]) + within, (uint8_t *)buffer + done, piece)) return -1;
        done += piece;
    }
    return (long)done;
}

}  // namespace fat
