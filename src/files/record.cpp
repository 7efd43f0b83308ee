// The run record: from a run's first snapshot to its last give-back, a small
// hidden file in the root of the boot drive tells which snapshot holds which
// file's original, so that a run that never reached its exit (killed, the
// power cut) can be finished by the next one.  It is rewritten whole each
// time a snapshot is added: first under a second name, made durable, then
// put in the place of the record.  No step leaves the only copy cut:
//
//   bootpad.new written, committed   the record is still the old one
//   bootpad.run deleted (DOS)        bootpad.new, whole, is the record
//   bootpad.new renamed              the record is the new one
//
// so the reader takes bootpad.new when it is whole, else bootpad.run.  A
// file is written over only after its entry is on the disk.
//
// Layout, little-endian: the 8 bytes "BOOTPAD1", the entry count (16 bits),
// 2 bytes 0; the entries (RunEntry, each closed by the CRC-32 of its other
// bytes); the CRC-32 of everything before it.
#include "files/files.h"

#include "editor/editor.h"
#include "platform/platform.h"
#include "platform/text.h"

static const char recordMagic[8] = {'B', 'O', 'O', 'T', 'P', 'A', 'D', '1'};

void recordPath(char *path, int which)
{
    static const char extensions[][4] = {"run", "new", "bad"};
    copyText(path, "c:\\");
    path[0] = fileSet.recordDrive;
    if (which == RECORD_ROOT) return;
    appendText(path, "bootpad.");
    appendText(path, extensions[which]);
}

// CRC-32 (the polynomial of zip and PNG) four bits at a time: a table of
// 64 bytes, where one of 256 entries would take a kilobyte of the data
// segment, and a quarter of the bit-by-bit steps, which at a 386's speed
// were most of the start-up (every opened file and record is checked).
static const uint32_t nibbleCheck[16] = {
    0x00000000UL, 0x1DB71064UL, 0x3B6E20C8UL, 0x26D930ACUL, 0x76DC4190UL, 0x6B6B51F4UL,
    0x4DB26158UL, 0x5005713CUL, 0xEDB88320UL, 0xF00F9344UL, 0xD6D6A3E8UL, 0xCB61B38CUL,
    0x9B64C2B0UL, 0x86D3D2D4UL, 0xA00AE278UL, 0xBDBDF21CUL};

uint32_t updateCheck(uint32_t check, const void *bytes, uint16_t count)
{
    const uint8_t *p = (const uint8_t *)bytes;
    check = ~check;
    for (uint16_t i = 0; i < count; i++) {
        check ^= p[i];
        check = (check >> 4) ^ nibbleCheck[check & 15];
        check = (check >> 4) ^ nibbleCheck[check & 15];
    }
    return ~check;
}

int checkFile(const char *path, uint32_t *size, uint32_t *check)
{
    int handle = openHandle(path, HANDLE_READ);
    if (handle < 0) return 0;
    *size = 0;
    *check = 0;
    int ok = 1;
    for (;;) {
        int32_t n = readHandle(handle, filePiece, FILE_PIECE);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        *check = updateCheck(*check, filePiece, (uint16_t)n);
        *size += (uint32_t)n;
    }
    closeHandle(handle);
    return ok;
}

int appendRunEntry(FarBlock *block, uint16_t *count, const RunEntry *entry)
{
    if (*count >= MAX_OPEN_FILES) return 0;
    FarBlock grown = resizeFar(*block, (uint16_t)((*count + 1) * sizeof *entry));
    if (grown == 0) return 0;
    *block = grown;
    farCopyIn(grown, (uint16_t)(*count * sizeof *entry), entry, (uint16_t)sizeof *entry);
    (*count)++;
    return 1;
}

static uint32_t entryCheck(const RunEntry *entry)
{
    return updateCheck(0, entry, (uint16_t)(sizeof *entry - sizeof entry->entryCheck));
}

static int writeChecked(int handle, const void *bytes, uint16_t count, uint32_t *check)
{
    *check = updateCheck(*check, bytes, count);
    return writeHandle(handle, bytes, count) == count;
}

static void entryOfRecord(const OpenFileRecord *record, RunEntry *entry)
{
    fillBytes(entry, 0, (uint16_t)sizeof *entry);
    copyText(entry->filePath, record->filePath);
    copyText(entry->snapshotPath, record->snapshotPath);
    entry->attributes = record->attributes;
    entry->cameNew = record->cameNew;
    entry->snapshotSize = record->snapshotSize;
    entry->snapshotCheck = record->snapshotCheck;
}

