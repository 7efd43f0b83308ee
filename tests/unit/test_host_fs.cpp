// The host file backend: drives, DOS paths on host folders, short aliases,
// directory searches, attributes, handles, time stamps and fault injection.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault/faults.h"
#include "platform/host/fs/fs.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF as it is on disk. A missing file also reads as an empty string, so tests
// that care check existence separately.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Missing parent folders are made first and an existing file is replaced. The stream is a
// temporary, so the file is closed and complete when this returns.
void writeFile(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A failure becomes "<error>", which cannot equal a DOS path, so a comparison in a test fails with
// a readable message.
std::string currentDir()
{
    char buffer[128];
    if (getCurrentDir(buffer, sizeof buffer) != 0) return "<error>";
    return buffer;
}

// Drives are numbered from 1 for A:, so 3 is C: and 26 is Z:.
std::string driveDir(int drive)
{
    char buffer[128];
    if (getDriveDir(drive, buffer, sizeof buffer) != 0) return "<error>";
    return buffer;
}

// A fresh temporary folder; drive C: is set up on it (or below it) by each
// test.  Its name is a valid 8.3 name so that Z: paths stay predictable.
class HostFs : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        char pattern[] = "/tmp/hfXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Tests compare host paths with root as text, so links on the way to the temporary folder
        // are resolved first.
        root = fs::canonical(pattern).string();
        hostfs::reset();
    }

    void TearDown() override
    {
        hostfs::reset();
        std::error_code ignored;
        // A folder whose owner rights were taken away could not be emptied, so they are given back
        // first. The error_code forms keep a failed cleanup from throwing.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    // A DOS drive with the usual start-up files, started at its root.
    void dosDrive()
    {
        // Several tests rely on these exact bytes: "files=30\r\n" is 10 bytes long, with the
        // number at offset 6. The files are written before setUpDrives, which looks for them to
        // place drive C:.
        writeFile(root + "/CONFIG.SYS", "files=30\r\n");
        writeFile(root + "/AUTOEXEC.BAT", "@echo off\r\n");
        fs::create_directories(root + "/DOS");
        writeFile(root + "/DOS/README.TXT", "read me\r\n");
        hostfs::setUpDrives(root);
    }

    std::string host(const std::string &relative) { return root + "/" + relative; }
};

// ---------------------------------------------------------------------------
// Drives

TEST_F(HostFs, DriveCIsTheNearestFolderWithAStartUpFileInAnyCase)
{
    // An empty file is enough: the name alone marks the folder, and its case does not matter. The
    // search climbs from DEEPER through SUB to root.
    writeFile(host("Config.Sys"), "");
    fs::create_directories(host("SUB/DEEPER"));
    hostfs::setUpDrives(host("SUB/DEEPER"));
    EXPECT_EQ(hostfs::driveCFolder(), root);
    EXPECT_EQ(getDrive(), 3);
    EXPECT_EQ(currentDir(), "C:\\SUB\\DEEPER");

    // With the upper marker gone, the one in SUB decides, and the current directory becomes
    // relative to it. Calling setUpDrives again repeats the whole search.
    fs::remove(host("Config.Sys"));
    writeFile(host("SUB/autoexec.bat"), "");
    hostfs::setUpDrives(host("SUB/DEEPER"));
    EXPECT_EQ(hostfs::driveCFolder(), root + "/SUB");
    EXPECT_EQ(currentDir(), "C:\\DEEPER");
}

TEST_F(HostFs, WithoutAMarkerDriveCIsTheStartFolder)
{
    // The search climbs past the temporary folder too, so this holds as long as no folder above
    // has a start-up file.
    fs::create_directories(host("plain"));
    hostfs::setUpDrives(host("plain"));
    EXPECT_EQ(hostfs::driveCFolder(), root + "/plain");
    EXPECT_EQ(currentDir(), "C:\\");
}

TEST_F(HostFs, EachDriveKeepsItsOwnDirectory)
{
    dosDrive();
    // Z: is the host's root folder, and it starts in the same host folder as C:. The random part
    // of the name can hold small letters, hence the capitals.
    std::string zRoot = "Z:\\TMP\\" + fs::path(root).filename().string();
    for (char &c : zRoot) c = (char)toupper((unsigned char)c);
    EXPECT_EQ(driveDir(26), zRoot);

    EXPECT_EQ(changeDir("dos"), 0);
    EXPECT_EQ(currentDir(), "C:\\DOS");
    EXPECT_EQ(changeDir("Z:\\tmp"), 0);
    EXPECT_EQ(getDrive(), 3) << "changeDir with a drive letter keeps the current drive";
    EXPECT_EQ(currentDir(), "C:\\DOS");
    EXPECT_EQ(driveDir(26), "Z:\\TMP");

    // setDrive is called without looking at a result; that a drive was refused shows only in
    // getDrive.
    setDrive(4);
    EXPECT_EQ(getDrive(), 3) << "drive D: does not exist";
    setDrive(26);
    EXPECT_EQ(getDrive(), 26);
    EXPECT_EQ(currentDir(), "Z:\\TMP");
    EXPECT_EQ(driveDir(3), "C:\\DOS");
    setDrive(3);

    EXPECT_NE(changeDir("C:\\CONFIG.SYS"), 0) << "a file is no directory";
    EXPECT_NE(changeDir("C:\\NOWHERE"), 0);
    EXPECT_NE(changeDir("D:\\"), 0);
    EXPECT_EQ(currentDir(), "C:\\DOS");
    // One ".." is enough to leave C:\DOS. The two left over stay at the root and are no error.
    EXPECT_EQ(changeDir("..\\..\\.."), 0) << ".. stops at the root";
    EXPECT_EQ(currentDir(), "C:\\");

    // "Z:\TMP" needs seven bytes with its null, so four are too few, and the call fails instead of
    // cutting the path.
    char small[4];
    EXPECT_NE(getDriveDir(26, small, sizeof small), 0) << "too small a buffer is refused";
    char buffer[64];
    EXPECT_NE(getDriveDir(5, buffer, sizeof buffer), 0);
}

