// The image drive: see fatdrive.h.
//
// A handle written to keeps the file's new contents in memory and gives
// them to the file system when it is closed, in one crash-safe step: the
// file on the image is the old one until then.  A handle that ran out of
// room leaves the file as it was.
#include "platform/host/fatdrive.h"

#include <ctype.h>
#include <errno.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/fatimage.h"
#include "platform/host/fatvolume.h"
#include "platform/host/hostfs_internal.h"

namespace fatdrive {

namespace {

int imageFd = -1;
std::string image;
fat::Volume volume;

struct Handle {
    bool used = false;
    fat::Entry entry;
    int mode = HANDLE_READ;
    std::vector<uint32_t> clusters;
    uint64_t position = 0;
    bool loaded = false;   // data holds the contents
    std::string data;
    bool changed = false;  // data is to replace the file at close
    bool full = false;     // a write ran out of room
    bool stamped = false;  // setFileTime gave the date and time
    uint16_t date = 0, time = 0;
};

Handle handles[HANDLE_LIMIT];

// The listing of the last directory read, for searches and lookups; any
// change made here drops it.
uint32_t cachedDir;
bool cacheValid;
std::vector<fat::Entry> cachedEntries;

void changed()
{
    cacheValid = false;
}

const std::vector<fat::Entry> *listing(uint32_t dir)
{
    if (cacheValid && cachedDir == dir) return &cachedEntries;
    if (!volume.list(dir, cachedEntries)) {
        cacheValid = false;
        return nullptr;
    }
    cachedDir = dir;
    cacheValid = true;
    return &cachedEntries;
}

// 0, ENOENT or EIO.
int lookup(uint32_t dir, const std::string &name, fat::Entry &out)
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
    return e.cluster() ? e.cluster() : volume.rootDir();
}

// The directory holding the path's last component; ENOTDIR (path not
// found) when a folder on the way is missing.
int parentDir(const Parts &path, uint32_t &dir)
{
    dir = volume.rootDir();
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
int find(const Parts &path, fat::Entry &out, bool &isRoot)
{
    isRoot = path.empty();
    if (isRoot) return 0;
    uint32_t dir;
    if (int r = parentDir(path, dir)) return r;
    return lookup(dir, path.back(), out);
}

int dosError(int e)
{
    return e == ENOENT ? 2 : e == ENOTDIR ? 3 : 5;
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
    if (i < 0 || i >= HANDLE_LIMIT || !handles[i].used) {
        errno = EBADF;
        return nullptr;
    }
    return &handles[i];
}

int newHandle(const fat::Entry &entry, int mode)
{
    for (int i = 0; i < HANDLE_LIMIT; i++)
        if (!handles[i].used) {
            Handle &h = handles[i];
            h = Handle();
            h.used = true;
            h.entry = entry;
            h.mode = mode;
            if (!volume.chain(entry.cluster(), h.clusters)) {
                h.used = false;
                return -1;
            }
            return HANDLE_FIRST + i;
        }
    errno = EMFILE;
    return -1;
}

void nowStamp(uint16_t &date, uint16_t &time)
{
    fat::packStamp(::time(nullptr), date, time);
}

// A new empty file in dir; errno on failure.
bool createEntry(uint32_t dir, const std::string &name, fat::Entry &out)
{
    uint8_t raw[fat::ENTRY_SIZE] = {};
    if (!fat::dosName(name, raw)) {
        errno = ENOENT;
        return false;
    }
    raw[11] = fat::ATTR_ARCH;
    uint16_t date, time;
    nowStamp(date, time);
    fat::Entry e;
    memcpy(e.raw, raw, sizeof raw);
    e.setStamp(date, time);
    // Created as well: the date and time a directory listing shows first.
    memcpy(e.raw + 14, e.raw + 22, 4);
    memcpy(e.raw + 18, e.raw + 24, 2);
    changed();
    int r = volume.addEntry(dir, e.raw, out);
    if (r) {
        errno = r;
        return false;
    }
    return true;
}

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
    if (!dropLongName(e)) return 5;
    memcpy(e.raw, name, 11);
    if (!volume.writeSlot(e.slot.dir, e.slot.index, e.raw) || !volume.sync()) return 5;
    return 0;
}

// The FAT and the directories as the image holds them now.  Nothing but
// the OFD lock keeps other programs out, and mtools takes no lock that
// conflicts with it: when the image was written to by another program
// since this drive last looked, the FAT in memory is read again (and the
// cached listing dropped) before it is trusted for anything, so that
// clusters that program took are never handed out twice.  false (EIO)
// when the image no longer holds a usable volume.
bool current()
{
    if (imageFd < 0) {
        errno = EBADF;
        return false;
    }
    if (!volume.changedElsewhere()) return true;
    changed();
    fat::Volume fresh;
    std::string why;
    if (!fresh.mount(imageFd, volume.offset, volume.limit, why)) {
        errno = EIO;
        return false;
    }
    volume = std::move(fresh);
    // Handles reading straight from the image follow their file's chain as
    // it stands now; one whose entry is gone fails at close.
    for (Handle &h : handles) {
        if (!h.used || h.loaded) continue;
        const std::vector<fat::Entry> *entries = listing(h.entry.slot.dir);
        if (!entries) continue;
        for (const fat::Entry &e : *entries)
            if (e.slot.index == h.entry.slot.index && memcmp(e.raw, h.entry.raw, 11) == 0) {
                std::vector<uint32_t> clusters;
                if (volume.chain(e.cluster(), clusters)) {
                    h.entry = e;
                    h.clusters = clusters;
                }
            }
    }
    return true;
}

// ---- search

enum { RECORD_MAGIC = 0, RECORD_DIR = 1, RECORD_TEMPLATE = 5, RECORD_MASK = 16, RECORD_POSITION = 17 };

int searchOn(FindRecord *record)
{
    uint32_t dir, position;
    memcpy(&dir, record->reserved + RECORD_DIR, 4);
    memcpy(&position, record->reserved + RECORD_POSITION, 4);
    const char *want = (const char *)record->reserved + RECORD_TEMPLATE;
    int allowed = record->reserved[RECORD_MASK] & (fat::ATTR_DIR | 0x06);
    const std::vector<fat::Entry> *entries = listing(dir);
    if (!entries) return 18;
    for (const fat::Entry &e : *entries) {
        if (e.slot.index < position) continue;
        bool match = true;
        for (int i = 0; i < 11 && match; i++) {
            uint8_t c = i == 0 && e.raw[0] == 0x05 ? 0xE5 : e.raw[i];
            match = want[i] == '?' || (uint8_t)want[i] == c;
        }
        if (!match || (e.attributes() & (fat::ATTR_DIR | 0x06) & ~allowed)) continue;
        record->attribute = e.attributes();
        record->time = e.time();
        record->date = e.date();
        record->size = e.attributes() & fat::ATTR_DIR ? 0 : e.size();
        std::string name = e.name();
        memset(record->name, 0, sizeof record->name);
        memcpy(record->name, name.c_str(), std::min(name.size(), sizeof record->name - 1));
        position = e.slot.index + 1;
        memcpy(record->reserved + RECORD_POSITION, &position, 4);
        return 0;
    }
    return 18;
}

}  // namespace

