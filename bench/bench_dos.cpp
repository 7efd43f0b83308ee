// `make bench-dos`: BOOTPAD.EXE in DOSBox at a fixed 3,000 cycles per
// millisecond, timed in emulated milliseconds by the key helper: start-up
// (program start to its first wait for a key), the F1/F2 switch between
// CONFIG.SYS and AUTOEXEC.BAT, F3 on a folder of 1,000 files, and BOOTPAD
// /C on a 64 KB CONFIG.SYS and on a drive of 10,000 files.  Prints
// the figures and, given a Markdown file, writes them between its bench-dos
// markers.
//
// The helper reads the time-stamp counter, which DOSBox 0.74 gives only to
// its "pentium_slow" CPU type and counts as emulated cycles.  Its normal
// core takes one cycle per instruction whatever the CPU type, so the
// figures are those of the 386 type at the same cycles; BOOTPAD.EXE itself
// uses no instruction the 386 lacks.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/support/dosbox.h"
#include "support/keys.h"

namespace {

const std::string SAMPLE_DRIVE = BOOTPAD_SOURCE_DIR "/examples/drive-c";
const int RUNS = 5;
const double CYCLES_PER_MS = 3000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string makeDrive()
{
    char pattern[] = "/tmp/bootpad-bench-XXXXXX";
    std::string drive = mkdtemp(pattern);
    std::string command = "cp -r '" + SAMPLE_DRIVE + "/.' '" + drive + "' && mkdir '" + drive +
                          "/BIG' && cd '" + drive +
                          "/BIG' && for n in $(seq -f '%03g' 0 999); do echo x > F$n.TXT; done";
    if (system(command.c_str()) != 0) return "";
    return drive;
}

struct Figures {
    std::vector<double> startUp, fileSwitch, dialog, checkConfig, checkDistinct, checkFiles;
};

// A CONFIG.SYS of about 64 KB: two menu configurations, drivers, values.
std::string bigConfig()
{
    std::string text = "[MENU]\r\nMENUITEM=FULL\r\nMENUITEM=PLAIN\r\n[COMMON]\r\n"
                       "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=HIGH\r\n[FULL]\r\n"
                       "DEVICE=C:\\DOS\\EMM386.EXE NOEMS\r\nDOS=UMB\r\n";
    const char *body[] = {"DEVICEHIGH=C:\\DOS\\HIMEM.SYS\r\n",
                          "REM a comment line of the kind old files are full of\r\n",
                          "DEVICE=C:\\DRIVERS\\D0042.SYS /X\r\n", "FILES=40\r\n",
                          "BUFFERS=20,0\r\n", "; another comment\r\n"};
    for (int n = 0; text.size() < 64 * 1024 - 100; n++) text += body[n % 6];
    return text + "[PLAIN]\r\nSHELL=C:\\COMMAND.COM /P\r\n";
}

// The same shape with no two lines alike, as a file grown by hand is: each
// driver a file of its own, each value and comment different, so that no
// line's work can be taken from the line before.
std::string distinctConfig()
{
    std::string text = "[MENU]\r\nMENUITEM=FULL\r\nMENUITEM=PLAIN\r\n[COMMON]\r\n"
                       "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=HIGH\r\n[FULL]\r\n"
                       "DEVICE=C:\\DOS\\EMM386.EXE NOEMS\r\nDOS=UMB\r\n";
    char line[96];
    for (int n = 0; text.size() < 64 * 1024 - 100; n++) {
        int k = n / 6;
        switch (n % 6) {
        case 0: snprintf(line, sizeof line, "DEVICEHIGH=C:\\DRIVERS\\H%04d.SYS /L:1\r\n", k); break;
        case 1: snprintf(line, sizeof line, "REM comment %d, of the kind old files are full of\r\n", k); break;
        case 2: snprintf(line, sizeof line, "DEVICE=C:\\DRIVERS\\D%04d.SYS /X:%d\r\n", k, k % 7); break;
        case 3: snprintf(line, sizeof line, "FILES=%d\r\n", 8 + k % 200); break;
        case 4: snprintf(line, sizeof line, "BUFFERS=%d,%d\r\n", 10 + k % 80, k % 8); break;
        default: snprintf(line, sizeof line, "; another comment, number %d\r\n", k); break;
        }
        text += line;
    }
    return text + "[PLAIN]\r\nSHELL=C:\\COMMAND.COM /P\r\n";
}

enum CheckDrive { REPEATED_LINES, DISTINCT_LINES, MANY_FILES };

// The sample drive with a big CONFIG.SYS, or with 10,000 (empty) files in
// the folders its files name.
std::string makeCheckDrive(CheckDrive kind)
{
    bool manyFiles = kind == MANY_FILES;
    char pattern[] = "/tmp/bootpad-bench-check-XXXXXX";
    std::string drive = mkdtemp(pattern);
    std::string command = "cp -r '" + SAMPLE_DRIVE + "/.' '" + drive + "'";
    if (manyFiles)
        command += " && cd '" + drive + "' && for d in DOS:5000 WINDOWS:3000 UTILS:1990; do "
                   "for n in $(seq -f '%05g' 1 ${d#*:}); do : > ${d%:*}/F$n.TXT; done; done";
    else
        command += " && mkdir '" + drive + "/DRIVERS' && cd '" + drive + "/DRIVERS'" +
                   " && for n in $(seq -f '%04g' 0 499); do echo x > D$n.SYS; echo x > H$n.SYS; done";
    if (system(command.c_str()) != 0) return "";
    if (!manyFiles)
        std::ofstream(drive + "/CONFIG.SYS", std::ios::binary)
            << (kind == REPEATED_LINES ? bigConfig() : distinctConfig());
    return drive;
}

// Emulated time from one program start to the next: BOOTPAD given the
// command line before BOOTPAD /?, whose own run is next to nothing.
bool programTime(const std::string &drive, const std::string &commandLine, double *ms,
                 std::string *error)
{
    dosbox::Run run(drive);
    run.setCpu("pentium_slow", "normal", "fixed 3000");
    run.setHelperArguments("T");
    run.before("d:\\BOOTPAD.EXE " + commandLine + " >NUL");
    if (!run.start("/? >NUL", 300)) {
        *error = run.error();
        return false;
    }
    std::vector<double> exec = run.times("EXEC", CYCLES_PER_MS);
    if (exec.size() < 2) {
        *error = "the helper logged " + std::to_string(exec.size()) + " program starts";
        return false;
    }
    *ms = exec[exec.size() - 1] - exec[exec.size() - 2];
    return true;
}

bool measureChecks(Figures *figures, std::string *error)
{
    std::string config = makeCheckDrive(REPEATED_LINES), distinct = makeCheckDrive(DISTINCT_LINES),
                files = makeCheckDrive(MANY_FILES);
    bool ok = !config.empty() && !distinct.empty() && !files.empty();
    if (!ok) *error = "could not make the check drives";
    for (int run = 0; run < RUNS && ok; run++) {
        double base = 0, big = 0, different = 0, many = 0;
        ok = programTime(config, "/?", &base, error) && programTime(config, "/C", &big, error) &&
             programTime(distinct, "/C", &different, error) && programTime(files, "/C", &many, error);
        figures->checkConfig.push_back(big - base);
        figures->checkDistinct.push_back(different - base);
        figures->checkFiles.push_back(many - base);
    }
    std::string command = "rm -rf '" + config + "' '" + distinct + "' '" + files + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "bench_dos: check drives left behind\n");
    return ok;
}