// ---------------------------------------------------------------------------
// DOS paths

TEST_F(HostFs, ComponentsMatchWithoutRegardToCaseExactNameFirst)
{
    dosDrive();
    writeFile(host("DOS/ReadMe.Doc"), "x");
    // Two names that differ only in case need a host folder that tells case apart. An exact match
    // wins; "Abc.Txt" matches neither exactly and gets ABC.TXT, as capitals sort before small
    // letters.
    writeFile(host("abc.txt"), "lower");
    writeFile(host("ABC.TXT"), "upper");
    EXPECT_EQ(hostfs::toHostPath("c:\\config.sys"), host("CONFIG.SYS"));
    EXPECT_EQ(hostfs::toHostPath("C:/Dos/README.doc"), host("DOS/ReadMe.Doc"));
    EXPECT_EQ(hostfs::toHostPath("C:\\abc.txt"), host("abc.txt"));
    EXPECT_EQ(hostfs::toHostPath("C:\\ABC.TXT"), host("ABC.TXT"));
    EXPECT_EQ(hostfs::toHostPath("C:\\Abc.Txt"), host("ABC.TXT")) << "first in name order";
    EXPECT_EQ(hostfs::toHostPath("C:\\DOS\\..\\.\\config.sys"), host("CONFIG.SYS"));
    EXPECT_EQ(hostfs::toHostPath("C:\\..\\..\\config.sys"), host("CONFIG.SYS"));
    EXPECT_EQ(hostfs::toHostPath("dos\\readme.txt"), host("DOS/README.TXT"));
    // An empty string means that the path leads nowhere, be it a missing folder or a missing
    // drive.
    EXPECT_EQ(hostfs::toHostPath("C:\\NOWHERE\\X.TXT"), "") << "a missing folder";
    EXPECT_EQ(hostfs::toHostPath("Q:\\CONFIG.SYS"), "");
    // fileExists answers 0 for yes, and a directory counts as well.
    EXPECT_EQ(fileExists("c:\\dos"), 0);
    EXPECT_NE(fileExists("c:\\dos\\missing.txt"), 0);
    EXPECT_NE(fileExists(""), 0);
}

// A name is looked up without the folder's listing when it can be (its own
// case or capitals on disk, or no alias it could be): every answer is the
// one the listing gives.
TEST_F(HostFs, EveryCaseFormIsFoundWhetherTheFolderWasListedOrNot)
{
    dosDrive();
    // The two names are equal but for case, and "M" sorts before "m". Whichever form is asked for,
    // Mixed.Txt has to be the answer, even for MIXED.TXT, which is neither name on disk.
    writeFile(host("mIXED.txt"), "later in name order");
    writeFile(host("Mixed.Txt"), "first in name order");
    writeFile(host("Ed~0.Tmp"), "taken");
    writeFile(host("e d.tmp"), "its alias is ED~1.TMP");
    for (bool listedFirst : {false, true}) {
        SCOPED_TRACE(listedFirst ? "listed" : "not listed");
        // Each pass starts with a new run, so that the second one does not profit from what the
        // first one looked up.
        hostfs::setUpDrives(root);
        FindRecord record;
        if (listedFirst) {
            ASSERT_EQ(findFirst("C:\\*.*", ATTR_HIDDEN | ATTR_DIRECTORY, &record), 0);
        }
        EXPECT_EQ(hostfs::toHostPath("c:\\mixed.txt"), host("Mixed.Txt"));
        EXPECT_EQ(hostfs::toHostPath("C:\\MIXED.TXT"), host("Mixed.Txt"));
        EXPECT_EQ(hostfs::toHostPath("c:\\ed~0.tmp"), host("Ed~0.Tmp"));
        EXPECT_EQ(fileExists("c:\\ed~0.tmp"), 0);
        // The host itself would accept ED~0.TMP beside Ed~0.Tmp. The refusal therefore has to come
        // from a lookup without regard to case, also when the folder was not listed before.
        EXPECT_LT(createNewHandle("c:\\ED~0.TMP", nullptr), 0) << "there in another case";
        EXPECT_EQ(hostfs::toHostPath("c:\\ed~1.tmp"), host("e d.tmp")) << "an alias";
        EXPECT_NE(fileExists("c:\\ed~2.tmp"), 0);
        EXPECT_EQ(hostfs::toDosPath(host("CONFIG.SYS")), "C:\\CONFIG.SYS");
    }
}

// A name in capitals is its own DOS name unless the run gave it as an alias
// already: then it gets one of its own, as the listing names it.
TEST_F(HostFs, ANameInCapitalsGivenAsAnAliasBeforeGetsAnotherOne)
{
    dosDrive();
    writeFile(host("longfilename.txt"), "long");
    EXPECT_EQ(hostfs::toDosPath(host("longfilename.txt")), "C:\\LONGFI~1.TXT");
    // Removing the file does not free its alias: LONGFI~1.TXT stays taken for the rest of the run,
    // so the new file of that very name is shown as LONGFI~2.TXT.
    fs::remove(host("longfilename.txt"));
    writeFile(host("LONGFI~1.TXT"), "plain");
    EXPECT_EQ(hostfs::toDosPath(host("LONGFI~1.TXT")), "C:\\LONGFI~2.TXT");
}

