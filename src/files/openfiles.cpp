// The open-file table: one record per file made current in the run, in the
// order they were first opened, each with its snapshot.  The snapshot is a
// byte copy of the file as it stood on disk when first opened, so whatever
// happens to the file during the run, the exit can give it back exactly.
// Every visit of the table goes through walkOpenFiles; the records are
// reached by index, since the block moves when it grows.
#include "files/files.h"

#include "editor/editor.h"
#include "platform/platform.h"
#include "platform/text.h"

FileSetState fileSet;

enum { COPY_PIECE = BOOTPAD_FILE_BUFFER, LIST_NAME_LENGTH = 12 };

static char copyPiece[COPY_PIECE];

OpenFileRecord *readOpenFile(uint16_t index, OpenFileRecord *held)
{
    farCopyOut(held, fileSet.openFileTable, (uint16_t)(index * sizeof(OpenFileRecord)),
               (uint16_t)sizeof(OpenFileRecord));
    return held;
}

void writeOpenFile(uint16_t index, const OpenFileRecord *record)
{
    farCopyIn(fileSet.openFileTable, (uint16_t)(index * sizeof(OpenFileRecord)), record,
              (uint16_t)sizeof(OpenFileRecord));
}

int commitSnapshot(int16_t index)
{
    if (index == NO_RECORD) return 1;
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile((uint16_t)index, &held);
    if (!record->snapshotCommitted && commitFile(record->snapshotPath) == 0) {
        record->snapshotCommitted = 1;
        writeOpenFile((uint16_t)index, record);
    }
    return record->snapshotCommitted;
}

void revealSnapshot(int16_t index)
{
    if (index == NO_RECORD) return;
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile((uint16_t)index, &held);
    int attributes = getFileAttributes(record->snapshotPath);
    if (attributes < 0 || !(attributes & ATTR_HIDDEN)) return;
    setHiddenAttribute(record->snapshotPath, 0);
    // Its new attribute is on the disk only once it is committed again.
    record->snapshotCommitted = 0;
    writeOpenFile((uint16_t)index, record);
}

// The current text's record, copied into held; null for an untitled text.
static OpenFileRecord *currentOpenFile(OpenFileRecord *held)
{
    if (fileSet.currentRecord == NO_RECORD || fileSet.openFileTable == 0) return 0;
    return readOpenFile((uint16_t)fileSet.currentRecord, held);
}

int currentFileModified(void)
{
    OpenFileRecord held;
    const OpenFileRecord *record = currentOpenFile(&held);
    return record ? record->modified : fileSet.untitledModified;
}

int currentFileUnwritten(void)
{
    OpenFileRecord held;
    const OpenFileRecord *record = currentOpenFile(&held);
    return record ? record->unwritten : fileSet.untitledModified;
}

void markCurrentFileModified(void)
{
    OpenFileRecord held;
    OpenFileRecord *record = currentOpenFile(&held);
    if (!record) {
        fileSet.untitledModified = true;
        return;
    }
    if (record->modified && record->unwritten) return;
    record->modified = true;
    record->unwritten = true;
    writeOpenFile((uint16_t)fileSet.currentRecord, record);
}

void markCurrentFileWritten(void)
{
    OpenFileRecord held;
    OpenFileRecord *record = currentOpenFile(&held);
    if (!record || !record->unwritten) return;
    record->unwritten = false;
    writeOpenFile((uint16_t)fileSet.currentRecord, record);
}

void setHiddenAttribute(const char *path, int hide)
{
    int attributes = getFileAttributes(path);
    if (attributes < 0) return;
    int wanted = hide ? (attributes | ATTR_HIDDEN) : (attributes & ~ATTR_HIDDEN);
    wanted &= KEPT_ATTRIBUTES;
    if (wanted != (attributes & KEPT_ATTRIBUTES))
        setFileAttributes(path, wanted);
}

