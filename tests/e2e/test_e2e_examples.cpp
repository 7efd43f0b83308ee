// Every example command of the README and the man page, run as it stands
// (through sh, with bootpad on the PATH and a scratch HOME), with the keys
// the text says and the file it says it changes read back afterwards.  The
// card's mount point (/mnt/cf, /media/cf) is a scratch folder.  A new example
// without a test here fails Examples.EveryExampleIsRun.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/scenario.h"
#include "support/tmux.h"

namespace {

using images::quote;

// The examples, as the manuals write them (groff escapes undone).
const char *const ALL_EXAMPLES[] = {
    "bootpad",
    "bootpad 'C:\\WINDOWS\\WIN.INI'",
    "bootpad --drive ~/dosbox/c 'C:\\WINDOWS\\WIN.INI'",
    "bootpad --help",
    "bootpad --version",
    "bootpad -- --help",
    "bootpad --drive /mnt/cf",
    "bootpad --drive /mnt/cf 'C:\\WINDOWS\\WIN.INI'",
    "bootpad --drive /media/cf 'C:\\WINDOWS\\WIN.INI'",
    "bootpad --image dos.img",
    "bootpad -i dos.img WIN.INI",
    "bootpad -i disk.img --partition 5",
    "bootpad -i floppy.img CONFIG.SYS",
    "bootpad -i hdd.img",
    "bootpad -i hdd.img CONFIG.SYS",
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string trimmed(std::string line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The README's shell blocks, line by line.
std::vector<std::vector<std::string>> readmeBlocks()
{
    std::istringstream in(slurp(BOOTPAD_SOURCE_DIR "/README.md"));
    std::vector<std::vector<std::string>> blocks;
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock && line == "```sh";
            if (inBlock) blocks.emplace_back();
            continue;
        }
        if (inBlock) blocks.back().push_back(line);
    }
    return blocks;
}

// A line without its comment ("  # ...").
std::string command(const std::string &line)
{
    size_t hash = line.find("  #");
    return trimmed(hash == std::string::npos ? line : line.substr(0, hash));
}

// The bootpad lines of the README's blocks and of the man page's EXAMPLES.
std::vector<std::string> documentedExamples()
{
    std::vector<std::string> found;
    for (const auto &block : readmeBlocks())
        for (const std::string &line : block)
            if (line.rfind("bootpad", 0) == 0) found.push_back(command(line));
    std::istringstream page(slurp(BOOTPAD_SOURCE_DIR "/pkg/bootpad.1.in"));
    std::string line;
    bool inExamples = false, inCode = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH ", 0) == 0) inExamples = line == ".SH EXAMPLES";
        if (line == ".EX") inCode = true;
        if (line == ".EE") inCode = false;
        if (!inExamples || !inCode || line.rfind("bootpad", 0) != 0) continue;
        std::string plain;
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
                plain += line[i + 1] == '-' ? '-' : '\\';
                i++;
            } else {
                plain += line[i];
            }
        }
        found.push_back(command(plain));
    }
    return found;
}

TEST(Examples, EveryExampleIsRun)
{
    std::set<std::string> tested(std::begin(ALL_EXAMPLES), std::end(ALL_EXAMPLES));
    std::vector<std::string> documented = documentedExamples();
    ASSERT_GE(documented.size(), 10u);
    for (const std::string &example : documented)
        EXPECT_EQ(tested.count(example), 1u) << "no test runs the example: " << example;
    std::set<std::string> shown(documented.begin(), documented.end());
    for (const std::string &example : tested)
        EXPECT_EQ(shown.count(example), 1u) << "no manual shows it any more: " << example;
}

