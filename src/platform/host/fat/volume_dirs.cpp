// The FAT volume's directories (slots, adding and removing entries with
// their long names) and replacing a file's contents.
#include <errno.h>
#include <string.h>

#include <algorithm>

#include "platform/host/fat/volume_internal.h"

namespace fat {

// ---- directories

bool Volume::readDir(uint32_t dir, std::vector<uint8_t> &bytes) const
{
    if (dir == 0) {
        bytes.assign((size_t)rootEntries * ENTRY_SIZE, 0);
        return readBytes((uint64_t)firstRootSector * bytesPerSector, bytes.data(), bytes.size());
    }
    std::vector<uint32_t> clusters;
    if (!chain(dir, clusters)) return false;
    bytes.assign(clusters.size() * clusterBytes(), 0);
    for (size_t i = 0; i < clusters.size(); i++)
        if (!readBytes(clusterOffset(clusters[i]), &bytes[i * clusterBytes()], clusterBytes()))
            return false;
    return true;
}

bool Volume::list(uint32_t dir, std::vector<Entry> &out) const
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (!readDir(dir, bytes)) return false;
    uint32_t longStart = 0;
    bool inLong = false;
    for (uint32_t i = 0; (size_t)(i + 1) * ENTRY_SIZE <= bytes.size(); i++) {
        const uint8_t *e = &bytes[(size_t)i * ENTRY_SIZE];
        if (e[0] == 0) break;
        if (e[0] == 0xE5) {
            inLong = false;
            continue;
        }
        if ((e[11] & 0x3F) == ATTR_LONG_NAME) {
            if (!inLong || (e[0] & 0x40)) longStart = i;
            inLong = true;
            continue;
        }
        if (e[11] & ATTR_LABEL) {
            inLong = false;
            continue;
        }
        Entry entry;
        memcpy(entry.raw, e, ENTRY_SIZE);
        entry.slot.dir = dir;
        entry.slot.index = i;
        entry.longNameFirst = inLong ? longStart : i;
        inLong = false;
        out.push_back(entry);
    }
    return true;
}

int Volume::lookup(uint32_t dir, const uint8_t name[11], Entry &out) const
{
    std::vector<Entry> entries;
    if (!list(dir, entries)) return EIO;
    for (const Entry &e : entries)
        if (memcmp(e.raw, name, 11) == 0) {
            out = e;
            return 0;
        }
    return ENOENT;
}

bool Volume::slotOffset(uint32_t dir, uint32_t index, uint64_t &at) const
{
    uint64_t byte = (uint64_t)index * ENTRY_SIZE;
    if (dir == 0) {
        if (index >= rootEntries) {
            errno = EIO;
            return false;
        }
        at = (uint64_t)firstRootSector * bytesPerSector + byte;
        return true;
    }
    std::vector<uint32_t> clusters;
    if (!chain(dir, clusters)) return false;
    size_t n = (size_t)(byte / clusterBytes());
    if (n >= clusters.size()) {
        errno = EIO;
        return false;
    }
    at = clusterOffset(clusters[n]) + byte % clusterBytes();
    return true;
}

bool Volume::writeSlot(uint32_t dir, uint32_t index, const uint8_t raw[ENTRY_SIZE])
{
    uint64_t at;
    return slotOffset(dir, index, at) && writeBytes(at, raw, ENTRY_SIZE);
}

int Volume::addEntry(uint32_t dir, const uint8_t raw[ENTRY_SIZE], Entry &out)
{
    std::vector<uint8_t> bytes;
    if (!readDir(dir, bytes)) return EIO;
    uint32_t slots = (uint32_t)(bytes.size() / ENTRY_SIZE), index = 0;
    while (index < slots && bytes[(size_t)index * ENTRY_SIZE] != 0 &&
           bytes[(size_t)index * ENTRY_SIZE] != 0xE5)
        index++;
    if (index == slots) {
        if (dir == 0) return ENOSPC;
        // One more cluster, zeroed on the disk before the chain takes it in.
        std::vector<uint32_t> clusters, fresh;
        if (!chain(dir, clusters)) return EIO;
        if (!findFree(1, fresh)) return ENOSPC;
        std::vector<uint8_t> zeros(clusterBytes(), 0);
        if (!writeBytes(clusterOffset(fresh[0]), zeros.data(), zeros.size()) || !sync()) return EIO;
        setNext(fresh[0], endMark());
        setNext(clusters.back(), fresh[0]);
        nextFree = fresh[0] + 1;
        if (!flush() || !sync()) return EIO;
    }
    if (!writeSlot(dir, index, raw) || !sync()) return EIO;
    memcpy(out.raw, raw, ENTRY_SIZE);
    out.slot.dir = dir;
    out.slot.index = index;
    out.longNameFirst = index;
    return 0;
}

bool Volume::removeEntry(const Entry &entry)
{
    for (uint32_t i = entry.longNameFirst; i <= entry.slot.index; i++) {
        uint8_t raw[ENTRY_SIZE];
        if (i == entry.slot.index)
            memcpy(raw, entry.raw, ENTRY_SIZE);
        else {
            std::vector<uint8_t> bytes;
            if (!readDir(entry.slot.dir, bytes) || (size_t)(i + 1) * ENTRY_SIZE > bytes.size()) return false;
            memcpy(raw, &bytes[(size_t)i * ENTRY_SIZE], ENTRY_SIZE);
        }
        raw[0] = 0xE5;
        if (!writeSlot(entry.slot.dir, i, raw)) return false;
    }
    return sync();
}

bool Volume::freeChain(uint32_t first)
{
    std::vector<uint32_t> clusters;
    if (!chain(first, clusters)) return false;
    for (uint32_t c : clusters) setNext(c, 0);
    return flush() && sync();
}

// ---- whole operations

int Volume::replaceContents(Entry &entry, const std::string &data, uint16_t date, uint16_t time)
{
    // A FAT directory entry holds a size below 4 GiB; the casts below rely on it.
    if (data.size() > 0xFFFFFFFFu) return EFBIG;
    uint32_t cs = clusterBytes();
    uint32_t count = (uint32_t)((data.size() + cs - 1) / cs);
    std::vector<uint32_t> fresh;
    if (!findFree(count, fresh)) return ENOSPC;
    std::vector<uint8_t> piece(cs);
    for (uint32_t i = 0; i < count; i++) {
        size_t from = (size_t)i * cs, n = std::min<size_t>(cs, data.size() - from);
        memcpy(piece.data(), data.data() + from, n);
        memset(piece.data() + n, 0, cs - n);
        if (!writeBytes(clusterOffset(fresh[i]), piece.data(), cs)) return errno == ENOSPC ? ENOSPC : EIO;
    }
    if (count && !sync()) return EIO;
    for (uint32_t i = 0; i < count; i++) setNext(fresh[i], i + 1 < count ? fresh[i + 1] : endMark());
    if (count) {
        nextFree = fresh.back() + 1;
        if (!flush() || !sync()) return EIO;
    }
    uint32_t old = entry.cluster();
    Entry updated = entry;
    updated.setCluster(count ? fresh[0] : 0);
    updated.setSize((uint32_t)data.size());
    updated.setStamp(date, time);
    updated.raw[11] |= ATTR_ARCH;
    if (!writeSlot(updated.slot.dir, updated.slot.index, updated.raw) || !sync()) return EIO;
    entry = updated;
    if (old && !freeChain(old)) return EIO;
    return 0;
}

}  // namespace fat
