// Helpers for headless scenario tests: a scratch folder per test that plays
// drive C:, the whole program started on it, and readers for the text as the
// buffer holds it and as the screen shows it.
#ifndef BOOTPAD_TEST_SCENARIO_H
#define BOOTPAD_TEST_SCENARIO_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

struct OpenFileRecord;

namespace scenario {

// A scratch folder, removed with everything in it when the object goes.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    const std::string &root() const { return root_; }
    // Host path of a file below the root; '/' separates folders.
    std::string path(const std::string &relative) const;
    // Writes the bytes exactly, making missing folders on the way.
    void write(const std::string &relative, const std::string &bytes) const;
    void makeFolder(const std::string &relative) const;
    // Copies a host folder's contents (such as the sample drive) in.
    void copyFrom(const std::string &hostFolder) const;
    std::string read(const std::string &relative) const;
    bool exists(const std::string &relative) const;
    // Names in a folder of the root ("" = the root itself), sorted.
    std::vector<std::string> list(const std::string &relative = "") const;
    // Gives the file DOS attribute bits (read-only 1, hidden 2, system 4,
    // archive 20h) the platform's way: user.DOSATTRIB here, the file's own
    // attributes on Windows.  false when the file system takes none.
    bool setDosAttributes(const std::string &relative, int bits) const;
    // The file's modification time, and a new one, to the file system's
    // precision (whole seconds are exact everywhere).
    std::filesystem::file_time_type modified(const std::string &relative) const;
    void setModified(const std::string &relative, std::filesystem::file_time_type when) const;
    // Takes away every write permission: mode 0444 here, the read-only
    // attribute on Windows.
    void makeReadOnly(const std::string &relative) const;

private:
    std::string root_;
};

#ifdef BOOTPAD_SOURCE_DIR
// The sample boot drive of the source tree.
inline std::string sampleDrive() { return BOOTPAD_SOURCE_DIR "/examples/drive-c"; }
#endif

// The DOS path by which the program reaches a host file outside its C:, by
// the machine's own letters: Z: and the path here; on Windows the file's own
// letter, with the machine's C: as Z:.
std::string machinePath(const std::string &hostPath);

// The 8.3 name of a file or folder with a long name, in small letters: the
// one bootpad makes here (given), the volume's own on Windows.
std::string volumeShortName(const std::string &hostPath, const std::string &made);

// Lines joined with a line end after each (CR LF unless told otherwise).
std::string dosLines(std::initializer_list<std::string> lines, const char *lineEnd = "\r\n");

// The open-file table's record at index, copied out of its far block.
OpenFileRecord openRecord(uint16_t index);

// The lines of the text buffer, walked from offset 0 for lineCount lines.
std::vector<std::string> bufferLines();
// Screen columns 1 to 78 of an edit row, as drawn.
std::string windowRow(int row);
// Columns [from, from + count) of a screen row.
std::string screenSpan(int row, int from, int count);
// Attribute bytes of the same span.
std::string attrSpan(int row, int from, int count);
// The text drawn from column 0 of row 24 up to the first blank.
std::string lineCounter();
// The row and column of the hardware cursor.
int cursorScreenRow();
int cursorScreenColumn();

// Base fixture: a scratch folder as drive C:, the program started on it.
class Test : public ::testing::Test {
protected:
    void SetUp() override;

    // Starts the program on the folder (argument null for none), after an
    // optional limit on the text buffer.  false when it exited at once.
    bool start(const char *argument = nullptr, uint16_t largestBlock = 0);
    // Writes name with the given bytes, then starts on it.
    bool startWith(const std::string &name, const std::string &bytes,
                   uint16_t largestBlock = 0);
    // Queues the keys and dispatches them.
    void press(std::initializer_list<uint16_t> keys);
    void pressRepeated(uint16_t key, int times);
    void type(const std::string &text);

    Folder folder;
};

}  // namespace scenario

#endif
