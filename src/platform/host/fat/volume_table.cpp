// The FAT volume's tables: cluster links, chains, free clusters, writing
// the copies, and noticing another program's writes.
#include <errno.h>
#include <string.h>

#include "platform/host/image/disk.h"
#include "platform/host/fat/volume_internal.h"

namespace fat {

// ---- the FAT

uint32_t Volume::next(uint32_t c) const
{
    // Two FAT12 entries share three bytes: cluster 4 is the low 12 bits at byte 6, cluster 5 the
    // high 12 bits at byte 7. A cluster past the table reads as an end mark.
    if (type == 12) {
        size_t at = c + c / 2;
        if (at + 1 >= table.size()) return 0xFFF;
        uint32_t v = le16(&table[at]);
        return c & 1 ? v >> 4 : v & 0xFFF;
    }
    if (type == 16) return (size_t)c * 2 + 1 < table.size() ? le16(&table[(size_t)c * 2]) : 0xFFFF;
    return (size_t)c * 4 + 3 < table.size() ? le32(&table[(size_t)c * 4]) & 0x0FFFFFFF : 0x0FFFFFFF;
}

// Changes only the table in memory; flush writes it out. The cluster must lie inside the table, as
// this is not checked here.
void Volume::setNext(uint32_t c, uint32_t value)
{
    uint32_t old = next(c);
    size_t at, width;
    if (type == 12) {
        at = c + c / 2;
        width = 2;
        uint32_t v = le16(&table[at]);
        v = c & 1 ? (v & 0x000F) | (value & 0xFFF) << 4 : (v & 0xF000) | (value & 0xFFF);
        put16(&table[at], v);
    } else if (type == 16) {
        at = (size_t)c * 2;
        width = 2;
        put16(&table[at], value);
    } else {
        at = (size_t)c * 4;
        width = 4;
        // The top four bits are reserved: kept as they are.
        put32(&table[at], (le32(&table[at]) & 0xF0000000) | (value & 0x0FFFFFFF));
    }
    // The free count moves only when a cluster goes between free and used, not when a used one is
    // linked elsewhere.
    if (old == 0 && value != 0) freeCount--;
    if (old != 0 && value == 0) freeCount++;
    // A FAT12 entry can straddle two sectors: with 512-byte sectors, cluster 341 starts at byte
    // 511 and dirties sectors 0 and 1.
    uint32_t first = (uint32_t)(at / bytesPerSector), last = (uint32_t)((at + width - 1) / bytesPerSector);
    if (!dirty) {
        dirtyFirst = first;
        dirtyLast = last;
        dirty = true;
    }
    dirtyFirst = std::min(dirtyFirst, first);
    dirtyLast = std::max(dirtyLast, last);
}

bool Volume::endOfChain(uint32_t value) const
{
    return value >= (type == 12 ? 0xFF8u : type == 16 ? 0xFFF8u : 0x0FFFFFF8u);
}

uint32_t Volume::endMark() const
{
    return type == 12 ? 0xFFF : type == 16 ? 0xFFFF : 0x0FFFFFFF;
}

// Cluster 0, an empty file, gives an empty chain and success. A looping chain is caught once it
// has more clusters than the volume.
Result Volume::chain(uint32_t first, std::vector<uint32_t> &out) const
{
    out.clear();
    if (first == 0) return 0;
    uint32_t c = first;
    while (true) {
        if (!validCluster(c) || out.size() > clusterCount) return EIO;
        out.push_back(c);
        uint32_t n = next(c);
        if (endOfChain(n)) return 0;
        c = n;
    }
}

// Only picks clusters: until setNext links them, a second call finds the same ones. The search
// starts at nextFree and wraps to 2, so with 100 clusters 101 is followed by 2.
Result Volume::findFree(uint32_t count, std::vector<uint32_t> &out) const
{
    out.clear();
    if (count > freeCount) return ENOSPC;
    uint32_t c = validCluster(nextFree) ? nextFree : 2;
    for (uint32_t seen = 0; seen < clusterCount && out.size() < count; seen++) {
        if (next(c) == 0) out.push_back(c);
        c = c + 1 < clusterCount + 2 ? c + 1 : 2;
    }
    return out.size() < count ? ENOSPC : 0;
}

Result Volume::flush()
{
    if (!dirty) return 0;
    size_t from = (size_t)dirtyFirst * bytesPerSector;
    size_t bytes = (size_t)(dirtyLast - dirtyFirst + 1) * bytesPerSector;
    // The last copy first: a crash between copies leaves the first, the one
    // a disk check trusts, as it was.
    for (uint32_t copy = fatCount; copy-- > 0;) {
        uint64_t at = ((uint64_t)reservedSectors + (uint64_t)copy * fatSectors) * bytesPerSector + from;
        if (Result r = writeBytes(at, &table[from], bytes)) return r;
    }
    // Cleared only once every copy is written, so a flush that failed on one can be repeated.
    dirty = false;
    if (fsInfo) {
        // The free count and the next-free hint lie side by side.
        uint8_t hint[8];
        put32(hint, freeCount);
        put32(hint + FSINFO_NEXT_FREE - FSINFO_FREE_COUNT, nextFree);
        return writeBytes((uint64_t)fsInfoSector * bytesPerSector + FSINFO_FREE_COUNT, hint, sizeof hint);
    }
    return 0;
}

void Volume::noteTimes()
{
    disk->times(seenModified, seenChanged);
}

// The times are noted after the disk's sync so that changedElsewhere does not take this volume's
// own writes for another program's. A run of writes must therefore end here.
Result Volume::sync()
{
    Result r = disk->sync();
    noteTimes();
    return r;
}

bool Volume::changedElsewhere() const
{
    struct timespec modified, changed;
    disk->times(modified, changed);
    return modified.tv_sec != seenModified.tv_sec || modified.tv_nsec != seenModified.tv_nsec ||
           changed.tv_sec != seenChanged.tv_sec || changed.tv_nsec != seenChanged.tv_nsec;
}

}  // namespace fat
