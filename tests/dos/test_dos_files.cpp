// What BOOTPAD.EXE leaves on a DOS disk: kept edits with their .baz backup,
// files given back byte for byte, the hidden snapshot with the original
// time stamp (seen through the helper's log of INT 21h calls, since DOSBox
// 0.74 accepts 4301h and 5701h but changes nothing), the command line from
// the PSP and a file too large for the DOS text buffer.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/support/dosbox.h"
#include "support/keys.h"

namespace {

using namespace keys;

const std::string SAMPLE_DRIVE = BOOTPAD_SOURCE_DIR "/examples/drive-c";

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = dosbox::missingTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }

    static std::string sample(const std::string &name)
    {
        std::ifstream in(SAMPLE_DRIVE + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool anySnapshotLeft(const dosbox::Run &run)
    {
        for (const std::string &name : run.list())
            if (name.rfind("ED~", 0) == 0 || name.rfind("ed~", 0) == 0) return true;
        return false;
    }
};

TEST_F(DosFiles, EscAndYesKeepsTheEditAndBacksUpTheOriginal)
{
    std::string original = sample("CONFIG.SYS");
    ASSERT_FALSE(original.empty());
    dosbox::Run run(SAMPLE_DRIVE);
    run.keys({F2});
    run.text("REM ");
    run.keys({ESC, ENTER});
    ASSERT_TRUE(run.start()) << run.error();
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.readFile("CONFIG.BAZ"), original);
    std::string edited = run.readFile("CONFIG.SYS");
    EXPECT_EQ(edited.substr(0, 4), "REM ");
    EXPECT_EQ(edited.substr(4, 20), original.substr(0, 20));
    EXPECT_FALSE(anySnapshotLeft(run));
    EXPECT_EQ(run.readFile("AUTOEXEC.BAT"), sample("AUTOEXEC.BAT"));
    EXPECT_FALSE(run.exists("AUTOEXEC.BAZ"));
}

// DOSBox killed in the middle of a session (after CONFIG.SYS was written
// back, its script at an end): the next start finishes that run first,
// asks about CONFIG.SYS, keeps it with its .baz, reports, then starts as
// usual, and its own exit leaves nothing of either run behind.
TEST_F(DosFiles, ARunKilledMidSessionIsFinishedByTheNextStart)
{
    std::string original = sample("CONFIG.SYS");
    dosbox::Run run(SAMPLE_DRIVE);
    run.keys({F2});
    run.text("REM ");
    run.keys({F1});
    EXPECT_FALSE(run.start("", 6)) << "no key left: DOSBox is killed";
    std::string edited = run.readFile("CONFIG.SYS");
    ASSERT_EQ(edited.substr(0, 4), "REM ") << "written back before the kill";
    ASSERT_TRUE(run.exists("BOOTPAD.RUN"));
    run.clearScript();
    run.dump();
    run.keys({ENTER});  // Yes, for CONFIG.SYS
    run.dump();
    run.keys({ENTER});  // past the report
    run.dump();
    run.keys({ALT_Q});
    ASSERT_TRUE(run.start("", 30)) << run.error();
    ASSERT_EQ(run.screenCount(), 3);
    EXPECT_NE(run.rowText(0, 4).find("Save Changes?"), std::string::npos) << run.rowText(0, 4);
    EXPECT_NE(run.rowText(0, 5).find("config.sys"), std::string::npos) << run.rowText(0, 5);
    EXPECT_NE(run.rowText(1, 6).find("The last run did not end"), std::string::npos);
    EXPECT_NE(run.rowText(1, 15).find("Changes were saved to ==> c:\\config.sys"), std::string::npos)
        << run.rowText(1, 15);
    EXPECT_NE(run.rowText(2, 0).find("autoexec.bat"), std::string::npos) << "started as usual";
    EXPECT_EQ(run.readFile("CONFIG.SYS"), edited);
    EXPECT_EQ(run.readFile("CONFIG.BAZ"), original);
    EXPECT_EQ(run.readFile("AUTOEXEC.BAT"), sample("AUTOEXEC.BAT"));
    EXPECT_FALSE(anySnapshotLeft(run));
    EXPECT_FALSE(run.exists("BOOTPAD.RUN"));
    EXPECT_FALSE(run.exists("BOOTPAD.NEW"));
}

