// The image drive's files by name: exists, attributes, rename, replace,
// delete, free space.
#include <errno.h>
#include <string.h>

#include <vector>

#include "platform/host/fat/drive_internal.h"

namespace fatdrive {

namespace {

// Drops an entry's long name, keeping the 8.3 entry.
fat::Result dropLongName(fat::Entry &e)
{
    if (e.longNameFirst == e.slot.index) return 0;
    fat::Entry longPart = e;
    longPart.slot.index = e.slot.index - 1;
    std::vector<uint8_t> bytes;
    if (fat::Result r = drive.volume.readDir(e.slot.dir, bytes)) return r;
    memcpy(longPart.raw, &bytes[(size_t)longPart.slot.index * fat::ENTRY_SIZE], fat::ENTRY_SIZE);
    if (fat::Result r = drive.volume.removeEntry(longPart)) return r;
    e.longNameFirst = e.slot.index;
    return 0;
}

// The entry under a new name in its own directory, in place.
fat::Result renameInPlace(fat::Entry e, const uint8_t name[11])
{
    if (fat::Result r = dropLongName(e)) return r;
    memcpy(e.raw, name, 11);
    if (fat::Result r = drive.volume.writeSlot(e.slot.dir, e.slot.index, e.raw)) return r;
    return drive.volume.sync();
}

}  // namespace

int fileExists(const Parts &path)
{
    if (current()) return DOS_FILE_NOT_FOUND;
    fat::Entry e;
    bool root;
    return find(path, e, root) ? DOS_FILE_NOT_FOUND : 0;
}

int getFileAttributes(const Parts &path)
{
    if (failed(current())) return -1;
    fat::Entry e;
    bool root;
    if (find(path, e, root)) return -1;
    return root ? fat::ATTR_DIR : e.attributes() & 0x3F;
}

int setFileAttributes(const Parts &path, int attributes)
{
    if (current()) return DOS_ACCESS_DENIED;
    fat::Entry e;
    bool root;
    if (int r = find(path, e, root)) return dosError(r);
    if (root) return DOS_ACCESS_DENIED;
    // The directory and label bits are the file system's own.
    e.raw[fat::DIR_ATTRIBUTES] = (uint8_t)((e.raw[fat::DIR_ATTRIBUTES] & (fat::ATTR_DIR | fat::ATTR_LABEL)) | (attributes & 0x27));
    changed();
    if (drive.volume.writeSlot(e.slot.dir, e.slot.index, e.raw) || drive.volume.sync())
        return DOS_ACCESS_DENIED;
    return 0;
}

int renameFile(const Parts &from, const Parts &to)
{
    if (current()) return DOS_ACCESS_DENIED;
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
    forgetSeen(e.slot.dir, e.raw);
    forgetSeen(dir, name);
    if (dir == e.slot.dir) return renameInPlace(e, name) ? DOS_ACCESS_DENIED : 0;
    // Into another folder: the new entry first, so a crash leaves the file
    // under one name or both, never none.  Folders stay where they are.
    if (e.attributes() & fat::ATTR_DIR) return DOS_ACCESS_DENIED;
    uint8_t raw[fat::ENTRY_SIZE];
    memcpy(raw, e.raw, sizeof raw);
    memcpy(raw, name, 11);
    fat::Entry added;
    if (drive.volume.addEntry(dir, raw, added) || drive.volume.removeEntry(e))
        return DOS_ACCESS_DENIED;
    return 0;
}

int replaceFile(const Parts &from, const Parts &to)
{
    if (current()) return DOS_ACCESS_DENIED;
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
    // A file another program changed since bootpad last read or wrote it
    // is neither written over nor undone.
    if (!seenAsNow(old)) return DOS_ACCESS_DENIED;
    if (old.slot.dir == e.slot.dir && old.slot.index == e.slot.index) return 0;
    changed();
    uint8_t name[11];
    memcpy(name, old.raw, 11);
    forgetSeen(e.slot.dir, e.raw);
    forgetSeen(old.slot.dir, name);
    uint32_t perSector = drive.volume.bytesPerSector / fat::ENTRY_SIZE;
    if (old.slot.dir == e.slot.dir && old.slot.index / perSector == e.slot.index / perSector) {
        // Both entries in one sector: the file takes the new contents and
        // the other name goes in a single write.
        if (dropLongName(old) || dropLongName(e)) return DOS_ACCESS_DENIED;
        uint32_t first = e.slot.index / perSector * perSector;
        std::vector<uint8_t> sector(drive.volume.bytesPerSector);
        uint64_t at;
        if (drive.volume.slotOffset(e.slot.dir, first, at) ||
            drive.volume.readBytes(at, sector.data(), sector.size()))
            return DOS_ACCESS_DENIED;
        uint8_t *target = &sector[(size_t)(old.slot.index - first) * fat::ENTRY_SIZE];
        memcpy(target, e.raw, fat::ENTRY_SIZE);
        memcpy(target, name, 11);
        sector[(size_t)(e.slot.index - first) * fat::ENTRY_SIZE] = fat::NAME_FREE;
        if (drive.volume.writeBytes(at, sector.data(), sector.size()) || drive.volume.sync())
            return DOS_ACCESS_DENIED;
        if (old.cluster() && drive.volume.freeChain(old.cluster())) return DOS_ACCESS_DENIED;
        return 0;
    }
    // Elsewhere: the old file goes first, then the new one takes its name,
    // so a crash leaves the file missing at worst, never both gone.
    if (drive.volume.removeEntry(old) || (old.cluster() && drive.volume.freeChain(old.cluster())))
        return DOS_ACCESS_DENIED;
    changed();
    if (dir == e.slot.dir) return renameInPlace(e, name) ? DOS_ACCESS_DENIED : 0;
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
    if (current()) return DOS_ACCESS_DENIED;
    fat::Entry snap, file;
    bool root;
    if (int r = find(from, snap, root)) return dosError(r);
    if (root || to.empty() || (snap.attributes() & fat::ATTR_DIR)) return DOS_ACCESS_DENIED;
    int r = find(to, file, root);
    if (r == ENOENT) return renameFile(from, to);
    if (r) return dosError(r);
    if (root || (file.attributes() & fat::ATTR_DIR)) return DOS_ACCESS_DENIED;
    // A file another program changed since bootpad last read or wrote it
    // is not undone.
    if (!seenAsNow(file)) return DOS_ACCESS_DENIED;
    std::vector<uint32_t> clusters;
    if (drive.volume.chain(snap.cluster(), clusters)) return DOS_ACCESS_DENIED;
    // The snapshot's size is its entry's word: no more memory than its chain holds.
    std::string data;
    size_t got;
    if (snap.size() > (uint64_t)clusters.size() * drive.volume.clusterBytes() ||
        !reserve(data, snap.size()) ||
        drive.volume.readFile(clusters, snap.size(), 0, &data[0], data.size(), got) || got != data.size())
        return DOS_ACCESS_DENIED;
    changed();
    if (drive.volume.replaceContents(file, data, snap.date(), snap.time())) return DOS_ACCESS_DENIED;
    noteSeen(file);
    return deleteFile(from);
}

int deleteFile(const Parts &path)
{
    if (current()) return DOS_ACCESS_DENIED;
    fat::Entry e;
    bool root;
    if (int r = find(path, e, root)) return dosError(r);
    if (root || (e.attributes() & (fat::ATTR_DIR | ATTR_READ_ONLY))) return DOS_ACCESS_DENIED;
    changed();
    forgetSeen(e.slot.dir, e.raw);
    if (drive.volume.removeEntry(e)) return DOS_ACCESS_DENIED;
    if (e.cluster() && drive.volume.freeChain(e.cluster())) return DOS_ACCESS_DENIED;
    return 0;
}

int diskFree(DiskSpace *space)
{
    if (failed(current())) return -1;
    if (!space) return -1;
    space->freeClusters = drive.volume.freeCount;
    space->sectorsPerCluster = (uint16_t)drive.volume.sectorsPerCluster;
    space->bytesPerSector = (uint16_t)drive.volume.bytesPerSector;
    return 0;
}

void fcbForm(const std::string &name, char out[11])
{
    memset(out, ' ', 11);
    size_t dot = name.rfind('.');
    if (name == "." || name == "..") dot = std::string::npos;
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (std::string *part : {&base, &ext})
        for (char &c : *part)
            if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    for (int part = 0; part < 2; part++) {
        const std::string &s = part ? ext : base;
        int width = part ? 3 : 8;
        char *o = out + (part ? 8 : 0);
        for (int i = 0, k = 0; k < (int)s.size() && i < width; k++) {
            if (s[k] == '*') {
                while (i < width) o[i++] = '?';
                break;
            }
            o[i++] = s[k];
        }
    }
}

std::string storedPath(const Parts &parts)
{
    Parts stored;
    size_t known = parts.size();
    while (known > 0 && !canonical(Parts(parts.begin(), parts.begin() + (long)known), stored,
                                   known < parts.size()))
        known--;
    if (known == 0) stored.clear();
    std::string dos = "C:";
    for (size_t i = 0; i < parts.size(); i++) {
        std::string name = i < known ? stored[i] : parts[i];
        if (i >= known)
            for (char &c : name)
                if (c >= 'a' && c <= 'z') c = (char)(c - 32);
        dos += "\\" + name;
    }
    if (dos.size() == 2) dos += "\\";
    return dos;
}

}  // namespace fatdrive
