// The one interface between bootpad's core and the machine it runs on.
//
// The core sees a PC running DOS: drives numbered from 1 = A, paths written
// the DOS way (C:\DOS\README.TXT), a BIOS keyboard giving (character, scan
// code) pairs, a 25 x 80 text screen of (character, attribute) cells and a
// process exit that runs one registered routine.  Two backends implement it,
// chosen at link time: platform/host (POSIX files, ncurses or headless cells)
// and platform/dos (INT 21h, INT 16h, INT 10h, video memory).
//
// Results follow DOS: 0 means success unless said otherwise.
#ifndef BOOTPAD_PLATFORM_H
#define BOOTPAD_PLATFORM_H

#include <stdint.h>

// ---------------------------------------------------------------------------
// Memory blocks of the data heap.  Every block is below 64 KB so that all
// counts and offsets into it fit 16 bits.

// Takes the largest free block whole (on the host: 65,535 bytes); null when
// none can be had.  The size is given by blockSize.
void *largestFreeBlock(void);
// Usable size in bytes of a block handed out here.
uint16_t blockSize(const void *block);
// A new block of size bytes, contents undefined; null when none.
void *allocateBlock(uint16_t size);
// Grows or shrinks a block (it may move, keeping its contents); null when it
// cannot, and the old block is then unchanged.  A null block allocates.
void *resizeBlock(void *block, uint16_t size);
// Gives a block back; null is ignored.
void releaseBlock(void *block);

// ---------------------------------------------------------------------------
// Far blocks: the blocks that live beside the text (the open-file table, a
// dialog's screen copy, the lists of the Open File dialog).  On DOS they are
// DOS memory outside the data segment, so the text buffer can have the data
// heap whole; on the host they are plain memory.  The core holds no pointer
// into one: it copies bytes in and out, moves and compares them here.  Each
// is below 64 KB; offsets and counts must lie inside the block.  0 is none.
typedef uintptr_t FarBlock;

// A new block of size bytes, contents undefined; 0 when none.
FarBlock allocateFar(uint16_t size);
// Grows or shrinks a block, keeping its contents (it may move); 0 when it
// cannot, and the old block is then unchanged.  Block 0 allocates.
FarBlock resizeFar(FarBlock block, uint16_t size);
// Gives a block back; 0 is ignored.
void releaseFar(FarBlock block);
void farCopyIn(FarBlock block, uint16_t offset, const void *from, uint16_t count);
void farCopyOut(void *to, FarBlock block, uint16_t offset, uint16_t count);
// Overlap-safe move inside one block.
void farMove(FarBlock block, uint16_t to, uint16_t from, uint16_t count);
// The NUL-terminated texts at two offsets of a block compared as unsigned
// bytes: below 0, 0 or above 0.
int farCompareText(FarBlock block, uint16_t first, uint16_t second);
// Sorts a block's first count records of size bytes each, compared as
// unsigned bytes (memcmp's order), in place.
void farSortRecords(FarBlock block, uint16_t count, uint16_t size);
// Exchanges count bytes at two offsets of a block; the two runs do not
// overlap.
void farSwap(FarBlock block, uint16_t first, uint16_t second, uint16_t count);

// ---------------------------------------------------------------------------
// DOS's error codes, as INT 21h gives them (in AX, the carry flag set): the
// backends fail with them where DOS would.  The core tells only 0 from the
// rest.
enum {
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_DRIVE = 15,
    DOS_NOT_SAME_DEVICE = 17,
    DOS_NO_MORE_FILES = 18,
};

// ---------------------------------------------------------------------------
// Files through handles (INT 21h style).  Handles are small non-negative
// numbers; -1 is "no handle".

// Bytes the core's file buffers move per read or write: few on DOS, where
// they take room in the one data segment, more on the host, where every
// system call costs time.
#ifndef BOOTPAD_FILE_BUFFER
#define BOOTPAD_FILE_BUFFER 512
#endif

enum {
    HANDLE_READ = 0,        // existing file, read only
    HANDLE_READ_WRITE = 1,  // existing file, read and write, not created
    HANDLE_CREATE = 2,      // write only; created, or emptied if it exists
};

int openHandle(const char *path, int mode);
// Creates a file that must not exist yet, for writing: exclusively, never
// through a symbolic link, with the permission bits (and, where the process
// may set them, owner and group) of modelPath when that file exists.
int createNewHandle(const char *path, const char *modelPath);
// Bytes read (0 at the end), or -1.
int32_t readHandle(int handle, void *buffer, uint16_t count);
// Bytes written, or -1; fewer than count means the disk is full.
int32_t writeHandle(int handle, const void *buffer, uint16_t count);
enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
// The new position from the start, or -1.
int32_t seekHandle(int handle, int32_t offset, int whence);
// 0 when everything written reached the file and it closed.  A handle from
// createNewHandle does not wait for the disk: commitFile does that.
int closeHandle(int handle);
// 0 once everything written to the file, and its entry in its folder, is on
// the disk.
int commitFile(const char *path);
// A handle that takes a file's whole new text (writeHandle), while the file
// keeps its old one: closeHandle puts the new text in the file's place, on
// the disk, and gives 0; until then, and when it fails, the file is as it
// was.  Where no step can replace a file at once (DOS), the file may be
// missing for a moment between two steps, with the new text beside it under
// ED~NEW.TMP.  Refused for a read-only file, and for one another program has
// changed since the run last read or wrote it.  The path must stay as it is
// until the handle is closed.
int openReplacement(const char *path);
// Closes a replacement handle without putting its text anywhere.
void discardReplacement(int handle);
// 1 when a replacement of the file would write into the file itself, so
// that a crash part way could leave it mixed (where a new file in its
// place would change what it is: its links, its owner).
int writesInPlace(const char *path);