TEST_F(DosFiles, AltQGivesEveryFileBackByteForByte)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.keys({F2, DEL, DEL, ENTER, KP_PLUS, F1, DOWN, KP_PLUS});
    run.text("set x=1\n");
    run.keys({F5, ch('z'), F6, ALT_Q});
    ASSERT_TRUE(run.start()) << run.error();
    EXPECT_EQ(run.exitStatus(), 1);
    for (const char *name : {"CONFIG.SYS", "AUTOEXEC.BAT", "WINDOWS/SYSTEM.INI"})
        EXPECT_EQ(run.readFile(name), sample(name)) << name;
    EXPECT_FALSE(run.exists("CONFIG.BAZ"));
    EXPECT_FALSE(anySnapshotLeft(run));
}

// The snapshot of CONFIG.SYS: created new (5Bh, never over a file), made
// hidden (4301h with bit 1) and given, through a handle opened on it, the
// date and time words that mtools put on CONFIG.SYS.
TEST_F(DosFiles, SnapshotIsCreatedHiddenWithTheOriginalTimeStamp)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.putFile("CONFIG.SYS", "FILES=30\r\nBUFFERS=15\r\n", "1994-05-31 09:15:42");
    uint16_t time = 0, date = 0;
    ASSERT_TRUE(run.stamp("CONFIG.SYS", &time, &date));
    ASSERT_EQ(date, (14 << 9) | (5 << 5) | 31);
    ASSERT_EQ(time, (9 << 11) | (15 << 5) | 21);
    run.keys({ESC});
    ASSERT_TRUE(run.start()) << run.error();

    std::string snapshot;
    bool hidden = false, stamped = false;
    int snapshotHandle = -1;
    for (const dosbox::Call &call : run.calls()) {
        if (call.ax == 0x5B00 && !call.carry && snapshot.empty() &&
            call.path.find("ed~") != std::string::npos)
            snapshot = call.path;
        if (snapshot.empty() || call.path != snapshot) {
            if (call.ax == 0x5701 && (int)call.bx == snapshotHandle && !call.carry)
                stamped = stamped || (call.cx == time && call.dx == date);
            continue;
        }
        if (call.ax == 0x4301 && (call.cx & 0x02) && !call.carry) hidden = true;
        if ((call.ax & 0xFF00) == 0x3D00 && !call.carry) snapshotHandle = call.result;
    }
    ASSERT_FALSE(snapshot.empty()) << "no snapshot was created with INT 21h 5Bh";
    EXPECT_EQ(snapshot.rfind("c:\\ed~", 0), 0u) << snapshot;
    EXPECT_TRUE(hidden) << "no 4301h with the hidden bit for " << snapshot;
    EXPECT_TRUE(stamped) << "no 5701h with CX=" << std::hex << time << " DX=" << date;
    EXPECT_EQ(run.readFile("CONFIG.SYS"), "FILES=30\r\nBUFFERS=15\r\n");
    EXPECT_FALSE(anySnapshotLeft(run));
}

// The first argument of the command tail names the file, in DOS form.
TEST_F(DosFiles, CommandLineNamesTheFile)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.dump();
    run.keys({ALT_Q});
    ASSERT_TRUE(run.start("  C:\\DOS\\README.TXT  ignored")) << run.error();
    ASSERT_EQ(run.screenCount(), 1);
    EXPECT_NE(run.rowText(0, 0).find(" README.TXT "), std::string::npos) << run.rowText(0, 0);
    EXPECT_EQ(run.rowText(0, 1).substr(1, 12), sample("DOS/README.TXT").substr(0, 12));
}

