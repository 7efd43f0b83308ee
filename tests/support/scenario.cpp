/*
 * Scenario tests run here against real files: a scratch folder on the host disk is handed to the
 * headless machine as its start folder, keys are fed in, and the results are read back from the
 * editor's buffer, the drawn screen or the files. A test fills the folder, starts the program,
 * presses keys and then looks. The editor and the headless machine are global state, so one
 * program runs at a time in a process, and the readers show whatever the last run left there. Host
 * paths keep '/' throughout; only machinePath turns them into the program's form.
 */
#include "support/scenario.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "editor/editor.h"
#include "files/files.h"
#include "platform/host/headless/headless.h"

namespace scenario {

// ---- scratch folder

Folder::Folder() {
#ifdef _WIN32
    // Windows has no mkdtemp: a random name in the user's temporary folder,
    // made by create_directory, which fails when it is taken.
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[32];
        // The prefix has 13 characters and the number 8, so with its terminator the name takes 22
        // of the 32 bytes.
        snprintf(name, sizeof name, "bootpad-test-%08x", (unsigned)random());
        if (std::filesystem::create_directory(base / name, error)) {
            // The generic form has '/' separators, which path() relies on when it appends a
            // relative name.
            root_ = (base / name).generic_string();
            return;
        }
    }
    ADD_FAILURE() << "cannot make a scratch folder in " << base;
#else
    // An empty TMPDIR is treated like an unset one; otherwise the folder would be made directly
    // under "/".
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bootpad-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in a NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
        return;
    }
    root_ = name.data();
#endif
}

Folder::~Folder() {
    // An empty root means the constructor failed and there is nothing to remove.
    if (root_.empty()) return;
    // The error-code overloads keep a failed clean-up from throwing out of a destructor.
    std::error_code ignored;
#ifdef _WIN32
    // A read-only file is not deleted on Windows: it is made plain first.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root_, ignored))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    std::filesystem::remove_all(root_, ignored);
}