TEST_F(HostFs, AFinalDotNamesTheFileWithoutExtension)
{
    dosDrive();
    // README.TXT lies in the same folder, so the final dot has to pick the file without an
    // extension and not the first one that begins alike.
    writeFile(host("DOS/README"), "plain");
    EXPECT_EQ(hostfs::toHostPath("c:\\dos\\readme."), host("DOS/README"));
    int h = openHandle("c:\\dos\\notes.", HANDLE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(closeHandle(h), 0);
    EXPECT_TRUE(fs::exists(host("DOS/notes"))) << "created without the dot, as DOS does";
}

TEST_F(HostFs, NewFilesKeepTheNameAsGiven)
{
    dosDrive();
    int h = openHandle("c:\\dos\\NewFile.Txt", HANDLE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeHandle(h, "hi", 2), 2);
    EXPECT_EQ(closeHandle(h), 0);
    EXPECT_EQ(readAll(host("DOS/NewFile.Txt")), "hi");
    // Creating a file does not create its folder, and opening for reading and writing does not
    // create a missing file.
    EXPECT_LT(openHandle("c:\\nowhere\\new.txt", HANDLE_CREATE), 0);
    EXPECT_LT(openHandle("c:\\missing.txt", HANDLE_READ), 0);
    EXPECT_LT(openHandle("c:\\missing.txt", HANDLE_READ_WRITE), 0);
    EXPECT_LT(openHandle("c:\\dos", HANDLE_READ), 0) << "a directory is not opened";
    EXPECT_FALSE(fs::exists(host("missing.txt")));
}

// Long and odd host names get NAME~N.EXT aliases in name order; the alias
// leads back to the file everywhere a path is taken.
TEST_F(HostFs, NamesThatAreNot83GetAliasesThatResolveBack)
{
    dosDrive();
    // The second name is written first, so aliases handed out in order of creation would come out
    // the other way round.
    writeFile(host("longfilename2.txt"), "two");
    writeFile(host("longfilename1.txt"), "one");
    // This name is valid as it stands and keeps LONGFI~1.TXT, so the long names count on from ~2:
    // longfilename1 gets ~2 and longfilename2 gets ~3.
    writeFile(host("LONGFI~1.TXT"), "real");
    writeFile(host("notes.markdown"), "notes");
    writeFile(host("a+b.txt"), "plus");
    writeFile(host("Program Files/app.ini"), "app");
    writeFile(host(".bashrc"), "rc");

    // An alias takes up to six characters of the name, "~" and a number, and three of the
    // extension. Spaces and a leading dot are dropped, and "+" turns into "_": "Program Files"
    // gives PROGRA~1 and "notes.markdown" gives NOTES~1.MAR.
    struct Case {
        const char *alias, *hostName;
    } cases[] = {
        {"LONGFI~2.TXT", "longfilename1.txt"}, {"LONGFI~3.TXT", "longfilename2.txt"},
        {"LONGFI~1.TXT", "LONGFI~1.TXT"},      {"NOTES~1.MAR", "notes.markdown"},
        {"A_B~1.TXT", "a+b.txt"},              {"PROGRA~1", "Program Files"},
        {"BASHRC~1", ".bashrc"},
    };
    std::set<std::string> listed;
    FindRecord record;
    for (int found = findFirst("C:\\*.*", ATTR_HIDDEN | ATTR_DIRECTORY, &record); found == 0;
         found = findNext(&record))
        listed.insert(record.name);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alias);
        EXPECT_TRUE(listed.count(c.alias));
        EXPECT_EQ(hostfs::toHostPath((std::string("C:\\") + c.alias).c_str()), host(c.hostName));
        // mayBeAliasOf may let a lookup skip the listing, so it has to say yes for each true pair.
        // A wrong yes would only cost a listing, a wrong no would lose the file.
        EXPECT_TRUE(hostfs::mayBeAliasOf(c.hostName, c.alias)) << "a lookup without the listing "
                                                                 "would miss it";
    }
    // A new run looks the aliases up before anything lists the folder.
    hostfs::setUpDrives(root);
    // The same aliases have to come out again, as they follow from the names in the folder and not
    // from who asked first.
    for (const Case &c : cases)
        EXPECT_EQ(hostfs::toHostPath((std::string("C:\\") + c.alias).c_str()), host(c.hostName)) << c.alias;
    EXPECT_EQ(hostfs::toHostPath("c:\\progra~1\\APP.INI"), host("Program Files/app.ini"));
    EXPECT_EQ(hostfs::toHostPath("C:\\notes~1.mar"), host("notes.markdown"));

    int h = openHandle("c:\\notes~1.mar", HANDLE_READ);
    ASSERT_GE(h, 0);
    char buffer[16] = {};
    // The file has five bytes, fewer than asked for. The buffer was zeroed, so the text is already
    // terminated for the string compare.
    EXPECT_EQ(readHandle(h, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "notes");
    closeHandle(h);

    EXPECT_EQ(changeDir("C:\\Program Files"), 0);
    EXPECT_EQ(currentDir(), "C:\\PROGRA~1") << "the directory is named as find names it";
}