// A path that folds to the root names no file, though DOS answers "file not
// found" for it: "Can't edit: ", so that text typed then is asked a name
// instead of staying unsaved with every way out but Alt-Q refused.
TEST_F(DosFiles, TheRootNamedAsTheFileCannotBeEdited)
{
    for (const char *argument : {"C:\\", "C:\\DOS\\.."}) {
        SCOPED_TRACE(argument);
        dosbox::Run run(SAMPLE_DRIVE);
        run.dump();
        run.text("hi");
        run.keys({ESC});
        run.dump();
        run.keys({ESC});
        ASSERT_TRUE(run.start(argument)) << run.error();
        ASSERT_EQ(run.screenCount(), 2);
        EXPECT_EQ(run.rowText(0, 1).substr(1, 17), "Can't edit:  c:\\ ") << run.rowText(0, 1);
        EXPECT_EQ(run.rowText(1, 24).substr(0, 8), "Save as:") << run.rowText(1, 24);
        EXPECT_EQ(run.exitStatus(), 1);
        EXPECT_FALSE(anySnapshotLeft(run));
        EXPECT_EQ(run.readFile("CONFIG.SYS"), sample("CONFIG.SYS"));
    }
}

// A busy WIN.INI of 40,000 bytes fits the DOS text buffer; the edit kept
// with Esc and Yes is on the image byte for byte, the original beside it.
TEST_F(DosFiles, FortyThousandByteWinIniLoadsAndKeepsTheEditExactly)
{
    std::string ini = "[windows]\r\n";
    for (int line = 0; ini.size() < 40000; line++)
        ini += "Entry" + std::to_string(line) + "=" + std::string(40 + line % 23, (char)('a' + line % 26)) + "\r\n";
    ini.resize(ini.rfind("\r\n", 39999) + 2);
    ini += std::string(40000 - ini.size() - 2, 'z') + "\r\n";
    ASSERT_EQ(ini.size(), 40000u);
    dosbox::Run run(SAMPLE_DRIVE);
    run.putFile("WINDOWS/WIN.INI", ini);
    run.keys({F4});
    run.dump();
    run.text("x");
    run.keys({ESC, ENTER});
    ASSERT_TRUE(run.start("", 30)) << run.error();
    ASSERT_EQ(run.screenCount(), 1);
    EXPECT_NE(run.rowText(0, 0).find("win.ini"), std::string::npos) << run.rowText(0, 0);
    EXPECT_EQ(run.readFile("WINDOWS/WIN.INI"), "x" + ini);
    EXPECT_EQ(run.readFile("WINDOWS/WIN.BAZ"), ini);
    EXPECT_EQ(run.readFile("CONFIG.SYS"), sample("CONFIG.SYS"));
    EXPECT_FALSE(anySnapshotLeft(run));
}

// The text buffer is the whole data heap of this build, at least 47,500
// bytes.  A line takes its characters and one NUL for the CR LF it has on
// disk, and the last one may end in the buffer's guard byte, as a text typed
// to the full buffer does: a file that fills the buffer so loads and is
// given back unchanged, one byte more is refused.
TEST_F(DosFiles, AFileOfTheBuffersSizeLoadsAndOneByteMoreIsRefused)
{
    uint32_t buffer = dosbox::textBufferBytes();
    ASSERT_GE(buffer, 53000u) << "the text buffer after bootpad.map";
    struct Case {
        uint32_t held;  // bytes the text takes in the buffer
        bool loads;
    };
    for (Case c : {Case{buffer + 1, true}, Case{buffer + 2, false}}) {
        std::string text;
        uint32_t held = 0;
        for (int line = 0; held + 70 < c.held; line++) {
            std::string content = "SET LINE" + std::to_string(line % 10000) + "=" +
                                  std::string(50, (char)('a' + line % 26));
            text += content + "\r\n";
            held += (uint32_t)content.size() + 1;
        }
        text += std::string(c.held - held - 1, 'z') + "\r\n";
        dosbox::Run run(SAMPLE_DRIVE);
        run.putFile("WINDOWS/WIN.INI", text);
        run.keys({F4});
        run.dump();
        run.keys({ALT_Q});
        ASSERT_TRUE(run.start("", 30)) << run.error();
        ASSERT_EQ(run.screenCount(), 1);
        std::string message = run.rowText(0, 1);
        if (c.loads) {
            EXPECT_NE(run.rowText(0, 0).find("win.ini"), std::string::npos) << run.rowText(0, 0);
            EXPECT_EQ(message.substr(1, 12), text.substr(0, 12)) << c.held;
        } else {
            EXPECT_EQ(message.find("Can't edit: "), 1u) << c.held << ": " << message;
        }
        EXPECT_EQ(run.readFile("WINDOWS/WIN.INI"), text) << c.held;
        EXPECT_FALSE(anySnapshotLeft(run)) << c.held;
    }
}

