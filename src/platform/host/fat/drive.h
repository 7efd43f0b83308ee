// A drive whose files are the FAT file system inside a disk image: the
// platform's file operations with DOS's results, on paths given as their
// components below the drive's root ("." and ".." already folded).
// Host-only.
#ifndef BOOTPAD_FATDRIVE_H
#define BOOTPAD_FATDRIVE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace fatdrive {

typedef std::vector<std::string> Parts;

// Opens, locks and mounts the image; false with a one-line message.
bool open(const std::string &imagePath, int partition, std::string &error, bool readOnly = false);
// Closes the handles, unlocks and lets the image go.
void close();
bool active();
std::string imagePath();

// The path with each component as the directory stores it ("CONFIG.SYS"),
// when it names an existing entry; dirOnly asks for a directory.
bool canonical(const Parts &path, Parts &out, bool dirOnly);

// The DOS path (C:\...) of a path on the image: each name as the directory
// stores it, a name not there yet (or below a folder not there) in
// capitals, as DOS's truename gives it.
std::string storedPath(const Parts &path);

int fileExists(const Parts &path);
int getFileAttributes(const Parts &path);
int setFileAttributes(const Parts &path, int attributes);
int renameFile(const Parts &from, const Parts &to);
int replaceFile(const Parts &from, const Parts &to);
int deleteFile(const Parts &path);
// The snapshot's bytes and date put into the file, then the snapshot deleted.
int giveBackFile(const Parts &from, const Parts &to);
int diskFree(DiskSpace *space);

// Handles are numbered from HANDLE_FIRST; the others belong to host files.
enum { HANDLE_FIRST = 64, HANDLE_LIMIT = 32 };
bool ownsHandle(int handle);
int openHandle(const Parts &path, int mode);
int createNewHandle(const Parts &path, const Parts *model);
int32_t readHandle(int handle, void *buffer, uint16_t count);
int32_t writeHandle(int handle, const void *buffer, uint16_t count);
int32_t seekHandle(int handle, int32_t offset, int whence);
int closeHandle(int handle);
// Closes a handle, dropping what was written to it: the file stays as it was.
void discardHandle(int handle);
int commitFile(const Parts &path);
int getFileTime(int handle, FileStamp *stamp);
int setFileTime(int handle, const FileStamp *stamp);
void closeHandles();
int openHandleCount();

// Directory search: the record's reserved bytes hold the whole search.
// name is the pattern's last component.
int findFirst(const Parts &dir, const std::string &name, int attributeMask, FindRecord *record);
bool ownsRecord(const FindRecord *record);
// The 11-character FCB form of a name or pattern: 8 then 3, blank-padded,
// upper case, '*' filling the rest of its part with '?' (the folder
// searches of the host and Windows programs use it too).
void fcbForm(const std::string &name, char out[11]);
int findNext(FindRecord *record);

}  // namespace fatdrive

#endif