// A file's date and time, carried unchanged from one file to another.  On DOS
// it holds the packed date and time words; on the host the full time stamp.
struct FileStamp {
    unsigned char raw[16];
};
int getFileTime(int handle, FileStamp *stamp);
// Works on a handle opened for reading.
int setFileTime(int handle, const FileStamp *stamp);

// 0 when a file or directory of that name exists.
int fileExists(const char *path);
// Ties a path to the file it names now, for the rest of the run, before the
// core first reads it: filePath (size bytes) gets the path every later step
// is to use (where the platform has links, the link's target).  Fails for
// what is not a file that can be edited: a dangling link, a directory, a
// device or pipe, a file another bootpad is editing.
int claimFile(const char *path, char *filePath, int size);
// Puts a snapshot's bytes back into the file it was taken of, with the
// snapshot's date, and deletes the snapshot once the file is whole on disk;
// the file stays the same file (where the platform has them: its links,
// owner, mode and extended attributes).  Refused, the snapshot kept, when
// another program has changed the file since the run last wrote it.
int giveBackFile(const char *snapshotPath, const char *filePath);
// giveBackFile's result when the bytes are back and the snapshot gone but
// the date could not be set (only a file's owner may set it).
enum { GIVE_BACK_UNDATED = 0x100 };

enum {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
};
// The DOS attribute byte, or -1 when the file does not exist.
int getFileAttributes(const char *path);
int setFileAttributes(const char *path, int attributes);

// Fails when newPath exists.
int renameFile(const char *oldPath, const char *newPath);
// Puts fromPath in the place of toPath, replacing it: in one atomic step
// where the platform allows it, otherwise by deleting toPath first.
int replaceFile(const char *fromPath, const char *toPath);
int deleteFile(const char *path);

// Directory search with DOS rules: 8.3 names, wildcards * and ? matched in
// the name and the extension separately ("*.*" matches names with and
// without an extension), and the attribute mask: normal files always match,
// hidden, system and directory entries only when their bit is in the mask.
// The record's layout is that of the DOS disk transfer area.
struct FindRecord {
    unsigned char reserved[21];  // the platform's own search state
    unsigned char attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];               // upper case 8.3 name, NUL-terminated
} __attribute__((packed));
int findFirst(const char *pattern, int attributeMask, FindRecord *record);
int findNext(FindRecord *record);

// Free space on a drive (0 = current, 1 = A): their product is the free space
// in bytes.
struct DiskSpace {
    uint32_t freeClusters;
    uint16_t sectorsPerCluster;
    uint16_t bytesPerSector;
};
int diskFree(int drive, DiskSpace *space);

// Current drive, 1 = A.
int getDrive(void);
// Ignored when the drive does not exist.
void setDrive(int drive);
// Current directory of a drive (0 = current): upper case drive letter, colon,
// backslash and path, for example "C:\DOS"; only a root ends in a backslash.
int getDriveDir(int drive, char *buffer, int size);
// Current directory of the current drive.
int getCurrentDir(char *buffer, int size);
// The one name of a full path (drive letter, root, no "." or ".."), as the
// system knows the file: on DOS its truename; on the host a Z: path inside
// C:'s folder becomes its C: form and each part the host's own name (an
// alias its long name).  0 with the name in result; else result is
// untouched.
int trueName(const char *path, char *result, int size);
// The 8.3 name (upper case, no folder) the directory search lists the file
// under: on the host the ~N alias of a long name.  0 with it in result.
int shortName(const char *path, char *result, int size);
// Changes the current directory of the drive the path names (the current
// drive when it names none) without changing the current drive.
int changeDir(const char *path);

// ---------------------------------------------------------------------------
// Path helpers (the same on every target; platform/paths.cpp).

// Splits a path into drive (with its colon), directory (up to and including
// the last slash or backslash), name and extension (from the last dot, with
// it).  Any output may be null; each is cut at 255 characters.
void splitPath(const char *path, char *drive, char *dir, char *name, char *ext);
// Joins the parts, adding a colon, a backslash or a dot where missing.
void makePath(char *result, const char *drive, const char *dir, const char *name,
              const char *ext);
