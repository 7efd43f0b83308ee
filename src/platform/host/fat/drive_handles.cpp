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
#include <exception>

#include "platform/host/fat/drive_internal.h"

namespace fatdrive {

namespace {

int newHandle(const fat::Entry &entry, int mode)
{
    for (int i = 0; i < HANDLE_LIMIT; i++)
        if (!drive.handles[i].used) {
            Handle &h = drive.handles[i];
            h = Handle();
            h.used = true;
            h.entry = entry;
            h.mode = mode;
            if (failed(drive.volume.chain(entry.cluster(), h.clusters))) {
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

// A new empty file in dir.
fat::Result createEntry(uint32_t dir, const std::string &name, fat::Entry &out)
{
    uint8_t raw[fat::ENTRY_SIZE] = {};
    if (!fat::dosName(name, raw)) return ENOENT;
    raw[fat::DIR_ATTRIBUTES] = fat::ATTR_ARCH;
    uint16_t date, time;
    nowStamp(date, time);
    fat::Entry e;
    memcpy(e.raw, raw, sizeof raw);
    e.setStamp(date, time);
    // Created as well: the date and time a directory listing shows first.
    memcpy(e.raw + fat::DIR_CREATED_TIME, e.raw + fat::DIR_TIME, 4);
    memcpy(e.raw + fat::DIR_ACCESSED_DATE, e.raw + fat::DIR_DATE, 2);
    changed();
    return drive.volume.addEntry(dir, e.raw, out);
}

}  // namespace

bool reserve(std::string &data, uint64_t size)
{
    try {
        data.resize((size_t)size, 0);
    } catch (const std::exception &) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

bool ownsHandle(int handle)
{
    return handle >= HANDLE_FIRST && handle < HANDLE_FIRST + HANDLE_LIMIT;
}

int openHandle(const Parts &path, int mode)
{
    if (failed(current())) return -1;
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
        if (failed(parentDir(path, dir)) || failed(createEntry(dir, path.back(), e))) return -1;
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
    // Written over only as bootpad last saw it: another program's change
    // since is kept, and the write refused, as on a folder.
    if (mode != HANDLE_READ && !seenAsNow(e)) {
        errno = ESTALE;
        return -1;
    }
    int handle = newHandle(e, mode);
    if (handle >= 0 && mode != HANDLE_CREATE) noteSeen(e);
    if (handle >= 0 && mode == HANDLE_CREATE) {
        // Emptied when the handle closes, in the same step that writes it.
        Handle &h = drive.handles[handle - HANDLE_FIRST];
        h.loaded = true;
        h.changed = true;
    }
    return handle;
}

int createNewHandle(const Parts &path, const Parts *)
{
    if (failed(current())) return -1;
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
    if (failed(createEntry(dir, path.back(), e))) return -1;
    int handle = newHandle(e, HANDLE_CREATE);
    if (handle >= 0) drive.handles[handle - HANDLE_FIRST].loaded = true;
    return handle;
}

int32_t readHandle(int handle, void *buffer, uint16_t count)
{
    if (failed(current())) return -1;
    Handle *h = handleNumber(handle);
    if (!h) return -1;
    if (h->mode == HANDLE_CREATE && !h->loaded) {
        errno = EACCES;
        return -1;
    }
    size_t n;
    if (h->loaded) {
        n = h->position >= h->data.size() ? 0 : (size_t)std::min<uint64_t>(count, h->data.size() - h->position);
        if (n > 0) memcpy(buffer, h->data.data() + h->position, n);
    } else if (failed(drive.volume.readFile(h->clusters, h->entry.size(), h->position, buffer, count, n))) {
        return -1;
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
        // The size is the entry's word: never more memory than its chain
        // holds on the image (a damaged entry may claim 4 GB).
        if (h->entry.size() > (uint64_t)h->clusters.size() * drive.volume.clusterBytes()) {
            errno = EIO;
            return -1;
        }
        if (!reserve(h->data, h->entry.size())) return -1;
        size_t got;
        if (failed(drive.volume.readFile(h->clusters, h->entry.size(), 0, &h->data[0], h->data.size(), got)))
            return -1;
        if (got != h->data.size()) {
            errno = EIO;
            return -1;
        }
        h->loaded = true;
    }
    // The old clusters stay the file's until the new ones are written: the
    // new contents must fit in the free ones.
    uint64_t room = (uint64_t)drive.volume.freeCount * drive.volume.clusterBytes();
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
        if (h->position + n > h->data.size() && !reserve(h->data, h->position + n)) return -1;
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
    if (failed(current())) return -1;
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
    if (failed(drive.volume.replaceContents(done.entry, done.data, date, time))) return -1;
    noteSeen(done.entry);
    return 0;
}

void discardHandle(int handle)
{
    if (Handle *h = handleNumber(handle)) *h = Handle();
}

int commitFile(const Parts &path)
{
    if (failed(current())) return -1;
    if (fileExists(path) != 0) return -1;
    return failed(drive.volume.sync()) ? -1 : 0;
}

void closeHandles()
{
    for (Handle &h : drive.handles) h = Handle();
}

int openHandleCount()
{
    int n = 0;
    for (const Handle &h : drive.handles)
        if (h.used) n++;
    return n;
}

}  // namespace fatdrive
