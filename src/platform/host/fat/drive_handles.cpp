// The image drive's handles.
//
// A handle written to keeps the file's new contents in memory and gives
// them to the file system when it is closed, in one crash-safe step: the
// file on the image is the old one until then.  A handle that ran out of
// room leaves the file as it was.
#include <errno.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "platform/host/fat/drive_internal.h"

namespace fatdrive {

namespace {

// Takes the lowest free slot and numbers the handle from its index: slot 0 is handle 64, slot 31
// is 95. With no slot free it fails with EMFILE.
int newHandle(const fat::Entry &entry, int mode)
{
    for (int i = 0; i < HANDLE_LIMIT; i++)
        if (!handles[i].used) {
            Handle &h = handles[i];
            // The failure path below clears only used, so a free slot may still hold an old entry
            // and mode; a fresh Handle wipes them.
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
    // Zeroed, so the new entry starts with no first cluster and size 0.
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
    // The last-access field is a date with no time beside it, so only the date word is copied.
    memcpy(e.raw + 18, e.raw + 24, 2);
    changed();
    int r = volume.addEntry(dir, e.raw, out);
    if (r) {
        errno = r;
        return false;
    }
    return true;
}

}  // namespace

// A range test only: the number may belong to a closed slot, which handleNumber checks.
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
    // For the root, find returns 0 without filling e, so this must come before e is used.
    if (root) r = EISDIR;
    // Only a missing last component is created; a missing folder on the way gives ENOTDIR and
    // fails below.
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
        // Marking the empty data as loaded keeps a first write from reading the old contents in;
        // changed makes close empty the file even when nothing was written.
        h.loaded = true;
        h.changed = true;
    }
    return handle;
}

// The entry goes into the directory at once, so the name is taken before anything is written. An
// existing file is refused with EEXIST, never emptied.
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
    // Not marked changed: closed without a write, the file stays the empty entry just made.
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
        // A seek may leave the position past the end, where the unsigned subtraction would wrap.
        // With 100 bytes held, position 90 and count 50 give 10.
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
    // The first write loads the whole file, since close replaces all of it and the bytes not
    // overwritten must survive.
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
        // With 10 free clusters of 2048 bytes, room is 20480: 1000 bytes at position 20000 are cut
        // to 480. The short count tells the caller, and full makes the close fail.
        n = h->position >= room ? 0 : (uint16_t)(room - h->position);
        h->full = true;
    }
    // A FAT entry holds the size in 32 bits, so a write ending beyond that takes nothing.
    if (end > 0xFFFFFFFFull) {
        n = 0;
        h->full = true;
    }
    if (n) {
        // After a seek past the end, the gap up to the position is filled with zeros.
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
    // Any other whence counts from the end: of the data in memory once loaded, because the entry
    // keeps the old size until close.
    int64_t base = whence == SEEK_FROM_START ? 0
                   : whence == SEEK_FROM_CURRENT ? (int64_t)h->position
                   : (int64_t)(h->loaded ? h->data.size() : h->entry.size());
    int64_t at = base + offset;
    // The new position is returned as an int32_t, which sets the upper limit. Going past the end
    // is allowed and grows nothing by itself.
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
    // The slot is freed before anything can fail, so the handle is gone even when close returns
    // -1.
    Handle done = std::move(*h);
    *h = Handle();
    if (!current()) return -1;
    if (done.full) {
        errno = ENOSPC;
        return -1;
    }
    if (!done.changed) return 0;
    // The slot may by now hold another file or another chain, which must not be overwritten.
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

// A file that createNewHandle made stays on the image as an empty entry.
void discardHandle(int handle)
{
    if (Handle *h = handleNumber(handle)) *h = Handle();
}

// Contents still held by an open handle are not included; they reach the volume only through
// closeHandle.
int commitFile(const Parts &path)
{
    if (!current()) return -1;
    if (fileExists(path) != 0) return -1;
    return volume.sync() ? 0 : -1;
}

// Resets the slots without going through closeHandle, so contents not yet given to the file system
// are dropped.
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

}  // namespace fatdrive