// Larger than the DOS text buffer: refused with a message, left unharmed,
// and the editor goes on with an untitled text.
TEST_F(DosFiles, FileLargerThanTheBufferIsRefusedAndUnchanged)
{
    std::string big;
    for (int line = 0; big.size() < 60000; line++)
        big += "SET LINE" + std::to_string(line) + "=" + std::string(60, 'x') + "\r\n";
    dosbox::Run run(SAMPLE_DRIVE);
    run.putFile("BIG.TXT", big);
    run.dump();
    run.text("typed");
    run.keys({ALT_Q});
    ASSERT_TRUE(run.start("C:\\BIG.TXT")) << run.error();
    ASSERT_EQ(run.screenCount(), 1);
    std::string message = run.rowText(0, 1);
    EXPECT_EQ(message.find("Can't edit: "), 1u) << message;
    EXPECT_NE(message.find("c:\\big.txt"), std::string::npos) << message;
    EXPECT_EQ(run.readFile("BIG.TXT"), big);
    EXPECT_FALSE(anySnapshotLeft(run));
}

// One file under two names is one record: "Files Open:" lists it once and
// Alt-Q gives back the bytes it had before the first edit.
TEST_F(DosFiles, OneFileOpenedUnderTwoNamesIsOneRecord)
{
    std::string original = sample("CONFIG.SYS");
    dosbox::Run run(SAMPLE_DRIVE);
    run.text("X");
    run.keys({F3});
    for (int i = 0; i < 81; i++) run.keys({BACKSPACE});
    run.text("c:\\dos\\..\\config.sys\n");
    run.text("Y");
    run.keys({F3});
    run.dump();
    run.keys({ESC, ALT_Q});
    ASSERT_TRUE(run.start("C:\\CONFIG.SYS")) << run.error();
    ASSERT_EQ(run.screenCount(), 1);
    EXPECT_EQ(run.rowText(0, 8).substr(12, 10), "config.sys") << run.rowText(0, 8);
    EXPECT_EQ(run.rowText(0, 9).substr(11, 13), std::string(13, ' ')) << "listed once";
    EXPECT_EQ(run.readFile("CONFIG.SYS"), original);
    EXPECT_FALSE(anySnapshotLeft(run));
}

