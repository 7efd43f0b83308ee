// DOSBox runs for the DOS tests.  The image is a 1.44 MB FAT12 floppy
// (a bare FAT image needs no partition table), mounted as C: so that bootpad
// finds C:\CONFIG.SYS as it would on a PC booted from C:.
#include "dos/support/dosbox.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/keys.h"

#ifndef BOOTPAD_DOS_DIR
// A relative folder, found from the directory the tests are started in. The build can define
// another, and the environment variable of the same name overrides both at run time.
#define BOOTPAD_DOS_DIR "build/dos"
#endif

namespace dosbox {

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which is written by closing, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
static std::string quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

static int shell(const std::string &command)
{
    // The redirection binds to the last command of a chain joined with &&. The result is the exit
    // status, or -1 when the shell could not be run or was ended by a signal.
    int status = system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output of a command.
static std::string output(const std::string &command)
{
    std::string text;
    if (FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char piece[4096];
        size_t got;
        while ((got = fread(piece, 1, sizeof piece, pipe)) > 0) text.append(piece, got);
        // The exit status is dropped, so a command that fails gives whatever it printed before,
        // often nothing.
        pclose(pipe);
    }
    return text;
}

static std::string slurp(const std::string &path, bool *found = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file and an empty one both read as ""; found tells them apart.
    if (found) *found = (bool)in;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

static std::string programFolder()
{
    const char *given = getenv("BOOTPAD_DOS_DIR");
    // A variable that is set but empty counts as not set.
    return given && *given ? given : BOOTPAD_DOS_DIR;
}

uint32_t textBufferBytes()
{
    std::istringstream map(slurp(programFolder() + "/bootpad.map"));
    std::string line;
    unsigned long start = 0, end = 0, value;
    char name[64];
    while (std::getline(map, line)) {
        // Takes lines that begin with a hexadecimal address and a name. The count is 2 whether or
        // not the "=" matches, because literal text adds nothing to what sscanf returns.
        if (sscanf(line.c_str(), " 0x%lx %63s =", &value, name) != 2) continue;
        if (std::string(name) == "heapStart") start = value;
        if (std::string(name) == "heapEnd") end = value;
    }
    if (start == 0 || end <= start) return 0;
    uint32_t heap = (uint32_t)(end - start);
    if (heap > 0xFFFC) heap = 0xFFFC;
    // Rounds down to whole 4-byte units, then takes off 4 bytes of header and 1 for the NUL. A
    // heap of 0x4003 bytes gives 16384 - 5 = 16379; the limit of 0xFFFC gives 65527.
    return (heap & ~3u) - 4 - 1;
}

static bool onPath(const char *tool)
{
    return shell(std::string("command -v ") + tool) == 0;
}

std::string missingTool()
{
    // Looks for DOSBox alone. A missing mkfs.fat shows later, when start() finds no image of the
    // right size.
    if (!onPath("dosbox")) return "dosbox is not installed (apt-get install dosbox)";
    return "";
}

// mtools names: "::/CONFIG.SYS", with backslashes turned round.
static std::string imagePath(const std::string &path)
{
    // "DOS\README.TXT" becomes "::/DOS/README.TXT", and an empty path becomes "::/", the root
    // folder that list() shows by default.
    std::string name = "::/";
    for (char c : path) name += c == '\\' ? '/' : c;
    return name;
}

Run::Run(const std::string &driveFolder)
{
    // Must be a writable array: mkdtemp puts the unique name in place of the X's.
    char pattern[] = "/tmp/bootpad-dos-XXXXXX";
    folder_ = mkdtemp(pattern);
    image_ = folder_ + "/c.img";
    mkdir((folder_ + "/d").c_str(), 0755);
    // Results are not checked here, as a constructor has none to return; start() looks at the
    // image before using it. The copy runs from inside the drive folder so that * names its
    // entries and they land in the root of C:. MTOOLS_NO_VFAT keeps long-name entries off the
    // image.
    shell("mkfs.fat -C -F 12 -n BOOTPAD " + quote(image_) + " 1440");
    if (!driveFolder.empty())
        shell("cd " + quote(driveFolder) + " && MTOOLS_NO_VFAT=1 mcopy -s -m -Q -i " +
              quote(image_) + " * ::/");
}

Run::~Run()
{
    // Setting the variable to anything, even to nothing, keeps the folder for a look afterwards.
    if (!getenv("BOOTPAD_KEEP_RUNS")) shell("rm -rf " + quote(folder_));
}

void Run::keys(std::initializer_list<uint16_t> list)
{
    script_.insert(script_.end(), list);
}

void Run::clearScript()
{
    script_.clear();
    // The * stands outside the quotes so that the shell expands it. Old dumps must go, since
    // start() counts the files it finds and would take them for the new run's.
    shell("rm -f " + quote(folder_) + "/d/SCR*.BIN " + quote(folder_ + "/d/EXIT.BIN"));
}

void Run::text(const std::string &characters)
{
    // Plain characters go in with a high byte of 0. The cast to uint8_t prevents sign extension:
    // byte 0x82 must become 0x0082 and not 0xFF82.
    for (char c : characters) script_.push_back(c == '\n' ? ENTER_KEY_PAIR : (uint8_t)c);
}

void Run::dump()
{
    // The script mixes keys and orders in one list of words: 0 asks for a dump, 0xFFFE for a time
    // mark, and 0xFFFF closes the list in KEYS.BIN. None of the three can be sent as a key.
    script_.push_back(0);
}

void Run::mark()
{
    script_.push_back(0xFFFE);
}

std::vector<double> Run::times(const std::string &tag, double cyclesPerMillisecond) const
{
    std::vector<double> times;
    std::istringstream log(slurp(folder_ + "/d/CALLS.LOG"));
    std::string line;
    while (std::getline(log, line)) {
        unsigned words[4];
        // The tag must stand at the start of the line with "=" right after it; lines of other
        // kinds and incomplete ones are passed over.
        if (line.compare(0, tag.size() + 1, tag + "=") != 0 ||
            sscanf(line.c_str() + tag.size() + 1, "%4x %4x %4x %4x", &words[0], &words[1],
                   &words[2], &words[3]) != 4)
            continue;
        uint64_t cycles = 0;
        // The four words come highest first: 0000 0000 0001 86A0 is 100,000 cycles, or 100 ms at
        // 1,000 cycles per millisecond.
        for (unsigned word : words) cycles = cycles << 16 | word;
        times.push_back((double)cycles / cyclesPerMillisecond);
    }
    return times;
}

bool Run::start(const std::string &commandLine, int timeoutSeconds)
{
    struct stat image;
    // 1440 * 1024 is 1,474,560 bytes, the full size of the floppy.
    if (stat(image_.c_str(), &image) != 0 || image.st_size != 1440 * 1024) {
        error_ = "could not make the disk image " + image_ +
                 " (mkfs.fat from dosfstools, mcopy from mtools)";
        return false;
    }
    std::string programs = programFolder();
    for (const std::string &name : {program_, std::string("KEYHELP.COM"), std::string("TESTAID.COM")})
        if (shell("cp " + quote(programs + "/" + name) + " " + quote(folder_ + "/d/")) != 0) {
            error_ = programs + "/" + name + " is missing: run `make dos` first";
            return false;
        }
    {
        // The block closes the file before DOSBox starts, so the helper finds the whole script.
        // Words go out low byte first, as the PC stores them: 0x1C0D is written as 0D 1C.
        std::ofstream out(folder_ + "/d/KEYS.BIN", std::ios::binary);
        for (uint16_t key : script_) out.put((char)(key & 0xFF)).put((char)(key >> 8));
        out.put((char)0xFF).put((char)0xFF);
    }
    std::ofstream conf(folder_ + "/run.conf");
    conf << "[sdl]\nfullscreen=false\noutput=surface\n"
            "[dosbox]\nmachine="
         << machine_
         << "\nmemsize=16\n"
            "[cpu]\n"
         << cpu_
         << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
            "[autoexec]\n"
         << "mount d " << folder_ << "/d\n"
         << "imgmount c " << image_ << " -t floppy\n"
         << "d:\\keyhelp.com " << helperArguments_ << "\n";
    // These commands run once the helper is resident and both drives are mounted, but before the
    // change to C:. The final "exit" closes DOSBox when bootpad returns.
    for (const std::string &line : before_) conf << line << "\n";
    conf << "c:\nd:\\" << program_ << " " << commandLine << "\nexit\n";
    conf.close();
    // HOME points to the run's folder so that the user's own DOSBox settings stay out of it, and
    // the dummy drivers need no display or sound. If DOSBox ignores the first signal, timeout
    // kills it 5 seconds later.
    std::string command = "cd " + quote(folder_) + " && HOME=" + quote(folder_) +
                          " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 " +
                          std::to_string(timeoutSeconds) +
                          " dosbox -conf run.conf -noconsole </dev/null >dosbox.log 2>&1";
    int status = system(command.c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Dumps are numbered from SCR00.BIN without gaps, so the first missing file gives the count.
    // This comes before the failure checks, which lets a caller look at the screens of a failed
    // run too.
    for (dumps_ = 0;; dumps_++) {
        char name[32];
        snprintf(name, sizeof name, "/d/SCR%02d.BIN", dumps_);
        struct stat info;
        if (stat((folder_ + name).c_str(), &info) != 0) break;
    }
    // timeout returns 124 when the time ran out; 137 is 128 + 9, the status after SIGKILL.
    if (code == 124 || code == 137) {
        error_ = "DOSBox did not end within " + std::to_string(timeoutSeconds) +
                 " s (bootpad waiting for keys the script does not have?)";
        return false;
    }
    if (exitStatus() < 0) {
        error_ = "bootpad was not seen ending; DOSBox said: " + slurp(folder_ + "/dosbox.log");
        return false;
    }
    return true;
}

std::string Run::screen(int n) const
{
    char name[32];
    snprintf(name, sizeof name, "/d/SCR%02d.BIN", n);
    std::string cells = slurp(folder_ + name);
    // 80 columns by 25 rows by 2 bytes. A missing or short dump is filled with NULs, so cell
    // lookups within the screen stay in range, and the page byte after the cells is cut off.
    cells.resize(4000, '\0');
    return cells;
}

int Run::activePage(int n) const
{
    char name[32];
    snprintf(name, sizeof name, "/d/SCR%02d.BIN", n);
    std::string cells = slurp(folder_ + (n < 0 ? std::string("/d/EXIT.BIN") : std::string(name)));
    // The byte after the 4,000 cell bytes holds the page; -1 means that the dump is missing or has
    // no such byte.
    return cells.size() > 4000 ? (uint8_t)cells[4000] : -1;
}

int Run::screenCount() const { return dumps_; }

std::string Run::exitScreen() const
{
    std::string cells = slurp(folder_ + "/d/EXIT.BIN");
    // Not padded as in screen(), so an empty result still tells that no exit screen was written.
    if (cells.size() > 4000) cells.resize(4000);
    return cells;
}

uint8_t Run::cellChar(int n, int row, int column) const
{
    // Row 1, column 2 is cell 82, so its character is byte 164 and its attribute byte 165. The
    // dump is read from disk again at each call.
    return (uint8_t)screen(n)[(row * 80 + column) * 2];
}

uint8_t Run::cellAttr(int n, int row, int column) const
{
    return (uint8_t)screen(n)[(row * 80 + column) * 2 + 1];
}

std::string Run::rowText(int n, int row) const
{
    std::string cells = screen(n), text;
    for (int column = 0; column < 80; column++) text += cells[(row * 80 + column) * 2];
    return text;
}

std::vector<Call> Run::calls() const
{
    std::vector<Call> calls;
    std::istringstream log(slurp(folder_ + "/d/CALLS.LOG"));
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        unsigned ax, bx, cx, dx, carry, result;
        int used = 0;
        // %n is not part of sscanf's count, so used staying 0 is what shows that "P=" was missing.
        // It also gives the place where the name starts.
        if (sscanf(line.c_str(), "AX=%4x BX=%4x CX=%4x DX=%4x CF=%1u R=%4x P=%n", &ax, &bx, &cx,
                   &dx, &carry, &result, &used) != 6 || used == 0)
            continue;
        Call call{(uint16_t)ax, (uint16_t)bx, (uint16_t)cx, (uint16_t)dx, carry != 0,
                  (uint16_t)result, "", ""};
        std::string rest = line.substr((size_t)used);
        // The second name is split off at the last " Q="; without one, the whole rest is the path.
        size_t q = rest.rfind(" Q=");
        call.path = rest.substr(0, q);
        if (q != std::string::npos) call.newPath = rest.substr(q + 3);
        calls.push_back(call);
    }
    return calls;
}

int Run::exitStatus() const
{
    int status = -1;
    // INT 21h function 4Ch ends a program with the status in AL, so AX=4C02 gives 2. The last such
    // call in the log wins.
    for (const Call &call : calls())
        if ((call.ax >> 8) == 0x4C) status = call.ax & 0xFF;
    return status;
}

std::string Run::readFile(const std::string &path) const
{
    std::string copy = folder_ + "/read.tmp";
    // Removes any earlier copy, so that a failed mcopy cannot hand back old bytes. A missing file
    // gives "" just as an empty one does; exists() tells which it was.
    unlink(copy.c_str());
    if (shell("mcopy -n -i " + quote(image_) + " " + quote(imagePath(path)) + " " +
              quote(copy)) != 0)
        return "";
    std::string bytes = slurp(copy);
    unlink(copy.c_str());
    return bytes;
}

bool Run::exists(const std::string &path) const
{
    return shell("mdir -b -i " + quote(image_) + " " + quote(imagePath(path))) == 0;
}

// The directory entry of a file in the root directory, read straight from
// the image: mtools shows neither seconds nor the packed words.
static bool rootEntry(const std::string &image, const std::string &name, std::string *entry)
{
    std::string disk = slurp(image);
    if (disk.size() < 512) return false;
    auto word = [&](size_t at) { return (unsigned)(uint8_t)disk[at] | (uint8_t)disk[at + 1] << 8; };
    // Fields of the FAT boot sector: bytes per sector, reserved sectors, number of FATs, root
    // entries and sectors per FAT.
    size_t sector = word(11), reserved = word(14), fats = (uint8_t)disk[16], roots = word(17),
           fatSectors = word(22);
    // The root directory follows the FATs: with 1 reserved sector, 2 FATs of 9 sectors and
    // 512-byte sectors it starts at 19 * 512 = 9728.
    size_t root = (reserved + fats * fatSectors) * sector;
    // Entries hold names in capitals, padded with blanks and without the dot: "config.sys" is
    // looked for as "CONFIG  SYS".
    std::string wanted(11, ' ');
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (size_t i = 0; i < base.size() && i < 8; i++) wanted[i] = (char)toupper(base[i]);
    for (size_t i = 0; i < ext.size() && i < 3; i++) wanted[8 + i] = (char)toupper(ext[i]);
    for (size_t i = 0; i < roots && root + i * 32 + 32 <= disk.size(); i++) {
        std::string candidate = disk.substr(root + i * 32, 32);
        // A first byte of 0 means that no entries follow. 0xE5 marks a deleted entry, and
        // attribute 0x0F a piece of a long name.
        if (candidate[0] == 0) break;
        if ((uint8_t)candidate[0] == 0xE5 || (candidate[11] & 0x0F) == 0x0F) continue;
        if (candidate.compare(0, 11, wanted) == 0) {
            *entry = candidate;
            return true;
        }
    }
    return false;
}

int Run::attributes(const std::string &path) const
{
    std::string entry;
    return rootEntry(image_, path, &entry) ? (uint8_t)entry[11] : -1;
}

bool Run::stamp(const std::string &path, uint16_t *time, uint16_t *date) const
{
    std::string entry;
    // On false, time and date are left as they were. The words are low byte first; 10:20:30 is
    // packed as 10 << 11 | 20 << 5 | 15 = 0x528F, since DOS counts seconds in twos.
    if (!rootEntry(image_, path, &entry)) return false;
    *time = (uint16_t)((uint8_t)entry[22] | (uint8_t)entry[23] << 8);
    *date = (uint16_t)((uint8_t)entry[24] | (uint8_t)entry[25] << 8);
    return true;
}

std::vector<std::string> Run::list(const std::string &folder) const
{
    std::vector<std::string> names;
    std::istringstream lines(output("mdir -b -a -i " + quote(image_) + " " + quote(imagePath(folder))));
    std::string line;
    while (std::getline(lines, line)) {
        // Keeps what follows the last slash; a line that ends in a slash leaves an empty name and
        // is dropped.
        size_t slash = line.rfind('/');
        std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
        if (!name.empty() && name != "." && name != "..") names.push_back(name);
    }
    return names;
}

void Run::putFile(const std::string &path, const std::string &bytes, const std::string &stamp,
                  const std::string &attributes)
{
    std::string host = folder_ + "/put.tmp";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // touch sets the time, which mcopy -m then carries to the image.
    std::ofstream(host, std::ios::binary) << bytes;
    if (!stamp.empty()) shell("touch -d " + quote(stamp) + " " + quote(host));
    // Makes each parent folder in turn, outermost first: for "DOS/SUB/A.TXT" first DOS, then
    // DOS/SUB. The failure for a folder that already exists is ignored.
    for (size_t slash = path.find_first_of("/\\"); slash != std::string::npos;
         slash = path.find_first_of("/\\", slash + 1))
        shell("mmd -i " + quote(image_) + " " + quote(imagePath(path.substr(0, slash))));
    shell("MTOOLS_NO_VFAT=1 mcopy -o -m -i " + quote(image_) + " " + quote(host) + " " +
          quote(imagePath(path)));
    // The attributes go in unquoted, so "+h +r" reaches mattrib as two arguments. This comes last
    // because the file must be on the image first.
    if (!attributes.empty())
        shell("mattrib -i " + quote(image_) + " " + attributes + " " + quote(imagePath(path)));
    unlink(host.c_str());
}

}  // namespace dosbox
