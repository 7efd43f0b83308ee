// The checker headless: the table of small start-up texts and the exact
// lines each gives; the sample drive checks clean and a broken copy gives
// its lines; a check on an image; nothing on the drive or the image changes,
// dates included; a kept start-up file's findings come after the exit
// screen, which stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/host/headless/drive.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "support/check_cases.h"

#define LOADS_LOW "no upper memory (DOS=UMB and EMM386): it loads low"
#include "support/images.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

void makeDrive(scenario::Folder &folder, const checkcases::Case &c)
{
    for (const auto &file : checkcases::baseFiles()) folder.write(file.first, file.second);
    for (const auto &file : c.files) folder.write(file.first, file.second);
}

int checkIn(const std::string &folder, const char *argument)
{
    headless::reset();
    headless::setStartFolder(folder);
    return headless::runCheck(argument);
}

class CheckTable : public ::testing::TestWithParam<checkcases::Case> {};

TEST_P(CheckTable, GivesExactlyItsFindings)
{
    const checkcases::Case &c = GetParam();
    scenario::Folder folder;
    makeDrive(folder, c);
    int status = checkIn(folder.root(), c.argument);
    EXPECT_EQ(headless::output(), c.expected);
    EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckTable, ::testing::ValuesIn(checkcases::table()),
                         [](const ::testing::TestParamInfo<checkcases::Case> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// Every file's bytes and modification time (nanoseconds), by host path.
std::map<std::string, std::string> snapshotOf(const std::string &root)
{
    std::map<std::string, std::string> files;
    std::string listing = images::shell("cd " + images::quote(root) +
                                        " && find . -printf '%p %y %s %T@\\n' | sort");
    files["listing"] = listing;
    std::string all = images::shell("cd " + images::quote(root) +
                                    " && find . -type f -print0 | sort -z | xargs -0 cat");
    files["bytes"] = all;
    return files;
}

TEST(CheckSample, TheSampleDriveChecksClean)
{
    scenario::Folder drive;
    drive.copyFrom(scenario::sampleDrive());
    auto before = snapshotOf(drive.root());
    EXPECT_EQ(checkIn(drive.root(), nullptr), 0);
    EXPECT_EQ(headless::output(), "4 files checked: no errors, no warnings\n");
    EXPECT_EQ(snapshotOf(drive.root()), before) << "a check writes nothing";
}

TEST(CheckSample, ABrokenCopyGivesItsLines)
{
    scenario::Folder drive;
    drive.copyFrom(scenario::sampleDrive());
    images::shell("rm " + images::quote(drive.path("DOS/HIMEM.SYS")) + " " +
                  images::quote(drive.path("DOS/MOUSE.COM")) + " " +
                  images::quote(drive.path("WINDOWS/PROGMAN.EXE")) + " && rmdir " +
                  images::quote(drive.path("UTILS")) + " 2>/dev/null; rm -r " +
                  images::quote(drive.path("UTILS")));
    auto before = snapshotOf(drive.root());
    EXPECT_EQ(checkIn(drive.root(), nullptr), 1);
    EXPECT_EQ(headless::output(),
              "c:\\config.sys:1: error: DEVICE=C:\\DOS\\HIMEM.SYS: no such file\n"
              "c:\\config.sys:2: error: DEVICE=C:\\DOS\\EMM386.EXE: EMM386 loaded before HIMEM: it needs an XMS driver above it\n"
              "c:\\config.sys:3: warning: DOS=HIGH,UMB: no XMS driver (HIMEM): DOS loads low\n"
              "c:\\config.sys:3: warning: DOS=HIGH,UMB: no upper-memory driver (EMM386 after HIMEM): no upper memory\n"
              "c:\\config.sys:5: warning: DEVICEHIGH=C:\\CDROM\\OAKCDROM.SYS: " LOADS_LOW "\n"
              "c:\\autoexec.bat:3: warning: PATH C:\\UTILS: not a directory\n"
              "c:\\autoexec.bat:7: warning: LH C:\\DOS\\MOUSE.COM: " LOADS_LOW "\n"
              "c:\\autoexec.bat:7: error: C:\\DOS\\MOUSE.COM: no such file\n"
              "c:\\autoexec.bat:8: warning: LH C:\\DOS\\MSCDEX.EXE: " LOADS_LOW "\n"
              "c:\\autoexec.bat:9: warning: LH C:\\DOS\\SMARTDRV.EXE: " LOADS_LOW "\n"
              "c:\\autoexec.bat:11: warning: LH C:\\DOS\\SHARE.EXE: " LOADS_LOW "\n"
              "c:\\windows\\system.ini:2: error: shell=progman.exe: no such file\n"
              "4 files checked: 4 errors, 8 warnings\n");
    EXPECT_EQ(snapshotOf(drive.root()), before) << "a check writes nothing";
}

// A drive of the base files and a CONFIG.SYS of a menu of one item, A,
// and then body, checked: its status (the lines in headless::output()).
int checkMenuOfOne(const std::string &body)
{
    scenario::Folder drive;
    for (const auto &file : checkcases::baseFiles()) drive.write(file.first, file.second);
    drive.write("CONFIG.SYS", "[MENU]\r\nMENUITEM=A\r\n[A]\r\n" + body);
    return checkIn(drive.root(), nullptr);
}

// A finding's line in c:\config.sys.
std::string configLine(size_t line, const std::string &finding)
{
    return "c:\\config.sys:" + std::to_string(line) + ": " + finding + "\n";
}

#define EMM_BEFORE_XMS \
    "error: DEVICE=C:\\DOS\\EMM386.EXE: EMM386 loaded before HIMEM: it needs an XMS driver above it"

// A long CONFIG.SYS: read once and kept while it fits a far block, read
// again past that; the same findings, on the same lines, either way.
TEST(CheckConfig, ALongFileGivesItsLastLinesFindings)
{
    for (size_t comments : {100u, 2000u}) {
        SCOPED_TRACE(comments);
        std::string body;
        for (size_t i = 0; i < comments; i++) body += "REM a comment line of the kind old files are full of\r\n";
        ASSERT_EQ(body.size() > 0xFFF0, comments == 2000u);
        EXPECT_EQ(checkMenuOfOne(body + "DEVICE=C:\\DOS\\EMM386.EXE\r\nFILES=300\r\n"), 1);
        EXPECT_EQ(headless::output(), configLine(4 + comments, EMM_BEFORE_XMS) +
                                          configLine(5 + comments, "error: FILES=300: out of range (8 to 255)") +
                                          "1 file checked: 2 errors, no warnings\n");
    }
}

// Many lines with findings, kept for the last pass and read back in pieces
// of the file: every line's findings, and its text whole, wherever the
// pieces part.
TEST(CheckConfig, ManyLinesKeptAndReadBackGiveTheirFindings)
{
    std::string body, expected;
    const size_t count = 600;
    for (size_t i = 0; i < count; i++) {
        // BUFFERS takes DOS 4's options after its numbers: lines of any length.
        std::string buffers = "BUFFERS=" + std::to_string(1 + i % 99) + ",0 /X" + std::string(i * 13 % 180, 'x');
        body += buffers + "\r\n";
        if (i + 1 < count)
            expected += configLine(4 + i, "warning: " + buffers.substr(0, 99) + ": set again below: only the last one counts");
    }
    EXPECT_EQ(checkMenuOfOne(body), 0);
    EXPECT_EQ(headless::output(), expected + "1 file checked: no errors, " + std::to_string(count - 1) + " warnings\n");
}

// A block included again and again runs once, in the place of the first
// INCLUDE: the same findings for one INCLUDE line as for forty.
TEST(CheckConfig, ManyIncludesGiveTheSameFindings)
{
    for (size_t includes : {1u, 40u}) {
        SCOPED_TRACE(includes);
        std::string body;
        for (size_t i = 0; i < includes; i++) body += "INCLUDE=B\r\n";
        EXPECT_EQ(checkMenuOfOne(body + "DEVICEHIGH=C:\\DOS\\ANSI.SYS\r\n[B]\r\nDEVICE=C:\\DOS\\EMM386.EXE\r\n"
                                        "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=UMB\r\n"),
                  1);
        EXPECT_EQ(headless::output(),
                  configLine(4 + includes, "warning: DEVICEHIGH=C:\\DOS\\ANSI.SYS: " LOADS_LOW) +
                      configLine(6 + includes, EMM_BEFORE_XMS) +
                      configLine(8 + includes, "warning: DOS=UMB: no upper-memory driver (EMM386 after "
                                               "HIMEM): no upper memory") +
                      "1 file checked: 1 error, 2 warnings\n");
    }
}

// The FAT image: read only, its bytes and its host date the same after.
TEST(CheckImage, ChecksInsideAnImageAndWritesNothing)
{
    scenario::Folder folder;
    images::Image image = images::make(images::FLOPPY_FAT12, folder.path("dos.img"));
    images::put(image, "CONFIG.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=300\r\n");
    images::put(image, "AUTOEXEC.BAT", "@ECHO OFF\r\nC:\\DOS\\MOUSE.COM\r\n");
    images::makeDir(image, "DOS");
    images::put(image, "DOS/HIMEM.SYS", "placeholder\r\n");
    struct stat before = {}, after = {};
    ASSERT_EQ(stat(image.path.c_str(), &before), 0);
    std::string bytes = images::shell("md5sum < " + images::quote(image.path));
    headless::reset();
    headless::setStartFolder(folder.root());
    headless::setImage(image.path);
    EXPECT_EQ(headless::runCheck(nullptr), 1);
    EXPECT_EQ(headless::output(),
              "c:\\config.sys:2: error: FILES=300: out of range (8 to 255)\n"
              "c:\\autoexec.bat:2: error: C:\\DOS\\MOUSE.COM: no such file\n"
              "2 files checked: 2 errors, no warnings\n");
    headless::setImage("");
    ASSERT_EQ(stat(image.path.c_str(), &after), 0);
    EXPECT_EQ(images::shell("md5sum < " + images::quote(image.path)), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Opens file on a copy of the sample drive, types text, keeps it (Esc,
// Yes) and leaves; the run has ended when it gives true.
bool keepAnEdit(scenario::Folder &drive, const char *file, const std::string &text)
{
    drive.copyFrom(scenario::sampleDrive());
    headless::reset();
    headless::setStartFolder(drive.root());
    if (!headless::start(file)) return false;
    headless::pushText(text);
    headless::pushKeys({keys::ESC, keys::ENTER});
    headless::run();
    return headless::exited();
}

// A kept CONFIG.SYS naming a driver that is not there: its finding after
// the final screen, the screen and its report as they would be without.
TEST(CheckAtExit, AKeptConfigSysGetsItsFindingsAfterTheScreen)
{
    scenario::Folder drive;
    ASSERT_TRUE(keepAnEdit(drive, "C:\\CONFIG.SYS", "DEVICE=C:\\DOS\\GONE.SYS\n"));
    std::string screen = headless::screenText();
    EXPECT_NE(screen.find("Changes were saved to ==> c:\\config.sys"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("GONE.SYS"), std::string::npos) << "the screen stays as it was";
    EXPECT_EQ(headless::output(),
              "c:\\config.sys:1: error: DEVICE=C:\\DOS\\GONE.SYS: no such file\n"
              "1 file checked: 1 error, no warnings\n");
}

// Nothing after the screen for a kept text that is no start-up file, nor
// for a kept start-up file that checks clean.
TEST(CheckAtExit, NothingAfterTheScreenWithoutAFinding)
{
    struct Case {
        const char *file, *typed;
    };
    for (Case c : {Case{"NOTES.TXT", "Remember "}, Case{"C:\\AUTOEXEC.BAT", "REM y\n"}}) {
        SCOPED_TRACE(c.file);
        scenario::Folder drive;
        drive.write("NOTES.TXT", "the milk\r\n");
        ASSERT_TRUE(keepAnEdit(drive, c.file, c.typed));
        EXPECT_NE(headless::screenText().find("Changes were saved to"), std::string::npos);
        EXPECT_EQ(headless::output(), "");
    }
}

// DOS text mode, the model of the checker's reading: the text ends at a
// Ctrl-Z, a line at an LF, and a CR right before the LF goes with it.
// The checker looks at a line's first 255 bytes.
std::vector<std::string> textModeLines(std::string text)
{
    text = text.substr(0, text.find('\x1A'));
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line.substr(0, 255));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Lines read in place, where the buffer refills in the middle of a line,
// of a CR LF, or of a long line passed over: random texts of the bytes
// that matter, with lines about the size of the buffer on DOS (512) and on
// the host (16,384).
TEST(CheckReading, LinesReadInPlaceAreTheTextModeLines)
{
    std::mt19937 random(24);
    const char bytes[] = {'a', 'b', ' ', '\r', '\n', '\r', '\n', '\0', '\x1A'};
    scenario::Folder folder;
    for (int round = 0; round < 3000; round++) {
        std::string text;
        size_t size = random() % 2000;
        while (text.size() < size) {
            if (random() % 40 == 0)
                text += std::string((random() % 8 == 0 ? 16384 : 512) - 3 + random() % 6, 'x');
            else
                text += bytes[random() % (round % 3 == 0 ? sizeof bytes : sizeof bytes - 1)];
        }
        folder.write("T.TXT", text);
        headless::reset();
        headlessdrive::setUp(folder.root());
        int stream = openStream("c:\\t.txt", STREAM_READ);
        ASSERT_GE(stream, 0);
        std::vector<std::string> lines;
        uint16_t length;
        for (const char *line; (line = readStreamLine(stream, &length)) != nullptr;) {
            ASSERT_EQ(line[length], '\0');
            lines.emplace_back(line, length < 255 ? length : 255);
        }
        EXPECT_EQ(closeStream(stream), 0);
        ASSERT_EQ(lines, textModeLines(text)) << "round " << round;
    }
}

}  // namespace