// After a failed load the typed text is the untitled text's own: marked
// modified, asked a name for when left, and the file shown before is left
// alone.
TEST_F(DosFiles, TextTypedAfterAFailedLoadIsAskedANameWhenLeft)
{
    std::string big;
    for (int line = 0; big.size() < 140000; line++)
        big += "SET LINE" + std::to_string(line) + "=" + std::string(60, 'x') + "\r\n";
    dosbox::Run run(SAMPLE_DRIVE);
    run.putFile("BIG.TXT", big);
    run.keys({F3});
    for (int i = 0; i < 81; i++) run.keys({BACKSPACE});
    run.text("c:\\big.txt\n");
    run.dump();
    run.text("typed");
    run.dump();
    run.keys({F1});
    run.text("typed.txt\n");
    run.keys({ESC, ENTER});
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_EQ(run.screenCount(), 2);
    EXPECT_EQ(run.rowText(0, 1).substr(1, 24), "Can't edit:  c:\\big.txt ") << run.rowText(0, 1);
    EXPECT_EQ(run.rowText(0, 2).substr(1, 78), std::string(78, ' ')) << "the window is cleared";
    std::string title = run.rowText(1, 0);
    size_t at = title.find(" big.txt");
    ASSERT_NE(at, std::string::npos) << title;
    EXPECT_EQ(run.cellChar(1, 0, (int)at + 8), 4) << "the diamond shows";
    EXPECT_EQ(run.readFile("TYPED.TXT"), "typed\r\n");
    EXPECT_EQ(run.readFile("AUTOEXEC.BAT"), sample("AUTOEXEC.BAT"));
    EXPECT_FALSE(run.exists("AUTOEXEC.BAZ"));
    EXPECT_EQ(run.readFile("BIG.TXT"), big);
}

// A folder of 200 subdirectories and 1,000 files: both listings of the
// Open File dialog hold every entry at once in the DOS heap left beside the
// text buffer; End in each pane reaches the last name.
TEST_F(DosFiles, OpenDialogListsTwoHundredDirectoriesAndAThousandFiles)
{
    char pattern[] = "/tmp/bootpad-big-XXXXXX";
    std::string drive = mkdtemp(pattern);
    std::string command = "cp '" + SAMPLE_DRIVE + "/CONFIG.SYS' '" + SAMPLE_DRIVE +
                          "/AUTOEXEC.BAT' '" + drive + "' && mkdir '" + drive + "/BIG'";
    ASSERT_EQ(system(command.c_str()), 0);
    for (int n = 0; n < 1000; n++) {
        char name[16];
        snprintf(name, sizeof name, "%03d", n);
        if (n >= 800) {
            command = "mkdir '" + drive + "/BIG/D" + name + "'";
            ASSERT_EQ(system(command.c_str()), 0);
        }
        std::ofstream(drive + "/BIG/F" + name + ".TXT") << "x";
    }
    dosbox::Run run(drive);
    command = "rm -rf '" + drive + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    run.keys({F3, TAB, TAB, ENTER, END, TAB, END});
    run.dump();
    run.keys({ESC, ALT_Q});
    ASSERT_TRUE(run.start("", 30)) << run.error();
    ASSERT_EQ(run.screenCount(), 1);
    std::string panes;
    for (int row = 7; row <= 17; row++) panes += run.rowText(0, row) + "\n";
    for (char &c : panes) c = (char)toupper((unsigned char)c);
    EXPECT_NE(panes.find("D999"), std::string::npos) << panes;
    EXPECT_NE(panes.find("F999.TXT"), std::string::npos) << panes;
    EXPECT_NE(run.rowText(0, 6).find("C:\\BIG"), std::string::npos) << run.rowText(0, 6);
}

// No Windows in the usual places: F4 finds WIN.INI along PATH, read from
// the environment block that DOS gave the program.
TEST_F(DosFiles, WindowsIsFoundAlongThePath)
{
    dosbox::Run run("");
    run.putFile("CONFIG.SYS", "FILES=30\r\n");
    run.putFile("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    run.putFile("WIN31/WIN.INI", "[windows]\r\nload=\r\n");
    run.before("set PATH=Z:\\;C:\\WIN31");
    run.keys({F4});
    run.dump();
    run.keys({ALT_Q});
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_EQ(run.screenCount(), 1);
    EXPECT_NE(run.rowText(0, 0).find("win.ini"), std::string::npos) << run.rowText(0, 0);
    EXPECT_EQ(run.rowText(0, 1).substr(1, 9), "[windows]");
    EXPECT_EQ(run.readFile("WIN31/WIN.INI"), "[windows]\r\nload=\r\n");
}

}  // namespace
