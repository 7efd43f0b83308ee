// Files, attributes, time stamps, searches, drives and directories through
// INT 21h.  Every path and buffer is near, so DS:DX and ES:DI take offsets
// into the data segment as they are.
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "platform/text.h"

void clearRegisters(Registers *registers)
{
    fillBytes(registers, 0, (uint16_t)sizeof *registers);
    registers->es = dataSegment();
}

int dosCall(Registers *registers)
{
    interruptCall(0x21, registers);
    if (registers->flags & FLAG_CARRY) {
        int error = (int)(registers->eax & 0xFFFF);
        return error ? error : -1;
    }
    return 0;
}

static void setRegisters(Registers *registers, uint32_t ax, uint32_t bx, uint32_t cx, uint32_t dx)
{
    clearRegisters(registers);
    registers->eax = ax;
    registers->ebx = bx;
    registers->ecx = cx;
    registers->edx = dx;
}

const Registers *interruptWith(Registers *registers, int vector, uint32_t ax, uint32_t bx,
                               uint32_t cx, uint32_t dx)
{
    setRegisters(registers, ax, bx, cx, dx);
    interruptCall(vector, registers);
    return registers;
}

int dosCallWith(Registers *registers, uint32_t ax, uint32_t bx, uint32_t cx, uint32_t dx)
{
    setRegisters(registers, ax, bx, cx, dx);
    return dosCall(registers);
}

// A call with AX and DS:DX = path, the common case.
static int pathCall(uint16_t ax, const char *path, uint16_t cx, Registers *registers)
{
    return dosCallWith(registers, ax, 0, cx, nearOffset(path));
}

int openHandle(const char *path, int mode)
{
    Registers r;
    int failed;
    if (mode == HANDLE_CREATE)
        failed = pathCall(0x3C00, path, 0, &r);
    else
        failed = pathCall(mode == HANDLE_READ_WRITE ? 0x3D02 : 0x3D00, path, 0, &r);
    return failed ? -1 : (int)(r.eax & 0xFFFF);
}

// DOS has no permission bits to copy: the model's attributes are the
// caller's business (the snapshot is made hidden afterwards).
int createNewHandle(const char *path, const char *modelPath)
{
    (void)modelPath;
    Registers r;
    return pathCall(0x5B00, path, 0, &r) ? -1 : (int)(r.eax & 0xFFFF);
}

// Kept out of line: g++ would copy it into both of its callers.
__attribute__((noinline)) static int32_t transfer(uint16_t function, int handle,
                                                  const void *buffer, uint16_t count)
{
    // Function 40h with a count of 0 would cut the file at its position.
    if (count == 0) return 0;
    Registers r;
    if (dosCallWith(&r, function, (uint32_t)handle, count, nearOffset(buffer))) return -1;
    return (int32_t)(r.eax & 0xFFFF);
}

int32_t readHandle(int handle, void *buffer, uint16_t count)
{
    return transfer(0x3F00, handle, buffer, count);
}

int32_t writeHandle(int handle, const void *buffer, uint16_t count)
{
    return transfer(0x4000, handle, buffer, count);
}

int32_t seekHandle(int handle, int32_t offset, int whence)
{
    Registers r;
    uint32_t high = ((uint32_t)offset >> 16) & 0xFFFF, low = (uint32_t)offset & 0xFFFF;
    if (dosCallWith(&r, (uint32_t)(0x4200 | (whence & 3)), (uint32_t)handle, high, low)) return -1;
    return (int32_t)(((r.edx & 0xFFFF) << 16) | (r.eax & 0xFFFF));
}

static int closePlainHandle(int handle)
{
    Registers r;
    return dosCallWith(&r, 0x3E00, (uint32_t)handle, 0, 0) ? -1 : 0;
}

// The one replacement under way: its handle and the file it replaces (the
// caller's path, which stays until the close: the writer's own).
enum { PATH_BUFFER = 82 };
static int replacementHandle = -1;
static const char *replacedPath;

// ED~NEW.TMP beside the file, into an 82-byte buffer; 0 when too long.
static int replacementPathOf(const char *path, char *result)
{
    char drive[PATH_BUFFER], dir[PATH_BUFFER];
    if (textLength(path) > PATH_BUFFER - 2) return 0;
    splitPath(path, drive, dir, 0, 0);
    if (textLength(drive) + textLength(dir) + 10 > PATH_BUFFER - 2) return 0;
    makePath(result, drive, dir, "ED~NEW", ".TMP");
    return 1;
}

// INT 21h 68h: DOS's buffers of the file, and its directory entry, to the
// disk (DOS 3.3 and later; on earlier ones the close does it).
static void commitHandle(int handle)
{
    Registers r;
    dosCallWith(&r, 0x6800, (uint32_t)handle, 0, 0);
}