// The full path of the first fileName found in the current directory, then
// in each directory of the semicolon list held in the environment variable
// named variableName (looked up with its letter case exactly as given);
// result is empty when none is found.
void searchPath(const char *fileName, const char *variableName, char *result);
// 1 when the path names a file or directory that is there (fileExists the
// right way round).
int pathExists(const char *path);
// A backslash or a slash: DOS takes either between the parts of a path.
int isSlash(char character);
// 1 when the text's last character is a slash.
int endsInSlash(const char *text);

// ---------------------------------------------------------------------------
// The process environment: string index (from 0) copied as "NAME=value".
// 0 when that string exists.
int environmentString(int index, char *buffer, int size);

// ---------------------------------------------------------------------------
// BIOS keyboard.  A key is a word: scan code in the high byte, character in
// the low byte.  keyReady may wait for a key instead of returning 0 (the host
// does; its screen is brought up to date while it waits).
int keyReady(void);
uint16_t readKey(void);
// Character 7 to the console.
void beep(void);
// 1 once the process has been told to end from outside (hang-up, terminate);
// never on DOS.
int hangupRequested(void);

// ---------------------------------------------------------------------------
// Video BIOS and the text screen memory.

// Columns in the high byte, mode number in the low byte.
uint16_t getVideoMode(void);
void setVideoMode(int mode);
// Chooses the cell memory: 0xB800 (colour modes 2, 3) or 0xB000 (mode 7).
void videoSelectMemory(uint16_t segment);
void videoPutCell(int row, int column, uint8_t character, uint8_t attribute);
// The cells of a NUL-ended text from row, column (0 to 79) on, up to the end
// of the row, in one go.
void videoPutText(int row, int column, const char *text, uint8_t attribute);
// Attribute in the high byte, character in the low byte.
uint16_t readCell(int row, int column);
// Every cell of the screen, row by row, character then attribute (the 4,000
// bytes of SCREEN_CELL_BYTES), into a far block and back out of it: the
// screen under a dialog, in one copy.
enum { SCREEN_CELL_BYTES = 4000 };
void videoSaveCells(FarBlock copy);
void videoRestoreCells(FarBlock copy);
// The BIOS scroll service (columns before rows); function 6 with line count 0
// blanks the rectangle to spaces in the attribute.
void biosScrollWindow(int left, int top, int right, int bottom, int function, int lineCount,
                      uint8_t attribute);
// Row in the high byte, column in the low byte; page 0.
uint16_t getCursorPosition(void);
// A position off the screen hides the cursor.
void setCursorPosition(int row, int column);
// First scan line in the high byte, last in the low byte.
uint16_t getCursorShape(void);
void setCursorShape(uint16_t shape);
// Teletype output on page 0: CR, LF, bell and backspace act, the cursor
// advances, and past the end of row 24 the screen scrolls up a row.
void biosTeletype(uint8_t character);

// ---------------------------------------------------------------------------
// Read-only texts and tables kept out of the data: on DOS in a segment of
// their own after the code, outside the one data segment the text buffer
// lives in, so they are read only through copyProgramText (on the host
// they are plain read-only data).
#ifdef BOOTPAD_DOS
#define PROGRAM_TEXT __attribute__((section(".constants")))
#else
#define PROGRAM_TEXT
#endif
void copyProgramText(void *to, const void *from, uint16_t count);

// ---------------------------------------------------------------------------
// Process.

// Text for the user on standard output, lines ended by '\n' alone (DOS gets
// CR LF).  While the host terminal shows the screen it is held, and comes
// after the final screen.
void writeOutput(const char *text, uint16_t count);
// Screen rows writeOutput may fill below the cursor before the screen
// would scroll (DOS, where it writes on the screen); -1 when it writes
// elsewhere and any number of lines may come.
int outputRowsLeft(void);

// Why a run ends, handed by exitProcess to the exit routine: a run cut short
// for lack of memory says so on its last screen.
enum { EXIT_LEFT = 0, EXIT_OUT_OF_MEMORY = 1 };

// From now on exitProcess runs the core's exitSequence first.
void registerExitRoutine(void);
// Runs the registered exit routine once, with the reason, gives the machine
// back and ends the process with the status.  Never returns.
void exitProcess(int status, int reason = EXIT_LEFT) __attribute__((noreturn));

// ---------------------------------------------------------------------------
// The core's entries (frame/), called by the backends.

// Called by the backend's own start-up with the first command-line argument
// in DOS form (null or empty when none).
void bootpadMain(const char *argument) __attribute__((noreturn));
// The checker's entry (BOOTPAD /C, bootpad --check): the start-up files,
// or the one named, checked; gives the exit status (0 or 1).
int bootpadCheck(const char *argument);
// The exit routine, with exitProcess's reason.
void exitSequence(int reason);
// For a backend that runs the program itself (the headless screen of the
// tests): the start values of every module, start-up up to the first load,
// then one key at a time.
void resetProgramState(void);
void startProgram(const char *argument);
void dispatchNextKey(void);

#endif