int saveRunRecord(void)
{
    if (fileSet.recordDrive == 0) return 0;
    char newPath[PATH_SIZE], runPath[PATH_SIZE];
    recordPath(newPath, RECORD_NEW);
    recordPath(runPath, RECORD_RUN);
    // A write cut short by an earlier run: the record itself is whole.
    if (pathExists(newPath)) {
        setHiddenAttribute(newPath, 0);
        deleteFile(newPath);
    }
    uint16_t count = (uint16_t)(fileSet.heldOverCount + fileSet.openFileCount);
    // Nothing to tell: no record.
    if (count == 0) {
        removeRunRecord();
        return 1;
    }
    int handle = createNewHandle(newPath, runPath);
    if (handle < 0) return 0;
    uint32_t check = 0;
    uint8_t header[12];
    fillBytes(header, 0, (uint16_t)sizeof header);
    moveBytes(header, recordMagic, (uint16_t)sizeof recordMagic);
    header[8] = (uint8_t)count;
    header[9] = (uint8_t)(count >> 8);
    int ok = writeChecked(handle, header, (uint16_t)sizeof header, &check);
    for (uint16_t i = 0; ok && i < count; i++) {
        RunEntry entry;
        if (i < fileSet.heldOverCount) {
            farCopyOut(&entry, fileSet.heldOver, (uint16_t)(i * sizeof entry), (uint16_t)sizeof entry);
        } else {
            OpenFileRecord held;
            entryOfRecord(readOpenFile((uint16_t)(i - fileSet.heldOverCount), &held), &entry);
        }
        entry.entryCheck = entryCheck(&entry);
        ok = writeChecked(handle, &entry, (uint16_t)sizeof entry, &check);
    }
    uint32_t closing = check;
    if (ok) ok = writeHandle(handle, &closing, (uint16_t)sizeof closing) == (int32_t)sizeof closing;
    if (closeHandle(handle) != 0) ok = 0;
    if (ok) {
        setHiddenAttribute(newPath, 1);
        ok = commitFile(newPath) == 0 && replaceFile(newPath, runPath) == 0;
    }
    if (!ok) {
        deleteFile(newPath);
        return 0;
    }
    // The rename is durable only once the root's entries are.
    char root[PATH_SIZE];
    recordPath(root, RECORD_ROOT);
    commitFile(root);
    return 1;
}

void removeRunRecord(void)
{
    if (fileSet.recordDrive == 0) return;
    char path[PATH_SIZE];
    for (int which = 0; which < 2; which++) {
        recordPath(path, which ? RECORD_NEW : RECORD_RUN);
        if (!pathExists(path)) continue;
        setHiddenAttribute(path, 0);
        deleteFile(path);
    }
}

// Reads one record file: its entries whose own check holds are appended to
// fileSet.runEntries.  RECORD_WHOLE when every byte is as written,
// RECORD_DAMAGED when it is there but not, RECORD_NONE when it is not.
static int readRecordFile(const char *path)
{
    int handle = openHandle(path, HANDLE_READ);
    if (handle < 0) return RECORD_NONE;
    uint32_t check = 0;
    uint8_t header[12];
    int whole = readHandle(handle, header, (uint16_t)sizeof header) == (int32_t)sizeof header &&
                sameBytes(header, recordMagic, (uint16_t)sizeof recordMagic);
    uint16_t count = whole ? (uint16_t)(header[8] | header[9] << 8) : (uint16_t)0;
    if (whole) check = updateCheck(check, header, (uint16_t)sizeof header);
    for (uint16_t i = 0; whole && i < count; i++) {
        RunEntry entry;
        if (readHandle(handle, &entry, (uint16_t)sizeof entry) != (int32_t)sizeof entry) {
            whole = 0;
            break;
        }
        check = updateCheck(check, &entry, (uint16_t)sizeof entry);
        // An entry whose paths do not end inside it is no entry.
        if (entryCheck(&entry) != entry.entryCheck ||
            entry.filePath[sizeof entry.filePath - 1] != 0 ||
            entry.snapshotPath[sizeof entry.snapshotPath - 1] != 0) {
            whole = 0;
            continue;
        }
        if (!appendRunEntry(&fileSet.runEntries, &fileSet.runEntryCount, &entry)) whole = 0;
    }
    uint32_t closing = 0;
    char extra;
    if (whole && (readHandle(handle, &closing, (uint16_t)sizeof closing) != (int32_t)sizeof closing ||
                  closing != check || readHandle(handle, &extra, 1) != 0))
        whole = 0;
    closeHandle(handle);
    return whole ? RECORD_WHOLE : RECORD_DAMAGED;
}

static void dropRunEntries(void)
{
    releaseFar(fileSet.runEntries);
    fileSet.runEntries = 0;
    fileSet.runEntryCount = 0;
}

int readRunRecord(void)
{
    dropRunEntries();
    if (fileSet.recordDrive == 0) return RECORD_NONE;
    char newPath[PATH_SIZE], runPath[PATH_SIZE];
    recordPath(newPath, RECORD_NEW);
    recordPath(runPath, RECORD_RUN);
    int fromNew = readRecordFile(newPath);
    if (fromNew == RECORD_WHOLE) return RECORD_WHOLE;
    dropRunEntries();
    int fromRun = readRecordFile(runPath);
    if (fromRun != RECORD_NONE) return fromRun;
    // Only a cut first write: no file was written over on the strength of
    // it, and its whole entries lead to snapshots that can go.
    if (fromNew == RECORD_NONE) return RECORD_NONE;
    readRecordFile(newPath);
    return RECORD_WHOLE;
}

int keepDamagedRecord(void)
{
    char runPath[PATH_SIZE], keptPath[PATH_SIZE];
    recordPath(runPath, RECORD_RUN);
    recordPath(keptPath, RECORD_BAD);
    setHiddenAttribute(runPath, 0);
    return replaceFile(runPath, keptPath) == 0;
}

int heldOverNames(const char *path)
{
    for (uint16_t i = 0; i < fileSet.heldOverCount; i++) {
        RunEntry entry;
        farCopyOut(&entry, fileSet.heldOver, (uint16_t)(i * sizeof entry), (uint16_t)sizeof entry);
        if (compareNoCase(entry.filePath, path) == 0 || compareNoCase(entry.snapshotPath, path) == 0)
            return 1;
    }
    return 0;
}

void releaseRunRecord(void)
{
    dropRunEntries();
    releaseFar(fileSet.heldOver);
    fileSet.heldOver = 0;
    fileSet.heldOverCount = 0;
}
