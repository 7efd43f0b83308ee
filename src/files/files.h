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
    bool modified;
    uint8_t commitState;
    // 1 once the snapshot is known to be on the disk (before the file is
    // first written over).
    uint8_t snapshotCommitted;
    // The attribute byte the file had when first opened (read-only, hidden,
    // system, archive), given back at exit; ATTR_ARCHIVE for a new file.
    uint8_t attributes;
    // Not on the disk when first opened: given back, it is no file again.
    bool cameNew;
    // Changed since the text was last written back: only then is there
    // anything to write (modified stays set for the questions at exit).
    bool unwritten;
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
    // WALK_ASK_KEEP's step without the questions: every change given back.
    WALK_KEEP_NONE = 8,
};

enum { COMMIT_RESTORE = 0, COMMIT_KEEP = 1, COMMIT_DONE = 2 };

enum { NO_RECORD = -1, MAX_OPEN_FILES = 255 };
// The attribute bits a file carries of its own (not volume or directory).
enum { KEPT_ATTRIBUTES = 0x27 };

// The open-file set's program-wide state, with its start values.
struct FileSetState {
    // One record per file made current in the run, in one growing far
    // block: read and written through readOpenFile and writeOpenFile.
    FarBlock openFileTable = 0;
    uint16_t openFileCount = 0;
    // Index of the current file's record, or NO_RECORD for an untitled text.
    int16_t currentRecord = NO_RECORD;
    // The modified flag of the untitled text left by a failed load.
    bool untitledModified = false;
    // The record F6 and the walker's index actions go by.
    uint8_t currentFileIndex = 0;
    // The number the next snapshot name tries.
    uint16_t snapshotCounter = 0;
    // The Windows directory with its trailing backslash, empty until found
    // (winloc.cpp).
    char windowsDir[81] = "";
    // Set once a file that was to be given back at exit was not: its
    // original is in its snapshot, or lost when another program deleted it.
    bool fileNotGivenBack = false;
    // Set once a kept file got no .baz backup (its snapshot had gone, or
    // the backup could not be made).
    bool keptWithoutBackup = false;
    // Set once a file was given back without its date.
    bool givenBackUndated = false;
    // The exit has begun to settle the files (askWhichToKeep): every named
    // text in memory is the one on disk from now on.
    bool settling = false;
};
extern FileSetState fileSet;

// A record copied out of the table into held (and the pointer to it given
// back), to be changed there and copied back.
OpenFileRecord *readOpenFile(uint16_t index, OpenFileRecord *held);
void writeOpenFile(uint16_t index, const OpenFileRecord *record);

// 1 when currentPath's record is current (found or added with its
// snapshot); 0 when the snapshot could not be made.  No memory for the
// table ends the run (exitProcess, for lack of memory).
int registerCurrentFile(void);
// For WALK_LIST_NAMES text points to the FarBlock the entries are written
// into, one per record.
int walkOpenFiles(int action, const char *text, char *pathBuffer);
// The path of the record listed as entry (the occurrence-th record, from 0,
// that WALK_LIST_NAMES lists that way), into an 82-byte buffer; its index
// becomes currentFileIndex.  0 when there is none.
int pathOfListedRecord(const ListEntry *entry, int16_t occurrence, char *pathBuffer);
void setHiddenAttribute(const char *path, int hide);
// Makes sure a record's snapshot is on the disk: 1 when it is (or there is
// no record).  The file itself must not be written over before.
int commitSnapshot(int16_t index);
// Takes the hidden attribute off a record's snapshot (none: nothing), to be
// committed again: a file about to be written into in place has its
// original where the user can see it.
void revealSnapshot(int16_t index);
// The modified flag of the current text (its record's, or the untitled one).
int currentFileModified(void);
// Sets that flag, and marks the text as not yet written back.
void markCurrentFileModified(void);
// 1 when the current text has changes the disk does not have yet.
int currentFileUnwritten(void);
// The current text is on the disk as it stands.
void markCurrentFileWritten(void);

// ---- writing the buffer and Save As (write.cpp)

// 1 when the drive path names has more than bytes free.
int hasRoomFor(const char *path, uint32_t bytes);
// 1 when nothing needed writing or the write worked; 0 when it failed (the
// message is shown), "Save as:" was cancelled or the terminal hung up.  Once
// the exit settles the files a named text is never written again.
int writeBackCurrentFile(void);

// ---- exit-time commit and report (commit.cpp): the walk's actions 0 to 3
// and WALK_KEEP_NONE, for the record at index (by index: a load inside the
// walk may move the table block).
void commitRecord(int action, uint16_t index);
// The exit's first step: with keepChanges (the run was left with Esc) each
// changed file is shown and the user asked whether to keep it; without, or
// once the terminal has hung up, every change is to be given back.
void askWhichToKeep(bool keepChanges);

// ---- Windows directory locator and shared string search (winloc.cpp)

// Tries the usual directories on bootDrive (its letter) first.
void locateWindowsDir(char bootDrive);
// Position of the first case-blind occurrence of word in text, or -1.
int findTextNoCase(const char *text, const char *word);
void replaceExtension(char *path, const char *extension);
// The name and extension of a path ("config.sys"), cut to size - 1 characters.
void nameOfPath(const char *path, char *result, uint16_t size);
// The drive and directory of a path ("c:\dos\") into 82 bytes; empty when
// they would not fit 80 characters.
void directoryOfPath(const char *path, char *result);

#endif