// No DOS call replaces a file at once.  The new text is written whole to
// ED~NEW.TMP beside the file and committed; then the file is deleted and
// the new text renamed to its name.  Killed before the delete, the file is
// its old text; between the delete and the rename the file is missing, its
// new text in ED~NEW.TMP and its original in its snapshot (committed before
// any write-back), which the next start finds.
int openReplacement(const char *path)
{
    if (replacementHandle >= 0) return -1;
    int attributes = getFileAttributes(path);
    // DOS refuses to write a read-only file.
    if (attributes >= 0 && (attributes & ATTR_READ_ONLY)) return -1;
    char temporary[PATH_BUFFER];
    if (!replacementPathOf(path, temporary)) return -1;
    deleteFile(temporary);
    Registers r;
    if (pathCall(0x5B00, temporary, 0, &r)) return -1;
    replacementHandle = (int)(r.eax & 0xFFFF);
    replacedPath = path;
    return replacementHandle;
}

void discardReplacement(int handle)
{
    if (handle != replacementHandle) return;
    replacementHandle = -1;
    closePlainHandle(handle);
    char temporary[PATH_BUFFER];
    if (replacementPathOf(replacedPath, temporary)) deleteFile(temporary);
}

// The new text never goes into the file itself: it takes the file's name.
int writesInPlace(const char *path)
{
    (void)path;
    return 0;
}

static int finishReplacement(int handle)
{
    replacementHandle = -1;
    char temporary[PATH_BUFFER];
    replacementPathOf(replacedPath, temporary);
    commitHandle(handle);
    if (closePlainHandle(handle) != 0) {
        deleteFile(temporary);
        return -1;
    }
    int attributes = getFileAttributes(replacedPath);
    if (attributes >= 0) {
        // A hidden or system file is deleted only once those bits are off.
        if (attributes & (ATTR_HIDDEN | ATTR_SYSTEM)) setFileAttributes(replacedPath, 0);
        if (deleteFile(replacedPath) != 0) {
            setFileAttributes(replacedPath, attributes);
            deleteFile(temporary);
            return -1;
        }
    }
    if (renameFile(temporary, replacedPath) != 0) return -1;
    if (attributes >= 0 && attributes != ATTR_ARCHIVE)
        setFileAttributes(replacedPath, attributes | ATTR_ARCHIVE);
    return 0;
}

int closeHandle(int handle)
{
    if (handle >= 0 && handle == replacementHandle) return finishReplacement(handle);
    return closePlainHandle(handle);
}

// Closing a handle has already written DOS's buffers and the directory
// entry of the file.
int commitFile(const char *path)
{
    return fileExists(path);
}

// raw[0..1] = the time word, raw[2..3] = the date word.
int getFileTime(int handle, FileStamp *stamp)
{
    Registers r;
    if (dosCallWith(&r, 0x5700, (uint32_t)handle, 0, 0)) return -1;
    fillBytes(stamp, 0, (uint16_t)sizeof *stamp);
    stamp->raw[0] = (unsigned char)r.ecx;
    stamp->raw[1] = (unsigned char)(r.ecx >> 8);
    stamp->raw[2] = (unsigned char)r.edx;
    stamp->raw[3] = (unsigned char)(r.edx >> 8);
    return 0;
}

int setFileTime(int handle, const FileStamp *stamp)
{
    Registers r;
    uint32_t time = (uint32_t)(stamp->raw[0] | stamp->raw[1] << 8);
    uint32_t date = (uint32_t)(stamp->raw[2] | stamp->raw[3] << 8);
    return dosCallWith(&r, 0x5701, (uint32_t)handle, time, date) ? -1 : 0;
}

int fileExists(const char *path)
{
    return getFileAttributes(path) < 0 ? -1 : 0;
}

int getFileAttributes(const char *path)
{
    Registers r;
    if (pathCall(0x4300, path, 0, &r)) return -1;
    return (int)(r.ecx & 0xFF);
}

int setFileAttributes(const char *path, int attributes)
{
    Registers r;
    return pathCall(0x4301, path, (uint16_t)(attributes & 0x27), &r) ? -1 : 0;
}

// DOS refuses to rename onto an existing name, as callers expect.
int renameFile(const char *oldPath, const char *newPath)
{
    Registers r;
    clearRegisters(&r);
    r.eax = 0x5600;
    r.edx = nearOffset(oldPath);
    r.edi = nearOffset(newPath);
    return dosCall(&r) ? -1 : 0;
}

int deleteFile(const char *path)
{
    Registers r;
    return pathCall(0x4100, path, 0, &r) ? -1 : 0;
}

// No atomic rename-over on DOS: the old file goes first.
int replaceFile(const char *fromPath, const char *toPath)
{
    if (!pathExists(fromPath)) return -1;
    deleteFile(toPath);
    return renameFile(fromPath, toPath);
}