bool measure(const std::string &drive, Figures *figures, std::string *error)
{
    using namespace keys;
    dosbox::Run run(drive);
    run.setCpu("pentium_slow", "normal", "fixed 3000");
    run.setHelperArguments("T");
    run.before("cd c:\\BIG");
    run.mark();
    for (uint16_t key : {F2, F1, F2, F1}) {
        run.keys({key});
        run.mark();
    }
    run.keys({F3});
    run.mark();
    run.keys({ESC, ALT_Q});
    if (!run.start("", 120)) {
        *error = run.error();
        return false;
    }
    std::vector<double> exec = run.times("EXEC", CYCLES_PER_MS),
                        marks = run.times("MARK", CYCLES_PER_MS);
    if (exec.empty() || marks.size() != 6) {
        *error = "the helper logged " + std::to_string(marks.size()) + " marks";
        return false;
    }
    figures->startUp.push_back(marks[0] - exec.back());
    for (int k = 1; k <= 4; k++) figures->fileSwitch.push_back(marks[k] - marks[k - 1]);
    figures->dialog.push_back(marks[5] - marks[4]);
    return true;
}

std::string table(const Figures &f)
{
    char text[2048];
    snprintf(text, sizeof text,
             "| BOOTPAD.EXE, DOSBox normal core, cycles=3000 | emulated ms (median of %d) | goal |\n"
             "|---|---:|---|\n"
             "| start-up, program start to the first wait for a key | %.0f | under 150 |\n"
             "| F1/F2 switch between CONFIG.SYS and AUTOEXEC.BAT | %.0f | under 50 |\n"
             "| F3 Open File dialog on a folder of 1,000 files | %.0f | under 300 |\n"
             "| BOOTPAD /C on a 64 KB CONFIG.SYS (two menu configurations) | %.0f | under 1,000 |\n"
             "| BOOTPAD /C on a 64 KB CONFIG.SYS with no two lines alike | %.0f | under 1,000 |\n"
             "| BOOTPAD /C of the sample's four files on a drive of 10,000 files | %.0f | under 1,000 |\n",
             RUNS, median(f.startUp), median(f.fileSwitch), median(f.dialog),
             median(f.checkConfig), median(f.checkDistinct), median(f.checkFiles));
    return text;
}

// Replaces what lies between the markers (appended with them when absent).
bool writeInto(const std::string &path, const std::string &figures)
{
    const std::string begin = "<!-- bench-dos: written by `make bench-dos` -->\n";
    const std::string end = "<!-- /bench-dos -->\n";
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    size_t from = text.find(begin), to = text.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from)
        text += "\n" + begin + figures + end;
    else
        text.replace(from, to + end.size() - from, begin + figures + end);
    std::ofstream out(path);
    out << text;
    return (bool)out;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) {
        fprintf(stderr, "bench_dos: %s\n", missing.c_str());
        return 1;
    }
    std::string drive = makeDrive();
    if (drive.empty()) {
        fprintf(stderr, "bench_dos: could not make the test drive\n");
        return 1;
    }
    Figures figures;
    std::string error;
    bool ok = true;
    for (int run = 0; run < RUNS && ok; run++) ok = measure(drive, &figures, &error);
    if (ok) ok = measureChecks(&figures, &error);
    std::string command = "rm -rf '" + drive + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "bench_dos: %s left behind\n", drive.c_str());
    if (!ok) {
        fprintf(stderr, "bench_dos: %s\n", error.c_str());
        return 1;
    }
    std::string text = table(figures);
    fputs(text.c_str(), stdout);
    if (argc > 1 && !writeInto(argv[1], text)) {
        fprintf(stderr, "bench_dos: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
