// The image drive (see drive.h): its state, the lookups the other
// drive_*.cpp files share, and setting it up.
#include "platform/host/fat/drive.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/fat/drive_internal.h"
#include "platform/host/fat/image.h"

namespace fatdrive {

DriveState drive;

namespace {

// The listing of the last directory read, for searches and lookups; any
// change made here drops it.
uint32_t cachedDir;
bool cacheValid;
std::vector<fat::Entry> cachedEntries;

// The entry's first cluster, stamp and size (every field from the
// cluster's high half on), as bootpad last read or wrote the file.
struct Seen {
    uint32_t dir;
    uint8_t name[11];
    uint8_t state[fat::ENTRY_SIZE - fat::DIR_CLUSTER_HIGH];
};
std::vector<Seen> seen;

Seen *seenRecord(uint32_t dir, const uint8_t name[11])
{
    for (Seen &s : seen)
        if (s.dir == dir && memcmp(s.name, name, 11) == 0) return &s;
    return nullptr;
}

}  // namespace

void noteSeen(const fat::Entry &e)
{
    Seen *s = seenRecord(e.slot.dir, e.raw);
    if (!s) {
        seen.push_back(Seen());
        s = &seen.back();
        s->dir = e.slot.dir;
        memcpy(s->name, e.raw, 11);
    }
    memcpy(s->state, e.raw + fat::DIR_CLUSTER_HIGH, sizeof s->state);
}

bool seenAsNow(const fat::Entry &e)
{
    const Seen *s = seenRecord(e.slot.dir, e.raw);
    return !s || memcmp(s->state, e.raw + fat::DIR_CLUSTER_HIGH, sizeof s->state) == 0;
}

void forgetSeen(uint32_t dir, const uint8_t name[11])
{
    for (size_t i = 0; i < seen.size(); i++)
        if (seen[i].dir == dir && memcmp(seen[i].name, name, 11) == 0) {
            seen.erase(seen.begin() + (long)i);
            return;
        }
}

void changed()
{
    cacheValid = false;
}

const std::vector<fat::Entry> *listing(uint32_t dir)
{
    if (cacheValid && cachedDir == dir) return &cachedEntries;
    if (drive.volume.list(dir, cachedEntries)) {
        cacheValid = false;
        return nullptr;
    }
    cachedDir = dir;
    cacheValid = true;
    return &cachedEntries;
}

// 0, ENOENT or EIO.
fat::Result lookup(uint32_t dir, const std::string &name, fat::Entry &out)
{
    uint8_t want[11];
    if (!fat::dosName(name, want)) return ENOENT;
    const std::vector<fat::Entry> *entries = listing(dir);
    if (!entries) return EIO;
    for (const fat::Entry &e : *entries)
        if (memcmp(e.raw, want, 11) == 0) {
            out = e;
            return 0;
        }
    return ENOENT;
}

uint32_t dirOf(const fat::Entry &e)
{
    return e.cluster() ? e.cluster() : drive.volume.rootDir();
}

// The directory holding the path's last component; ENOTDIR (path not
// found) when a folder on the way is missing.
fat::Result parentDir(const Parts &path, uint32_t &dir)
{
    dir = drive.volume.rootDir();
    for (size_t i = 0; i + 1 < path.size(); i++) {
        fat::Entry e;
        int r = lookup(dir, path[i], e);
        if (r == EIO) return EIO;
        if (r || !(e.attributes() & fat::ATTR_DIR)) return ENOTDIR;
        dir = dirOf(e);
    }
    return 0;
}

// The entry a path names: 0, ENOENT (the file), ENOTDIR (a folder on the
// way), EIO.  The root has no entry: isRoot.
fat::Result find(const Parts &path, fat::Entry &out, bool &isRoot)
{
    isRoot = path.empty();
    if (isRoot) return 0;
    uint32_t dir;
    if (int r = parentDir(path, dir)) return r;
    return lookup(dir, path.back(), out);
}

int dosError(int e)
{
    if (e == ENOENT) return DOS_FILE_NOT_FOUND;
    return e == ENOTDIR ? DOS_PATH_NOT_FOUND : DOS_ACCESS_DENIED;
}

// Whether the handle's entry still stands where it was opened.
bool stillThere(const Handle &h)
{
    const std::vector<fat::Entry> *entries = listing(h.entry.slot.dir);
    if (!entries) return false;
    for (const fat::Entry &e : *entries)
        if (e.slot.index == h.entry.slot.index)
            return memcmp(e.raw, h.entry.raw, 11) == 0 && e.cluster() == h.entry.cluster();
    return false;
}

Handle *handleNumber(int handle)
{
    int i = handle - HANDLE_FIRST;
    if (i < 0 || i >= HANDLE_LIMIT || !drive.handles[i].used) {
        errno = EBADF;
        return nullptr;
    }
    return &drive.handles[i];
}

// The FAT and the directories as the image holds them now.  Nothing but
// the OFD lock keeps other programs out, and mtools takes no lock that
// conflicts with it: when the image was written to by another program
// since this drive last looked, the FAT in memory is read again (and the
// cached listing dropped) before it is trusted for anything, so that
// clusters that program took are never handed out twice.  EIO when the
// image no longer holds a usable volume.
fat::Result current()
{
    if (!drive.disk.isOpen()) return EBADF;
    if (!drive.volume.changedElsewhere()) return 0;
    changed();
    fat::Volume fresh;
    std::string why;
    if (fresh.mount(drive.disk, drive.volume.offset, drive.volume.limit, why) || fresh.chainsApart(why)) return EIO;
    drive.volume = std::move(fresh);
    // Handles reading straight from the image follow their file's chain as
    // it stands now; one whose entry is gone fails at close.
    for (Handle &h : drive.handles) {
        if (!h.used || h.loaded) continue;
        const std::vector<fat::Entry> *entries = listing(h.entry.slot.dir);
        if (!entries) continue;
        for (const fat::Entry &e : *entries)
            if (e.slot.index == h.entry.slot.index && memcmp(e.raw, h.entry.raw, 11) == 0) {
                std::vector<uint32_t> clusters;
                if (drive.volume.chain(e.cluster(), clusters) == 0) {
                    h.entry = e;
                    h.clusters = clusters;
                }
            }
    }
    return 0;
}

// ---- set-up

namespace {

// A served image's qemu-nbd is let go at every exit, so that it has
// written everything out and ended when bootpad has.
void releaseAtExit()
{
    drive.disk.close();
}

}  // namespace

bool open(const std::string &imagePath, int partition, std::string &error, bool readOnly)
{
    close();
    if (!drive.disk.open(imagePath, error, readOnly)) return false;
    static bool releaseRegistered;
    if (!releaseRegistered) releaseRegistered = atexit(releaseAtExit) == 0;
    uint64_t offset, limit;
    std::string why;
    if (fatimage::locate(drive.disk, imagePath, partition, offset, limit, error)) {
        drive.disk.close();
        return false;
    }
    if (drive.volume.mount(drive.disk, offset, limit, why) || drive.volume.chainsApart(why)) {
        error = imagePath + ": " + why;
        drive.disk.close();
        return false;
    }
    drive.image = imagePath;
    changed();
    return true;
}

void close()
{
    closeHandles();
    drive.disk.close();
    drive.image.clear();
    drive.volume = fat::Volume();
    seen.clear();
    changed();
}

bool active()
{
    return drive.disk.isOpen();
}

std::string imagePath()
{
    return drive.image;
}

bool canonical(const Parts &path, Parts &out, bool dirOnly)
{
    if (failed(current())) return false;
    out.clear();
    uint32_t dir = drive.volume.rootDir();
    for (size_t i = 0; i < path.size(); i++) {
        fat::Entry e;
        if (lookup(dir, path[i], e)) return false;
        bool isDir = e.attributes() & fat::ATTR_DIR;
        if ((i + 1 < path.size() || dirOnly) && !isDir) return false;
        out.push_back(e.name());
        if (isDir) dir = dirOf(e);
    }
    return true;
}

}  // namespace fatdrive
