// F4 and F5 finding the Windows directory: the three usual directories on
// the boot drive in their order, then the current directory and the search
// path named by the first environment string holding "path", then the root
// of the current drive; a directory once found is kept for the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/files.h"
#include "platform/host/headless/headless.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

// The tests share one pattern: lay out directories on the drive, start a fresh run with startIn(),
// press F4 or F5, then compare fileSet.windowsDir, editor.currentPath and the screen. A WIN.INI,
// written by winIni(), is what lets a directory be taken.
class WindowsDir : public scenario::Test {
protected:
    void SetUp() override {
        scenario::Test::SetUp();
        folder.write("CONFIG.SYS", "FILES=30\r\n");
    }

    // Starts in a folder of the drive (relative, "" = the root) with the
    // environment strings given.
    bool startIn(const std::string &relative, const std::vector<std::string> &environment = {}) {
        // The reset comes before the folder and environment are set, and the start after both. A
        // test calling this in a loop relies on it to drop the directory kept from the pass
        // before.
        headless::reset();
        headless::setStartFolder(folder.path(relative));
        headless::setEnvironment(environment);
        return headless::start(nullptr);
    }

    // The folder's own name goes into the load= line, and an empty name puts the file in the root:
    // "WIN31" gives WIN31/WIN.INI holding load=WIN31.
    void winIni(const std::string &folderName) {
        std::string file = folderName.empty() ? "WIN.INI" : folderName + "/WIN.INI";
        folder.write(file, "[windows]\r\nload=" + folderName + "\r\n");
    }

    // The message is 18 characters long, hence the span; a longer or shorter span would not
    // compare equal.
    bool cantFindShown() { return scenario::screenSpan(1, 1, 18) == "Can't find Windows"; }
};

// The second case lists WINDOWS before WIN and still expects WIN, so the order of creation cannot
// pass for the order of search.
TEST_F(WindowsDir, TriesWinThenWindowsThenWin95OnTheBootDrive) {
    struct Case {
        std::vector<std::string> present;
        const char *expected;
    } cases[] = {
        {{"WINDOWS"}, "c:\\windows\\"},
        {{"WINDOWS", "WIN"}, "c:\\win\\"},
        {{"WIN95", "WINDOWS"}, "c:\\windows\\"},
        {{"WIN95"}, "c:\\win95\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        folder.write("CONFIG.SYS", "");
        // The drive outlives a pass: without this the WIN made for the second case would be found
        // in the third, which expects c:\windows\.
        for (const char *name : {"WIN", "WINDOWS", "WIN95"})
            std::filesystem::remove_all(folder.path(name));
        for (const std::string &name : c.present) winIni(name);
        ASSERT_TRUE(startIn(""));
        press({keys::F4});
        EXPECT_STREQ(fileSet.windowsDir, c.expected);
        EXPECT_EQ(std::string(editor.currentPath), std::string(c.expected) + "win.ini");
        EXPECT_FALSE(cantFindShown());
    }
}

TEST_F(WindowsDir, F5OpensSystemIniFromTheDirectoryFoundByWinIni) {
    winIni("WINDOWS");
    folder.write("WINDOWS/SYSTEM.INI", "[boot]\r\nshell=progman.exe\r\n");
    folder.write("WIN/SYSTEM.INI", "[boot]\r\n");  // no WIN.INI: not the Windows directory
    ASSERT_TRUE(startIn(""));
    press({keys::F5});
    EXPECT_STREQ(fileSet.windowsDir, "c:\\windows\\");
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\system.ini");
    // The two lines tell the files apart: WIN/SYSTEM.INI holds just [boot], though WIN is tried
    // before WINDOWS.
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"[boot]", "shell=progman.exe"}));
}

