// Settling every file of the run at exit through its snapshot.  A file the
// user keeps stays as it is and its snapshot becomes the ".baz" backup; a
// changed file not kept gets its snapshot's bytes back, staying the same
// file; a file never changed is left alone and its snapshot goes.  A
// snapshot that could not be given back (or whose file another program has
// changed since) is the only copy of the original, so it stays on disk,
// visible, and the report says where.
#include "files/files.h"

#include "editor/editor.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

// The file was not changed: nothing to undo, the snapshot is spare.  Or it
// was to be given back and its snapshot had gone (another program deleted
// it): nothing can give it back.
// Kept, but no .baz could be made of its snapshot (gone, or the rename
// refused).  Given back, but without its date (only a file's owner may set
// it).
enum { COMMIT_UNTOUCHED = 3, COMMIT_SNAPSHOT_GONE = 4, COMMIT_NO_BACKUP = 5, COMMIT_UNDATED = 6 };

// The backup path of a file: its directory, its name cut at the first '.',
// and ".baz", in lower case.  0 when that would not fit 80 characters.
int makeBackupPath(const char *filePath, char *backupPath)
{
    char dir[PATH_SIZE + 1], name[PATH_SIZE];
    directoryOfPath(filePath, dir);
    nameOfPath(filePath, name, PATH_SIZE);
    // Cut the name, never a directory: c:\win.31\win.ini -> c:\win.31\win.baz.
    replaceExtension(name, ".baz");
    if (textLength(dir) + textLength(name) > 80) return 0;
    copyText(backupPath, dir);
    appendText(backupPath, name);
    toLowerCase(backupPath);
    return 1;
}

// A backup must not land on a file of the run, nor on a backup made a moment
// ago for another file (config.sys and config.txt both give config.baz).
static int backupCollides(uint16_t index, const char *backupPath)
{
    for (uint16_t other = 0; other < fileSet.openFileCount; other++) {
        OpenFileRecord held;
        const OpenFileRecord *record = readOpenFile(other, &held);
        if (compareNoCase(record->filePath, backupPath) == 0) return 1;
        char earlier[PATH_SIZE + 1];
        if (other < index && record->commitState == COMMIT_DONE &&
            makeBackupPath(record->filePath, earlier) && compareNoCase(earlier, backupPath) == 0)
            return 1;
    }
    return 0;
}

// A hang-up answers every question No: nothing more is shown or asked.
static void askKeep(uint16_t index, bool ask)
{
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile(index, &held);
    record->commitState = COMMIT_RESTORE;
    writeOpenFile(index, record);
    if (!record->modified || !ask || hangupRequested()) return;
    char path[PATH_SIZE], name[PATH_SIZE];
    copyText(path, record->filePath);
    nameOfPath(path, name, PATH_SIZE);
    // Show the file behind its question: by its path, since two changed
    // files may share a name (c:\config.sys and c:\dos\config.sys).
    if (compareNoCase(path, editor.currentPath) != 0) loadFile(path);
    int keep = messageBox(" Save Changes? ", name, 25, 4, 30, 6);
    // The load may have changed the table: read the record afresh.
    record = readOpenFile(index, &held);
    record->commitState = keep ? COMMIT_KEEP : COMMIT_RESTORE;
    writeOpenFile(index, record);
}

// Whatever the run did to the file (a write-back empties and recreates it,
// a restore puts the snapshot in its place), it ends with the attribute byte
// it came with: a system file stays a system file.
static void giveBackAttributes(const OpenFileRecord *record)
{
    int now = getFileAttributes(record->filePath);
    if (now >= 0 && (now & KEPT_ATTRIBUTES) != record->attributes)
        setFileAttributes(record->filePath, record->attributes);
}

