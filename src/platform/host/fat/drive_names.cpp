// The image drive's files by name: exists, attributes, rename, replace,
// delete, free space.
#include <errno.h>
#include <string.h>

#include <vector>

#include "platform/host/fat/drive_internal.h"

namespace fatdrive {

namespace {

// Drops an entry's long name, keeping the 8.3 entry.
bool dropLongName(fat::Entry &e)
{
    if (e.longNameFirst == e.slot.index) return true;
    fat::Entry longPart = e;
    longPart.slot.index = e.slot.index - 1;
    std::vector<uint8_t> bytes;
    if (!volume.readDir(e.slot.dir, bytes)) return false;
    memcpy(longPart.raw, &bytes[(size_t)longPart.slot.index * fat::ENTRY_SIZE], fat::ENTRY_SIZE);
    if (!volume.removeEntry(longPart)) return false;
    e.longNameFirst = e.slot.index;
    return true;
}

// The entry under a new name in its own directory, in place.
int renameInPlace(fat::Entry e, const uint8_t name[11])
{
    if (!dropLongName(e)) return DOS_ACCESS_DENIED;
    memcpy(e.raw, name, 11);
    if (!volume.writeSlot(e.slot.dir, e.slot.index, e.raw) || !volume.sync())
        return DOS_ACCESS_DENIED;
    return 0;
}

}  // namespace

int fileExists(const Parts &path)
{
    if (!current()) return DOS_FILE_NOT_FOUND;
    fat::Entry e;
    bool root;
    return find(path, e, root) ? DOS_FILE_NOT_FOUND : 0;
}

int getFileAttributes(const Parts &path)
{
    if (!current()) return -1;
    fat::Entry e;
    bool root;
    if (find(path, e, root)) return -1;
    return root ? fat::ATTR_DIR : e.attributes() & 0x3F;
}

int setFileAttributes(const Parts &path, int attributes)
{
    if (!current()) return DOS_ACCESS_DENIED;
    fat::Entry e;
    bool root;
    if (int r = find(path, e, root)) return dosError(r);
    if (root) return DOS_ACCESS_DENIED;
    // The directory and label bits are the file system's own.
    e.raw[11] = (uint8_t)((e.raw[11] & (fat::ATTR_DIR | fat::ATTR_LABEL)) | (attributes & 0x27));
    changed();
    if (!volume.writeSlot(e.slot.dir, e.slot.index, e.raw) || !volume.sync())
        return DOS_ACCESS_DENIED;
    return 0;
}

int renameFile(const Parts &from, const Parts &to)
{
    if (!current()) return DOS_ACCESS_DENIED;
    fat::Entry e, there;
    bool root;
    if (int r = find(from, e, root)) return dosError(r);
    if (root || to.empty()) return DOS_ACCESS_DENIED;
    uint32_t dir;
    if (parentDir(to, dir)) return DOS_PATH_NOT_FOUND;
    uint8_t name[11];
    if (!fat::dosName(to.back(), name)) return DOS_PATH_NOT_FOUND;
    int r = lookup(dir, to.back(), there);
    if (r == 0 || r == EIO) return DOS_ACCESS_DENIED;
    changed();
    if (dir == e.slot.dir) return renameInPlace(e, name);
    // Into another folder: the new entry first, so a crash leaves the file
    // under one name or both, never none.  Folders stay where they are.
    if (e.attributes() & fat::ATTR_DIR) return DOS_ACCESS_DENIED;
    uint8_t raw[fat::ENTRY_SIZE];
    memcpy(raw, e.raw, sizeof raw);
    memcpy(raw, name, 11);
    fat::Entry added;
    if (volume.addEntry(dir, raw, added) || !volume.removeEntry(e)) return DOS_ACCESS_DENIED;
    return 0;
}

int replaceFile(const Parts &from, const Parts &to)
{
    if (!current()) return DOS_ACCESS_DENIED;
    fat::Entry e, old;
    bool root;
    if (int r = find(from, e, root)) return dosError(r);
    if (root || to.empty()) return DOS_ACCESS_DENIED;
    uint32_t dir;
    if (parentDir(to, dir)) return DOS_PATH_NOT_FOUND;
    int r = lookup(dir, to.back(), old);
    if (r == EIO) return DOS_ACCESS_DENIED;
    if (r == ENOENT) return renameFile(from, to);
    if (old.attributes() & fat::ATTR_DIR) return DOS_ACCESS_DENIED;
    if (old.slot.dir == e.slot.dir && old.slot.index == e.slot.index) return 0;
    changed();
    uint8_t name[11];
    memcpy(name, old.raw, 11);
    uint32_t perSector = volume.bytesPerSector / fat::ENTRY_SIZE;
    if (old.slot.dir == e.slot.dir && old.slot.index / perSector == e.slot.index / perSector) {
        // Both entries in one sector: the file takes the new contents and
        // the other name goes in a single write.
        if (!dropLongName(old) || !dropLongName(e)) return DOS_ACCESS_DENIED;
        uint32_t first = e.slot.index / perSector * perSector;
        std::vector<uint8_t> sector(volume.bytesPerSector);
        uint64_t at;
        if (!volume.slotOffset(e.slot.dir, first, at) || !volume.readBytes(at, sector.data(), sector.size()))
            return DOS_ACCESS_DENIED;
        uint8_t *target = &sector[(size_t)(old.slot.index - first) * fat::ENTRY_SIZE];
        memcpy(target, e.raw, fat::ENTRY_SIZE);
        memcpy(target, name, 11);
        sector[(size_t)(e.slot.index - first) * fat::ENTRY_SIZE] = 0xE5;
        if (!volume.writeBytes(at, sector.data(), sector.size()) || !volume.sync())
            return DOS_ACCESS_DENIED;
        if (old.cluster() && !volume.freeChain(old.cluster())) return DOS_ACCESS_DENIED;
        return 0;
    }
    // Elsewhere: the old file goes first, then the new one takes its name,
    // so a crash leaves the file missing at worst, never both gone.
    if (!volume.removeEntry(old) || (old.cluster() && !volume.freeChain(old.cluster())))
        return DOS_ACCESS_DENIED;
    changed();
    if (dir == e.slot.dir) return renameInPlace(e, name);
    return renameFile(from, to);
}

// The snapshot's bytes and date become the file's in the one write of the
// file's entry (replaceContents): the file keeps its entry, and with it its
// name and place, so at every moment it is there, old or given back.  Only
// then does the snapshot go.  Giving back by renaming the snapshot over the
// file would, where the two entries lie in different sectors, take the
// file's entry away before the snapshot's is renamed.
int giveBackFile(const Parts &from, const Parts &to)
{
    if (!current()) return DOS_ACCESS_DENIED;
    fat::Entry snap, file;
    bool root;
    if (int r = find(from, snap, root)) return dosError(r);
    if (root || to.empty() || (snap.attributes() & fat::ATTR_DIR)) return DOS_ACCESS_DENIED;
    int r = find(to, file, root);
    if (r == ENOENT) return renameFile(from, to);
    if (r) return dosError(r);
    if (root || (file.attributes() & fat::ATTR_DIR)) return DOS_ACCESS_DENIED;
    std::vector<uint32_t> clusters;
    if (!volume.chain(snap.cluster(), clusters)) return DOS_ACCESS_DENIED;
    std::string data(snap.size(), '\0');
    if (volume.readFile(clusters, snap.size(), 0, &data[0], data.size()) != (long)data.size()) return DOS_ACCESS_DENIED;
    changed();
    if (volume.replaceContents(file, data, snap.date(), snap.time())) return DOS_ACCESS_DENIED;
    return deleteFile(from);
}

int deleteFile(const Parts &path)
{
    if (!current()) return DOS_ACCESS_DENIED;
    fat::Entry e;
    bool root;
    if (int r = find(path, e, root)) return dosError(r);
    if (root || (e.attributes() & (fat::ATTR_DIR | ATTR_READ_ONLY))) return DOS_ACCESS_DENIED;
    changed();
    if (!volume.removeEntry(e)) return DOS_ACCESS_DENIED;
    if (e.cluster() && !volume.freeChain(e.cluster())) return DOS_ACCESS_DENIED;
    return 0;
}

int diskFree(DiskSpace *space)
{
    if (!current()) return -1;
    if (!space) return -1;
    space->freeClusters = volume.freeCount;
    space->sectorsPerCluster = (uint16_t)volume.sectorsPerCluster;
    space->bytesPerSector = (uint16_t)volume.bytesPerSector;
    return 0;
}

}  // namespace fatdrive
