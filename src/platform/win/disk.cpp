// The bytes of a disk image on Windows, for the FAT layer (fat::Disk): a
// raw file or fixed VHD read and written at offsets, under a lock of the
// whole file.  Images of an emulator's own format are refused in one line:
// there is no qemu-nbd here to serve them.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <string.h>

#include "platform/host/image/disk.h"
#include "platform/host/image/format.h"
#include "platform/host/image/image.h"
#include "platform/win/win.h"

namespace fat {

namespace {

// Opens a disk image as a plain file, checks and locks it, then serves reads and writes at byte
// offsets. Disk::open works on the Windows handle until the lock is held, then wraps it in the C
// descriptor fd, and the later calls turn fd back into a handle through this helper. Each transfer
// passes its own offset in an OVERLAPPED, so none depends on where the last one ended. Disk::close
// undoes the lock and the descriptor together.
HANDLE handleOf(int fd)
{
    return (HANDLE)_get_osfhandle(fd);
}

OVERLAPPED at(uint64_t offset)
{
    OVERLAPPED o;
    memset(&o, 0, sizeof o);
    // The 64-bit offset goes in as two halves: 0x100000200 becomes Offset 0x200 and OffsetHigh 1.
    o.Offset = (DWORD)offset;
    o.OffsetHigh = (DWORD)(offset >> 32);
    return o;
}

// Whole bytes at an offset; fewer only at the end of the file.
DWORD readAt(HANDLE file, uint64_t offset, void *buffer, DWORD count)
{
    OVERLAPPED o = at(offset);
    DWORD got = 0;
    // A failed read counts as 0 bytes, so callers judge by the length they get back.
    if (!ReadFile(file, buffer, count, &got, &o)) return 0;
    return got;
}

}  // namespace

bool Disk::open(const std::string &path, std::string &error, bool readOnly)
{
    // Any image already open is let go first, so a failed open leaves fd at -1 and bytes at 0.
    close();
    std::wstring name = winfs::wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = "cannot open the image " + path + ": " + winfs::errorText();
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = path + " is not a disk image file";
        return false;
    }
    if (!readOnly && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = path + " is read-only; bootpad must write to the image";
        return false;
    }
    // Sharing lets other programs open the file too; what keeps them apart is the lock taken
    // below.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | (readOnly ? 0 : GENERIC_WRITE),
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION)
            error = fatimage::inUse(path);
        else if (e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT)
            error = path + " is read-only; bootpad must write to the image";
        else
            error = "cannot open the image " + path + ": " + winfs::errorText();
        return false;
    }
    LARGE_INTEGER size;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        error = path + " is not a disk image file";
        CloseHandle(file);
        return false;
    }
    // The head starts zeroed, so an image under 512 bytes leaves zeros after its headBytes.
    uint8_t head[512] = {}, foot[512];
    uint64_t total = (uint64_t)size.QuadPart;
    DWORD headBytes = readAt(file, 0, head, sizeof head);
    // From 1024 bytes up, the last 512 cannot overlap the head: at exactly 1024 the footer is read
    // from offset 512.
    bool footer = total >= 1024 && readAt(file, total - 512, foot, sizeof foot) == sizeof foot;
    imageformat::Format format = imageformat::detect(head, headBytes, footer ? foot : nullptr);
    if (format.qemuName) {
        error = path + " is a " + format.shownName +
                " image, which this Windows build cannot read; give it a raw copy " +
                "(qemu-img convert -O raw) or use the emulator's own tools";
        CloseHandle(file);
        return false;
    }
    // The whole file locked, as QEMU locks its images: exclusive for an
    // edit, shared for a check.
    OVERLAPPED whole = at(0);
    if (!LockFileEx(file, (readOnly ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    MAXDWORD, MAXDWORD, &whole)) {
        error = fatimage::inUse(path);
        CloseHandle(file);
        return false;
    }
    // On success the descriptor owns the handle, and _close closes both; CloseHandle is right only
    // when this fails.
    fd = _open_osfhandle((intptr_t)file, readOnly ? _O_RDONLY : _O_RDWR);
    if (fd < 0) {
        CloseHandle(file);
        error = "cannot open the image " + path;
        return false;
    }
    bytes = total;
    return true;
}

Result Disk::read(uint64_t offset, void *buffer, size_t count) const
{
    uint8_t *p = (uint8_t *)buffer;
    while (count) {
        // Pieces of at most 1 MiB keep a size_t count within a DWORD.
        DWORD chunk = count > 0x100000 ? 0x100000 : (DWORD)count;
        OVERLAPPED o = at(offset);
        DWORD got = 0;
        if (!ReadFile(handleOf(fd), p, chunk, &got, &o) && GetLastError() != ERROR_HANDLE_EOF)
            return EIO;
        // A short image reads as zeros past its end.
        if (got == 0) {
            // Zeros the whole remainder, not just this chunk: 1024 bytes asked for 512 before the
            // end give 512 from the file, then 512 zeros.
            memset(p, 0, count);
            return 0;
        }
        p += got;
        offset += got;
        count -= got;
    }
    return 0;
}

Result Disk::write(uint64_t offset, const void *buffer, size_t count)
{
    const uint8_t *p = (const uint8_t *)buffer;
    while (count) {
        DWORD chunk = count > 0x100000 ? 0x100000 : (DWORD)count;
        OVERLAPPED o = at(offset);
        DWORD done = 0;
        // A write that moves nothing counts as a failure, or the loop would never end.
        if (!WriteFile(handleOf(fd), p, chunk, &done, &o) || done == 0)
            return GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        p += done;
        offset += done;
        count -= done;
    }
    return 0;
}

Result Disk::sync()
{
    return FlushFileBuffers(handleOf(fd)) ? 0 : EIO;
}

void Disk::times(struct timespec &modified, struct timespec &changed) const
{
    FILETIME written;
    // Both times stay zero when no image is open or its date cannot be read.
    modified = changed = {0, 0};
    if (fd < 0 || !GetFileTime(handleOf(fd), nullptr, nullptr, &written)) return;
    // From 100 ns steps since 1601 to the Unix epoch's seconds.
    uint64_t ticks = (uint64_t)written.dwHighDateTime << 32 | written.dwLowDateTime;
    ticks -= 116444736000000000ull;
    modified.tv_sec = (time_t)(ticks / 10000000);
    // The remainder is in 100 ns steps: 10000005 ticks give 1 second and 500 ns.
    modified.tv_nsec = (long)(ticks % 10000000 * 100);
    changed = modified;
}

void Disk::close()
{
    if (fd >= 0) {
        OVERLAPPED whole = at(0);
        // The range must match the one locked in open, and the unlock must come before _close ends
        // the handle.
        UnlockFileEx(handleOf(fd), 0, MAXDWORD, MAXDWORD, &whole);
        _close(fd);
    }
    fd = -1;
    bytes = 0;
}

}  // namespace fat