static void commit(uint16_t index)
{
    revealSnapshot((int16_t)index);
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile(index, &held);
    if (!record->modified) {
        record->commitState = COMMIT_UNTOUCHED;
    } else if (record->commitState == COMMIT_KEEP) {
        char backupPath[PATH_SIZE + 1];
        bool backedUp = false;
        // A file whose dead run's original is unaccounted for may be a cut
        // one: the .baz there may be the last good copy.
        if (!heldOverNames(record->filePath) && makeBackupPath(record->filePath, backupPath) &&
            !backupCollides(index, backupPath) && pathExists(record->snapshotPath)) {
            setHiddenAttribute(backupPath, 0);
            // The backup is a plain file whatever the original was.
            if (replaceFile(record->snapshotPath, backupPath) == 0) {
                setFileAttributes(backupPath, ATTR_ARCHIVE);
                backedUp = true;
            }
        }
        record->commitState = COMMIT_DONE;
        if (!backedUp) {
            record->commitState = COMMIT_NO_BACKUP;
            fileSet.keptWithoutBackup = true;
        }
    } else if (record->commitState == COMMIT_RESTORE && record->cameNew &&
               !pathExists(record->filePath)) {
        // Never written (a name the disk refused): nothing to give back, and
        // the empty snapshot is spare.
        record->commitState = COMMIT_UNTOUCHED;
    } else if (record->commitState == COMMIT_RESTORE) {
        // A snapshot not yet on the disk must not take the file's place.  A
        // give-back refused (the file changed by another program since the
        // run last wrote it) leaves the file as it is and the snapshot
        // beside it.
        int given = commitSnapshot((int16_t)index) ? giveBackFile(record->snapshotPath, record->filePath) : -1;
        // commitSnapshot marks the record in the table: read it afresh.
        record = readOpenFile(index, &held);
        if (given == 0 || given == GIVE_BACK_UNDATED) {
            // A file that was not there before the run is not there after
            // it: an empty AUTOEXEC.BAT does not start DOS as a missing one.
            if (record->cameNew) {
                deleteFile(record->filePath);
                return;
            }
            if (given == 0) return;
            record->commitState = COMMIT_UNDATED;
            fileSet.givenBackUndated = true;
            writeOpenFile(index, record);
            giveBackAttributes(record);
            return;
        }
        fileSet.fileNotGivenBack = true;
        if (!pathExists(record->snapshotPath)) record->commitState = COMMIT_SNAPSHOT_GONE;
    }
    writeOpenFile(index, record);
    giveBackAttributes(record);
}

// A host name may hold a line feed, a carriage return, a backspace or a
// bell, which the teletype would act on and so break or overwrite the
// report: every control character of a path shows as '?'.
static void teletypePath(const char *path)
{
    for (; *path != 0; path++) biosTeletype((uint8_t)*path < ' ' ? '?' : (uint8_t)*path);
}

void reportLine(const char *what, const char *path)
{
    teletypeString(what);
    teletypeString(" ==> ");
    teletypePath(path);
    teletypeString("\r\n");
}

// A snapshot left in view, with the file whose original it holds: two
// changed files may share a folder (config.sys and config.dos).  The line
// is kept within 79 columns, so that no screen wraps it: when the whole path
// would not fit, the file's name alone says it (the snapshot lies beside it).
static void reportSnapshot(const OpenFileRecord *record)
{
    char name[PATH_SIZE];
    const char *file = record->filePath;
    // (sizeof of the literal costs DOS's data segment nothing.)
    if (textLength(file) + sizeof ": original kept in ==> " - 1 +
            textLength(record->snapshotPath) > 79) {
        nameOfPath(file, name, PATH_SIZE);
        toLowerCase(name);
        file = name;
    }
    teletypePath(file);
    reportLine(": original kept in", record->snapshotPath);
}

static void report(uint16_t index)
{
    OpenFileRecord held;
    const OpenFileRecord *record = readOpenFile(index, &held);
    bool kept = record->commitState == COMMIT_DONE || record->commitState == COMMIT_NO_BACKUP;
    if (record->modified && kept) reportLine("Changes were saved to", record->filePath);
    switch (record->commitState) {
    case COMMIT_NO_BACKUP:
        // Its original went with its snapshot: no .baz beside it.
        reportLine("No backup of the original of", record->filePath);
        break;
    case COMMIT_SNAPSHOT_GONE:
        reportLine("Could not give back", record->filePath);
        return;
    case COMMIT_UNDATED:
        reportLine("Given back without its date", record->filePath);
        return;
    default:
        break;
    }
    if (record->commitState != COMMIT_UNTOUCHED && pathExists(record->snapshotPath))
        reportSnapshot(record);
}

static void deleteSpareSnapshot(uint16_t index)
{
    OpenFileRecord held;
    const OpenFileRecord *record = readOpenFile(index, &held);
    if (record->commitState != COMMIT_UNTOUCHED) return;
    if (findTextNoCase(record->snapshotPath, ".tmp") < 0) return;
    if (!pathExists(record->snapshotPath)) return;
    setHiddenAttribute(record->snapshotPath, 0);
    deleteFile(record->snapshotPath);
}

void commitRecord(int action, uint16_t index)
{
    if (fileSet.openFileTable == 0 || index >= fileSet.openFileCount) return;
    switch (action) {
    case WALK_ASK_KEEP:
    case WALK_KEEP_NONE:
        askKeep(index, action == WALK_ASK_KEEP);
        break;
    case WALK_COMMIT:
        commit(index);
        break;
    case WALK_REPORT_SAVED:
        report(index);
        break;
    case WALK_DELETE_SNAPSHOTS:
        deleteSpareSnapshot(index);
        break;
    default:
        break;
    }
}

void askWhichToKeep(bool keepChanges)
{
    fileSet.settling = true;
    walkOpenFiles(keepChanges ? WALK_ASK_KEEP : WALK_KEEP_NONE, 0, 0);
}