std::string Folder::path(const std::string &relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void Folder::makeFolder(const std::string &relative) const {
    std::filesystem::create_directories(path(relative));
}

void Folder::copyFrom(const std::string &hostFolder) const {
    std::error_code error;
    // Without an overwrite option, a file that already exists in the scratch folder makes the copy
    // fail, so copy first and write changes afterwards.
    std::filesystem::copy(hostFolder, root_, std::filesystem::copy_options::recursive, error);
    if (error) ADD_FAILURE() << "cannot copy " << hostFolder << ": " << error.message();
}

void Folder::write(const std::string &relative, const std::string &bytes) const {
    std::filesystem::path file(path(relative));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    if (!out) ADD_FAILURE() << "cannot write " << file;
}

// A missing file reads as an empty string, the same as an empty one; use exists() to tell them
// apart.
std::string Folder::read(const std::string &relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A link counts, whatever it points to.
bool Folder::exists(const std::string &relative) const {
    std::error_code error;
    std::filesystem::file_type type = std::filesystem::symlink_status(path(relative), error).type();
    // When the status cannot be read the type is none, which counts as absent too.
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

bool Folder::setDosAttributes(const std::string &relative, int bits) const {
#ifdef _WIN32
    // Windows has a separate value for "no attributes", so zero bits are passed as that.
    DWORD attributes = bits ? (DWORD)bits : FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(std::filesystem::path(path(relative)).c_str(), attributes) != 0;
#else
    char value[8];
    // The value is text: read-only and archive, 1 + 20h, become "0x21". The mask keeps it to four
    // characters, and it is stored without the terminator.
    snprintf(value, sizeof value, "0x%02x", bits & 0xFF);
    return setxattr(path(relative).c_str(), "user.DOSATTRIB", value, strlen(value), 0) == 0;
#endif
}

std::filesystem::file_time_type Folder::modified(const std::string &relative) const {
    std::error_code error;
    // On an error this is the smallest time the type can hold, with no test failure reported.
    return std::filesystem::last_write_time(path(relative), error);
}

void Folder::setModified(const std::string &relative, std::filesystem::file_time_type when) const {
    std::error_code error;
    std::filesystem::last_write_time(path(relative), when, error);
    if (error) ADD_FAILURE() << "cannot date " << relative << ": " << error.message();
}

void Folder::makeReadOnly(const std::string &relative) const {
#ifdef _WIN32
    std::error_code error;
    using std::filesystem::perms;
    std::filesystem::permissions(path(relative),
                                 perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove, error);
    if (error) ADD_FAILURE() << "cannot make " << relative << " read-only: " << error.message();
#else
    if (chmod(path(relative).c_str(), 0444) != 0) ADD_FAILURE() << "cannot chmod " << relative;
#endif
}

std::vector<std::string> Folder::list(const std::string &relative) const {
    std::vector<std::string> names;
    // This form throws when the folder is missing. The iterator promises no order, hence the sort
    // below.
    for (const auto &entry : std::filesystem::directory_iterator(path(relative)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string machinePath(const std::string &hostPath) {
#ifdef _WIN32
    std::string path = hostPath;
    // The host's C: becomes z because the program's own C: is the scratch folder: "C:/temp/a.txt"
    // gives "z:\temp\a.txt". Other drive letters stay.
    if (path.size() >= 2 && path[1] == ':' && (path[0] == 'C' || path[0] == 'c')) path[0] = 'z';
#else
    std::string path = "z:" + hostPath;
#endif
    for (char &c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string volumeShortName(const std::string &hostPath, const std::string &made) {
#ifdef _WIN32
    (void)made;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(std::filesystem::path(hostPath).c_str(), &data);
    // Text that is no valid name makes a comparison in the test fail visibly instead of matching
    // an empty name.
    if (find == INVALID_HANDLE_VALUE) return "(no such file)";
    FindClose(find);
    std::string name = std::filesystem::path(data.cAlternateFileName).string();
    for (char &c : name) c = (char)tolower((unsigned char)c);
    return name;
#else
    (void)hostPath;
    return made;
#endif
}

std::string dosLines(std::initializer_list<std::string> lines, const char *lineEnd) {
    std::string bytes;
    for (const std::string &line : lines) bytes += line + lineEnd;
    return bytes;
}

// ---- the buffer and the screen

OpenFileRecord openRecord(uint16_t index) {
    OpenFileRecord held;
    readOpenFile(index, &held);
    return held;
}

std::vector<std::string> bufferLines() {
    std::vector<std::string> lines;
    uint32_t offset = 0;
    for (int line = 0; line < editor.lineCount; line++) {
        std::string text;
        // Each line ends in a NUL, which the increment after the loop steps over: "ab", NUL, "c",
        // NUL with a lineCount of 2 gives "ab" from offset 0 and "c" from offset 3. The size check
        // stops a lineCount that is too high from reading beyond the buffer; such lines come out
        // empty.
        while (offset < editor.bufferSize && editor.textBase[offset] != '\0')
            text += editor.textBase[offset++];
        lines.push_back(text);
        offset++;
    }
    return lines;
}

std::string windowRow(int row) { return headless::rowText(row).substr(1, 78); }

std::string screenSpan(int row, int from, int count) {
    // A count that runs past the row's end is cut short, but a start beyond the end throws.
    return headless::rowText(row).substr((size_t)from, (size_t)count);
}

std::string attrSpan(int row, int from, int count) {
    return headless::rowAttrs(row).substr((size_t)from, (size_t)count);
}

std::string lineCounter() {
    std::string row = headless::rowText(24);
    // With no blank in the row, find gives npos and the whole row is returned.
    return row.substr(0, row.find(' '));
}

// The position packs the row in the high byte and the column in the low one: 180Ah is row 24,
// column 10.
int cursorScreenRow() { return headless::cursorPosition() >> 8; }
int cursorScreenColumn() { return headless::cursorPosition() & 0xFF; }

// ---- fixture

void Test::SetUp() { headless::reset(); }

bool Test::start(const char *argument, uint16_t largestBlock) {
    // Resetting here as well as in SetUp lets one test start the program repeatedly on the same
    // folder, whose files stay. The folder and the block limit must be set after the reset and
    // before the start. A largestBlock of 0 leaves the machine's own limit.
    headless::reset();
    headless::setStartFolder(folder.root());
    if (largestBlock != 0) headless::setLargestBlock(largestBlock);
    return headless::start(argument);
}

bool Test::startWith(const std::string &name, const std::string &bytes, uint16_t largestBlock) {
    folder.write(name, bytes);
    return start(name.c_str(), largestBlock);
}

void Test::press(std::initializer_list<uint16_t> keys) {
    // All the keys are queued before the program runs, so a test that needs to look between two
    // keys must press them in separate calls.
    headless::pushKeys(keys);
    headless::run();
}

void Test::pressRepeated(uint16_t key, int times) {
    for (int i = 0; i < times; i++) headless::pushKey(key);
    headless::run();
}

void Test::type(const std::string &text) {
    headless::pushText(text);
    headless::run();
}

}  // namespace scenario
