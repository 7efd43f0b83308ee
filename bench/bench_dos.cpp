// `make bench-dos`: BOOTPAD.EXE in DOSBox at a fixed 3,000 cycles per
// millisecond, timed in emulated milliseconds by the key helper: start-up
// (program start to its first wait for a key), the F1/F2 switch between
// CONFIG.SYS and AUTOEXEC.BAT, and F3 on a folder of 1,000 files.  Prints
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
    std::vector<double> startUp, fileSwitch, dialog;
};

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
    char text[1024];
    snprintf(text, sizeof text,
             "| BOOTPAD.EXE, DOSBox normal core, cycles=3000 | emulated ms (median of %d) | goal |\n"
             "|---|---:|---|\n"
             "| start-up, program start to the first wait for a key | %.0f | under 150 |\n"
             "| F1/F2 switch between CONFIG.SYS and AUTOEXEC.BAT | %.0f | under 50 |\n"
             "| F3 Open File dialog on a folder of 1,000 files | %.0f | under 300 |\n",
             RUNS, median(f.startUp), median(f.fileSwitch), median(f.dialog));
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
