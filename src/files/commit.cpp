// Settling every file of the run at exit through its snapshot.  A file the
// user keeps stays as it is and its snapshot becomes the ".baz" backup; a
// changed file not kept gets its snapshot back in one step; a file never
// changed is left alone and its snapshot goes.  A snapshot that could not be
// put in its place is the only copy of the original, so it stays on disk,
// visible, and the report says where.
#include "files/files.h"

#include "editor/editor.h"
#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

// The file was not changed: nothing to undo, the snapshot is spare.
enum { COMMIT_UNTOUCHED = 3 };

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
    for (uint16_t other = 0; other < openFileCount; other++) {
        OpenFileRecord held;
        OpenFileRecord *record = readOpenFile(other, &held);
        if (compareNoCase(record->filePath, backupPath) == 0) return 1;
        char earlier[PATH_SIZE + 1];
        if (other < index && record->commitState == COMMIT_DONE &&
            makeBackupPath(record->filePath, earlier) && compareNoCase(earlier, backupPath) == 0)
            return 1;
    }
    return 0;
}

static void askKeep(uint16_t index)
{
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile(index, &held);
    record->commitState = COMMIT_RESTORE;
    writeOpenFile(index, record);
    if (!record->modified || !keepChanges) return;
    char path[PATH_SIZE], name[PATH_SIZE];
    copyText(path, record->filePath);
    nameOfPath(path, name, PATH_SIZE);
    // Show the file behind its question.
    if (compareNoCase(name, currentName) != 0) loadFile(path);
    int keep = messageBox(" Save Changes? ", name, 25, 4, 30, 6);
    // The load may have changed the table: read the record afresh.
    record = readOpenFile(index, &held);
    record->commitState = keep ? COMMIT_KEEP : COMMIT_RESTORE;
    writeOpenFile(index, record);
}

static void commit(uint16_t index)
{
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile(index, &held);
    setHiddenAttribute(record->filePath, 0);
    setHiddenAttribute(record->snapshotPath, 0);
    if (!record->modified) {
        record->commitState = COMMIT_UNTOUCHED;
        writeOpenFile(index, record);
        return;
    }
    if (record->commitState == COMMIT_KEEP) {
        char backupPath[PATH_SIZE + 1];
        if (makeBackupPath(record->filePath, backupPath) && !backupCollides(index, backupPath)) {
            setHiddenAttribute(backupPath, 0);
            replaceFile(record->snapshotPath, backupPath);
        }
        record->commitState = COMMIT_DONE;
        writeOpenFile(index, record);
    } else if (record->commitState == COMMIT_RESTORE) {
        // A snapshot not yet on the disk must not take the file's place.
        if (commitSnapshot((int16_t)index)) replaceFile(record->snapshotPath, record->filePath);
    }
}

static void report(uint16_t index)
{
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile(index, &held);
    if (record->modified && record->commitState == COMMIT_DONE) {
        teletypeString("Changes were saved to");
        teletypeString(" ==> ");
        teletypeString(record->filePath);
        teletypeString("\r\n");
    }
    if (record->commitState != COMMIT_UNTOUCHED && fileExists(record->snapshotPath) == 0) {
        teletypeString("Original kept in");
        teletypeString(" ==> ");
        teletypeString(record->snapshotPath);
        teletypeString("\r\n");
    }
}

static void deleteSpareSnapshot(uint16_t index)
{
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile(index, &held);
    if (record->commitState != COMMIT_UNTOUCHED) return;
    if (findTextNoCase(record->snapshotPath, ".tmp") < 0) return;
    if (fileExists(record->snapshotPath) != 0) return;
    setHiddenAttribute(record->snapshotPath, 0);
    deleteFile(record->snapshotPath);
}

void commitRecord(int action, uint16_t index)
{
    if (openFileTable == 0 || index >= openFileCount) return;
    switch (action) {
    case WALK_ASK_KEEP:
        askKeep(index);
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
