// The FAT volume's directories (slots, adding and removing entries with
// their long names) and replacing a file's contents.
#include <errno.h>
#include <string.h>

#include <algorithm>

#include "platform/host/fat/volume_internal.h"

namespace fat {

// ---- directories

Result Volume::readDir(uint32_t dir, std::vector<uint8_t> &bytes) const
{
    // Directory 0 is the fixed root area, which has no chain: its size comes from rootEntries and
    // it is read in one piece.
    if (dir == 0) {
        bytes.assign((size_t)rootEntries * ENTRY_SIZE, 0);
        return readBytes((uint64_t)firstRootSector * bytesPerSector, bytes.data(), bytes.size());
    }
    std::vector<uint32_t> clusters;
    if (Result r = chain(dir, clusters)) return r;
    bytes.assign(clusters.size() * clusterBytes(), 0);
    for (size_t i = 0; i < clusters.size(); i++)
        if (Result r = readBytes(clusterOffset(clusters[i]), &bytes[i * clusterBytes()], clusterBytes()))
            return r;
    return 0;
}

// Walks the raw slots up to the end mark and returns the 8.3 entries, each with its own slot and
// the first slot of its long name. With long-name parts in slots 4 and 5 and the 8.3 entry in 6,
// longNameFirst is 4 and slot.index is 6.
Result Volume::list(uint32_t dir, std::vector<Entry> &out) const
{
    out.clear();
    std::vector<uint8_t> bytes;
    if (Result r = readDir(dir, bytes)) return r;
    uint32_t longStart = 0;
    bool inLong = false;
    for (uint32_t i = 0; (size_t)(i + 1) * ENTRY_SIZE <= bytes.size(); i++) {
        const uint8_t *e = &bytes[(size_t)i * ENTRY_SIZE];
        if (e[DIR_NAME] == NAME_END) break;
        if (e[DIR_NAME] == NAME_FREE) {
            inLong = false;
            continue;
        }
        // Tested before the label bit, which a long-name part has set too. The part flagged
        // LONG_NAME_LAST comes first on the disk, so it restarts the run even when one is open.
        if ((e[DIR_ATTRIBUTES] & 0x3F) == ATTR_LONG_NAME) {
            if (!inLong || (e[DIR_NAME] & LONG_NAME_LAST)) longStart = i;
            inLong = true;
            continue;
        }
        if (e[DIR_ATTRIBUTES] & ATTR_LABEL) {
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
    return 0;
}

// The name is compared in its on-disk form, as dosName builds it: upper case and padded with
// spaces.
Result Volume::lookup(uint32_t dir, const uint8_t name[11], Entry &out) const
{
    std::vector<Entry> entries;
    if (Result r = list(dir, entries)) return r;
    for (const Entry &e : entries)
        if (memcmp(e.raw, name, 11) == 0) {
            out = e;
            return 0;
        }
    return ENOENT;
}

// A directory's clusters may lie apart, so the index goes through the chain: with 2048-byte
// clusters, slot 130 is byte 4160, 64 bytes into the third cluster. A slot past the end gives EIO.
Result Volume::slotOffset(uint32_t dir, uint32_t index, uint64_t &at) const
{
    uint64_t byte = (uint64_t)index * ENTRY_SIZE;
    if (dir == 0) {
        if (index >= rootEntries) return EIO;
        at = (uint64_t)firstRootSector * bytesPerSector + byte;
        return 0;
    }
    std::vector<uint32_t> clusters;
    if (Result r = chain(dir, clusters)) return r;
    size_t n = (size_t)(byte / clusterBytes());
    if (n >= clusters.size()) return EIO;
    at = clusterOffset(clusters[n]) + byte % clusterBytes();
    return 0;
}

Result Volume::writeSlot(uint32_t dir, uint32_t index, const uint8_t raw[ENTRY_SIZE])
{
    uint64_t at;
    if (Result r = slotOffset(dir, index, at)) return r;
    return writeBytes(at, raw, ENTRY_SIZE);
}

// Writes a lone 8.3 entry into the first free or end slot. It does not look for an entry of the
// same name; the caller must do that first.
Result Volume::addEntry(uint32_t dir, const uint8_t raw[ENTRY_SIZE], Entry &out)
{
    std::vector<uint8_t> bytes;
    if (Result r = readDir(dir, bytes)) return r;
    uint32_t slots = (uint32_t)(bytes.size() / ENTRY_SIZE), index = 0;
    while (index < slots && bytes[(size_t)index * ENTRY_SIZE] != NAME_END &&
           bytes[(size_t)index * ENTRY_SIZE] != NAME_FREE)
        index++;
    if (index == slots) {
        if (dir == 0) return ENOSPC;
        // One more cluster, zeroed on the disk before the chain takes it in.
        std::vector<uint32_t> clusters, fresh;
        if (Result r = chain(dir, clusters)) return r;
        if (Result r = findFree(1, fresh)) return r;
        std::vector<uint8_t> zeros(clusterBytes(), 0);
        if (Result r = writeBytes(clusterOffset(fresh[0]), zeros.data(), zeros.size())) return r;
        // The zeros must be on the disk before the link is: after a crash the directory would
        // otherwise take the cluster's old bytes for entries.
        if (Result r = sync()) return r;
        setNext(fresh[0], endMark());
        setNext(clusters.back(), fresh[0]);
        nextFree = fresh[0] + 1;
        if (Result r = flush()) return r;
        if (Result r = sync()) return r;
    }
    // After growth, index still equals the old slot count, which is now the first slot of the new
    // cluster.
    if (Result r = writeSlot(dir, index, raw)) return r;
    if (Result r = sync()) return r;
    memcpy(out.raw, raw, ENTRY_SIZE);
    out.slot.dir = dir;
    out.slot.index = index;
    out.longNameFirst = index;
    return 0;
}

// Marks the long-name slots free first and the 8.3 slot last. The file's clusters stay allocated:
// freeing them is a separate freeChain call, made after this one.
Result Volume::removeEntry(const Entry &entry)
{
    for (uint32_t i = entry.longNameFirst; i <= entry.slot.index; i++) {
        uint8_t raw[ENTRY_SIZE];
        if (i == entry.slot.index)
            memcpy(raw, entry.raw, ENTRY_SIZE);
        else {
            std::vector<uint8_t> bytes;
            if (Result r = readDir(entry.slot.dir, bytes)) return r;
            if ((size_t)(i + 1) * ENTRY_SIZE > bytes.size()) return EIO;
            memcpy(raw, &bytes[(size_t)i * ENTRY_SIZE], ENTRY_SIZE);
        }
        raw[DIR_NAME] = NAME_FREE;
        if (Result r = writeSlot(entry.slot.dir, i, raw)) return r;
    }
    return sync();
}

// The whole chain is read before any link is cleared, since clearing a link loses the way to the
// next cluster. A broken chain gives EIO with nothing freed.
Result Volume::freeChain(uint32_t first)
{
    std::vector<uint32_t> clusters;
    if (Result r = chain(first, clusters)) return r;
    for (uint32_t c : clusters) setNext(c, 0);
    if (Result r = flush()) return r;
    return sync();
}

// ---- whole operations

Result Volume::replaceContents(Entry &entry, const std::string &data, uint16_t date, uint16_t time)
{
    // A FAT directory entry holds a size below 4 GiB; the casts below rely on it.
    if (data.size() > 0xFFFFFFFFu) return EFBIG;
    uint32_t cs = clusterBytes();
    uint32_t count = (uint32_t)((data.size() + cs - 1) / cs);
    std::vector<uint32_t> fresh;
    // The old chain is still allocated here, so the new contents must fit in the free clusters
    // alone. Empty data needs none.
    if (Result r = findFree(count, fresh)) return r;
    std::vector<uint8_t> piece(cs);
    for (uint32_t i = 0; i < count; i++) {
        // With 4096-byte clusters, 10000 bytes take three: the last piece holds 1808 bytes and is
        // filled up with zeros.
        size_t from = (size_t)i * cs, n = std::min<size_t>(cs, data.size() - from);
        memcpy(piece.data(), data.data() + from, n);
        memset(piece.data() + n, 0, cs - n);
        if (Result r = writeBytes(clusterOffset(fresh[i]), piece.data(), cs)) return r;
    }
    if (count) {
        if (Result r = sync()) return r;
    }
    for (uint32_t i = 0; i < count; i++) setNext(fresh[i], i + 1 < count ? fresh[i + 1] : endMark());
    if (count) {
        nextFree = fresh.back() + 1;
        if (Result r = flush()) return r;
        if (Result r = sync()) return r;
    }
    uint32_t old = entry.cluster();
    Entry updated = entry;
    updated.setCluster(count ? fresh[0] : 0);
    updated.setSize((uint32_t)data.size());
    updated.setStamp(date, time);
    updated.raw[DIR_ATTRIBUTES] |= ATTR_ARCH;
    // This write switches the file from old contents to new. The new data and its chain are synced
    // before it, and the old chain is freed only after it, so the entry on the disk names a
    // complete chain throughout.
    if (Result r = writeSlot(updated.slot.dir, updated.slot.index, updated.raw)) return r;
    if (Result r = sync()) return r;
    // Set before the old chain is freed: if freeChain fails, the caller gets an error but its
    // entry already names the new contents.
    entry = updated;
    return old ? freeChain(old) : 0;
}

}  // namespace fat
