// Finishing a run that never reached its exit.  Its record names each file
// and the snapshot holding its original; each entry is settled from what is
// on the disk now, never from a guess:
//
//   snapshot whole, file as it       the run never changed it: snapshot goes
//   snapshot whole, file changed     asked as at the exit: kept (.baz) or
//                                    given back
//   snapshot whole, file missing     given back (a new file: snapshot goes)
//   snapshot gone, the file or its   settled already (the dead run's exit
//   .baz is the original             got that far): nothing to do
//   anything else                    reported, held over: no .baz is made
//                                    from the file this run
//
// The entries to settle become the open-file table, so the exit's own
// steps ask, commit and report them; the frame drives those steps.
#include "files/files.h"

#include "editor/editor.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

enum { FILE_CHANGED = 0, FILE_SAME = 1, FILE_REDATED = 2, FILE_MISSING = 3 };
enum { HALF_PIECE = FILE_PIECE / 2 };

// The dead run's record was damaged (some entries could not be read), and
// whether it was moved aside.
static bool deadRecordDamaged, deadRecordKept;

// The snapshot's name is one bootpad makes: "ed~", digits and ".tmp" in
// the file's own directory.  Anything else is not followed.
static int validEntry(const RunEntry *entry)
{
    if (entry->filePath[0] == 0) return 0;
    char dir[PATH_SIZE + 1];
    directoryOfPath(entry->filePath, dir);
    uint16_t length = textLength(dir);
    if (length == 0) return 0;
    const char *snapshot = entry->snapshotPath;
    for (uint16_t i = 0; i < length; i++)
        if (lowerLetter((unsigned char)snapshot[i]) != lowerLetter((unsigned char)dir[i])) return 0;
    const char *name = snapshot + length;
    if (lowerLetter(name[0]) != 'e' || lowerLetter(name[1]) != 'd' || name[2] != '~') return 0;
    int digits = 0;
    for (name += 3; *name >= '0' && *name <= '9'; name++) digits++;
    return digits > 0 && digits <= 5 && compareNoCase(name, ".tmp") == 0;
}

static int matchesEntry(const char *path, const RunEntry *entry)
{
    uint32_t size, check;
    return pathExists(path) && checkFile(path, &size, &check) && size == entry->snapshotSize &&
           check == entry->snapshotCheck;
}

// The file against its snapshot, byte for byte, then by date.
static int compareWithSnapshot(const RunEntry *entry)
{
    if (!pathExists(entry->filePath)) return FILE_MISSING;
    int file = openHandle(entry->filePath, HANDLE_READ);
    if (file < 0) return FILE_CHANGED;
    int snapshot = openHandle(entry->snapshotPath, HANDLE_READ);
    if (snapshot < 0) {
        closeHandle(file);
        return FILE_CHANGED;
    }
    int result = FILE_SAME;
    for (;;) {
        int32_t a = readHandle(file, filePiece, HALF_PIECE);
        int32_t b = readHandle(snapshot, filePiece + HALF_PIECE, HALF_PIECE);
        if (a < 0 || a != b) {
            result = FILE_CHANGED;
            break;
        }
        if (a == 0) break;
        for (int32_t i = 0; i < a; i++)
            if (filePiece[i] != filePiece[HALF_PIECE + i]) result = FILE_CHANGED;
        if (result == FILE_CHANGED) break;
    }
    FileStamp fileStamp, snapshotStamp;
    if (result == FILE_SAME &&
        (getFileTime(file, &fileStamp) != 0 || getFileTime(snapshot, &snapshotStamp) != 0))
        result = FILE_REDATED;
    if (result == FILE_SAME)
        for (uint16_t i = 0; i < sizeof fileStamp.raw; i++)
            if (fileStamp.raw[i] != snapshotStamp.raw[i]) result = FILE_REDATED;
    closeHandle(snapshot);
    closeHandle(file);
    return result;
}

// Settled already: the dead run's exit gave it back or kept it before it
// died, or it was new and never written; or the run died making the
// snapshot, before it could write over the file.  A snapshot left part-made
// then goes.
static int settledAlready(const RunEntry *entry)
{
    if ((entry->cameNew && !pathExists(entry->filePath)) || matchesEntry(entry->filePath, entry)) {
        if (pathExists(entry->snapshotPath)) {
            setHiddenAttribute(entry->snapshotPath, 0);
            deleteFile(entry->snapshotPath);
        }
        return 1;
    }
    char backupPath[PATH_SIZE + 1];
    return makeBackupPath(entry->filePath, backupPath) && matchesEntry(backupPath, entry);
}

// A write-back cut between its last two steps, where no call replaces a
// file at once (DOS: the file deleted, its new text not yet renamed), left
// the file missing and its new text whole beside it as ed~new.tmp: that
// step is finished first, so the file is asked about as the exit would
// have asked.
static void finishCutReplacement(const RunEntry *entry)
{
    if (pathExists(entry->filePath)) return;
    char replacement[PATH_SIZE + 1];
    directoryOfPath(entry->filePath, replacement);
    if (replacement[0] == 0 || textLength(replacement) + 10 > 80) return;
    appendText(replacement, "ed~new.tmp");
    if (pathExists(replacement)) renameFile(replacement, entry->filePath);
}