TEST_F(HostFs, HostPathsTranslateToTheirDosForm)
{
    dosDrive();
    writeFile(host("DOS/My Notes.txt"), "x");
    // Only a path with a "/" and no drive letter is taken for a host path; the two others come
    // back unchanged, in their own case.
    EXPECT_EQ(hostfs::toDosPath("config.sys"), "config.sys") << "no '/': left as it is";
    EXPECT_EQ(hostfs::toDosPath("c:/dos/readme.txt"), "c:/dos/readme.txt") << "a DOS path";
    EXPECT_EQ(hostfs::toDosPath(host("CONFIG.SYS")), "C:\\CONFIG.SYS");
    EXPECT_EQ(hostfs::toDosPath(host("DOS/My Notes.txt")), "C:\\DOS\\MYNOTE~1.TXT");
    EXPECT_EQ(hostfs::toDosPath(host("DOS/../DOS/./README.TXT")), "C:\\DOS\\README.TXT");
    // A file outside the folder of C: is named through Z:, which covers the whole host.
    EXPECT_EQ(hostfs::toDosPath("/etc/passwd"), "Z:\\ETC\\PASSWD");

    // Relative host paths start from the process's own current folder, so the test has to move it.
    // It is put back because the folder is shared by the whole process and is deleted at the end
    // of the test. The checks in between are EXPECTs, so the way back is always reached.
    fs::path saved = fs::current_path();
    fs::current_path(host("DOS"));
    EXPECT_EQ(hostfs::toDosPath("../CONFIG.SYS"), "C:\\CONFIG.SYS");
    EXPECT_EQ(hostfs::toDosPath("./readme.txt"), "C:\\DOS\\README.TXT");
    fs::current_path(saved);

    // What comes out opens the same file.
    std::string dos = hostfs::toDosPath(host("DOS/My Notes.txt"));
    EXPECT_EQ(hostfs::toHostPath(dos.c_str()), host("DOS/My Notes.txt"));
    EXPECT_EQ(hostfs::toHostPath("Z:\\ETC\\PASSWD"), "/etc/passwd");
}