// A scratch HOME with the sample drive as ~/dosbox/c and as the card, and
// bootpad on the PATH.
class ExamplesE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMUX_REQUIRED();
        sampleCopy("dosbox/c");
        sampleCopy("cf");
        sampleCopy("sample");
        home.makeFolder("bin");
        home.makeFolder("work");
        ASSERT_EQ(symlink(tmux::bootpadBinary().c_str(), home.path("bin/bootpad").c_str()), 0);
    }

    void sampleCopy(const std::string &folder)
    {
        images::shell("mkdir -p " + quote(home.path(folder)) + " && cp -r " +
                      quote(scenario::sampleDrive()) + "/. " + quote(home.path(folder)));
    }

    // The shell line that sets the scratch HOME and PATH and goes to start.
    std::string prelude(const std::string &start)
    {
        return "export HOME=" + quote(home.root()) + " PATH=" + quote(home.path("bin")) +
               ":$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1; cd " + start + " && ";
    }

    // The example as written, the card's mount point made the scratch one.
    std::string asRun(std::string example)
    {
        for (const char *mount : {"/mnt/cf", "/media/cf"}) {
            size_t at = example.find(mount);
            if (at != std::string::npos) example.replace(at, strlen(mount), quote(home.path("cf")));
        }
        return example;
    }

    // Runs the example in tmux from start (a shell path: "~/dosbox/c").
    std::unique_ptr<tmux::Session> start(const std::string &example, const std::string &from)
    {
        tmux::Options options;
        options.binary = "sh";
        options.arguments = {"-c", prelude(from) + asRun(example)};
        auto session = std::make_unique<tmux::Session>(home.root(), options);
        EXPECT_TRUE(session->started());
        return session;
    }

    // Polls until the screen holds the title, in either letter case (a
    // file named on the command line is shown as written).
    bool waitForTitle(tmux::Session &session, std::string title)
    {
        for (char &c : title) c = (char)tolower((unsigned char)c);
        for (int tries = 0; tries < 250; tries++) {
            std::string screen = session.screenText();
            for (char &c : screen) c = (char)tolower((unsigned char)c);
            if (screen.find(title) != std::string::npos) return true;
            usleep(20000);
        }
        return false;
    }

    // Types text into the file on the screen, then Esc and "Yes".
    void typeAndKeep(tmux::Session &session, const std::string &title, const std::string &text)
    {
        ASSERT_TRUE(waitForTitle(session, title)) << session.screenText() << session.errorOutput();
        session.text(text);
        keep(session);
    }

    // Esc and "Yes" for the one file changed; the run's end.
    void keep(tmux::Session &session)
    {
        session.keys({"Escape"});
        ASSERT_TRUE(session.waitFor(" Save Changes? ")) << session.screenText();
        session.keys({"Enter"});
        ASSERT_TRUE(session.waitExit()) << session.screenText();
        EXPECT_EQ(session.exitStatus(), 1);
    }

    // Runs shell lines in start; their output.
    std::string shell(const std::string &start, const std::string &lines, int *status = nullptr)
    {
        return images::shell(prelude(start) + "{\n" + lines + "\n} 2>&1", status);
    }

    scenario::Folder home;
};