// The next free snapshot name beside the file: a name already on disk may be
// an earlier run's only copy of an original, so it is passed over, never
// reused.  Gives the handle of the new, empty snapshot, or -1.
static int createSnapshot(const char *filePath, char *snapshotPath)
{
    char base[82];
    directoryOfPath(filePath, base);
    for (;;) {
        char number[12];
        formatUnsigned(number, fileSet.snapshotCounter);
        if (textLength(base) + 3 + textLength(number) + 4 > 80) return -1;
        copyText(snapshotPath, base);
        appendText(snapshotPath, "ed~");
        appendText(snapshotPath, number);
        appendText(snapshotPath, ".tmp");
        if (fileSet.snapshotCounter == 0xFFFF) return -1;
        fileSet.snapshotCounter++;
        if (pathExists(snapshotPath)) continue;
        int handle = createNewHandle(snapshotPath, filePath);
        if (handle >= 0) return handle;
        // Created by someone else in between: take the next number.
        if (pathExists(snapshotPath)) continue;
        return -1;
    }
}

// Copies the file's bytes (none for a file not on disk yet) into a new
// hidden snapshot with the file's date and time, and commits it (committed
// says whether that worked).  0 when it cannot be made; a partial snapshot
// is removed.
static int makeSnapshot(const char *filePath, char *snapshotPath, uint8_t *committed)
{
    int source = -1;
    int32_t size = 0;
    if (pathExists(filePath)) {
        source = openHandle(filePath, HANDLE_READ);
        if (source < 0) return 0;
        size = seekHandle(source, 0, SEEK_FROM_END);
        if (size < 0 || seekHandle(source, 0, SEEK_FROM_START) != 0) {
            closeHandle(source);
            return 0;
        }
    }
    if (!hasRoomFor(filePath, (uint32_t)size)) {
        if (source >= 0) closeHandle(source);
        return 0;
    }
    int snapshot = createSnapshot(filePath, snapshotPath);
    if (snapshot < 0) {
        if (source >= 0) closeHandle(source);
        return 0;
    }
    int ok = 1;
    while (source >= 0) {
        int32_t n = readHandle(source, copyPiece, COPY_PIECE);
        if (n == 0) break;
        if (n < 0 || writeHandle(snapshot, copyPiece, (uint16_t)n) != n) {
            ok = 0;
            break;
        }
    }
    if (closeHandle(snapshot) != 0) ok = 0;
    FileStamp stamp;
    int stamped = ok && source >= 0 && getFileTime(source, &stamp) == 0;
    if (source >= 0) closeHandle(source);
    if (!ok) {
        deleteFile(snapshotPath);
        return 0;
    }
    setHiddenAttribute(snapshotPath, 1);
    if (stamped) {
        int handle = openHandle(snapshotPath, HANDLE_READ);
        if (handle >= 0) {
            setFileTime(handle, &stamp);
            closeHandle(handle);
        }
    }
    // On the disk, with its folder, before anything else changes: a power
    // cut must not bring back an empty snapshot beside a changed file.
    *committed = commitFile(snapshotPath) == 0;
    return 1;
}

int registerCurrentFile(void)
{
    if (editor.currentPath[0] == 0) return 0;
    if (walkOpenFiles(WALK_SELECT_PATH, editor.currentPath, 0)) return 1;
    // Past 255 records F6's 8-bit index no longer reaches them all.
    if (fileSet.openFileCount >= MAX_OPEN_FILES) return 0;
    FarBlock grown = resizeFar(fileSet.openFileTable,
                               (uint16_t)((fileSet.openFileCount + 1) * sizeof(OpenFileRecord)));
    if (grown == 0) exitProcess(1, EXIT_OUT_OF_MEMORY);
    fileSet.openFileTable = grown;
    OpenFileRecord held;
    OpenFileRecord *record = &held;
    fillBytes(record, 0, (uint16_t)sizeof held);
    int attributes = getFileAttributes(editor.currentPath);
    record->cameNew = !pathExists(editor.currentPath);
    uint8_t committed = 0;
    if (!makeSnapshot(editor.currentPath, record->snapshotPath, &committed)) return 0;
    record->attributes = (uint8_t)(attributes < 0 ? ATTR_ARCHIVE : attributes & KEPT_ATTRIBUTES);
    copyText(record->filePath, editor.currentPath);
    record->modified = false;
    record->commitState = COMMIT_RESTORE;
    // When the commit failed, it is tried again before the file is first
    // written over.
    record->snapshotCommitted = committed;
    record->unwritten = false;
    writeOpenFile(fileSet.openFileCount, record);
    fileSet.currentRecord = (int16_t)fileSet.openFileCount;
    fileSet.currentFileIndex = (uint8_t)fileSet.openFileCount;
    fileSet.openFileCount++;
    return 1;
}

