// Runs BOOTPAD.EXE in DOSBox, headless, on a FAT floppy image mounted as C:
// that is made fresh from a host folder for every run.  Keys go in through
// the resident helper KEYHELP.COM (INT 16h), which also dumps the screen
// where the script says so and logs bootpad's file calls; the image is read
// back with mtools.  Each run has a folder of its own, so runs can go in
// parallel.
#ifndef BOOTPAD_TEST_DOSBOX_H
#define BOOTPAD_TEST_DOSBOX_H

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace dosbox {

// Why DOSBox tests cannot run here (empty when they can).
std::string missingTool();
// The text buffer of the BOOTPAD.EXE under test, from its link map: the
// data heap whole (heapStart to heapEnd, in 4-byte units up to 65,532
// bytes) less the block header and the closing NUL; 0 when no map is found.
uint32_t textBufferBytes();

// One logged INT 21h call: registers on entry, carry and AX on return, the
// name at DS:DX and, for a rename, the name at ES:DI.
struct Call {
    uint16_t ax, bx, cx, dx;
    bool carry;
    uint16_t result;
    std::string path, newPath;
};

class Run {
public:
    // A run on a copy of the host folder (empty: a blank drive).
    explicit Run(const std::string &driveFolder);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Script: keys, and points where the screen is dumped.
    void keys(std::initializer_list<uint16_t> list);
    void text(const std::string &characters);
    void dump();
    // Starts a new script for the next start() on the same image (the
    // screens of the last run go with it).
    void clearScript();

    // DOSBox machine ("svga_s3" unless set; "hercules" gives mode 7 at
    // B000h), and DOS commands run before bootpad ("set PATH=C:\\WIN31").
    void setMachine(const std::string &machine) { machine_ = machine; }
    void before(const std::string &command) { before_.push_back(command); }
    // The emulated CPU ("cycles=max" on the automatic core unless set), for
    // benchmarks: setCpu("386", "normal", "fixed 3000").
    void setCpu(const std::string &type, const std::string &core, const std::string &cycles)
    {
        cpu_ = "cputype=" + type + "\ncore=" + core + "\ncycles=" + cycles + "\n";
    }
    // Arguments for KEYHELP.COM ("T": log times; needs RDTSC).
    void setHelperArguments(const std::string &arguments) { helperArguments_ = arguments; }
    // Another build in the program folder (the tests' CPU build "AS286.EXE").
    void setProgram(const std::string &name) { program_ = name; }

    // Starts bootpad with the command line and waits for DOSBox to end;
    // false (with the reason in error()) when it does not end in time or
    // bootpad never ran.  TESTAID.COM (tools/dos/testaid.asm) is on D: for
    // the commands given to before().
    bool start(const std::string &commandLine = "", int timeoutSeconds = 15);
    const std::string &error() const { return error_; }

    // The n-th screen dump (from 0): 4,000 bytes, character then attribute.
    std::string screen(int n) const;
    int screenCount() const;
    uint8_t cellChar(int n, int row, int column) const;
    uint8_t cellAttr(int n, int row, int column) const;
    std::string rowText(int n, int row) const;
    // The screen bootpad left when it ended (empty when it did not end).
    std::string exitScreen() const;
    // The display page that was active at dump n (-1: the exit screen).
    int activePage(int n) const;

    std::vector<Call> calls() const;
    // The helper's time lines ("KEYHELP T"), in emulated milliseconds: the
    // emulator's cycle count at each program start ("EXEC") and at each
    // mark() of the script ("MARK").
    std::vector<double> times(const std::string &tag, double cyclesPerMillisecond) const;
    void mark();
    // bootpad's exit status, -1 when it was not seen ending.
    int exitStatus() const;

    // After the run: a file of the image ("CONFIG.SYS", "DOS/README.TXT"),
    // whether it exists, its DOS attribute byte and its names in a folder.
    std::string readFile(const std::string &path) const;
    bool exists(const std::string &path) const;
    int attributes(const std::string &path) const;
    std::vector<std::string> list(const std::string &folder = "") const;

    // Before the run: puts a file on the image, with an optional time stamp
    // ("2024-03-05 10:20:30") and attributes ("+h", "+r").
    void putFile(const std::string &path, const std::string &bytes,
                 const std::string &stamp = "", const std::string &attributes = "");
    // The packed DOS time and date words of an image file, read by mtools.
    bool stamp(const std::string &path, uint16_t *time, uint16_t *date) const;

    const std::string &folder() const { return folder_; }
    // The image file DOSBox mounts as C:, for other programs between runs.
    const std::string &image() const { return image_; }

private:
    std::string folder_, image_, error_, machine_ = "svga_s3", program_ = "BOOTPAD.EXE";
    std::string cpu_ = "core=auto\ncycles=max\n", helperArguments_;
    std::vector<std::string> before_;
    std::vector<uint16_t> script_;
    int dumps_ = 0;
};

}  // namespace dosbox

#endif