// ---- set-up

bool open(const std::string &imagePath, int partition, std::string &error)
{
    close();
    int fd = fatimage::openLocked(imagePath, error);
    if (fd < 0) return false;
    uint64_t offset, limit;
    std::string why;
    if (!fatimage::locate(fd, imagePath, partition, offset, limit, error)) {
        ::close(fd);
        return false;
    }
    if (!volume.mount(fd, offset, limit, why)) {
        error = imagePath + ": " + why;
        ::close(fd);
        return false;
    }
    imageFd = fd;
    image = imagePath;
    changed();
    return true;
}

void close()
{
    closeHandles();
    if (imageFd >= 0) ::close(imageFd);
    imageFd = -1;
    image.clear();
    volume = fat::Volume();
    changed();
}

bool active()
{
    return imageFd >= 0;
}

std::string imagePath()
{
    return image;
}

bool canonical(const Parts &path, Parts &out, bool dirOnly)
{
    if (!current()) return false;
    out.clear();
    uint32_t dir = volume.rootDir();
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

// ---- files by name

int fileExists(const Parts &path)
{
    if (!current()) return 2;
    fat::Entry e;
    bool root;
    return find(path, e, root) ? 2 : 0;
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
    if (!current()) return 5;
    fat::Entry e;
    bool root;
    if (int r = find(path, e, root)) return dosError(r);
    if (root) return 5;
    // The directory and label bits are the file system's own.
    e.raw[11] = (uint8_t)((e.raw[11] & (fat::ATTR_DIR | fat::ATTR_LABEL)) | (attributes & 0x27));
    changed();
    if (!volume.writeSlot(e.slot.dir, e.slot.index, e.raw) || !volume.sync()) return 5;
    return 0;
}

int renameFile(const Parts &from, const Parts &to)
{
    if (!current()) return 5;
    fat::Entry e, there;
    bool root;
    if (int r = find(from, e, root)) return dosError(r);
    if (root || to.empty()) return 5;
    uint32_t dir;
    if (parentDir(to, dir)) return 3;
    uint8_t name[11];
    if (!fat::dosName(to.back(), name)) return 3;
    int r = lookup(dir, to.back(), there);
    if (r == 0 || r == EIO) return 5;
    changed();
    if (dir == e.slot.dir) return renameInPlace(e, name);
    // Into another folder: the new entry first, so a crash leaves the file
    // under one name or both, never none.  Folders stay where they are.
    if (e.attributes() & fat::ATTR_DIR) return 5;
    uint8_t raw[fat::ENTRY_SIZE];
    memcpy(raw, e.raw, sizeof raw);
    memcpy(raw, name, 11);
    fat::Entry added;
    if (volume.addEntry(dir, raw, added) || !volume.removeEntry(e)) return 5;
    return 0;
}

int replaceFile(const Parts &from, const Parts &to)
{
    if (!current()) return 5;
    fat::Entry e, old;
    bool root;
    if (int r = find(from, e, root)) return dosError(r);
    if (root || to.empty()) return 5;
    uint32_t dir;
    if (parentDir(to, dir)) return 3;
    int r = lookup(dir, to.back(), old);
    if (r == EIO) return 5;
    if (r == ENOENT) return renameFile(from, to);
    if (old.attributes() & fat::ATTR_DIR) return 5;
    if (old.slot.dir == e.slot.dir && old.slot.index == e.slot.index) return 0;
    changed();
    uint8_t name[11];
    memcpy(name, old.raw, 11);
    uint32_t perSector = volume.bytesPerSector / fat::ENTRY_SIZE;
    if (old.slot.dir == e.slot.dir && old.slot.index / perSector == e.slot.index / perSector) {
        // Both entries in one sector: the file takes the new contents and
        // the other name goes in a single write.
        if (!dropLongName(old) || !dropLongName(e)) return 5;
        uint32_t first = e.slot.index / perSector * perSector;
        std::vector<uint8_t> sector(volume.bytesPerSector);
        uint64_t at;
        if (!volume.slotOffset(e.slot.dir, first, at) || !volume.readBytes(at, sector.data(), sector.size()))
            return 5;
        uint8_t *target = &sector[(size_t)(old.slot.index - first) * fat::ENTRY_SIZE];
        memcpy(target, e.raw, fat::ENTRY_SIZE);
        memcpy(target, name, 11);
        sector[(size_t)(e.slot.index - first) * fat::ENTRY_SIZE] = 0xE5;
        if (!volume.writeBytes(at, sector.data(), sector.size()) || !volume.sync()) return 5;
        if (old.cluster() && !volume.freeChain(old.cluster())) return 5;
        return 0;
    }
    // Elsewhere: the old file goes first, then the new one takes its name,
    // so a crash leaves the file missing at worst, never both gone.
    if (!volume.removeEntry(old) || (old.cluster() && !volume.freeChain(old.cluster()))) return 5;
    changed();
    if (dir == e.slot.dir) return renameInPlace(e, name);
    return renameFile(from, to);
}

int deleteFile(const Parts &path)
{
    if (!current()) return 5;
    fat::Entry e;
    bool root;
    if (int r = find(path, e, root)) return dosError(r);
    if (root || (e.attributes() & (fat::ATTR_DIR | ATTR_READ_ONLY))) return 5;
    changed();
    if (!volume.removeEntry(e)) return 5;
    if (e.cluster() && !volume.freeChain(e.cluster())) return 5;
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

// ---- handles

bool ownsHandle(int handle)
{
    return handle >= HANDLE_FIRST && handle < HANDLE_FIRST + HANDLE_LIMIT;
}

int openHandle(const Parts &path, int mode)
{
    if (!current()) return -1;
    if (mode != HANDLE_READ && mode != HANDLE_READ_WRITE && mode != HANDLE_CREATE) {
        errno = EINVAL;
        return -1;
    }
    fat::Entry e;
    bool root;
    int r = find(path, e, root);
    if (root) r = EISDIR;
    if (r == ENOENT && mode == HANDLE_CREATE) {
        uint32_t dir;
        if (parentDir(path, dir) || !createEntry(dir, path.back(), e)) return -1;
        return newHandle(e, mode);
    }
    if (r) {
        errno = r;
        return -1;
    }
    if (e.attributes() & fat::ATTR_DIR) {
        errno = EISDIR;
        return -1;
    }
    if (mode != HANDLE_READ && (e.attributes() & ATTR_READ_ONLY)) {
        errno = EACCES;
        return -1;
    }
    int handle = newHandle(e, mode);
    if (handle >= 0 && mode == HANDLE_CREATE) {
        // Emptied when the handle closes, in the same step that writes it.
        Handle &h = handles[handle - HANDLE_FIRST];
        h.loaded = true;
        h.changed = true;
    }
    return handle;
}

int createNewHandle(const Parts &path, const Parts *)
{
    if (!current()) return -1;
    fat::Entry e;
    bool root;
    int r = find(path, e, root);
    if (root || r == 0) {
        errno = EEXIST;
        return -1;
    }
    uint32_t dir;
    if (r != ENOENT || parentDir(path, dir)) {
        errno = r == EIO ? EIO : ENOENT;
        return -1;
    }
    if (!createEntry(dir, path.back(), e)) return -1;
    int handle = newHandle(e, HANDLE_CREATE);
    if (handle >= 0) handles[handle - HANDLE_FIRST].loaded = true;
    return handle;
}

int32_t readHandle(int handle, void *buffer, uint16_t count)
{
    if (!current()) return -1;
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    if (h->mode == HANDLE_CREATE && !h->loaded) {
        errno = EACCES;
        return -1;
    }
    long n;
    if (h->loaded) {
        n = h->position >= h->data.size() ? 0 : (long)std::min<uint64_t>(count, h->data.size() - h->position);
        if (n > 0) memcpy(buffer, h->data.data() + h->position, (size_t)n);
    } else {
        n = volume.readFile(h->clusters, h->entry.size(), h->position, buffer, count);
        if (n < 0) return -1;
    }
    h->position += (uint64_t)n;
    return (int32_t)n;
}

int32_t writeHandle(int handle, const void *buffer, uint16_t count)
{
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    if (h->mode == HANDLE_READ) {
        errno = EACCES;
        return -1;
    }
    if (!h->loaded) {
        h->data.assign(h->entry.size(), 0);
        if (volume.readFile(h->clusters, h->entry.size(), 0, &h->data[0], h->data.size()) !=
            (long)h->data.size())
            return -1;
        h->loaded = true;
    }
    // The old clusters stay the file's until the new ones are written: the
    // new contents must fit in the free ones.
    uint64_t room = (uint64_t)volume.freeCount * volume.clusterBytes();
    uint64_t end = h->position + count;
    uint16_t n = count;
    if (end > room) {
        n = h->position >= room ? 0 : (uint16_t)(room - h->position);
        h->full = true;
    }
    if (end > 0xFFFFFFFFull) {
        n = 0;
        h->full = true;
    }
    if (n) {
        if (h->position + n > h->data.size()) h->data.resize(h->position + n, 0);
        memcpy(&h->data[h->position], buffer, n);
        h->position += n;
        h->changed = true;
    }
    return n;
}

int32_t seekHandle(int handle, int32_t offset, int whence)
{
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    int64_t base = whence == SEEK_FROM_START ? 0
                   : whence == SEEK_FROM_CURRENT ? (int64_t)h->position
                   : (int64_t)(h->loaded ? h->data.size() : h->entry.size());
    int64_t at = base + offset;
    if (at < 0 || at > 0x7FFFFFFF) {
        errno = EINVAL;
        return -1;
    }
    h->position = (uint64_t)at;
    return (int32_t)at;
}

int closeHandle(int handle)
{
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    Handle done = std::move(*h);
    *h = Handle();
    if (!current()) return -1;
    if (done.full) {
        errno = ENOSPC;
        return -1;
    }
    if (!done.changed) return 0;
    if (!stillThere(done)) {
        errno = ENOENT;
        return -1;
    }
    uint16_t date = done.date, time = done.time;
    if (!done.stamped) nowStamp(date, time);
    changed();
    int r = volume.replaceContents(done.entry, done.data, date, time);
    if (r) {
        errno = r;
        return -1;
    }
    return 0;
}

int commitFile(const Parts &path)
{
    if (!current()) return -1;
    if (fileExists(path) != 0) return -1;
    return volume.sync() ? 0 : -1;
}

// The date and time words handed out by getFileTime, so that setFileTime
// gives them back word for word: not every pair is a moment of local time
// (the hour skipped when summer time begins, day 0 of a month), and the
// pair must reach the snapshot unchanged.  A stamp names its slot in the
// nanoseconds (1 to GIVEN_SLOTS), next to the moment the words stand for.
namespace {
enum { GIVEN_SLOTS = 16 };
struct GivenStamp {
    time_t when;
    uint16_t date, time;
};
GivenStamp given[GIVEN_SLOTS];
int givenNext;
}  // namespace

int getFileTime(int handle, FileStamp *stamp)
{
    Handle *h = handleNumber(handle);
    if (!h || !stamp) return -1;
    struct timespec when;
    uint16_t date = h->stamped ? h->date : h->entry.date(), time = h->stamped ? h->time : h->entry.time();
    when.tv_sec = fat::unpackStamp(date, time);
    given[givenNext] = GivenStamp{when.tv_sec, date, time};
    when.tv_nsec = givenNext + 1;
    givenNext = (givenNext + 1) % GIVEN_SLOTS;
    memset(stamp->raw, 0, sizeof stamp->raw);
    memcpy(stamp->raw, &when, sizeof when);
    return 0;
}

int setFileTime(int handle, const FileStamp *stamp)
{
    if (!current()) return -1;
    Handle *h = handleNumber(handle);
    if (!h || !stamp) return -1;
    struct timespec when;
    memcpy(&when, stamp->raw, sizeof when);
    const GivenStamp *words = when.tv_nsec >= 1 && when.tv_nsec <= GIVEN_SLOTS ? &given[when.tv_nsec - 1] : nullptr;
    if (words && words->when == when.tv_sec) {
        h->date = words->date;
        h->time = words->time;
    } else {
        fat::packStamp(when.tv_sec, h->date, h->time);
    }
    h->stamped = true;
    if (h->changed) return 0;
    // Nothing to write at close: the entry takes the stamp now.
    if (!stillThere(*h)) {
        errno = ENOENT;
        return -1;
    }
    h->entry.setStamp(h->date, h->time);
    changed();
    if (!volume.writeSlot(h->entry.slot.dir, h->entry.slot.index, h->entry.raw) || !volume.sync()) return -1;
    return 0;
}

void closeHandles()
{
    for (Handle &h : handles) h = Handle();
}

int openHandleCount()
{
    int n = 0;
    for (const Handle &h : handles)
        if (h.used) n++;
    return n;
}

// ---- search

int findFirst(const Parts &dirPath, const std::string &name, int attributeMask, FindRecord *record)
{
    if (!current()) return 3;
    if (name.empty()) return 18;
    uint32_t dir = volume.rootDir();
    if (!dirPath.empty()) {
        fat::Entry e;
        bool root;
        if (find(dirPath, e, root) || !(e.attributes() & fat::ATTR_DIR)) return 3;
        dir = dirOf(e);
    }
    memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[RECORD_MAGIC] = 'F';
    memcpy(record->reserved + RECORD_DIR, &dir, 4);
    hostfs::fcbForm(name, (char *)record->reserved + RECORD_TEMPLATE);
    record->reserved[RECORD_MASK] = (unsigned char)attributeMask;
    return searchOn(record);
}

bool ownsRecord(const FindRecord *record)
{
    return record && record->reserved[RECORD_MAGIC] == 'F';
}

int findNext(FindRecord *record)
{
    if (!active() || !current()) return 18;
    return searchOn(record);
}

}  // namespace fatdrive