TEST_F(WindowsDir, FollowsThePathVariableInItsOrderKeepingTheLetterCaseWritten) {
    // DOS exists but has no WIN.INI, so the search passes over it; OTHER would do, but stands
    // after Win31.
    folder.makeFolder("DOS");
    winIni("WIN31");
    winIni("OTHER");
    ASSERT_TRUE(startIn("", {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\Win31;C:\\OTHER"}));
    press({keys::F4});
    EXPECT_STREQ(fileSet.windowsDir, "C:\\Win31\\");
    EXPECT_STREQ(editor.currentPath, "c:\\win31\\win.ini");
    EXPECT_FALSE(cantFindShown());
}

TEST_F(WindowsDir, TheCurrentDirectoryComesBeforeThePath) {
    winIni("WORK");
    winIni("WIN31");
    ASSERT_TRUE(startIn("WORK", {"PATH=C:\\WIN31"}));
    press({keys::F4});
    EXPECT_STREQ(fileSet.windowsDir, "C:\\WORK\\");
}

// The name runs from the letters "path" on. CLASSPATH=C:\JAVA therefore leads to PATH and
// C:\WIN31, whereas TEMP=c:\mypath stops the search at a name that no variable has, although PATH
// follows.
TEST_F(WindowsDir, TheVariableNameIsTheFirstPathInAnyStringWithItsCase) {
    winIni("WIN31");
    folder.makeFolder("WORK");
    struct Case {
        const char *what;
        std::vector<std::string> environment;
        const char *expected;
    } cases[] = {
        {"CLASSPATH before PATH names PATH", {"CLASSPATH=C:\\JAVA", "PATH=C:\\WIN31"},
         "C:\\WIN31\\"},
        {"a value holding 'path' names no variable", {"TEMP=c:\\mypath", "PATH=C:\\WIN31"}, ""},
        {"no string holds it", {"TEMP=C:\\TMP"}, ""},
        {"the name taken exactly, not folded", {"Path=C:\\WIN31"}, "C:\\WIN31\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startIn("WORK", c.environment));
        press({keys::F4});
        EXPECT_STREQ(fileSet.windowsDir, c.expected);
        // An empty expected directory requires the message, a filled one requires its absence.
        EXPECT_EQ(cantFindShown(), c.expected[0] == 0);
    }
}

TEST_F(WindowsDir, FallsBackToTheRootOfTheCurrentDrive) {
    winIni("");
    // The run starts in WORK because from the root the current directory step would find WIN.INI
    // first and give another spelling than "\".
    folder.makeFolder("WORK");
    ASSERT_TRUE(startIn("WORK", {"PATH=C:\\DOS"}));
    press({keys::F4});
    EXPECT_STREQ(fileSet.windowsDir, "\\");
    EXPECT_STREQ(editor.currentPath, "c:\\win.ini");
    EXPECT_FALSE(cantFindShown());
}

TEST_F(WindowsDir, NothingFoundShowsTheMessageAfterTryingTheBareName) {
    folder.makeFolder("WORK");
    folder.write("WORK/SYSTEM.INI", "[boot]\r\n");
    ASSERT_TRUE(startIn("WORK", {"PATH=C:\\DOS"}));
    // With no directory to put before it, the bare system.ini is opened, which resolves to the one
    // in WORK.
    press({keys::F5});
    EXPECT_STREQ(fileSet.windowsDir, "");
    EXPECT_TRUE(cantFindShown());
    EXPECT_EQ(scenario::attrSpan(1, 1, 18), std::string(18, (char)display.normalAttribute));
    EXPECT_STREQ(editor.currentPath, "c:\\work\\system.ini")
        << "the current directory's file is opened";
}

TEST_F(WindowsDir, AFoundDirectoryIsKeptAndAFailedSearchIsRepeated) {
    ASSERT_TRUE(startIn(""));
    press({keys::F4});
    EXPECT_STREQ(fileSet.windowsDir, "");
    EXPECT_TRUE(cantFindShown());

    winIni("WINDOWS");
    press({keys::F4});
    EXPECT_STREQ(fileSet.windowsDir, "c:\\windows\\") << "an empty result searches again";

    std::filesystem::remove(folder.path("WINDOWS/WIN.INI"));
    winIni("WIN");
    press({keys::F4});
    EXPECT_STREQ(fileSet.windowsDir, "c:\\windows\\") << "no second search after success";
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\win.ini");
    EXPECT_FALSE(cantFindShown());
}

TEST_F(WindowsDir, TheCandidatesFollowTheBootDriveLetter) {
    winIni("WINDOWS");
    ASSERT_TRUE(startIn(""));
    locateWindowsDir('z'); // a boot drive without C:\WINDOWS
    EXPECT_STREQ(fileSet.windowsDir, "") << "c:\\windows\\ is not tried";
    // The second call can still search because the first left the directory empty.
    locateWindowsDir('c');
    EXPECT_STREQ(fileSet.windowsDir, "c:\\windows\\");
}

TEST_F(WindowsDir, ADirectoryTooLongForSystemIniIsNotTaken) {
    // 70 characters of directory: "system.ini" after it would pass 80.
    std::string deep = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHH";
    std::string host = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHH";
    // WIN.INI is really there, and 70 + 1 + 7 = 78 characters would hold its path; the longer
    // system.ini, at 81, is what rules the directory out.
    winIni(host);
    folder.makeFolder("WORK");
    ASSERT_EQ(deep.size() + 1 + 10, 81u);
    ASSERT_TRUE(startIn("WORK", {"PATH=" + deep}));
    press({keys::F5});
    EXPECT_STREQ(fileSet.windowsDir, "");
    EXPECT_TRUE(cantFindShown());
}

}  // namespace