static void holdOver(const RunEntry *entry)
{
    if (!heldOverNames(entry->filePath)) appendRunEntry(&fileSet.heldOver, &fileSet.heldOverCount, entry);
}

// The entry as a record of the table, to be asked about (modified) or
// settled without a question.
static int addDeadRecord(const RunEntry *entry, int state)
{
    FarBlock grown = resizeFar(fileSet.openFileTable,
                               (uint16_t)((fileSet.openFileCount + 1) * sizeof(OpenFileRecord)));
    if (grown == 0) return 0;
    fileSet.openFileTable = grown;
    OpenFileRecord record;
    fillBytes(&record, 0, (uint16_t)sizeof record);
    copyText(record.filePath, entry->filePath);
    copyText(record.snapshotPath, entry->snapshotPath);
    record.attributes = entry->attributes;
    record.cameNew = entry->cameNew != 0;
    record.snapshotSize = entry->snapshotSize;
    record.snapshotCheck = entry->snapshotCheck;
    record.modified = state == FILE_CHANGED;
    record.deadState = (uint8_t)state;
    record.commitState = COMMIT_RESTORE;
    writeOpenFile(fileSet.openFileCount, &record);
    fileSet.openFileCount++;
    return 1;
}

int beginDeadRun(void)
{
    int state = readRunRecord();
    if (state == RECORD_NONE) return 0;
    fileSet.recovering = true;
    deadRecordDamaged = state == RECORD_DAMAGED;
    for (uint16_t i = 0; i < fileSet.runEntryCount; i++) {
        RunEntry entry;
        farCopyOut(&entry, fileSet.runEntries, (uint16_t)(i * sizeof entry), (uint16_t)sizeof entry);
        if (!validEntry(&entry)) {
            deadRecordDamaged = true;
            continue;
        }
        finishCutReplacement(&entry);
        if (matchesEntry(entry.snapshotPath, &entry)) {
            // A file named twice (a record of two runs): settled once.
            if (walkOpenFiles(WALK_SELECT_PATH, entry.filePath, 0)) continue;
            if (!addDeadRecord(&entry, compareWithSnapshot(&entry))) holdOver(&entry);
        } else if (!settledAlready(&entry)) {
            holdOver(&entry);
        }
    }
    fileSet.currentRecord = NO_RECORD;
    if (fileSet.openFileCount == 0 && fileSet.heldOverCount == 0 && !deadRecordDamaged) {
        // Every entry was settled by the dead run itself: nothing to tell.
        settleDeadRecord();
        closeDeadRun();
        return 0;
    }
    return 1;
}

int deadRunToReport(void)
{
    if (fileSet.heldOverCount != 0 || deadRecordDamaged) return 1;
    for (uint16_t index = 0; index < fileSet.openFileCount; index++) {
        OpenFileRecord held;
        const OpenFileRecord *record = readOpenFile(index, &held);
        // Its bytes are the original's (only the date may have moved): the
        // run lost nothing there.
        if (record->deadState == FILE_CHANGED || (record->deadState == FILE_MISSING && !record->cameNew))
            return 1;
    }
    return 0;
}

void settleUnasked(void)
{
    for (uint16_t index = 0; index < fileSet.openFileCount; index++) {
        OpenFileRecord held;
        OpenFileRecord *record = readOpenFile(index, &held);
        // Its bytes are the original's but not its date, or it is gone: it
        // gets its original back as a file not kept does.
        if ((record->deadState == FILE_REDATED ||
             (record->deadState == FILE_MISSING && !record->cameNew)) && !record->modified) {
            record->modified = true;
            record->commitState = COMMIT_RESTORE;
            writeOpenFile(index, record);
        }
    }
}

void settleDeadRecord(void)
{
    if (deadRecordDamaged) deadRecordKept = keepDamagedRecord();
    // What could not be settled stays in the record for this run's exit
    // (and the next start, should this run die too).  Should the new record
    // not be written, the old one stays: what was settled now is settled
    // for its next reading too.
    saveRunRecord();
}

void reportDeadRun(void)
{
    for (uint16_t i = 0; i < fileSet.heldOverCount; i++) {
        RunEntry entry;
        farCopyOut(&entry, fileSet.heldOver, (uint16_t)(i * sizeof entry), (uint16_t)sizeof entry);
        if (pathExists(entry.snapshotPath)) reportLine("Snapshot does not match", entry.snapshotPath);
        reportLine("Could not give back", entry.filePath);
    }
    if (deadRecordDamaged) {
        char path[PATH_SIZE];
        recordPath(path, deadRecordKept ? RECORD_BAD : RECORD_RUN);
        reportLine("Damaged record kept in", path);
    }
}

void closeDeadRun(void)
{
    releaseFar(fileSet.openFileTable);
    fileSet.openFileTable = 0;
    fileSet.openFileCount = 0;
    fileSet.currentRecord = NO_RECORD;
    fileSet.currentFileIndex = 0;
    // The banner at this run's exit speaks of this run's files only.
    fileSet.fileNotGivenBack = false;
    fileSet.keptWithoutBackup = false;
    fileSet.givenBackUndated = false;
    fileSet.recovering = false;
    deadRecordDamaged = false;
    releaseFar(fileSet.runEntries);
    fileSet.runEntries = 0;
    fileSet.runEntryCount = 0;
}
