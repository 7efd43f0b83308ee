// BOOTPAD.EXE in DOSBox draws, cell by cell, what the host's headless
// backend draws for the same drive and the same keys: both builds run one
// core, so any difference is a fault of a backend (video memory, INT 10h,
// INT 16h, files) or of the 16-bit code generation.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dos/support/dosbox.h"
#include "platform/host/headless/headless.h"
#include "support/keys.h"

namespace {

const std::string SAMPLE_DRIVE = BOOTPAD_SOURCE_DIR "/examples/drive-c";

struct Step {
    const char *what;
    std::vector<uint16_t> keys;
};

// Copies the drive so that the host run cannot change it.
std::string freshCopy(const std::string &drive)
{
    char pattern[] = "/tmp/bootpad-host-XXXXXX";
    std::string folder = mkdtemp(pattern);
    std::string command = "cp -r '" + drive + "/.' '" + folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    return folder;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Screen {
    std::string chars, attrs;
};

Screen hostScreen()
{
    Screen screen;
    for (int row = 0; row < 25; row++) {
        screen.chars += headless::rowText(row);
        screen.attrs += headless::rowAttrs(row);
    }
    return screen;
}

std::string printable(std::string text)
{
    for (char &c : text) c = (unsigned char)c < 32 || (unsigned char)c > 126 ? '.' : c;
    return text;
}

// Runs the host program through the steps, taking a screen each time it
// waits for a key (the moment the DOS helper dumps), inside dialogs too.
std::vector<Screen> hostScreens(const std::vector<Step> &steps, const std::vector<uint16_t> &closing,
                                uint16_t startMode, const std::string &drive)
{
    std::string folder = freshCopy(drive);
    std::vector<Screen> screens;
    size_t next = 1;
    bool finished = false;
    auto idle = [&]() {
        if (finished) return false;
        if (screens.size() < steps.size()) screens.push_back(hostScreen());
        if (next < steps.size()) {
            for (uint16_t key : steps[next++].keys) headless::pushKey(key);
        } else if (next == steps.size()) {
            next++;
            for (uint16_t key : closing) headless::pushKey(key);
        } else {
            finished = true;
        }
        return !finished && headless::pendingKeys() > 0;
    };
    headless::reset();
    headless::setStartFolder(folder);
    headless::setStartVideoMode(startMode);
    headless::onIdle(idle);
    if (headless::start(nullptr)) {
        for (uint16_t key : steps[0].keys) headless::pushKey(key);
        while (headless::run() && headless::pendingKeys() == 0 && idle()) {
        }
    }
    headless::onIdle(nullptr);
    // And the screen the exit sequence leaves, once the program has ended.
    if (headless::exited()) screens.push_back(hostScreen());
    std::string cleanup = "rm -rf '" + folder + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
    return screens;
}

// Runs the steps on both targets, a screen after each, then the closing
// keys, and compares every screen cell by cell, the exit screen too.  The
// DOSBox machine and the mode the host starts in go together: "svga_s3"
// and 80-column mode 3, "hercules" and mode 7.
void compareSteps(const std::vector<Step> &steps, const std::vector<uint16_t> &closing,
                  const char *machine = "svga_s3", uint16_t startMode = 0x5003,
                  const std::string &drive = SAMPLE_DRIVE)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dosbox::Run run(drive);
    run.setMachine(machine);
    for (const Step &step : steps) {
        for (uint16_t key : step.keys) run.keys({key});
        run.dump();
    }
    for (uint16_t key : closing) run.keys({key});
    ASSERT_TRUE(run.start("", 60)) << run.error();
    ASSERT_EQ(run.screenCount(), (int)steps.size());

    std::vector<Screen> host = hostScreens(steps, closing, startMode, drive);
    ASSERT_EQ(host.size(), steps.size() + 1) << "the host program did not end";
    for (size_t n = 0; n <= steps.size(); n++) {
        std::string dos = n < steps.size() ? run.screen((int)n) : run.exitScreen();
        const char *what = n < steps.size() ? steps[n].what : "exit screen";
        ASSERT_EQ(dos.size(), 4000u) << what;
        int differences = 0;
        for (int row = 0; row < 25; row++) {
            bool same = true;
            for (int column = 0; column < 80; column++) {
                size_t cell = (size_t)(row * 80 + column);
                if (host[n].chars[cell] != dos[cell * 2] || host[n].attrs[cell] != dos[cell * 2 + 1])
                    same = false;
            }
            std::string dosRow;
            for (int column = 0; column < 80; column++) dosRow += dos[(size_t)(row * 80 + column) * 2];
            if (!same && differences++ < 4)
                ADD_FAILURE() << what << ": row " << row << " differs\n host: "
                              << printable(host[n].chars.substr((size_t)row * 80, 80))
                              << "\n  dos: " << printable(dosRow);
        }
    }
}

TEST(DosSameScreen, StartUpAndEditing)
{
    using namespace keys;
    compareSteps(
        {
            {"start-up", {}},
            {"CONFIG.SYS", {F2}},
            {"cursor keys", {DOWN, DOWN, DOWN, END, RIGHT, UP, HOME, PGDN, PGUP, DOWN}},
            {"typing", {ch('x'), ch('Y'), ch(' '), ch('1'), ENTER, ch('z'), BACKSPACE, DEL}},
            {"a typed Ctrl-Z types nothing", {0x2C1A, ch('w')}},
            {"overtype", {INS, HOME, ch('a'), ch('b'), INS, TAB, ch('c')}},
            {"sideways", std::vector<uint16_t>(1, END) + std::vector<uint16_t>(72, ch('q'))},
            {"comment on", {HOME, DOWN, KP_PLUS, DOWN, KP_PLUS}},
            {"comment off", {UP, KP_MINUS}},
            {"AUTOEXEC.BAT and back", {F1, DOWN, KP_PLUS, F6}},
        },
        {ALT_Q});
}

TEST(DosSameScreen, SaveQuestionAndOpenDialog)
{
    using namespace keys;
    compareSteps(
        {
            // At the end of the REM line: a kept CONFIG.SYS with a finding
            // gets it on the DOS screen below the report, where the host
            // prints it after the screen instead.
            {"F2 and an edit", {F2, DOWN, DOWN, DOWN, END, ch('x')}},
            {"Open File dialog in WINDOWS", {F3, TAB, TAB, DOWN, ENTER}},
            {"dialog left", {ESC}},
            {"Save Changes question", {ESC}},
        },
        {ENTER});
}

// Mode 7: cells at B000h and the monochrome attributes.
TEST(DosSameScreen, MonochromeScreen)
{
    using namespace keys;
    compareSteps(
        {
            {"start-up", {}},
            {"CONFIG.SYS edited", {F2, DOWN, KP_PLUS, ch('x')}},
            {"Open File dialog in DOS", {F3, TAB, TAB, ENTER}},
            {"Save Changes question", {ESC, ESC}},
        },
        {ESC}, "hercules", 0x5007);
}

// One folder of 200 subdirectories and 1,500 files: both listings hold
// every entry (more than the data segment could), drawn as on the host.
TEST(DosSameScreen, OpenDialogOnTwoHundredDirectoriesAndFifteenHundredFiles)
{
    using namespace keys;
    char pattern[] = "/tmp/bootpad-many-XXXXXX";
    std::string drive = mkdtemp(pattern);
    std::string command = "cp '" + SAMPLE_DRIVE + "/CONFIG.SYS' '" + SAMPLE_DRIVE +
                          "/AUTOEXEC.BAT' '" + drive + "' && cd '" + drive +
                          "' && mkdir MANY && cd MANY && mkdir $(seq -f 'D%04g' 0 199) && "
                          "for n in $(seq -f '%04g' 0 1499); do echo x > F$n.TXT; done";
    ASSERT_EQ(system(command.c_str()), 0);
    compareSteps(
        {
            {"dialog in MANY", {F3, TAB, TAB, ENTER}},
            {"last directory", {END}},
            {"last file", {TAB, END}},
            {"back a screen", std::vector<uint16_t>(12, UP)},
            {"first file", {HOME}},
        },
        {ESC, ALT_Q}, "svga_s3", 0x5003, drive);
    command = "rm -rf '" + drive + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// Lines at and around the window's width and far beyond it, tabs, every
// byte from 1 to 255, a CR-only file and one holding a NUL (refused): the
// same cells on both targets.
TEST(DosSameScreen, OddLinesAndBytes)
{
    using namespace keys;
    char pattern[] = "/tmp/bootpad-odd-XXXXXX";
    std::string drive = mkdtemp(pattern);
    std::string config = "FILES=30\r\n" + std::string(78, 'A') + "\r\n" + std::string(79, 'B') +
                         "\r\n" + std::string(80, 'C') + "\r\n" + std::string(81, 'D') + "\r\n" +
                         std::string(999, 'E') + "\r\n" + std::string(1000, 'F') +
                         "\r\nG\tH\t\tI  \t\r\nEND";
    std::string high;
    for (int c = 1; c < 256; c++) high += (char)c;
    struct File {
        const char *name;
        std::string bytes;
    };
    for (const File &file : {File{"CONFIG.SYS", config},
                             File{"AUTOEXEC.BAT", "@echo off\rpath c:\\dos\rset x=1\r"},
                             File{"NUL.TXT", std::string("abc\0def\r\n", 10)},
                             File{"HIGH.TXT", high + "\r\n"}}) {
        FILE *out = fopen((drive + "/" + file.name).c_str(), "wb");
        ASSERT_TRUE(out != nullptr);
        fwrite(file.bytes.data(), 1, file.bytes.size(), out);
        fclose(out);
    }
    auto open = [](const char *name) {
        std::vector<uint16_t> keys = {F3, BACKSPACE, BACKSPACE, BACKSPACE};
        for (const char *c = name; *c; c++) keys.push_back(ch(*c));
        keys.push_back(ENTER);
        return keys;
    };
    compareSteps(
        {
            {"start-up: a CR-only file", {}},
            {"CONFIG.SYS", {F2}},
            {"78 characters, End", {DOWN, END}},
            {"79", {DOWN, END}},
            {"80", {DOWN, END}},
            {"81", {DOWN, END}},
            {"999", {DOWN, END}},
            {"1000", {DOWN, END}},
            {"tabs", {DOWN, END}},
            {"typed at the end of a long line", {UP, UP, UP, END, ch('x'), ch('y')}},
            {"joined", {HOME, UP, END, DEL}},
            {"every byte", open("HIGH.TXT")},
            {"every byte, End", {END}},
            {"a NUL", open("NUL.TXT")},
        },
        {ALT_Q}, "svga_s3", 0x5003, drive);
    std::string command = "rm -rf '" + drive + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// Names that sort close together: one a prefix of the next, a dot against
// a digit, digits against letters and an underscore after them; made in a
// shuffled order, so the listing arrives unsorted.  Every screenful of
// both panes is compared, so every entry's place is.
TEST(DosSameScreen, OpenDialogSortsEveryEntryAsTheHostDoes)
{
    using namespace keys;
    // The marks DOS allows in a name among them, and a third of the files
    // without an extension.
    const std::string letters = "AB01_$-!";
    std::mt19937 random(7);
    std::set<std::string> files, directories;
    auto randomName = [&](size_t most) {
        std::string name;
        size_t length = 1 + random() % most;
        for (size_t i = 0; i < length; i++) name += letters[random() % letters.size()];
        return name;
    };
    while (files.size() < 150)
        files.insert(random() % 3 == 0 ? randomName(8) : randomName(8) + "." + randomName(3));
    while (directories.size() < 40) {
        std::string name = randomName(4);
        if (files.count(name) == 0) directories.insert(name);
    }
    std::vector<std::string> made(files.begin(), files.end());
    made.insert(made.end(), directories.begin(), directories.end());
    std::shuffle(made.begin(), made.end(), random);

    char pattern[] = "/tmp/bootpad-sort-XXXXXX";
    std::string drive = mkdtemp(pattern);
    std::string command = "cp '" + SAMPLE_DRIVE + "/CONFIG.SYS' '" + SAMPLE_DRIVE +
                          "/AUTOEXEC.BAT' '" + drive + "' && mkdir '" + drive + "/SORT'";
    ASSERT_EQ(system(command.c_str()), 0);
    for (const std::string &name : made) {
        std::string path = drive + "/SORT/" + name;
        if (directories.count(name) != 0)
            ASSERT_EQ(system(("mkdir '" + path + "'").c_str()), 0);
        else
            std::ofstream(path) << "x\n";
    }
    // Down to the bar's last row, then a pane's height at a time: each step
    // shows the next nine entries.  The directory pane lists ".." too.
    std::vector<Step> steps = {{"dialog in SORT", {F3, TAB, TAB, ENTER}}};
    auto walk = [&](size_t entries, const char *what) {
        steps.push_back({what, std::vector<uint16_t>(8, DOWN)});
        for (size_t shown = 9; shown < entries; shown += 9)
            steps.push_back({what, std::vector<uint16_t>(9, DOWN)});
    };
    walk(directories.size() + 1, "directories");
    steps.push_back({"file pane", {TAB}});
    walk(files.size(), "files");
    compareSteps(steps, {ESC, ALT_Q}, "svga_s3", 0x5003, drive);
    command = "rm -rf '" + drive + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

}  // namespace