// Every way of naming a file comes out as one name: C: for what lies in its
// folder (also through Z: or a linked folder), the host's own long names for
// aliases; and the 8.3 name it is listed under.
TEST_F(HostFs, EveryNameOfAFileHasOneTrueName)
{
    dosDrive();
    writeFile(host("DOS/My Notes.txt"), "x");
    // The link lies beside root and not in it, so TearDown does not remove it; the test unlinks it
    // at its end.
    std::string outside = root + "-link";
    ASSERT_EQ(symlink(host("DOS").c_str(), outside.c_str()), 0);
    auto slashes = [](std::string path) {
        for (char &c : path)
            if (c == '/') c = '\\';
        return path;
    };
    // A folder comes out as it is written on disk, "c:\dos" as "C:\DOS". A file that does not
    // exist yet, new.txt, keeps the name as given, since there is nothing to look up.
    struct Case {
        std::string given, expected;
    } cases[] = {
        {"C:\\DOS\\MYNOTE~1.TXT", "C:\\DOS\\My Notes.txt"},
        {"c:\\dos\\my notes.txt", "C:\\DOS\\My Notes.txt"},
        {"z:" + slashes(host("DOS/My Notes.txt")), "C:\\DOS\\My Notes.txt"},
        {"z:" + slashes(outside) + "\\README.TXT", "C:\\DOS\\README.TXT"},
        {"c:\\dos\\new.txt", "C:\\DOS\\new.txt"},
        {"c:\\", "C:\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        char result[82] = "untouched";
        ASSERT_EQ(trueName(c.given.c_str(), result, sizeof result), 0);
        EXPECT_EQ(std::string(result), c.expected);
    }
    char result[82] = "untouched";
    EXPECT_NE(trueName("c:\\nofolder\\x.txt", result, sizeof result), 0);
    // "C:\DOS\README.TXT" needs 18 bytes with its null. Neither of the two failures writes to the
    // result, which the compare below shows.
    EXPECT_NE(trueName("c:\\dos\\readme.txt", result, 10), 0) << "too long for the buffer";
    EXPECT_STREQ(result, "untouched");
    // Only the last part of the path comes back, without drive or folder.
    ASSERT_EQ(shortName("c:\\dos\\my notes.txt", result, sizeof result), 0);
    EXPECT_STREQ(result, "MYNOTE~1.TXT");
    unlink(outside.c_str());
}

// ---------------------------------------------------------------------------
// Directory search

class HostFind : public HostFs {
protected:
    // The base class goes first: it makes root, which dosDrive needs, and the attributes can only
    // be set by DOS path once drive C: is there.
    void SetUp() override
    {
        HostFs::SetUp();
        dosDrive();
        writeFile(host("README"), "no extension");
        writeFile(host("a.b"), "ab");
        writeFile(host("notes.markdown"), "long");
        writeFile(host(".profile"), "dot");
        writeFile(host("HIDDEN.DAT"), "h");
        writeFile(host("IO.SYS"), "s");
        fs::create_directories(host("WINDOWS"));
        ASSERT_EQ(setFileAttributes("C:\\HIDDEN.DAT", ATTR_HIDDEN), 0);
        ASSERT_EQ(setFileAttributes("C:\\IO.SYS", ATTR_SYSTEM), 0);
    }

    // Gives the names found as one line, sorted so that the order of the search does not matter. A
    // name found twice would show twice, and no match gives an empty string.
    std::string find(const char *pattern, int mask)
    {
        std::vector<std::string> names;
        FindRecord record;
        for (int found = findFirst(pattern, mask, &record); found == 0; found = findNext(&record))
            names.push_back(record.name);
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
};

TEST_F(HostFind, WildcardsAndAttributeMasksFollowDosRules)
{
    // The mask adds to the plain files instead of selecting: 0x25 holds the system bit 4 but not
    // the hidden bit 2, so IO.SYS joins the list and HIDDEN.DAT stays out. "?" may also stand for
    // nothing at the end of a part, so "CONFIG?.SYS" fits CONFIG.SYS and "*.?" fits README.
    // "CONF?.SYS" covers only five characters and leaves the "G" over. "." and ".." appear in a
    // subfolder with the directory bit, not in the root.
    struct Case {
        const char *pattern;
        int mask;
        const char *names;
    } cases[] = {
        {"*.*", 0, "A.B AUTOEXEC.BAT CONFIG.SYS NOTES~1.MAR README"},
        {"*", 0, "README"},
        {"*.sys", 0, "CONFIG.SYS"},
        {"CONFIG.*", 0, "CONFIG.SYS"},
        {"?ONFIG.SYS", 0, "CONFIG.SYS"},
        {"CONFIG?.SYS", 0, "CONFIG.SYS"},
        {"CONF?.SYS", 0, ""},
        {"C*.S*", 0, "CONFIG.SYS"},
        {"*.?", 0, "A.B README"},
        {"config.sys", 0, "CONFIG.SYS"},
        {"C:\\*.*", ATTR_DIRECTORY, "A.B AUTOEXEC.BAT CONFIG.SYS DOS NOTES~1.MAR README WINDOWS"},
        {"*.*", ATTR_HIDDEN, "A.B AUTOEXEC.BAT CONFIG.SYS HIDDEN.DAT NOTES~1.MAR PROFIL~1 README"},
        {"*.*", 0x25, "A.B AUTOEXEC.BAT CONFIG.SYS IO.SYS NOTES~1.MAR README"},
        {"*.*", ATTR_VOLUME, "A.B AUTOEXEC.BAT CONFIG.SYS NOTES~1.MAR README"},
        {"C:\\DOS\\*.*", ATTR_DIRECTORY, ". .. README.TXT"},
        {"C:\\DOS\\*.*", 0, "README.TXT"},
        {"C:/dos/*.TXT", 0, "README.TXT"},
        {"C:\\NOWHERE\\*.*", ATTR_DIRECTORY, ""},
        {"C:\\DOS\\", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " mask " + std::to_string(c.mask));
        EXPECT_EQ(find(c.pattern, c.mask), c.names);
    }
}

TEST_F(HostFind, RecordsCarryAttributeSizeAndDate)
{
    FindRecord record;
    // The record is filled with a pattern first, so a field the search does not set shows up as a
    // wrong value instead of a lucky zero.
    memset(&record, 0x55, sizeof record);
    ASSERT_EQ(findFirst("C:\\CONFIG.SYS", 0, &record), 0);
    EXPECT_STREQ(record.name, "CONFIG.SYS");
    EXPECT_EQ(record.size, 10u);
    EXPECT_EQ(record.attribute & ATTR_DIRECTORY, 0);
    // The upper seven bits of a DOS date count the years from 1980, so 40 stands for 2020.
    EXPECT_GE(record.date >> 9, 2020 - 1980) << "a date of this century";
    EXPECT_NE(findNext(&record), 0);

    ASSERT_EQ(findFirst("C:\\DOS", ATTR_DIRECTORY, &record), 0);
    EXPECT_EQ(record.attribute & ATTR_DIRECTORY, ATTR_DIRECTORY);
    EXPECT_NE(findFirst("C:\\*.XYZ", 0, &record), 0);
}

TEST_F(HostFind, ASearchSurvivesAnotherOneStartedMeanwhile)
{
    // Each search keeps its place by way of its own record. The inner one is started afresh for
    // each name and must not move the outer one on or end it.
    FindRecord outer, inner;
    std::vector<std::string> names;
    for (int found = findFirst("C:\\*.*", 0, &outer); found == 0; found = findNext(&outer)) {
        names.push_back(outer.name);
        ASSERT_EQ(findFirst("C:\\DOS\\*.*", 0, &inner), 0);
    }
    // These are the five names that "*.*" with mask 0 gives in the table above.
    EXPECT_EQ(names.size(), 5u);
}

// ---------------------------------------------------------------------------
// Attributes

bool xattrsWork(const std::string &path)
{
    return setxattr(path.c_str(), "user.bootpadprobe", "1", 1, 0) == 0 &&
           removexattr(path.c_str(), "user.bootpadprobe") == 0;
}

TEST_F(HostFs, AttributesAreKeptInTheSambaExtendedAttribute)
{
    dosDrive();
    if (!xattrsWork(host("CONFIG.SYS"))) GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(getFileAttributes("C:\\CONFIG.SYS"), ATTR_ARCHIVE) << "nothing stored yet";
    ASSERT_EQ(setFileAttributes("C:\\CONFIG.SYS", ATTR_HIDDEN | ATTR_SYSTEM), 0);
    char value[16] = {};
    // getxattr returns the length and adds no null, so one byte of the zeroed buffer is kept free.
    // The value is text of four characters: hidden 2 and system 4 make "0x06".
    ASSERT_EQ(getxattr(host("CONFIG.SYS").c_str(), "user.DOSATTRIB", value, sizeof value - 1), 4);
    EXPECT_STREQ(value, "0x06");
    hostfs::reset();
    EXPECT_EQ(getFileAttributes("C:\\CONFIG.SYS"), ATTR_HIDDEN | ATTR_SYSTEM)
        << "read back from the file, not from memory";
    ASSERT_EQ(setFileAttributes("C:\\CONFIG.SYS", ATTR_ARCHIVE), 0);
    EXPECT_EQ(getFileAttributes("C:\\CONFIG.SYS"), ATTR_ARCHIVE);
}

TEST_F(HostFs, ReadOnlyFollowsTheOwnerWriteBit)
{
    dosDrive();
    std::string path = host("AUTOEXEC.BAT");
    ASSERT_EQ(setFileAttributes("C:\\AUTOEXEC.BAT", ATTR_READ_ONLY | ATTR_ARCHIVE), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Read-only takes the write bit from owner, group and others alike. Taking the attribute back
    // gives only the owner's bit, so 0444 becomes 0644.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(getFileAttributes("C:\\AUTOEXEC.BAT") & ATTR_READ_ONLY, ATTR_READ_ONLY);
    EXPECT_LT(openHandle("C:\\AUTOEXEC.BAT", HANDLE_READ_WRITE), 0)
        << "DOS refuses writing a read-only file, even to root";
    EXPECT_LT(openHandle("C:\\AUTOEXEC.BAT", HANDLE_CREATE), 0);
    // HANDLE_CREATE empties an existing file, so the refusal has to come before the file is
    // touched.
    EXPECT_EQ(readAll(path), "@echo off\r\n");
    int h = openHandle("C:\\AUTOEXEC.BAT", HANDLE_READ);
    EXPECT_GE(h, 0);
    closeHandle(h);

    ASSERT_EQ(setFileAttributes("C:\\AUTOEXEC.BAT", ATTR_ARCHIVE), 0);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(getFileAttributes("C:\\AUTOEXEC.BAT") & ATTR_READ_ONLY, 0);

    // The mode is changed behind the backend's back: the attribute has to be read from the file
    // each time and not from what was set last.
    chmod(path.c_str(), 0444);
    EXPECT_EQ(getFileAttributes("C:\\AUTOEXEC.BAT") & ATTR_READ_ONLY, ATTR_READ_ONLY)
        << "a change from outside shows";
}

TEST_F(HostFs, DotNamesAreHiddenAndDirectoriesAreDirectories)
{
    dosDrive();
    writeFile(host(".hidden"), "");
    // No attribute was stored for this file; the leading dot alone makes it hidden.
    EXPECT_EQ(getFileAttributes("C:\\.hidden") & ATTR_HIDDEN, ATTR_HIDDEN);
    EXPECT_EQ(getFileAttributes("C:\\DOS") & ATTR_DIRECTORY, ATTR_DIRECTORY);
    EXPECT_EQ(getFileAttributes("C:\\CONFIG.SYS") & (ATTR_DIRECTORY | ATTR_HIDDEN), 0);
    // The error is -1 because 0 is a valid answer, a file without attributes.
    EXPECT_EQ(getFileAttributes("C:\\MISSING.TXT"), -1);
    EXPECT_NE(setFileAttributes("C:\\MISSING.TXT", ATTR_HIDDEN), 0);
}

// ---------------------------------------------------------------------------
// Creating, replacing and renaming

TEST_F(HostFs, CreateNewRefusesExistingFilesAndLinks)
{
    dosDrive();
    EXPECT_LT(createNewHandle("C:\\CONFIG.SYS", nullptr), 0);
    EXPECT_EQ(readAll(host("CONFIG.SYS")), "files=30\r\n");

    // A link planted where the new file goes, to a file or to nowhere.
    ASSERT_EQ(symlink(host("AUTOEXEC.BAT").c_str(), host("ed~0.tmp").c_str()), 0);
    // victim.txt does not exist. An ordinary create would follow the link and make it, so the last
    // check looks for the target and not for the link.
    ASSERT_EQ(symlink(host("victim.txt").c_str(), host("ed~1.tmp").c_str()), 0);
    EXPECT_LT(createNewHandle("C:\\ed~0.tmp", "C:\\CONFIG.SYS"), 0);
    EXPECT_LT(createNewHandle("C:\\ed~1.tmp", "C:\\CONFIG.SYS"), 0);
    EXPECT_EQ(readAll(host("AUTOEXEC.BAT")), "@echo off\r\n");
    EXPECT_FALSE(fs::exists(host("victim.txt")));
}

TEST_F(HostFs, CreateNewTakesThePermissionsAndOwnerOfTheModel)
{
    dosDrive();
    // 0604 is a mode that a newly created file would hardly get by itself, so finding it means
    // that it was copied.
    chmod(host("CONFIG.SYS").c_str(), 0604);
    bool root = geteuid() == 0;
    // Only root may give a file away, so the owner is checked only when the test runs as root.
    if (root) {
        ASSERT_EQ(chown(host("CONFIG.SYS").c_str(), 1234, 5678), 0);
    }
    int h = createNewHandle("C:\\ed~0.tmp", "C:\\config.sys");
    ASSERT_GE(h, 0);
    EXPECT_EQ(closeHandle(h), 0);
    struct stat st;
    ASSERT_EQ(stat(host("ed~0.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << "exactly, whatever the umask";
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }

    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // A model that does not exist is no error: the file gets 0644 less the bits of the umask, for
    // example 0600 with a umask of 077.
    h = createNewHandle("C:\\ed~1.tmp", "C:\\missing.sys");
    ASSERT_GE(h, 0);
    closeHandle(h);
    ASSERT_EQ(stat(host("ed~1.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST_F(HostFs, ReplaceFileMovesTheFileIntoPlace)
{
    dosDrive();
    writeFile(host("ed~0.tmp"), "snapshot");
    struct stat before, after;
    ASSERT_EQ(stat(host("ed~0.tmp").c_str(), &before), 0);
    ASSERT_EQ(replaceFile("C:\\ed~0.tmp", "c:\\config.sys"), 0);
    EXPECT_EQ(readAll(host("CONFIG.SYS")), "snapshot");
    EXPECT_FALSE(fs::exists(host("ed~0.tmp")));
    ASSERT_EQ(stat(host("CONFIG.SYS").c_str(), &after), 0);
    // The same inode means that the finished file itself took the place, so a reader finds either
    // the old text or the new one and not half a copy.
    EXPECT_EQ(after.st_ino, before.st_ino) << "one rename, no copy";
    // The source is gone now. The call has to fail without harming the target, which still holds
    // the text.
    EXPECT_NE(replaceFile("C:\\ed~0.tmp", "C:\\CONFIG.SYS"), 0);
    EXPECT_EQ(readAll(host("CONFIG.SYS")), "snapshot");
}

TEST_F(HostFs, RenameFileRefusesAnExistingTarget)
{
    dosDrive();
    // The target is given in small letters and is still recognised as CONFIG.SYS. The host's plain
    // rename would have made a second file or replaced the first.
    EXPECT_NE(renameFile("C:\\AUTOEXEC.BAT", "C:\\config.sys"), 0);
    EXPECT_EQ(readAll(host("AUTOEXEC.BAT")), "@echo off\r\n");
    EXPECT_EQ(readAll(host("CONFIG.SYS")), "files=30\r\n");
    ASSERT_EQ(renameFile("C:\\AUTOEXEC.BAT", "C:\\autoexec.baz"), 0);
    EXPECT_EQ(readAll(host("autoexec.baz")), "@echo off\r\n");
    EXPECT_FALSE(fs::exists(host("AUTOEXEC.BAT")));
    EXPECT_NE(renameFile("C:\\AUTOEXEC.BAT", "C:\\x.txt"), 0) << "nothing to rename";
    // A rename may also move the file to another folder of the drive.
    ASSERT_EQ(renameFile("C:\\autoexec.baz", "C:\\DOS\\moved.txt"), 0);
    EXPECT_TRUE(fs::exists(host("DOS/moved.txt")));

    EXPECT_EQ(deleteFile("C:\\DOS\\MOVED.TXT"), 0);
    EXPECT_FALSE(fs::exists(host("DOS/moved.txt")));
    EXPECT_NE(deleteFile("C:\\DOS\\MOVED.TXT"), 0);
    EXPECT_NE(deleteFile("C:\\DOS"), 0) << "directories are not deleted";
}

// ---------------------------------------------------------------------------
// Time stamps

TEST_F(HostFs, TimeStampsGoFromFileToFileAtFullPrecision)
{
    dosDrive();
    // The first entry is the access time, the second the time of the last change. They differ, and
    // the second has nanoseconds, which a DOS time in steps of two seconds could not carry.
    struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("CONFIG.SYS").c_str(), times, 0), 0);
    writeFile(host("ed~0.tmp"), "copy");

    int from = openHandle("C:\\CONFIG.SYS", HANDLE_READ);
    ASSERT_GE(from, 0);
    FileStamp stamp;
    ASSERT_EQ(getFileTime(from, &stamp), 0);
    closeHandle(from);
    int to = openHandle("C:\\ed~0.tmp", HANDLE_READ);
    ASSERT_GE(to, 0);
    ASSERT_EQ(setFileTime(to, &stamp), 0) << "set through a handle opened for reading";
    closeHandle(to);

    struct stat st;
    ASSERT_EQ(stat(host("ed~0.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    // ed~0.tmp was made a moment ago, so its access time is today's. Had the stamp set both times,
    // it would be in 2009 or before.
    EXPECT_GT(st.st_atim.tv_sec, 1234567890) << "the access time is left alone";
    EXPECT_NE(getFileTime(99, &stamp), 0);
}

// ---------------------------------------------------------------------------
// Handles, faults and free space

TEST_F(HostFs, HandlesReadSeekAndWrite)
{
    dosDrive();
    int h = openHandle("C:\\CONFIG.SYS", HANDLE_READ_WRITE);
    ASSERT_GE(h, 0);
    // Seeking returns the new position, so going to the end gives the size. From 6, after
    // "files=", two bytes are written over "30"; that leaves the position at 8, and -8 leads back
    // to the start.
    EXPECT_EQ(seekHandle(h, 0, SEEK_FROM_END), 10);
    EXPECT_EQ(seekHandle(h, 6, SEEK_FROM_START), 6);
    EXPECT_EQ(writeHandle(h, "99", 2), 2);
    EXPECT_EQ(seekHandle(h, -8, SEEK_FROM_CURRENT), 0);
    char buffer[32] = {};
    EXPECT_EQ(readHandle(h, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "files=99\r\n");
    // Reading at the end gives 0 and is no error; only a bad handle gives a negative result.
    EXPECT_EQ(readHandle(h, buffer, sizeof buffer), 0);
    EXPECT_EQ(closeHandle(h), 0);
    EXPECT_LT(readHandle(h, buffer, 1), 0) << "a closed handle";
    EXPECT_LT(closeHandle(h), 0);
    EXPECT_LT(writeHandle(-1, "x", 1), 0);
    EXPECT_EQ(hostfs::openHandleCount(), 0);
}

TEST_F(HostFs, InjectedWriteFaultsWriteHalfAndReport)
{
    dosDrive();
    // Calls are counted from 1 for each operation, and a rule for one call leaves the others
    // alone.
    hostfs::failCall(hostfs::OP_WRITE, 2, ENOSPC);
    hostfs::failCall(hostfs::OP_WRITE, 3, EIO);
    int h = openHandle("C:\\OUT.TXT", HANDLE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(writeHandle(h, "abcd", 4), 4);
    EXPECT_EQ(writeHandle(h, "efgh", 4), 2) << "a full disk is a short count";
    EXPECT_EQ(writeHandle(h, "ijkl", 4), -1) << "an I/O error is an error";
    EXPECT_EQ(writeHandle(h, "mnop", 4), 4) << "later calls succeed again";
    EXPECT_EQ(closeHandle(h), 0);
    // Both faulty writes leave half of their bytes, "ef" and "ij", although the second reports -1.
    // After an error the file may therefore hold more than the caller was told.
    EXPECT_EQ(readAll(host("OUT.TXT")), "abcdefijmnop");
    // Calls that failed are counted as well.
    EXPECT_EQ(hostfs::callCount(hostfs::OP_WRITE), 4);
}

TEST_F(HostFs, InjectedFaultsFromACallOnAndInEveryOperation)
{
    dosDrive();
    // Unlike failCall, this holds for the second call and for each one after it. Creating a new
    // file counts as an opening too, so it fails without leaving a file.
    hostfs::failFrom(hostfs::OP_OPEN, 2, EACCES);
    int h = openHandle("C:\\CONFIG.SYS", HANDLE_READ);
    EXPECT_GE(h, 0);
    closeHandle(h);
    EXPECT_LT(openHandle("C:\\CONFIG.SYS", HANDLE_READ), 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_LT(createNewHandle("C:\\ed~0.tmp", nullptr), 0);
    EXPECT_FALSE(fs::exists(host("ed~0.tmp")));
    // The rule for opening would otherwise stop the openings below.
    hostfs::reset();

    hostfs::failCall(hostfs::OP_CLOSE, 1, EIO);
    hostfs::failCall(hostfs::OP_READ, 1, EIO);
    hostfs::failCall(hostfs::OP_RENAME, 1, EROFS);
    hostfs::failCall(hostfs::OP_DELETE, 1, EROFS);
    hostfs::failCall(hostfs::OP_ATTRIBUTES, 1, EROFS);
    hostfs::failCall(hostfs::OP_TIME, 1, EROFS);
    h = openHandle("C:\\CONFIG.SYS", HANDLE_READ);
    ASSERT_GE(h, 0);
    char buffer[4];
    EXPECT_LT(readHandle(h, buffer, sizeof buffer), 0);
    FileStamp stamp;
    // Only setting a time counts as OP_TIME: reading it succeeds here, and the fault is still
    // there for setFileTime.
    ASSERT_EQ(getFileTime(h, &stamp), 0);
    EXPECT_NE(setFileTime(h, &stamp), 0);
    EXPECT_NE(closeHandle(h), 0);
    EXPECT_EQ(hostfs::openHandleCount(), 0) << "a failed close still frees the handle";
    EXPECT_NE(renameFile("C:\\CONFIG.SYS", "C:\\X.SYS"), 0);
    EXPECT_NE(deleteFile("C:\\CONFIG.SYS"), 0);
    EXPECT_NE(setFileAttributes("C:\\CONFIG.SYS", ATTR_HIDDEN), 0);
    // An injected failure of rename, delete or attributes stops before the file is changed, so
    // CONFIG.SYS is still in place with its text and without the hidden bit.
    EXPECT_EQ(readAll(host("CONFIG.SYS")), "files=30\r\n");
    EXPECT_EQ(getFileAttributes("C:\\CONFIG.SYS") & ATTR_HIDDEN, 0);
}

TEST_F(HostFs, FaultRulesAreReadFromText)
{
    dosDrive();
    std::string error;
    // A rule is operation, call and error, with commas between rules. "2" means that one call,
    // "1+" the first and each later one, and the error is a number or a name.
    ASSERT_TRUE(hostfs::parseFaults("write:2:28,delete:1+:EROFS", error)) << error;
    int h = openHandle("C:\\OUT.TXT", HANDLE_CREATE);
    EXPECT_EQ(writeHandle(h, "ab", 2), 2);
    // Half of two bytes is one.
    EXPECT_EQ(writeHandle(h, "cd", 2), 1) << "28 is ENOSPC";
    closeHandle(h);
    EXPECT_NE(deleteFile("C:\\OUT.TXT"), 0);
    EXPECT_NE(deleteFile("C:\\OUT.TXT"), 0);

    // In order: two rules with parts missing, an unknown operation, a call that is no number, call
    // 0 although counting starts at 1, an unknown error name and an empty one.
    const char *bad[] = {"write", "write:3", "copy:1:5", "write:x:5", "write:0:5", "write:1:EWHAT",
                         "write:1:"};
    for (const char *rules : bad) {
        SCOPED_TRACE(rules);
        // Cleared each time, so that the quote is looked for in the message of this rule and not
        // in an earlier one.
        error.clear();
        EXPECT_FALSE(hostfs::parseFaults(rules, error));
        EXPECT_NE(error.find('\''), std::string::npos) << "the message quotes what is wrong";
    }
    // Empty text is a valid set without rules.
    EXPECT_TRUE(hostfs::parseFaults("", error));
}

TEST_F(HostFs, DiskFreeGivesBytesAndCanBeSetByTests)
{
    dosDrive();
    DiskSpace space;
    // Drive 0 means the current drive.
    ASSERT_EQ(diskFree(0, &space), 0);
    // The cast comes on the first factor, so the whole product is worked out in 64 bits and cannot
    // wrap at 4 GB.
    EXPECT_GT((uint64_t)space.freeClusters * space.sectorsPerCluster * space.bytesPerSector, 0u);

    // 1234 has to come back exactly, so the space must not be rounded to larger clusters. What
    // does not fit 32 bits is capped: 5000000000 gives 4294967295 instead of wrapping to a small
    // number.
    struct Case {
        long long set;
        uint64_t bytes;
    } cases[] = {{0, 0}, {1234, 1234}, {0xFFFFFFFFLL, 0xFFFFFFFFu}, {5000000000LL, 0xFFFFFFFFu}};
    for (const Case &c : cases) {
        hostfs::setFreeSpace(c.set);
        ASSERT_EQ(diskFree(3, &space), 0);
        EXPECT_EQ((uint64_t)space.freeClusters * space.sectorsPerCluster * space.bytesPerSector,
                  c.bytes);
    }
    EXPECT_NE(diskFree(4, &space), 0);
}

}  // namespace
