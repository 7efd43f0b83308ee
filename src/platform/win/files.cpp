// The DOS drives and files of the Windows program.  Drive C: is a folder
// (a DOSBox C: folder, a FAT card) or the FAT volume of a raw disk image,
// through the host's FAT layer; every other letter is the machine's own
// drive of that letter, and the machine's own C: is Z:.  Windows keeps the
// DOS attribute bits and, where the volume makes them, 8.3 short names
// itself, so both are the file's own.  A file's whole text is replaced by a
// new file beside it, flushed, then renamed over it by MoveFileExW.
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/host/fat/drive.h"
#include "platform/host/names/names.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/win/win.h"

namespace winfs {

std::wstring wide(const std::string &text)
{
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
    return out;
}

std::string narrow(const std::wstring &text)
{
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string out((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr,
                            nullptr);
    return out;
}

std::string errorText()
{
    wchar_t text[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             GetLastError(), 0, text, 256, nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L'.')) n--;
    return narrow(std::wstring(text, n));
}

namespace {

typedef std::vector<std::string> Parts;

enum { LETTERS = 26, DRIVE_C = 3, DRIVE_Z = 26, HANDLE_BASE = 5, HANDLE_COUNT = 32,
       SEARCH_COUNT = 16 };

// The new text of a file while it is written, beside it.
const wchar_t REPLACEMENT_NAME[] = L"ed~new.tmp";

struct Drive {
    bool present = false;
    std::wstring root;   // without a closing backslash: L"D:", L"\\\\?\\..."
    Parts cwd;
};

// A file's size and date as bootpad last saw it, to tell a change by
// another program.
struct FileState {
    bool present = false;
    uint64_t size = 0;
    uint64_t written = 0;
};

struct HeldFile {
    std::wstring host;
    FileState seen;      // as bootpad last read or wrote it
    FileState wrote;     // as bootpad last wrote it (or held it)
};

struct Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    int held = -1;
    bool wrote = false;
    bool flushOnClose = true;
    bool replacement = false;
    bool inPlace = false;          // the new text goes into the file itself
    std::wstring target, temporary;
};

// A folder entry with the DOS name it is listed under.
struct Listed {
    std::string dos;
    WIN32_FIND_DATAW data;
};

struct Search {
    bool used = false;
    std::vector<Listed> entries;
    size_t next = 0;
    char pattern[11];
    int mask = 0;
    unsigned serial = 0;
};

struct FileSystemState {
    Drive drives[LETTERS];
    int currentDrive = DRIVE_C;
    Handle handles[HANDLE_COUNT];
    std::vector<HeldFile> held;
    Search searches[SEARCH_COUNT];
    // The aliases given in each folder (by its full path in capitals).
    std::map<std::wstring, dosnames::FolderNames> folderNames;
    unsigned searchSerial = 0;
    HANDLE driveLock = nullptr;
};
FileSystemState fileSystem;

// ---------------------------------------------------------------------------
// Names and paths

using dosnames::upper;

std::wstring upperWide(std::wstring s)
{
    if (!s.empty()) CharUpperBuffW(&s[0], (DWORD)s.size());
    return s;
}

int dosError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return DOS_FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return DOS_PATH_NOT_FOUND;
    case ERROR_NOT_SAME_DEVICE: return DOS_NOT_SAME_DEVICE;
    case ERROR_INVALID_DRIVE: return DOS_INVALID_DRIVE;
    default: return DOS_ACCESS_DENIED;
    }
}

int lastError()
{
    return dosError(GetLastError());
}

Drive *driveNumber(int number)
{
    if (number == 0) number = fileSystem.currentDrive;
    if (number < 1 || number > LETTERS || !fileSystem.drives[number - 1].present) return nullptr;
    return &fileSystem.drives[number - 1];
}

// A DOS path split into its drive and its components below the root, "."
// and ".." folded; false for a drive that is not there.
bool resolve(const char *path, int &drive, Parts &parts)
{
    const char *rest = path;
    drive = fileSystem.currentDrive;
    if (path[0] && path[1] == ':') {
        char letter = path[0];
        if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 32);
        if (letter < 'A' || letter > 'Z') return false;
        drive = letter - 'A' + 1;
        rest = path + 2;
    }
    Drive *d = driveNumber(drive);
    if (!d) return false;
    parts.clear();
    if (!isSlash(*rest)) parts = d->cwd;
    std::string part;
    for (const char *p = rest;; p++) {
        if (*p && !isSlash(*p)) {
            part += *p;
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        if (!*p) break;
    }
    return true;
}

bool listFolder(const std::wstring &folder, std::vector<Listed> &out);
const Listed *findListed(const std::vector<Listed> &entries, const std::string &name);
void dosNames(int drive, Parts &parts);

