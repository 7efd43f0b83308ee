// The DOS drives and files of the Windows program.  Drive C: is a folder
// (a DOSBox C: folder, a FAT card) or the FAT volume of a raw disk image,
// through the host's FAT layer; every other letter is the machine's own
// drive of that letter, and the machine's own C: is Z:.  Windows keeps the
// DOS attribute bits and, where the volume makes them, 8.3 short names
// itself, so both are the file's own.  A file's whole text is replaced by a
// new file beside it, flushed, then put in its place by ReplaceFileW (which
// keeps the file's attributes, security and short name) or MoveFileExW.
#include <string.h>

#include <string>
#include <vector>

#include "platform/host/fat/drive.h"
#include "platform/platform.h"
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

struct Search {
    bool used = false;
    HANDLE find = INVALID_HANDLE_VALUE;
    bool root = false;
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
    unsigned searchSerial = 0;
    HANDLE driveLock = nullptr;
};
FileSystemState fileSystem;

// ---------------------------------------------------------------------------
// Names and paths

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    return s;
}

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

std::wstring hostPath(int drive, const Parts &parts, size_t count)
{
    std::wstring path = fileSystem.drives[drive - 1].root;
    for (size_t i = 0; i < count; i++) path += L"\\" + wide(parts[i]);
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

// The DOS form of a full Windows path: inside drive C: as C:\..., else on
// its own letter, the machine's C: as Z:.  Empty when no drive holds it.
std::string dosPathOf(const std::wstring &full)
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

bool dosNameChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool valid83(const std::string &name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (unsigned char c : base + ext)
        if (!dosNameChar(c)) return false;
    return true;
}

// The 8.3 name a folder entry is listed under: its own name when that is
// one, else the short name the volume gave it; empty when it has none.
std::string listedName(const WIN32_FIND_DATAW &data)
{
    std::string name = narrow(data.cFileName);
    if (name == "." || name == ".." || valid83(name)) return upper(name);
    std::string alternate = narrow(data.cAlternateFileName);
    return valid83(alternate) ? upper(alternate) : std::string();
}

// The 11-character FCB form of a name or pattern: blank-padded, upper
// case, '*' filling the rest of its part with '?'.
void fcbForm(const std::string &name, char out[11])
{
    memset(out, ' ', 11);
    size_t dot = name.rfind('.');
    if (name == "." || name == "..") dot = std::string::npos;
    std::string base = upper(name.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : upper(name.substr(dot + 1));
    for (size_t i = 0, at = 0; i < base.size() && at < 8; i++) {
        if (base[i] == '*') {
            while (at < 8) out[at++] = '?';
            break;
        }
        out[at++] = base[i];
    }
    for (size_t i = 0, at = 8; i < ext.size() && at < 11; i++) {
        if (ext[i] == '*') {
            while (at < 11) out[at++] = '?';
            break;
        }
        out[at++] = ext[i];
    }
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

// The temporary file's text copied into the target itself, which keeps
// every link: for a file of several names.
bool copyInto(const std::wstring &from, const std::wstring &to)
{
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    char buffer[16384];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) ok = false;
        if (!ok || got == 0) break;
        ok = writeAll(out, buffer, got);
    }
    if (ok) ok = SetEndOfFile(out) && FlushFileBuffers(out);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    CloseHandle(in);
    return ok;
}

// The flushed temporary file put in the target's place: ReplaceFileW keeps
// the target's attributes, security and short name; MoveFileExW renames
// over it where ReplaceFileW cannot (and for a new file).
// The attribute bits are set again after: Wine's ReplaceFileW drops them.
bool putInPlace(const std::wstring &temporary, const std::wstring &target)
{
    DWORD attributes = GetFileAttributesW(target.c_str());
    bool done = attributes != INVALID_FILE_ATTRIBUTES &&
                ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!done)
        done = MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (done && attributes != INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(target.c_str()) != attributes)
        SetFileAttributesW(target.c_str(), attributes);
    return done;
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
    if (s.find != INVALID_HANDLE_VALUE) FindClose(s.find);
    s = Search();
}

