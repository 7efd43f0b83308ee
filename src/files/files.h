// Open-file set: every file opened in a run with its snapshot, writing the
// text back, the commit and report at exit, and the Windows locator.
#ifndef BOOTPAD_FILES_H
#define BOOTPAD_FILES_H

#include <stdint.h>

#include "platform/platform.h"

// ---- open-file table and snapshots (openfiles.cpp)

struct OpenFileRecord {
    char filePath[81];
    char snapshotPath[81];
    uint8_t modified;
    uint8_t commitState;
    // 1 once the snapshot is known to be on the disk (before the file is
    // first written over).
    uint8_t snapshotCommitted;
};

// A marker character (blank, or the modified mark) and a name of at most 12
// characters: 14 bytes.
struct ListEntry {
    char marker;
    char name[13];
};

enum {
    WALK_REPORT_SAVED = 0,
    WALK_DELETE_SNAPSHOTS = 1,
    WALK_ASK_KEEP = 2,
    WALK_COMMIT = 3,
    WALK_LIST_NAMES = 4,
    WALK_SELECT_PATH = 5,
    WALK_FIND_NAME = 6,
    WALK_PATH_AT_INDEX = 7,
};

enum { COMMIT_RESTORE = 0, COMMIT_KEEP = 1, COMMIT_DONE = 2 };

enum { NO_RECORD = -1, MAX_OPEN_FILES = 255 };

// The records lie in a far block: copied out into held (and the pointer to
// it given back), changed there and copied back.
extern FarBlock openFileTable;
OpenFileRecord *readOpenFile(uint16_t index, OpenFileRecord *held);
void writeOpenFile(uint16_t index, const OpenFileRecord *record);
extern uint16_t openFileCount;
// Index of the current file's record, or NO_RECORD.
extern int16_t currentRecord;
extern uint8_t currentFileIndex;
extern uint16_t snapshotCounter;

// 1 when currentPath's record is current (found or added with its
// snapshot); 0 when the snapshot could not be made.  No memory for the
// table ends the run.
int registerCurrentFile(void);
int walkOpenFiles(int action, const char *text, char *pathBuffer);
void setHiddenAttribute(const char *path, int hide);
// Makes sure a record's snapshot is on the disk: 1 when it is (or there is
// no record).  The file itself must not be written over before.
int commitSnapshot(int16_t index);
// The modified flag of the current record (0 when there is none).
int currentFileModified(void);
void resetOpenFileState(void);

// ---- writing the buffer and Save As (write.cpp)

// 1 when the drive path names has more than bytes free.
int hasRoomFor(const char *path, uint32_t bytes);
int writeTextBuffer(const char *path, int hide);
// 1 when nothing needed writing or the write worked; 0 when it failed (the
// message is shown) or "Save as:" was cancelled.
int writeBackCurrentFile(void);

// ---- exit-time commit and report (commit.cpp): actions 0 to 3 of the walk,
// for the record at index (by index: a load inside the walk may move the
// table block).
void commitRecord(int action, uint16_t index);
// The backup path of a file: its directory, its name cut at the first '.',
// and ".baz", in lower case.  0 when that would not fit 80 characters.
int makeBackupPath(const char *filePath, char *backupPath);

// ---- Windows directory locator and shared string search (winloc.cpp)

extern char windowsDir[81];
void locateWindowsDir(void);
// Position of the first case-blind occurrence of word in text, or -1.
int findTextNoCase(const char *text, const char *word);
void replaceExtension(char *path, const char *extension);
// The name and extension of a path ("config.sys"), cut to size - 1 characters.
void nameOfPath(const char *path, char *result, uint16_t size);
// The drive and directory of a path ("c:\dos\") into 82 bytes; empty when
// they would not fit 80 characters.
void directoryOfPath(const char *path, char *result);

#endif