// DOS fills the record itself as its disk transfer area (INT 21h 4Eh/4Fh),
// so its layout must be the DTA's byte for byte.
static_assert(offsetof(FindRecord, attribute) == 21, "DTA: attribute at 21");
static_assert(offsetof(FindRecord, time) == 22, "DTA: time at 22");
static_assert(offsetof(FindRecord, date) == 24, "DTA: date at 24");
static_assert(offsetof(FindRecord, size) == 26, "DTA: size at 26");
static_assert(offsetof(FindRecord, name) == 30, "DTA: name at 30");
static_assert(sizeof(FindRecord) == 43, "DTA: 43 bytes");

// DOS has no links: a path names its file for the whole run as it is.
int claimFile(const char *path, char *filePath, int size)
{
    int n = 0;
    while (path[n] != 0) n++;
    if (n + 1 > size) return -1;
    for (int i = 0; i <= n; i++) filePath[i] = path[i];
    return 0;
}

// No links, owners or extended attributes to keep: the snapshot simply
// takes the file's place.
int giveBackFile(const char *snapshotPath, const char *filePath)
{
    return replaceFile(snapshotPath, filePath);
}

// The transfer area DOS writes find results to is changed here alone, so
// one set serves a whole walk: a call less per name found.
static FindRecord *transferArea;

static void setTransferArea(FindRecord *record)
{
    if (record == transferArea) return;
    transferArea = record;
    Registers r;
    dosCallWith(&r, 0x1A00, 0, 0, nearOffset(record));
}

int findFirst(const char *pattern, int attributeMask, FindRecord *record)
{
    setTransferArea(record);
    Registers r;
    return pathCall(0x4E00, pattern, (uint16_t)(attributeMask & 0xFF), &r) ? -1 : 0;
}

// The call a walk makes per name goes to DOS directly, without a register
// block to fill and read back: -1 from the carry DOS sets.  DOS keeps the
// other registers, but they are given up as interruptCall gives them up.
int findNext(FindRecord *record)
{
    setTransferArea(record);
    int result = 0x4F00;
    __asm__ volatile("int $0x21\n\tsbbl %0, %0"
                     : "+a"(result)
                     :
                     : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    return result;
}

int diskFree(int drive, DiskSpace *space)
{
    Registers r;
    clearRegisters(&r);
    r.eax = 0x3600;
    r.edx = (uint32_t)(drive & 0xFF);
    interruptCall(0x21, &r);
    if ((r.eax & 0xFFFF) == 0xFFFF) return -1;
    space->sectorsPerCluster = (uint16_t)r.eax;
    space->freeClusters = r.ebx & 0xFFFF;
    space->bytesPerSector = (uint16_t)r.ecx;
    return 0;
}

int getDrive(void)
{
    Registers r;
    dosCallWith(&r, 0x1900, 0, 0, 0);
    return (int)(r.eax & 0xFF) + 1;
}

void setDrive(int drive)
{
    if (drive < 1 || drive > 26) return;
    Registers r;
    dosCallWith(&r, 0x0E00, 0, 0, (uint32_t)(drive - 1));
}

int getDriveDir(int drive, char *buffer, int size)
{
    // DOS gives at most 64 bytes, without the drive and the first backslash.
    char path[68];
    Registers r;
    clearRegisters(&r);
    r.eax = 0x4700;
    r.edx = (uint32_t)(drive & 0xFF);
    r.esi = nearOffset(path + 3);
    if (size < 4 || dosCall(&r)) {
        if (size > 0) buffer[0] = 0;
        return -1;
    }
    path[0] = (char)('A' + (drive ? drive : getDrive()) - 1);
    path[1] = ':';
    path[2] = '\\';
    path[sizeof path - 1] = 0;
    toUpperCase(path);
    copyTextLimited(buffer, path, (uint16_t)size);
    return 0;
}

int getCurrentDir(char *buffer, int size)
{
    return getDriveDir(0, buffer, size);
}

int changeDir(const char *path)
{
    Registers r;
    return pathCall(0x3B00, path, 0, &r) ? -1 : 0;
}

int trueName(const char *path, char *result, int size)
{
    char name[128];
    Registers r;
    clearRegisters(&r);
    r.eax = 0x6000;
    r.esi = nearOffset(path);
    r.edi = nearOffset(name);
    if (dosCall(&r)) return -1;
    // A network name (\\SERVER\...) has no drive letter to edit it under.
    if (name[0] == 0 || name[1] != ':' || name[2] != '\\') return -1;
    if ((int)textLength(name) >= size) return -1;
    copyText(result, name);
    return 0;
}

int shortName(const char *path, char *result, int size)
{
    char full[128];
    if (trueName(path, full, (int)sizeof full) != 0) return -1;
    const char *name = full;
    for (const char *at = full; *at != 0; at++)
        if (*at == '\\') name = at + 1;
    if (*name == 0 || (int)textLength(name) >= size) return -1;
    copyText(result, name);
    return 0;
}