// The next entry of a search that matches, into the record; false at the end.
bool nextMatch(Search &s, WIN32_FIND_DATAW &data, bool first, FindRecord *record)
{
    for (bool have = first;; have = false) {
        if (!have && !FindNextFileW(s.find, &data)) return false;
        std::string name = listedName(data);
        if (name.empty()) continue;
        if (s.root && (name == "." || name == "..")) continue;
        int attribute = attributeByte(data.dwFileAttributes);
        if ((attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY)) & ~s.mask) continue;
        char fcb[11];
        fcbForm(name, fcb);
        if (!fcbMatch(s.pattern, fcb)) continue;
        FILETIME local;
        WORD date = 0, time = 0;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        FileTimeToDosDateTime(&local, &date, &time);
        record->attribute = (unsigned char)attribute;
        record->date = date;
        record->time = time;
        record->size = data.nFileSizeHigh ? 0xFFFFFFFFu : data.nFileSizeLow;
        memset(record->name, 0, sizeof record->name);
        memcpy(record->name, name.data(), name.size() < 12 ? name.size() : 12);
        return true;
    }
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
        wchar_t volume[MAX_PATH + 1], system[32];
        if (GetVolumePathNameW(start.c_str(), volume, MAX_PATH) &&
            GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, system, 32) &&
            wcsncmp(system, L"FAT", 3) == 0)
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
    if (!isFolder(full)) {
        error = "bootpad: " + folder + " is no folder";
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
    if (n > 0 && n < MAX_PATH && below(fullPath(here), full, rest)) {
        std::string part;
        for (const char ch : narrow(rest) + "\\") {
            if (ch != '\\') {
                part += ch;
            } else if (!part.empty()) {
                c.cwd.push_back(part);
                part.clear();
            }
        }
    }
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
    std::string dos = dosPathOf(fullPath(wide(argument)));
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
    std::wstring host = hostPath(drive, parts);
    std::string dos = dosForm(drive, parts);
    if ((int)dos.size() >= size) return DOS_PATH_NOT_FOUND;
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
    bool ok = out != INVALID_HANDLE_VALUE;
    char buffer[16384];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) ok = false;
        if (!ok || got == 0) break;
        ok = writeAll(out, buffer, got);
    }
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
    s.root = parts.empty();
    s.mask = attributeMask;
    fcbForm(name, s.pattern);
    WIN32_FIND_DATAW data;
    std::wstring all = hostPath(drive, parts) + (parts.empty() ? L"*" : L"\\*");
    s.find = FindFirstFileExW(all.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch,
                              nullptr, 0);
    if (s.find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        s = Search();
        return error == ERROR_FILE_NOT_FOUND ? DOS_NO_MORE_FILES : DOS_PATH_NOT_FOUND;
    }
    s.used = true;
    s.serial = ++fileSystem.searchSerial;
    memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[0] = 'W';
    record->reserved[1] = (unsigned char)slot;
    memcpy(record->reserved + 2, &s.serial, sizeof s.serial);
    if (nextMatch(s, data, true, record)) return 0;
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
    WIN32_FIND_DATAW data;
    if (nextMatch(s, data, false, record)) return 0;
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
        dos = dosPathOf(fullPath(longName));
    }
    if (dos.empty()) dos = dosPathOf(fullPath(host));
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
    std::string name = listedName(data);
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
    // The names as the folder holds them, as DOS keeps a current directory.
    std::wstring host = hostPath(drive, parts);
    DWORD n = GetLongPathNameW(host.c_str(), nullptr, 0);
    if (n > 0) {
        std::wstring longName(n, L'\0');
        n = GetLongPathNameW(host.c_str(), &longName[0], n);
        longName.resize(n);
        std::wstring rest;
        if (below(longName, fileSystem.drives[drive - 1].root, rest)) {
            Parts named;
            std::string part;
            for (const char c : narrow(rest) + "\\") {
                if (c != '\\') {
                    part += c;
                } else if (!part.empty()) {
                    named.push_back(part);
                    part.clear();
                }
            }
            if (named.size() == parts.size()) parts = named;
        }
    }
    fileSystem.drives[drive - 1].cwd = parts;
    return 0;
}