// README: cd ~/dosbox/c, then bootpad: CONFIG.SYS and then AUTOEXEC.BAT,
// AUTOEXEC.BAT on the screen, F6 to CONFIG.SYS; the card's start-up files
// the same way, F2 to CONFIG.SYS.
TEST_F(ExamplesE2E, TheStartFilesOfTheDrive)
{
    struct Case {
        const char *example, *from, *key, *drive;
    } cases[] = {
        {ALL_EXAMPLES[0], "~/dosbox/c", "F6", "dosbox/c"},
        {ALL_EXAMPLES[6], "~/work", "F2", "cf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.example);
        auto session = start(c.example, c.from);
        ASSERT_TRUE(session->waitFor(" autoexec.bat ")) << session->screenText();
        session->keys({c.key});
        typeAndKeep(*session, " config.sys ", "X");
        std::string drive = c.drive;
        EXPECT_EQ(home.read(drive + "/CONFIG.SYS").substr(0, 8), "XDEVICE=");
        EXPECT_EQ(home.read(drive + "/config.baz"), home.read("sample/CONFIG.SYS"));
        EXPECT_EQ(home.read(drive + "/AUTOEXEC.BAT"), home.read("sample/AUTOEXEC.BAT"));
    }
}

// README and man page: one file of the drive, from the drive's folder and
// with --drive from anywhere; the card's WIN.INI the same way.
TEST_F(ExamplesE2E, WinIniOfTheDrive)
{
    struct Case {
        const char *example, *from, *drive;
    } cases[] = {
        {ALL_EXAMPLES[1], "~/dosbox/c", "dosbox/c"},
        {ALL_EXAMPLES[2], "~", "dosbox/c"},
        {ALL_EXAMPLES[7], "~/work", "cf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.example);
        auto session = start(c.example, c.from);
        typeAndKeep(*session, " win.ini ", "X");
        std::string drive = c.drive;
        EXPECT_EQ(home.read(drive + "/WINDOWS/WIN.INI"), "X" + home.read("sample/WINDOWS/WIN.INI"));
        EXPECT_EQ(home.read(drive + "/WINDOWS/win.baz"), home.read("sample/WINDOWS/WIN.INI"));
        EXPECT_EQ(home.read(drive + "/CONFIG.SYS"), home.read("sample/CONFIG.SYS"));
        images::shell("rm -rf " + quote(home.path(drive)));
        sampleCopy(drive);
    }
    EXPECT_EQ(home.list("work"), std::vector<std::string>{}) << "nothing made where it started";
}

// The man page: WIN.INI of the card, then F2, keypad + and Esc with "Yes":
// CONFIG.SYS's first line commented out, its old text in config.baz.
TEST_F(ExamplesE2E, TheCardsWinIniThenF2AndKeypadPlus)
{
    auto session = start(ALL_EXAMPLES[8], "~/work");
    ASSERT_TRUE(waitForTitle(*session, " win.ini ")) << session->screenText();
    session->keys({"F2"});
    ASSERT_TRUE(session->waitFor(" config.sys ")) << session->screenText();
    session->keys({"KP+"});
    keep(*session);
    EXPECT_EQ(home.read("cf/CONFIG.SYS").substr(0, 12), "rem DEVICE=C");
    EXPECT_EQ(home.read("cf/config.baz"), home.read("sample/CONFIG.SYS"));
    EXPECT_EQ(home.read("cf/WINDOWS/WIN.INI"), home.read("sample/WINDOWS/WIN.INI"));
}

// README: --help, --version, and "--" before a file called --help.
TEST_F(ExamplesE2E, HelpVersionAndTheDoubleDash)
{
    int status = -1;
    std::string help = shell("~/dosbox/c", ALL_EXAMPLES[3], &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(help.rfind("Usage: bootpad", 0), 0u) << help;
    std::string version = shell("~/dosbox/c", ALL_EXAMPLES[4], &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version, std::string("bootpad ") + BOOTPAD_VERSION + "\nLicense: MIT\n");

    auto session = start(ALL_EXAMPLES[5], "~/dosbox/c");
    typeAndKeep(*session, " --help ", "X");
    EXPECT_EQ(home.read("dosbox/c/--help"), "X\r\n");
}

// README: a FAT image as C:, and one file of it.
TEST_F(ExamplesE2E, AnImageAsDriveC)
{
    images::Image image = images::make(images::FAT16_32MB, home.path("work/dos.img"));
    images::put(image, "CONFIG.SYS", "FILES=30\r\n");
    images::put(image, "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    images::put(image, "WIN.INI", "[windows]\r\n");
    {
        auto session = start(ALL_EXAMPLES[9], "~/work");
        typeAndKeep(*session, " autoexec.bat ", "X");
        EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), "X@ECHO OFF\r\n");
        EXPECT_EQ(images::get(image, "AUTOEXEC.BAZ"), "@ECHO OFF\r\n");
    }
    {
        auto session = start(ALL_EXAMPLES[10], "~/work");
        typeAndKeep(*session, " win.ini ", "X");
        EXPECT_EQ(images::get(image, "WIN.INI"), "X[windows]\r\n");
    }
    EXPECT_EQ(images::fsckProblems(image), "");
}

// README: the first logical partition of a disk image.
TEST_F(ExamplesE2E, ALogicalPartition)
{
    images::Image image = images::make(images::MBR_LOGICAL, home.path("work/disk.img"));
    images::put(image, "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    auto session = start(ALL_EXAMPLES[11], "~/work");
    typeAndKeep(*session, " autoexec.bat ", "X");
    EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), "X@ECHO OFF\r\n");
    EXPECT_EQ(images::fsckProblems(image), "");
}

// The README block with the bootpad line, its shell lines before and after.
struct Block {
    std::string before, after;
};

Block readmeBlockAround(const std::string &example)
{
    for (const auto &block : readmeBlocks()) {
        Block parts;
        bool seen = false;
        for (const std::string &line : block) {
            if (command(line) == example) {
                seen = true;
                continue;
            }
            (seen ? parts.after : parts.before) += command(line) + "\n";
        }
        if (seen) return parts;
    }
    ADD_FAILURE() << "no README block holds " << example;
    return Block();
}

// README's worked floppy example, run line by line as it stands.
TEST_F(ExamplesE2E, TheWorkedFloppyExample)
{
    Block block = readmeBlockAround(ALL_EXAMPLES[12]);
    int status = -1;
    std::string made = shell("~/work", "set -e\n" + block.before, &status);
    ASSERT_EQ(status, 0) << made;
    auto session = start(ALL_EXAMPLES[12], "~/work");
    typeAndKeep(*session, " config.sys ", "X");
    std::string after = shell("~/work", block.after, &status);
    EXPECT_EQ(status, 0) << after;
    // The edited file, the original, and fsck.fat's verdict.
    EXPECT_EQ(after.find("XFILES=30\r\nBUFFERS=20\r\nFILES=30\r\nBUFFERS=20\r\n"), 0u) << after;
}

// README's partitioned image (the emulators' lines aside), and the man
// page's CONFIG.SYS on it.
TEST_F(ExamplesE2E, ThePartitionedImage)
{
    Block block = readmeBlockAround(ALL_EXAMPLES[13]);
    int status = -1;
    std::string made = shell("~/work", "set -e\n" + block.before, &status);
    ASSERT_EQ(status, 0) << made;
    images::Image image;
    image.path = home.path("work/hdd.img");
    image.offset = 2048 * 512;
    {
        auto session = start(ALL_EXAMPLES[13], "~/work");
        ASSERT_TRUE(session->waitFor(" autoexec.bat ")) << session->screenText();
        typeAndKeep(*session, " autoexec.bat ", "X");
        EXPECT_EQ(images::get(image, "AUTOEXEC.BAT"), "X\r\n");
    }
    images::put(image, "CONFIG.SYS", "FILES=30\r\n");
    {
        auto session = start(ALL_EXAMPLES[14], "~/work");
        typeAndKeep(*session, " config.sys ", "X");
        EXPECT_EQ(images::get(image, "CONFIG.SYS"), "XFILES=30\r\n");
        EXPECT_EQ(images::get(image, "CONFIG.BAZ"), "FILES=30\r\n");
    }
    EXPECT_EQ(images::fsckProblems(image), "");
}

}  // namespace