// The Windows path of a drive's components.  Windows finds the volume's own
// short names itself; an alias bootpad made (a ~ in it, no such name on
// the disk) is looked up in its folder's listing.
std::wstring hostPath(int drive, const Parts &parts, size_t count)
{
    std::wstring path = fileSystem.drives[drive - 1].root;
    for (size_t i = 0; i < count; i++) {
        std::wstring next = path + L"\\" + wide(parts[i]);
        if (parts[i].find('~') != std::string::npos &&
            GetFileAttributesW(next.c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::vector<Listed> entries;
            const Listed *found = listFolder(path, entries) ? findListed(entries, parts[i]) : nullptr;
            if (found) next = path + L"\\" + found->data.cFileName;
        }
        path = next;
    }
    if (count == 0) path += L"\\";
    return path;
}

std::wstring hostPath(int drive, const Parts &parts)
{
    return hostPath(drive, parts, parts.size());
}

bool hostOf(const char *path, std::wstring &host)
{
    int drive;
    Parts parts;
    if (!resolve(path, drive, parts)) return false;
    host = hostPath(drive, parts);
    return true;
}

// Whether a DOS path lies on drive C: while C: is a disk image; parts gets
// its components below the image's root.
bool onImage(const char *path, Parts &parts)
{
    int drive;
    return fatdrive::active() && path && path[0] && resolve(path, drive, parts) && drive == DRIVE_C;
}

std::string dosForm(int drive, const Parts &parts)
{
    std::string out(1, (char)('A' + drive - 1));
    out += ":\\";
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

// Whether a full Windows path lies in a drive's root folder; rest gets the
// part below it.
bool below(const std::wstring &path, const std::wstring &root, std::wstring &rest)
{
    std::wstring r = root;
    if (!r.empty() && r.back() == L'\\') r.pop_back();
    if (path.size() < r.size() || upperWide(path.substr(0, r.size())) != upperWide(r)) return false;
    if (path.size() > r.size() && path[r.size()] != L'\\') return false;
    rest = path.substr(r.size());
    return true;
}

// The names of a Windows path below a folder (\\A\\B).
Parts partsOf(const std::wstring &rest)
{
    Parts parts;
    std::string part;
    for (const char c : narrow(rest) + "\\") {
        if (c != '\\') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// The DOS form of a full Windows path: inside drive C: as C:\..., else on
// its own letter, the machine's C: as Z:; with listed, each name the one
// its folder lists (else the folder's own).  Empty when no drive holds it.
std::string dosPathOf(const std::wstring &full, bool listed)
{
    std::wstring rest;
    int drive = 0;
    if (below(full, fileSystem.drives[DRIVE_C - 1].root, rest)) {
        drive = DRIVE_C;
    } else {
        for (int d = 1; d <= LETTERS && !drive; d++)
            if (d != DRIVE_C && fileSystem.drives[d - 1].present &&
                below(full, fileSystem.drives[d - 1].root, rest))
                drive = d;
    }
    if (!drive) return std::string();
    Parts parts = partsOf(rest);
    if (listed) dosNames(drive, parts);
    return dosForm(drive, parts);
}

std::wstring fullPath(const std::wstring &path)
{
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, &out[0], nullptr);
    out.resize(n);
    return out;
}

bool isFolder(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring folderOf(const std::wstring &path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The path with its last part as the folder holds it: a file put in place
// under another letter case would take that case.
std::wstring asStored(const std::wstring &host)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(host.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return host;
    FindClose(find);
    return folderOf(host) + L"\\" + data.cFileName;
}

// A folder's entries, sorted by name, with their DOS names: an 8.3 name
// its own in capitals, a long one the short name the volume gave it, and
// where the volume gives none (NTFS without 8.3 names) an alias made as the
// host makes them.  Below a root "." and ".." come first.  False when the
// folder cannot be read.
bool listFolder(const std::wstring &folder, std::vector<Listed> &out)
{
    out.clear();
    WIN32_FIND_DATAW data;
    std::wstring all = folder + (folder.empty() || folder.back() != L'\\' ? L"\\*" : L"*");
    HANDLE find = FindFirstFileExW(all.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    std::vector<Listed> dots;
    do {
        Listed l;
        l.data = data;
        std::string name = narrow(data.cFileName);
        if (name == "." || name == "..") {
            l.dos = name;
            dots.push_back(l);
        } else {
            out.push_back(l);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(out.begin(), out.end(), [](const Listed &a, const Listed &b) {
        return wcscmp(a.data.cFileName, b.data.cFileName) < 0;
    });
    dosnames::FolderNames &names = fileSystem.folderNames[upperWide(fullPath(folder))];
    std::vector<dosnames::Entry> entries(out.size());
    for (size_t i = 0; i < out.size(); i++) {
        entries[i].host = narrow(out[i].data.cFileName);
        std::string alternate = upper(narrow(out[i].data.cAlternateFileName));
        if (!dosnames::isValidDosName(entries[i].host) && dosnames::isValidDosName(alternate) &&
            !names.aliases.count(entries[i].host)) {
            names.aliases[entries[i].host] = alternate;
            names.given.insert(alternate);
        }
    }
    dosnames::nameEntries(names, entries);
    for (size_t i = 0; i < out.size(); i++) out[i].dos = entries[i].dos;
    std::sort(dots.begin(), dots.end(), [](const Listed &a, const Listed &b) { return a.dos < b.dos; });
    out.insert(out.begin(), dots.begin(), dots.end());
    return true;
}

// Each component by the DOS name its folder lists it under (PROGRA~1 for
// Program Files); one not there stays as it is.
void dosNames(int drive, Parts &parts)
{
    for (size_t i = 0; i < parts.size(); i++) {
        std::vector<Listed> entries;
        if (!listFolder(hostPath(drive, parts, i), entries)) return;
        std::wstring name = wide(parts[i]);
        for (const Listed &l : entries)
            if (l.dos == upper(parts[i]) || lstrcmpiW(l.data.cFileName, name.c_str()) == 0) {
                parts[i] = l.dos;
                break;
            }
    }
}

// The folder entry a DOS name names: its own name, or an alias made here.
const Listed *findListed(const std::vector<Listed> &entries, const std::string &name)
{
    std::string capitals = upper(name);
    for (const Listed &l : entries)
        if (l.dos == capitals) return &l;
    return nullptr;
}

bool fcbMatch(const char pattern[11], const char name[11])
{
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Files held for the run

bool stateOf(const std::wstring &host, FileState &state)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    state = FileState();
    if (!GetFileAttributesExW(host.c_str(), GetFileExInfoStandard, &data)) return false;
    state.present = true;
    state.size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    state.written = (uint64_t)data.ftLastWriteTime.dwHighDateTime << 32 |
                    data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool sameState(const FileState &a, const FileState &b)
{
    return a.present == b.present && (!a.present || (a.size == b.size && a.written == b.written));
}

int findHeld(const std::wstring &host)
{
    std::wstring key = upperWide(fullPath(host));
    for (size_t i = 0; i < fileSystem.held.size(); i++)
        if (upperWide(fileSystem.held[i].host) == key) return (int)i;
    return -1;
}

// Whether a held file is as bootpad last saw it (sinceWritten: as it last
// wrote it); a file never held passes.
bool unchanged(int held, bool sinceWritten)
{
    if (held < 0) return true;
    HeldFile &h = fileSystem.held[(size_t)held];
    FileState now;
    stateOf(h.host, now);
    return sameState(now, sinceWritten ? h.wrote : h.seen);
}

void noteRead(int held)
{
    if (held >= 0) stateOf(fileSystem.held[(size_t)held].host, fileSystem.held[(size_t)held].seen);
}

void noteWritten(int held)
{
    if (held < 0) return;
    HeldFile &h = fileSystem.held[(size_t)held];
    stateOf(h.host, h.seen);
    h.wrote = h.seen;
}

// ---------------------------------------------------------------------------
// Handles

Handle *handleOf(int handle)
{
    int i = handle - HANDLE_BASE;
    if (i < 0 || i >= HANDLE_COUNT || fileSystem.handles[i].file == INVALID_HANDLE_VALUE)
        return nullptr;
    return &fileSystem.handles[i];
}

int newHandle(HANDLE file)
{
    for (int i = 0; i < HANDLE_COUNT; i++)
        if (fileSystem.handles[i].file == INVALID_HANDLE_VALUE) {
            fileSystem.handles[i] = Handle();
            fileSystem.handles[i].file = file;
            return i + HANDLE_BASE;
        }
    CloseHandle(file);
    return -1;
}

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool writeAll(HANDLE file, const char *data, size_t count)
{
    while (count > 0) {
        DWORD chunk = count > 0x10000 ? 0x10000 : (DWORD)count, done = 0;
        if (!WriteFile(file, data, chunk, &done, nullptr) || done == 0) return false;
        data += done;
        count -= done;
    }
    return true;
}

// The rest of one file's bytes onto the end of another.
bool copyAll(HANDLE in, HANDLE out)
{
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!writeAll(out, buffer, got)) return false;
    }
}

// The temporary file's text copied into the target itself, which keeps
// every link: for a file of several names.
bool copyInto(const std::wstring &from, const std::wstring &to)
{
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    bool ok = out != INVALID_HANDLE_VALUE && copyAll(in, out);
    if (ok) ok = SetEndOfFile(out) && FlushFileBuffers(out);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    CloseHandle(in);
    return ok;
}

// The flushed temporary file put in the target's place in one rename,
// MoveFileExW replacing it: at every moment the name holds the old text or
// the new.  (ReplaceFileW keeps more of the old file, but not in one step:
// Wine's renames the old file away first, and a crash between its two
// renames would leave no file.)  The new file takes the old one's attribute
// bits before, so that it is never seen without them.
bool putInPlace(const std::wstring &temporary, const std::wstring &target)
{
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        SetFileAttributesW(temporary.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    return MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int linkCount(const std::wstring &host)
{
    HANDLE f = CreateFileW(host.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    int links = GetFileInformationByHandle(f, &info) ? (int)info.nNumberOfLinks : 0;
    CloseHandle(f);
    return links;
}

int attributeByte(DWORD a)
{
    return (int)(a & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_ARCHIVE));
}

void endSearch(Search &s)
{
    s = Search();
}

// The next entry of a search that matches, into the record; false at the end.
bool nextMatch(Search &s, FindRecord *record)
{
    while (s.next < s.entries.size()) {
        const Listed &l = s.entries[s.next++];
        int attribute = attributeByte(l.data.dwFileAttributes);
        if ((attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY)) & ~s.mask) continue;
        char fcb[11];
        fatdrive::fcbForm(l.dos, fcb);
        if (!fcbMatch(s.pattern, fcb)) continue;
        FILETIME local;
        WORD date = 0, time = 0;
        FileTimeToLocalFileTime(&l.data.ftLastWriteTime, &local);
        FileTimeToDosDateTime(&local, &date, &time);
        record->attribute = (unsigned char)attribute;
        record->date = date;
        record->time = time;
        record->size = l.data.nFileSizeHigh ? 0xFFFFFFFFu : l.data.nFileSizeLow;
        memset(record->name, 0, sizeof record->name);
        memcpy(record->name, l.dos.data(), l.dos.size() < 12 ? l.dos.size() : 12);
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Drives

void setUpDrives(const std::wstring &startFolder)
{
    DWORD letters = GetLogicalDrives();
    for (int d = 1; d <= LETTERS; d++) {
        Drive &drive = fileSystem.drives[d - 1];
        drive = Drive();
        int letter = d == DRIVE_Z ? 'C' : 'A' + d - 1;
        if (d != DRIVE_C && (letters >> (letter - 'A') & 1)) {
            drive.present = true;
            drive.root = std::wstring(1, (wchar_t)letter) + L":";
        }
    }
    std::wstring start = fullPath(startFolder);
    while (start.size() > 3 && start.back() == L'\\') start.pop_back();
    std::wstring folder = start, found;
    for (;;) {
        if (exists(folder + L"\\CONFIG.SYS") || exists(folder + L"\\AUTOEXEC.BAT")) {
            found = folder;
            break;
        }
        size_t slash = folder.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash + 1 >= folder.size()) break;
        folder = folder.substr(0, slash);
        if (folder.size() == 2 && folder[1] == L':') folder += L"\\";
        if (folder.size() == 3 && folder[2] == L'\\') {
            if (exists(folder + L"CONFIG.SYS") || exists(folder + L"AUTOEXEC.BAT")) found = folder;
            break;
        }
    }
    if (found.empty()) {
        // The top of a FAT volume (a card), else the start folder itself.
        // The file system is asked through a handle of the folder: asked by
        // the volume's name, Wine complains of a drive it cannot read.
        wchar_t volume[MAX_PATH + 1], system[32];
        HANDLE f = CreateFileW(start.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        bool fat = f != INVALID_HANDLE_VALUE &&
                   GetVolumeInformationByHandleW(f, nullptr, 0, nullptr, nullptr, nullptr, system,
                                                 32) &&
                   wcsncmp(system, L"FAT", 3) == 0;
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        if (fat && GetVolumePathNameW(start.c_str(), volume, MAX_PATH))
            found = volume;
        else
            found = start;
    }
    std::string error;
    useFolder(narrow(found), error);
    fileSystem.currentDrive = DRIVE_C;
}

bool useFolder(const std::string &folder, std::string &error)
{
    std::wstring full = fullPath(wide(folder));
    DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = "bootpad: the drive folder " + folder + " cannot be opened: " + errorText();
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "bootpad: the drive " + folder + " is not a folder";
        return false;
    }
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    if (full.size() == 3 && full[2] == L'\\') full.pop_back();
    Drive &c = fileSystem.drives[DRIVE_C - 1];
    c.present = true;
    c.root = full;
    c.cwd.clear();
    wchar_t here[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, here);
    std::wstring rest;
    if (n > 0 && n < MAX_PATH && below(fullPath(here), full, rest)) c.cwd = partsOf(rest);
    return true;
}

bool useImage(const std::string &imagePath, int partition, std::string &error, bool readOnly)
{
    if (!fatdrive::open(imagePath, partition, error, readOnly)) return false;
    Drive &c = fileSystem.drives[DRIVE_C - 1];
    c.present = true;
    c.root.clear();
    c.cwd.clear();
    fileSystem.currentDrive = DRIVE_C;
    return true;
}

bool holdDrive(std::string &message)
{
    // One named mutex per folder (its volume and file number, whatever path
    // led to it), in the user's session: a second bootpad finds it taken.
    const std::wstring &root = fileSystem.drives[DRIVE_C - 1].root;
    HANDLE f = CreateFileW((root + L"\\").c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring name = L"Local\\bootpad-drive-";
    BY_HANDLE_FILE_INFORMATION info;
    if (f != INVALID_HANDLE_VALUE && GetFileInformationByHandle(f, &info)) {
        wchar_t id[64];
        wsprintfW(id, L"%08lx-%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow);
        name += id;
    } else {
        std::wstring key = upperWide(root);
        for (wchar_t &ch : key)
            if (ch == L'\\') ch = L'/';
        name += key;
    }
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    HANDLE lock = CreateMutexW(nullptr, FALSE, name.c_str());
    if (lock && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(lock);
        message = "bootpad: another bootpad is editing the drive " + narrow(root);
        return false;
    }
    fileSystem.driveLock = lock;
    return true;
}

void reset()
{
    for (Handle &h : fileSystem.handles)
        if (h.file != INVALID_HANDLE_VALUE) CloseHandle(h.file);
    for (Search &search : fileSystem.searches) endSearch(search);
    if (fileSystem.driveLock) CloseHandle(fileSystem.driveLock);
    fileSystem = FileSystemState();
}

std::string toDosPath(const std::string &argument)
{
    std::string dos = dosPathOf(fullPath(wide(argument)), true);
    return dos.empty() ? argument : dos;
}

}  // namespace winfs

using namespace winfs;

// ---------------------------------------------------------------------------
// The platform's file calls

int openHandle(const char *path, int mode)
{
    Parts parts;
    if (onImage(path, parts)) return fatdrive::openHandle(parts, mode);
    std::wstring host;
    if (!hostOf(path, host)) return -1;
    DWORD access = mode == HANDLE_READ ? GENERIC_READ
                   : mode == HANDLE_READ_WRITE ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    DWORD how = mode == HANDLE_CREATE ? CREATE_ALWAYS : OPEN_EXISTING;
    // DOS refuses to write a read-only file, whoever asks: Windows does too,
    // but not Wine run by root, which opens it by its Unix mode.
    DWORD a = GetFileAttributesW(host.c_str());
    if (mode != HANDLE_READ && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        return -1;
    // A handle for reading may set the file's date too.
    HANDLE f = INVALID_HANDLE_VALUE;
    if (mode == HANDLE_READ)
        f = CreateFileW(host.c_str(), access | FILE_WRITE_ATTRIBUTES, SHARE_ALL, nullptr, how,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        f = CreateFileW(host.c_str(), access, SHARE_ALL, nullptr, how, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(f) != FILE_TYPE_DISK) {
        CloseHandle(f);
        return -1;
    }
    int handle = newHandle(f);
    if (handle >= 0) {
        Handle *h = handleOf(handle);
        h->held = findHeld(host);
        if (mode == HANDLE_READ) noteRead(h->held);
    }
    return handle;
}

int createNewHandle(const char *path, const char *modelPath)
{
    Parts parts, model;
    if (onImage(path, parts))
        return fatdrive::createNewHandle(parts, onImage(modelPath, model) ? &model : nullptr);
    std::wstring host;
    if (!hostOf(path, host)) return -1;
    HANDLE f = CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    int handle = newHandle(f);
    if (handle >= 0) handleOf(handle)->flushOnClose = false;
    return handle;
}

int32_t readHandle(int handle, void *buffer, uint16_t count)
{
    if (fatdrive::ownsHandle(handle)) return fatdrive::readHandle(handle, buffer, count);
    Handle *h = handleOf(handle);
    DWORD got = 0;
    if (!h || !ReadFile(h->file, buffer, count, &got, nullptr)) return -1;
    return (int32_t)got;
}

int32_t writeHandle(int handle, const void *buffer, uint16_t count)
{
    if (fatdrive::ownsHandle(handle)) return fatdrive::writeHandle(handle, buffer, count);
    Handle *h = handleOf(handle);
    DWORD done = 0;
    if (!h) return -1;
    h->wrote = true;
    if (!WriteFile(h->file, buffer, count, &done, nullptr)) {
        return GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL
                   ? (int32_t)done : -1;
    }
    return (int32_t)done;
}

int32_t seekHandle(int handle, int32_t offset, int whence)
{
    if (fatdrive::ownsHandle(handle)) return fatdrive::seekHandle(handle, offset, whence);
    Handle *h = handleOf(handle);
    LARGE_INTEGER to, at;
    to.QuadPart = offset;
    DWORD method = whence == SEEK_FROM_START ? FILE_BEGIN
                   : whence == SEEK_FROM_CURRENT ? FILE_CURRENT : FILE_END;
    if (!h || !SetFilePointerEx(h->file, to, &at, method) || at.QuadPart > 0x7FFFFFFF) return -1;
    return (int32_t)at.QuadPart;
}

int closeHandle(int handle)
{
    if (fatdrive::ownsHandle(handle)) return fatdrive::closeHandle(handle);
    Handle *h = handleOf(handle);
    if (!h) return DOS_ACCESS_DENIED;
    Handle was = *h;
    *h = Handle();
    bool ok = true;
    if (was.wrote && (was.flushOnClose || was.replacement)) ok = FlushFileBuffers(was.file) != 0;
    if (!CloseHandle(was.file)) ok = false;
    if (was.replacement) {
        if (ok) ok = was.inPlace ? copyInto(was.temporary, was.target)
                                 : putInPlace(was.temporary, was.target);
        if (was.inPlace || !ok) DeleteFileW(was.temporary.c_str());
    }
    if (!ok) return DOS_ACCESS_DENIED;
    if (was.wrote || was.replacement) noteWritten(was.held >= 0 ? was.held : findHeld(was.target));
    return 0;
}

int commitFile(const char *path)
{
    Parts parts;
    if (onImage(path, parts)) return fatdrive::commitFile(parts);
    std::wstring host;
    if (!hostOf(path, host)) return DOS_PATH_NOT_FOUND;
    HANDLE f = CreateFileW(host.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        // A read-only file: nothing of it was written here.
        DWORD a = GetFileAttributesW(host.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) ? 0 : lastError();
    }
    bool ok = FlushFileBuffers(f) != 0;
    CloseHandle(f);
    return ok ? 0 : DOS_ACCESS_DENIED;
}

int openReplacement(const char *path)
{
    // The FAT layer writes the new text to clusters of its own and puts
    // them in the entry's place at close.
    Parts parts;
    if (onImage(path, parts)) return fatdrive::openHandle(parts, HANDLE_CREATE);
    std::wstring host;
    if (!hostOf(path, host)) return -1;
    host = asStored(host);
    DWORD a = GetFileAttributesW(host.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return -1;
    int held = findHeld(host);
    if (!unchanged(held, false)) return -1;
    std::wstring temporary = folderOf(host) + L"\\" + REPLACEMENT_NAME;
    HANDLE f = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    int handle = newHandle(f);
    if (handle < 0) {
        DeleteFileW(temporary.c_str());
        return -1;
    }
    Handle *h = handleOf(handle);
    h->replacement = true;
    h->held = held;
    h->target = host;
    h->temporary = temporary;
    h->inPlace = linkCount(host) > 1;
    return handle;
}

void discardReplacement(int handle)
{
    if (fatdrive::ownsHandle(handle)) {
        fatdrive::discardHandle(handle);
        return;
    }
    Handle *h = handleOf(handle);
    if (!h) return;
    std::wstring temporary = h->temporary;
    CloseHandle(h->file);
    *h = Handle();
    if (!temporary.empty()) DeleteFileW(temporary.c_str());
}

int writesInPlace(const char *path)
{
    Parts parts;
    if (onImage(path, parts)) return 0;
    std::wstring host;
    if (!hostOf(path, host)) return 0;
    return linkCount(host) > 1 ? 1 : 0;
}

int getFileTime(int handle, FileStamp *stamp)
{
    if (fatdrive::ownsHandle(handle)) return fatdrive::getFileTime(handle, stamp);
    Handle *h = handleOf(handle);
    FILETIME written;
    if (!h || !GetFileTime(h->file, nullptr, nullptr, &written)) return DOS_ACCESS_DENIED;
    memset(stamp->raw, 0, sizeof stamp->raw);
    memcpy(stamp->raw, &written, sizeof written);
    return 0;
}

int setFileTime(int handle, const FileStamp *stamp)
{
    if (fatdrive::ownsHandle(handle)) return fatdrive::setFileTime(handle, stamp);
    Handle *h = handleOf(handle);
    FILETIME written;
    memcpy(&written, stamp->raw, sizeof written);
    if (!h || !SetFileTime(h->file, nullptr, nullptr, &written)) return DOS_ACCESS_DENIED;
    return 0;
}

int fileExists(const char *path)
{
    Parts parts;
    if (onImage(path, parts)) return fatdrive::fileExists(parts);
    std::wstring host;
    if (!hostOf(path, host)) return DOS_INVALID_DRIVE;
    return exists(host) ? 0 : lastError();
}

int claimFile(const char *path, char *filePath, int size)
{
    int drive;
    Parts parts, stored;
    // An image holds no devices or pipes and its lock keeps a second
    // bootpad off it: only a folder cannot be edited.
    if (onImage(path, parts)) {
        if (parts.empty() || fatdrive::canonical(parts, stored, true)) return DOS_ACCESS_DENIED;
        if ((int)strlen(path) + 1 > size) return DOS_PATH_NOT_FOUND;
        memcpy(filePath, path, strlen(path) + 1);
        return 0;
    }
    if (!resolve(path, drive, parts) || parts.empty()) return DOS_PATH_NOT_FOUND;
    std::string dos = dosForm(drive, parts);
    // The same path in other letters stays as the core wrote it (c:\ and
    // small letters), as on the host.
    if (compareNoCase(dos.c_str(), path) == 0) dos = path;
    if ((int)dos.size() >= size) return DOS_PATH_NOT_FOUND;
    std::wstring host = hostPath(drive, parts);
    DWORD a = GetFileAttributesW(host.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY) return DOS_ACCESS_DENIED;
        // Only a file on a disk: no device (CON, NUL, a port) and no pipe.
        HANDLE f = CreateFileW(host.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return lastError();
        bool disk = GetFileType(f) == FILE_TYPE_DISK;
        CloseHandle(f);
        if (!disk) return DOS_ACCESS_DENIED;
    } else if (!isFolder(hostPath(drive, parts, parts.size() - 1))) {
        return DOS_PATH_NOT_FOUND;
    }
    if (findHeld(host) < 0) {
        HeldFile h;
        h.host = fullPath(host);
        stateOf(h.host, h.seen);
        h.wrote = h.seen;
        fileSystem.held.push_back(h);
    }
    memcpy(filePath, dos.c_str(), dos.size() + 1);
    return 0;
}

int giveBackFile(const char *snapshotPath, const char *filePath)
{
    Parts from, to;
    bool fromImage = onImage(snapshotPath, from), toImage = onImage(filePath, to);
    if (fromImage && toImage) return fatdrive::giveBackFile(from, to);
    if (fromImage || toImage) return DOS_NOT_SAME_DEVICE;
    std::wstring snapshot, target;
    if (!hostOf(snapshotPath, snapshot) || !hostOf(filePath, target)) return DOS_PATH_NOT_FOUND;
    target = asStored(target);
    if (!unchanged(findHeld(target), true)) return DOS_ACCESS_DENIED;
    HANDLE in = CreateFileW(snapshot.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    if (in == INVALID_HANDLE_VALUE) return lastError();
    FILETIME written;
    bool dated = GetFileTime(in, nullptr, nullptr, &written) != 0;
    std::wstring temporary = folderOf(target) + L"\\" + REPLACEMENT_NAME;
    HANDLE out = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE && copyAll(in, out);
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) {
        if (ok && dated) SetFileTime(out, nullptr, nullptr, &written);
        if (ok) ok = FlushFileBuffers(out) != 0;
        CloseHandle(out);
    }
    bool inPlace = linkCount(target) > 1;
    if (ok) ok = inPlace ? copyInto(temporary, target) : putInPlace(temporary, target);
    if (inPlace || !ok) DeleteFileW(temporary.c_str());
    if (!ok) return DOS_ACCESS_DENIED;
    // The date once more on the file itself: a replace may keep the old one.
    int result = 0;
    HANDLE f = CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES, SHARE_ALL, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (!dated || f == INVALID_HANDLE_VALUE || !SetFileTime(f, nullptr, nullptr, &written))
        result = GIVE_BACK_UNDATED;
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    noteWritten(findHeld(target));
    SetFileAttributesW(snapshot.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(snapshot.c_str());
    return result;
}

int getFileAttributes(const char *path)
{
    Parts parts;
    if (onImage(path, parts)) return fatdrive::getFileAttributes(parts);
    std::wstring host;
    if (!hostOf(path, host)) return -1;
    DWORD a = GetFileAttributesW(host.c_str());
    return a == INVALID_FILE_ATTRIBUTES ? -1 : attributeByte(a);
}

int setFileAttributes(const char *path, int attributes)
{
    Parts parts;
    if (onImage(path, parts)) return fatdrive::setFileAttributes(parts, attributes);
    std::wstring host;
    if (!hostOf(path, host)) return DOS_PATH_NOT_FOUND;
    DWORD a = GetFileAttributesW(host.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return lastError();
    const DWORD dosBits = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    DWORD wanted = (a & ~dosBits & ~(DWORD)FILE_ATTRIBUTE_DIRECTORY & ~(DWORD)FILE_ATTRIBUTE_NORMAL) |
                   ((DWORD)attributes & dosBits);
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(host.c_str(), wanted) ? 0 : lastError();
}

int renameFile(const char *oldPath, const char *newPath)
{
    Parts fromParts, toParts;
    bool fromImage = onImage(oldPath, fromParts), toImage = onImage(newPath, toParts);
    if (fromImage && toImage) return fatdrive::renameFile(fromParts, toParts);
    if (fromImage || toImage) return DOS_NOT_SAME_DEVICE;
    std::wstring from, to;
    if (!hostOf(oldPath, from) || !hostOf(newPath, to)) return DOS_PATH_NOT_FOUND;
    return MoveFileExW(from.c_str(), to.c_str(), 0) ? 0 : lastError();
}

int replaceFile(const char *fromPath, const char *toPath)
{
    Parts fromParts, toParts;
    bool fromImage = onImage(fromPath, fromParts), toImage = onImage(toPath, toParts);
    if (fromImage && toImage) return fatdrive::replaceFile(fromParts, toParts);
    if (fromImage || toImage) return DOS_NOT_SAME_DEVICE;
    std::wstring from, to;
    if (!hostOf(fromPath, from) || !hostOf(toPath, to)) return DOS_PATH_NOT_FOUND;
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0 : lastError();
}

int deleteFile(const char *path)
{
    Parts parts;
    if (onImage(path, parts)) return fatdrive::deleteFile(parts);
    std::wstring host;
    if (!hostOf(path, host)) return DOS_PATH_NOT_FOUND;
    return DeleteFileW(host.c_str()) ? 0 : lastError();
}

int findFirst(const char *pattern, int attributeMask, FindRecord *record)
{
    // A folder without a name to look for (C:\, C:) finds nothing, as DOS.
    size_t length = pattern ? strlen(pattern) : 0;
    if (length == 0 || pattern[length - 1] == '\\' || pattern[length - 1] == '/' ||
        pattern[length - 1] == ':')
        return DOS_NO_MORE_FILES;
    int drive;
    Parts parts;
    if (!resolve(pattern, drive, parts)) return DOS_PATH_NOT_FOUND;
    std::string name = parts.empty() ? "*.*" : parts.back();
    if (!parts.empty()) parts.pop_back();
    if (drive == DRIVE_C && fatdrive::active())
        return fatdrive::findFirst(parts, name, attributeMask, record);
    // The oldest search gives way when all are in use: the core abandons a
    // search without telling.
    int slot = 0;
    for (int i = 0; i < SEARCH_COUNT; i++) {
        if (!fileSystem.searches[i].used) {
            slot = i;
            break;
        }
        if (fileSystem.searches[i].serial < fileSystem.searches[slot].serial) slot = i;
    }
    Search &s = fileSystem.searches[slot];
    endSearch(s);
    s.mask = attributeMask;
    fatdrive::fcbForm(name, s.pattern);
    if (!listFolder(hostPath(drive, parts), s.entries)) {
        s = Search();
        return DOS_PATH_NOT_FOUND;
    }
    // A root has no "." and "..", whatever the volume lists.
    if (parts.empty())
        s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(),
                                       [](const Listed &l) { return l.dos[0] == '.'; }),
                        s.entries.end());
    s.used = true;
    s.serial = ++fileSystem.searchSerial;
    memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[0] = 'W';
    record->reserved[1] = (unsigned char)slot;
    memcpy(record->reserved + 2, &s.serial, sizeof s.serial);
    if (nextMatch(s, record)) return 0;
    endSearch(s);
    return DOS_NO_MORE_FILES;
}

int findNext(FindRecord *record)
{
    if (fatdrive::ownsRecord(record)) return fatdrive::findNext(record);
    unsigned serial;
    memcpy(&serial, record->reserved + 2, sizeof serial);
    int slot = record->reserved[1];
    if (record->reserved[0] != 'W' || slot >= SEARCH_COUNT) return DOS_NO_MORE_FILES;
    Search &s = fileSystem.searches[slot];
    if (!s.used || s.serial != serial) return DOS_NO_MORE_FILES;
    if (nextMatch(s, record)) return 0;
    endSearch(s);
    return DOS_NO_MORE_FILES;
}

int diskFree(int drive, DiskSpace *space)
{
    Drive *d = driveNumber(drive);
    if (!d) return DOS_INVALID_DRIVE;
    if (d == &fileSystem.drives[DRIVE_C - 1] && fatdrive::active()) return fatdrive::diskFree(space);
    DWORD perCluster = 0, perSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceW((d->root + L"\\").c_str(), &perCluster, &perSector, &freeClusters,
                           &clusters))
        return lastError();
    // DOS's figures: the product fits 32 bits.
    uint64_t cluster = (uint64_t)perCluster * perSector;
    if (cluster == 0 || cluster > 0xFFFF * 0xFFFFull) return DOS_ACCESS_DENIED;
    uint64_t most = 0x7FFFFFFFull / cluster;
    space->freeClusters = freeClusters > most ? (uint32_t)most : freeClusters;
    space->sectorsPerCluster = (uint16_t)(perCluster > 0xFFFF ? 0xFFFF : perCluster);
    space->bytesPerSector = (uint16_t)(perSector > 0xFFFF ? 0xFFFF : perSector);
    return 0;
}

int getDrive(void)
{
    return fileSystem.currentDrive;
}

void setDrive(int drive)
{
    if (drive >= 1 && driveNumber(drive)) fileSystem.currentDrive = drive;
}

int getDriveDir(int drive, char *buffer, int size)
{
    if (drive == 0) drive = fileSystem.currentDrive;
    Drive *d = driveNumber(drive);
    if (!d) return DOS_INVALID_DRIVE;
    std::string text = dosForm(drive, d->cwd);
    if ((int)text.size() >= size) return DOS_PATH_NOT_FOUND;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int getCurrentDir(char *buffer, int size)
{
    return getDriveDir(0, buffer, size);
}

int trueName(const char *path, char *result, int size)
{
    int drive;
    Parts parts;
    if (!resolve(path, drive, parts)) return DOS_INVALID_DRIVE;
    std::string dos;
    if (drive == DRIVE_C && fatdrive::active()) {
        dos = fatdrive::storedPath(parts);
        if ((int)dos.size() >= size) return DOS_PATH_NOT_FOUND;
        memcpy(result, dos.c_str(), dos.size() + 1);
        return 0;
    }
    std::wstring host = hostPath(drive, parts);
    // The names as the folder holds them (a short name its long one), and a
    // path that leads into drive C:'s folder in its C: form.
    DWORD n = GetLongPathNameW(host.c_str(), nullptr, 0);
    if (n > 0) {
        std::wstring longName(n, L'\0');
        n = GetLongPathNameW(host.c_str(), &longName[0], n);
        longName.resize(n);
        dos = dosPathOf(fullPath(longName), false);
    }
    if (dos.empty()) dos = dosPathOf(fullPath(host), false);
    if (dos.empty()) dos = dosForm(drive, parts);
    if ((int)dos.size() >= size) return DOS_PATH_NOT_FOUND;
    memcpy(result, dos.c_str(), dos.size() + 1);
    return 0;
}

int shortName(const char *path, char *result, int size)
{
    // The image's names are 8.3 names already: the one stored is the one listed.
    Parts parts, stored;
    if (onImage(path, parts)) {
        if (parts.empty() || !fatdrive::canonical(parts, stored, false)) return DOS_FILE_NOT_FOUND;
        if ((int)stored.back().size() >= size) return DOS_PATH_NOT_FOUND;
        memcpy(result, stored.back().c_str(), stored.back().size() + 1);
        return 0;
    }
    std::wstring host;
    if (!hostOf(path, host)) return DOS_INVALID_DRIVE;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(host.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return lastError();
    FindClose(find);
    std::vector<Listed> entries;
    std::string name;
    if (listFolder(folderOf(host), entries))
        for (const Listed &l : entries)
            if (wcscmp(l.data.cFileName, data.cFileName) == 0) name = l.dos;
    if (name.empty() || (int)name.size() >= size) return DOS_FILE_NOT_FOUND;
    memcpy(result, name.c_str(), name.size() + 1);
    return 0;
}

int changeDir(const char *path)
{
    int drive;
    Parts parts;
    if (!resolve(path, drive, parts)) return DOS_INVALID_DRIVE;
    if (drive == DRIVE_C && fatdrive::active()) {
        Parts found;
        if (!fatdrive::canonical(parts, found, true)) return DOS_PATH_NOT_FOUND;
        fileSystem.drives[DRIVE_C - 1].cwd = found;
        return 0;
    }
    if (!isFolder(hostPath(drive, parts))) return DOS_PATH_NOT_FOUND;
    // Each folder by its DOS name, as DOS keeps a current directory.
    dosNames(drive, parts);
    fileSystem.drives[drive - 1].cwd = parts;
    return 0;
}