static void listName(const char *path, ListEntry *entry, int modified)
{
    fillBytes(entry, 0, (uint16_t)sizeof *entry);
    char name[PATH_SIZE];
    nameOfPath(path, name, PATH_SIZE);
    // A long host name is listed by the 8.3 name the file pane and the
    // title show: cut, two long names could read the same.
    if (textLength(name) > LIST_NAME_LENGTH && shortName(path, name, PATH_SIZE) == 0)
        toLowerCase(name);
    // Still too long for the list: the start of the name still finds the file.
    copyTextLimited(entry->name, name, LIST_NAME_LENGTH + 1);
    entry->marker = modified ? modifiedMark[0] : ' ';
}

int pathOfListedRecord(const ListEntry *entry, int16_t occurrence, char *pathBuffer)
{
    if (fileSet.openFileTable == 0 || entry == 0) return 0;
    for (uint16_t index = 0; index < fileSet.openFileCount; index++) {
        OpenFileRecord held;
        const OpenFileRecord *record = readOpenFile(index, &held);
        ListEntry listed;
        listName(record->filePath, &listed, record->modified);
        if (listed.marker != entry->marker || compareText(listed.name, entry->name) != 0) continue;
        if (occurrence-- > 0) continue;
        copyText(pathBuffer, record->filePath);
        fileSet.currentFileIndex = (uint8_t)index;
        return 1;
    }
    return 0;
}

int walkOpenFiles(int action, const char *text, char *pathBuffer)
{
    if (fileSet.openFileTable == 0) return 0;
    if (text == 0 && (action == WALK_LIST_NAMES || action == WALK_SELECT_PATH ||
                      action == WALK_FIND_NAME))
        return 0;
    // The count and the block are read afresh each time: an inner walk
    // (a load during the exit questions) may have changed them.
    for (uint16_t index = 0; index < fileSet.openFileCount; index++) {
        OpenFileRecord held;
        OpenFileRecord *record = readOpenFile(index, &held);
        switch (action) {
        case WALK_REPORT_SAVED:
        case WALK_DELETE_SNAPSHOTS:
        case WALK_ASK_KEEP:
        case WALK_KEEP_NONE:
        case WALK_COMMIT:
            commitRecord(action, index);
            break;
        case WALK_LIST_NAMES: {
            // text names the far block the entries go to.
            ListEntry entry;
            listName(record->filePath, &entry, record->modified);
            FarBlock names = *(const FarBlock *)(const void *)text;
            farCopyIn(names, (uint16_t)(index * sizeof entry), &entry, (uint16_t)sizeof entry);
            break;
        }
        case WALK_SELECT_PATH:
            if (compareNoCase(record->filePath, text) == 0) {
                fileSet.currentRecord = (int16_t)index;
                fileSet.currentFileIndex = (uint8_t)index;
                return 1;
            }
            break;
        case WALK_FIND_NAME:
            if (findTextNoCase(record->filePath, text) >= 0) {
                if (pathBuffer != 0) copyText(pathBuffer, record->filePath);
                fileSet.currentFileIndex = (uint8_t)index;
                return 1;
            }
            break;
        case WALK_PATH_AT_INDEX:
            if (index == fileSet.currentFileIndex) {
                if (pathBuffer != 0) copyText(pathBuffer, record->filePath);
                return 1;
            }
            break;
        default:
            return 0;
        }
    }
    return 0;
}
