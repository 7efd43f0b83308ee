// The host file behind each name, on real files: a record keeps the file it
// was opened as whatever aliases and links do later, only regular files are
// loaded, a file given back keeps its identity, another program's change is
// neither written over nor undone, and a typed character 26 types nothing.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using scenario::dosLines;

const timespec originalTime = {981158400, 0};

void stamp(const std::string &path, timespec when = originalTime)
{
    timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void expectTime(const std::string &path, timespec when = originalTime)
{
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mtim.tv_sec, when.tv_sec) << path;
    EXPECT_EQ(st.st_mtim.tv_nsec, when.tv_nsec) << path;
}

std::vector<std::string> snapshots(const scenario::Folder &folder, const std::string &relative = "")
{
    std::vector<std::string> found;
    for (const std::string &name : folder.list(relative))
        if (name.rfind("ed~", 0) == 0) found.push_back(name);
    return found;
}

std::string linkTarget(const std::string &path)
{
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return std::string();
    return std::string(buffer, (size_t)n);
}

// A snapshot left at the end must be in plain view: not hidden.
void expectVisible(const std::string &path)
{
    char value[16] = {};
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n > 2) {
        EXPECT_EQ(strtoul(value + 2, nullptr, 16) & 0x02, 0u) << path << " is hidden";
    }
}

std::string rowOne() { return scenario::screenSpan(1, 1, 12); }

class HostFiles : public scenario::Test {
protected:
    // Empties the folder too: each case of a loop starts afresh.
    void SetUp() override
    {
        scenario::Test::SetUp();
        for (const std::string &name : folder.list()) std::filesystem::remove_all(folder.path(name));
        folder.write("AUTOEXEC.BAT", dosLines({"@ECHO OFF"}));
        stamp(folder.path("AUTOEXEC.BAT"));
    }

    // Esc, and Yes to every " Save Changes? " question.
    void leaveKeepingEverything()
    {
        headless::onIdle([] {
            if (scenario::screenSpan(4, 32, 15) != " Save Changes? ") return false;
            headless::pushKey(keys::ENTER);
            return true;
        });
        press({keys::ESC});
    }

    // Types in front of the first line and loads AUTOEXEC.BAT: the edit is
    // written back.
    void editAndWriteBack(const char *text = "X")
    {
        type(text);
        loadFile("C:\\AUTOEXEC.BAT");
    }
};

// ---- aliases

TEST_F(HostFiles, AnAliasKeepsItsFileWhenAnotherNameWouldTakeIt)
{
    struct Variant {
        const char *what;
        bool inTheRun;  // longname0.txt opened and written in the run, else by another program
    };
    for (Variant v : {Variant{"another program", false}, Variant{"the same run", true}}) {
        SCOPED_TRACE(v.what);
        SetUp();
        folder.write("longname1.txt", dosLines({"one"}));
        folder.write("longfolder1/CONFIG.SYS", dosLines({"FILES=30"}));
        stamp(folder.path("longname1.txt"));
        stamp(folder.path("longfolder1/CONFIG.SYS"));
        ASSERT_TRUE(start("C:\\LONGNA~1.TXT"));
        ASSERT_EQ(scenario::bufferLines(), std::vector<std::string>{"one"});
        editAndWriteBack();
        loadFile("C:\\LONGFO~1\\CONFIG.SYS");
        ASSERT_EQ(scenario::bufferLines(), std::vector<std::string>{"FILES=30"});
        editAndWriteBack("Y");
        if (v.inTheRun) {
            folder.makeFolder("longfolder0");
            loadFile("C:\\longname0.txt");
            type("zero");
            loadFile("C:\\AUTOEXEC.BAT");
            ASSERT_EQ(folder.read("longname0.txt"), dosLines({"zero"}));
        } else {
            folder.write("longname0.txt", dosLines({"zero"}));
            folder.write("longfolder0/CONFIG.SYS", dosLines({"FILES=99"}));
        }
        // The aliases still name the files they named, for every step.
        loadFile("C:\\LONGNA~1.TXT");
        EXPECT_EQ(scenario::bufferLines(), std::vector<std::string>{"Xone"});
        type("Z");
        loadFile("C:\\LONGFO~1\\CONFIG.SYS");
        EXPECT_EQ(scenario::bufferLines(), std::vector<std::string>{"YFILES=30"});
        EXPECT_EQ(folder.read("longname1.txt"), dosLines({"ZXone"}));
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        EXPECT_EQ(folder.read("longname1.txt"), dosLines({"one"}));
        expectTime(folder.path("longname1.txt"));
        EXPECT_EQ(folder.read("longfolder1/CONFIG.SYS"), dosLines({"FILES=30"}));
        expectTime(folder.path("longfolder1/CONFIG.SYS"));
        if (v.inTheRun) {
            EXPECT_EQ(folder.read("longname0.txt"), "");  // new in the run: given back empty
        } else {
            EXPECT_EQ(folder.read("longname0.txt"), dosLines({"zero"}));
            EXPECT_EQ(folder.read("longfolder0/CONFIG.SYS"), dosLines({"FILES=99"}));
        }
        EXPECT_TRUE(snapshots(folder).empty());
        EXPECT_TRUE(snapshots(folder, "longfolder1").empty());
    }
}

// ---- symbolic links

TEST_F(HostFiles, ALinkIsResolvedOnceAndNeverReplaced)
{
    struct Variant {
        const char *what;
        bool outside;
    };
    for (Variant v : {Variant{"target in the drive", false}, Variant{"target outside", true}}) {
        SCOPED_TRACE(v.what);
        SetUp();
        scenario::Folder away;
        std::string target = v.outside ? away.path("real.sys") : folder.path("real/real.sys");
        if (v.outside)
            away.write("real.sys", dosLines({"FILES=30"}));
        else
            folder.write("real/real.sys", dosLines({"FILES=30"}));
        stamp(target);
        ASSERT_EQ(symlink(target.c_str(), folder.path("CONFIG.SYS").c_str()), 0);
        std::string before = linkTarget(folder.path("CONFIG.SYS"));

        ASSERT_TRUE(start("C:\\CONFIG.SYS"));
        EXPECT_EQ(scenario::bufferLines(), std::vector<std::string>{"FILES=30"});
        // The snapshot is made beside the target, not beside the link.
        std::string targetFolder = v.outside ? "" : "real";
        scenario::Folder &where = v.outside ? away : folder;
        EXPECT_EQ(snapshots(where, targetFolder).size(), 1u);
        if (v.outside) {
            EXPECT_TRUE(snapshots(folder).empty());
        }
        editAndWriteBack();
        EXPECT_EQ(where.read(v.outside ? "real.sys" : "real/real.sys"), dosLines({"XFILES=30"}));
        // The link's name still leads to the same record.
        loadFile("C:\\CONFIG.SYS");
        EXPECT_EQ(scenario::bufferLines(), std::vector<std::string>{"XFILES=30"});
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());

        struct stat st = {};
        ASSERT_EQ(lstat(folder.path("CONFIG.SYS").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        EXPECT_EQ(linkTarget(folder.path("CONFIG.SYS")), before);
        EXPECT_EQ(where.read(v.outside ? "real.sys" : "real/real.sys"), dosLines({"FILES=30"}));
        expectTime(target);
        EXPECT_TRUE(snapshots(where, targetFolder).empty());
        EXPECT_TRUE(snapshots(folder).empty());
    }
}

TEST_F(HostFiles, ADanglingLinkCannotBeEdited)
{
    ASSERT_EQ(symlink(folder.path("nowhere.sys").c_str(), folder.path("CONFIG.SYS").c_str()), 0);
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    EXPECT_EQ(rowOne(), "Can't edit: ");
    type("X");
    press({keys::ALT_Q});
    EXPECT_FALSE(folder.exists("nowhere.sys"));
    EXPECT_EQ(linkTarget(folder.path("CONFIG.SYS")), folder.path("nowhere.sys"));
    EXPECT_TRUE(snapshots(folder).empty());
}

// The target swapped between two write-backs, for another file or for a
// link to a file the user never opened: the second write-back is refused,
// and at the exit the original stays in its snapshot, visible.
TEST_F(HostFiles, ATargetSwappedDuringTheRunIsNotWrittenThrough)
{
    for (bool toLink : {false, true}) {
        SCOPED_TRACE(toLink ? "swapped for a link" : "swapped for a file");
        SetUp();
        scenario::Folder away;
        away.write("victim.txt", "not yours\n");
        folder.write("real.sys", dosLines({"FILES=30"}));
        stamp(folder.path("real.sys"));
        ASSERT_EQ(symlink("real.sys", folder.path("CONFIG.SYS").c_str()), 0);
        ASSERT_TRUE(start("C:\\CONFIG.SYS"));
        type("A");
        loadFile("C:\\AUTOEXEC.BAT");
        ASSERT_EQ(folder.read("real.sys"), dosLines({"AFILES=30"}));
        loadFile("C:\\CONFIG.SYS");
        ASSERT_EQ(scenario::bufferLines(), std::vector<std::string>{"AFILES=30"});
        ASSERT_EQ(unlink(folder.path("real.sys").c_str()), 0);
        if (toLink)
            ASSERT_EQ(symlink(away.path("victim.txt").c_str(), folder.path("real.sys").c_str()), 0);
        else
            folder.write("real.sys", dosLines({"SWAPPED"}));
        type("B");
        loadFile("C:\\AUTOEXEC.BAT");
        EXPECT_EQ(scenario::screenSpan(24, 0, 19), "Unable to save file");
        EXPECT_EQ(away.read("victim.txt"), "not yours\n");
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        EXPECT_EQ(away.read("victim.txt"), "not yours\n");
        if (!toLink) {
            EXPECT_EQ(folder.read("real.sys"), dosLines({"SWAPPED"}));
        }
        std::vector<std::string> left = snapshots(folder);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(folder.read(left[0]), dosLines({"FILES=30"}));
        expectTime(folder.path(left[0]));
        expectVisible(folder.path(left[0]));
        EXPECT_NE(headless::teletypeOutput().find(": original kept in ==> "), std::string::npos);
    }
}

// ---- files of another user

// An unprivileged user of the machine for these tests; -1 when there is
// none and none can be made (not root).
uid_t testUser(gid_t &group)
{
    if (geteuid() != 0) return (uid_t)-1;
    const char *name = "bootpad-test";
    struct passwd *pw = getpwnam(name);
    if (!pw) {
        std::string make = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                           name + " >/dev/null 2>&1";
        (void)std::system(make.c_str());
        pw = getpwnam(name);
    }
    if (!pw) return (uid_t)-1;
    group = pw->pw_gid;
    return pw->pw_uid;
}

// The owner of a test's file: that user when the tests run as root (so root
// edits another user's file), else the user running them; -1 when none.
uid_t fileOwner(gid_t &group)
{
    group = getegid();
    if (geteuid() != 0) return geteuid();
    return testUser(group);
}

// Runs a step as that user, in a child process.
bool asUser(uid_t user, gid_t group, const std::function<bool()> &step)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) _exit(2);
        _exit(step() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder its user may enter but not read: a search in it gives "." and
// ".." and nothing more, so the Open File dialog still leads back up.
TEST_F(HostFiles, AFolderThatCannotBeReadStillLeadsBackUp)
{
    gid_t group = 0;
    uid_t user = testUser(group);
    if (user == (uid_t)-1) GTEST_SKIP() << "needs root to make and be an unprivileged user";
    chmod(folder.root().c_str(), 0755);
    ASSERT_EQ(mkdir(folder.path("LOCKED").c_str(), 0711), 0);
    folder.write("LOCKED/SECRET.TXT", "hidden\r\n");
    ASSERT_TRUE(start());
    ASSERT_TRUE(asUser(user, group, [&] {
        FindRecord record;
        std::string seen;
        for (int found = findFirst("C:\\LOCKED\\*.*", ATTR_DIRECTORY, &record); found == 0; found = findNext(&record))
            seen += std::string(record.name) + " ";
        return seen == ". .. ";
    }));
    press({keys::ALT_Q});
}

// Run as root in a folder owned by an unprivileged user: that user swaps the
// file bootpad opened for a link to a file only root may write.
TEST_F(HostFiles, AnotherUsersLinkDoesNotSteerRootsWrites)
{
    gid_t group = 0;
    uid_t user = testUser(group);
    if (user == (uid_t)-1) GTEST_SKIP() << "needs root to make and be an unprivileged user";
    scenario::Folder secret;
    secret.write("shadow", "root only\n");
    chmod(secret.path("shadow").c_str(), 0644);
    chmod(folder.root().c_str(), 0755);
    folder.write("real.sys", dosLines({"FILES=30"}));
    ASSERT_EQ(symlink("real.sys", folder.path("CONFIG.SYS").c_str()), 0);
    for (const char *name : {"", "AUTOEXEC.BAT", "real.sys", "CONFIG.SYS"})
        ASSERT_EQ(lchown(folder.path(name).c_str(), user, group), 0);
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    type("A");
    loadFile("C:\\AUTOEXEC.BAT");
    ASSERT_EQ(folder.read("real.sys"), dosLines({"AFILES=30"}));
    loadFile("C:\\CONFIG.SYS");
    std::string real = folder.path("real.sys"), target = secret.path("shadow");
    ASSERT_TRUE(asUser(user, group, [&] {
        return unlink(real.c_str()) == 0 && symlink(target.c_str(), real.c_str()) == 0;
    }));
    type("B");
    loadFile("C:\\AUTOEXEC.BAT");
    EXPECT_EQ(scenario::screenSpan(24, 0, 19), "Unable to save file");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(secret.read("shadow"), "root only\n");
    std::vector<std::string> left = snapshots(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(folder.read(left[0]), dosLines({"FILES=30"}));
    expectVisible(folder.path(left[0]));
}

// A link put where the backup goes: the backup takes its place, and the
// file it pointed at keeps its attributes.
TEST_F(HostFiles, ALinkWhereTheBackupGoesSteersNothing)
{
    scenario::Folder away;
    away.write("victim.txt", "not yours\n");
    std::string victim = away.path("victim.txt");
    if (setxattr(victim.c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0)
        GTEST_SKIP() << "this file system takes no user xattrs";
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    ASSERT_EQ(symlink(victim.c_str(), folder.path("config.baz").c_str()), 0);
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    type("X");
    leaveKeepingEverything();
    ASSERT_TRUE(headless::exited());
    char value[8] = {};
    EXPECT_EQ(getxattr(victim.c_str(), "user.DOSATTRIB", value, sizeof value), 4);
    EXPECT_STREQ(value, "0x22");
    EXPECT_EQ(away.read("victim.txt"), "not yours\n");
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
    EXPECT_EQ(folder.read("config.baz"), dosLines({"FILES=30"}));
}

// ---- special files

TEST_F(HostFiles, OnlyRegularFilesAreLoaded)
{
    folder.makeFolder("SUB");
    ASSERT_EQ(mkfifo(folder.path("FIFO.SYS").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/urandom", folder.path("RANDOM.SYS").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string socketPath = folder.path("SOCKET.SYS");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, (struct sockaddr *)&address, sizeof address), 0);
    ASSERT_TRUE(start());
    std::vector<std::string> before = folder.list();
    for (const char *path : {"C:\\FIFO.SYS", "C:\\RANDOM.SYS", "Z:\\DEV\\URANDOM", "Z:\\DEV\\TTY",
                             "Z:\\DEV\\NULL", "C:\\SUB", "C:\\SOCKET.SYS"}) {
        SCOPED_TRACE(path);
        loadFile(path);
        EXPECT_EQ(rowOne(), "Can't edit: ");
        EXPECT_EQ(folder.list(), before) << "no snapshot is made";
    }
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    close(sock);
    EXPECT_TRUE(snapshots(folder).empty());
}

// ---- identity of a file given back

// A 2664 file of another user in a group folder, with a second link and a
// user.* attribute: given back, it is the same file.
TEST_F(HostFiles, AFileGivenBackKeepsItsIdentity)
{
    gid_t group = 0;
    uid_t owner = fileOwner(group);
    if (owner == (uid_t)-1) GTEST_SKIP() << "no unprivileged user to own the file";
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    std::string config = folder.path("CONFIG.SYS");
    ASSERT_EQ(link(config.c_str(), folder.path("CONFIG.LNK").c_str()), 0);
    bool attributes = setxattr(config.c_str(), "user.origin", "setup", 5, 0) == 0;
    ASSERT_EQ(chown(config.c_str(), owner, group), 0);
    ASSERT_EQ(chown(folder.root().c_str(), owner, group), 0);
    ASSERT_EQ(chmod(folder.root().c_str(), 02775), 0);
    ASSERT_EQ(chmod(config.c_str(), 02664), 0);
    stamp(config);
    struct stat before = {};
    ASSERT_EQ(stat(config.c_str(), &before), 0);

    for (bool written : {false, true}) {
        SCOPED_TRACE(written ? "written back first" : "given back from memory only");
        ASSERT_TRUE(start("C:\\CONFIG.SYS"));
        type("X");
        if (written) loadFile("C:\\AUTOEXEC.BAT");
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        struct stat after = {};
        ASSERT_EQ(stat(config.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"}));
        EXPECT_EQ(folder.read("CONFIG.LNK"), dosLines({"FILES=30"}));
        expectTime(config);
        if (attributes) {
            char value[16] = {};
            EXPECT_EQ(getxattr(config.c_str(), "user.origin", value, sizeof value), 5);
            EXPECT_STREQ(value, "setup");
        }
        EXPECT_TRUE(snapshots(folder).empty());
    }
}

// ---- replacing a file's text

ino_t inodeOf(const std::string &path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The effective user of this process (the headless program runs in it) for
// as long as the object lives, with that group and no supplementary ones.
class ActingAs {
public:
    ActingAs(uid_t user, gid_t group)
    {
        int n = getgroups(0, nullptr);
        groups_.resize(n > 0 ? (size_t)n : 0);
        if (n > 0) getgroups(n, groups_.data());
        ok_ = setgroups(0, nullptr) == 0 && setegid(group) == 0 && seteuid(user) == 0;
    }
    ~ActingAs()
    {
        (void)!seteuid(0);
        (void)!setegid(0);
        (void)!setgroups(groups_.size(), groups_.data());
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
    std::vector<gid_t> groups_;
};

// The common case: the write-back and the give-back each put a new file in
// the file's place, with the file's owner, group, mode, extended attributes
// and DOS attribute byte (and, given back, its date); nothing else is left.
TEST_F(HostFiles, ANewFileTakesTheFilesPlaceWithAllItCarries)
{
    gid_t group = 0;
    uid_t owner = fileOwner(group);
    if (owner == (uid_t)-1) GTEST_SKIP() << "no unprivileged user to own the file";
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    std::string config = folder.path("CONFIG.SYS");
    bool attributes = setxattr(config.c_str(), "user.origin", "setup", 5, 0) == 0 &&
                      setxattr(config.c_str(), "user.DOSATTRIB", "0x24", 4, 0) == 0;
    ASSERT_EQ(chown(config.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(config.c_str(), 0640), 0);
    stamp(config);
    struct stat before = {};
    ASSERT_EQ(stat(config.c_str(), &before), 0);
    auto expectSameFile = [&](const char *when) {
        SCOPED_TRACE(when);
        struct stat now = {};
        ASSERT_EQ(stat(config.c_str(), &now), 0);
        EXPECT_EQ(now.st_uid, before.st_uid);
        EXPECT_EQ(now.st_gid, before.st_gid);
        EXPECT_EQ(now.st_mode, before.st_mode);
        if (attributes) {
            char value[16] = {};
            EXPECT_EQ(getxattr(config.c_str(), "user.origin", value, sizeof value), 5);
            EXPECT_STREQ(value, "setup");
            EXPECT_EQ(getFileAttributes("C:\\CONFIG.SYS") & (ATTR_SYSTEM | ATTR_HIDDEN), ATTR_SYSTEM);
        }
        EXPECT_FALSE(folder.exists("ed~new.tmp"));
    };
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    editAndWriteBack();
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
    EXPECT_NE(inodeOf(config), before.st_ino) << "renamed over the file, not written into it";
    expectSameFile("written back");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"}));
    expectTime(config);
    expectSameFile("given back");
    EXPECT_TRUE(snapshots(folder).empty());
    EXPECT_NE(headless::screenText().find("given back as it was before"), std::string::npos);
}

// A file with a second link is written into, so both names keep one file.
TEST_F(HostFiles, AHardLinkedFileIsWrittenInPlaceAndKeptWithItsBackup)
{
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    std::string config = folder.path("CONFIG.SYS");
    ASSERT_EQ(link(config.c_str(), folder.path("CONFIG.LNK").c_str()), 0);
    ino_t before = inodeOf(config);
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    editAndWriteBack();
    EXPECT_EQ(inodeOf(config), before);
    EXPECT_EQ(folder.read("CONFIG.LNK"), dosLines({"XFILES=30"}));
    // Written into, the file could be cut by a crash: its original is in
    // plain view meanwhile.
    for (const std::string &name : snapshots(folder))
        if (folder.read(name) == dosLines({"FILES=30"})) expectVisible(folder.path(name));
    press({keys::ESC, keys::ENTER});  // Save Changes? CONFIG.SYS: Yes
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("CONFIG.LNK"), dosLines({"XFILES=30"}));
    EXPECT_EQ(folder.read("config.baz"), dosLines({"FILES=30"}));
    EXPECT_NE(headless::screenText().find("has its original beside it, as *.baz"), std::string::npos)
        << headless::screenText() << headless::teletypeOutput();
}

// The name new texts are written under, edited as a file of its own: it is
// written into, never deleted to make room for itself.
TEST_F(HostFiles, AFileNamedLikeTheNewTextsIsWrittenInPlace)
{
    folder.write("ed~new.tmp", dosLines({"mine"}));
    ino_t before = inodeOf(folder.path("ed~new.tmp"));
    ASSERT_TRUE(start("ed~new.tmp"));
    editAndWriteBack();
    EXPECT_EQ(inodeOf(folder.path("ed~new.tmp")), before);
    EXPECT_EQ(folder.read("ed~new.tmp"), dosLines({"Xmine"}));
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("ed~new.tmp"), dosLines({"mine"}));
}

// Not the file's owner: the text goes into the file (a rename would make
// it bootpad's user's), and given back, the bytes are back but the date,
// which only the owner may set, is not: the report says so.
TEST_F(HostFiles, ANonOwnerGetsTheBytesBackAndAnHonestReport)
{
    gid_t group = 0;
    uid_t user = testUser(group);
    if (user == (uid_t)-1) GTEST_SKIP() << "needs root to make and be an unprivileged user";
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    std::string config = folder.path("CONFIG.SYS");
    ASSERT_EQ(chmod(config.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.root().c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.path("AUTOEXEC.BAT").c_str(), 0666), 0);
    stamp(config);
    struct stat before = {};
    ASSERT_EQ(stat(config.c_str(), &before), 0);
    {
        ActingAs acting(user, group);
        ASSERT_TRUE(acting.ok());
        ASSERT_TRUE(start("C:\\CONFIG.SYS"));
        editAndWriteBack();
        EXPECT_EQ(inodeOf(config), before.st_ino);
        EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
    }
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"}));
    struct stat after = {};
    ASSERT_EQ(stat(config.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_TRUE(snapshots(folder).empty());
    std::string report = headless::teletypeOutput();
    EXPECT_NE(report.find("Given back without its date ==> c:\\config.sys"), std::string::npos) << report;
    EXPECT_EQ(report.find("original kept in"), std::string::npos) << report;
    EXPECT_NE(headless::screenText().find("Files given back without their date are named below."),
              std::string::npos);
}

// A file of the user's whose group the user is not in: a new file could not
// have that group, so the text goes into the file itself.
TEST_F(HostFiles, AFileOfAGroupTheUserIsNotInKeepsItsGroup)
{
    gid_t group = 0;
    uid_t user = testUser(group);
    if (user == (uid_t)-1 || group == 0) GTEST_SKIP() << "needs root to make and be an unprivileged user";
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    std::string config = folder.path("CONFIG.SYS");
    for (const char *name : {"", "AUTOEXEC.BAT"}) ASSERT_EQ(chown(folder.path(name).c_str(), user, group), 0);
    ASSERT_EQ(chown(config.c_str(), user, 0), 0);
    ino_t before = inodeOf(config);
    {
        ActingAs acting(user, group);
        ASSERT_TRUE(acting.ok());
        ASSERT_TRUE(start("C:\\CONFIG.SYS"));
        editAndWriteBack();
        EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
    }
    struct stat after = {};
    ASSERT_EQ(stat(config.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"}));
    EXPECT_FALSE(folder.exists("ed~new.tmp"));
}

// A folder that has become read-only during the run takes no new name: the
// write-back goes into the file itself.
TEST_F(HostFiles, AFolderBootpadCannotWriteTakesTheTextInPlace)
{
    gid_t group = 0;
    uid_t user = testUser(group);
    if (user == (uid_t)-1) GTEST_SKIP() << "needs root to make and be an unprivileged user";
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    std::string config = folder.path("CONFIG.SYS");
    for (const char *name : {"", "AUTOEXEC.BAT", "CONFIG.SYS"})
        ASSERT_EQ(chown(folder.path(name).c_str(), user, group), 0);
    struct stat before = {};
    ASSERT_EQ(stat(config.c_str(), &before), 0);
    {
        ActingAs acting(user, group);
        ASSERT_TRUE(acting.ok());
        ASSERT_TRUE(start("C:\\CONFIG.SYS"));
        type("X");
        ASSERT_EQ(chmod(folder.root().c_str(), 0555), 0);
        loadFile("C:\\AUTOEXEC.BAT");
        EXPECT_EQ(inodeOf(config), before.st_ino);
        EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
        EXPECT_NE(scenario::screenSpan(24, 0, 19), "Unable to save file");
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        chmod(folder.root().c_str(), 0755);
    }
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"}));
    // The snapshot could not go from the read-only folder: named, not hidden.
    std::vector<std::string> left = snapshots(folder);
    ASSERT_EQ(left.size(), 1u);
    expectVisible(folder.path(left[0]));
    EXPECT_NE(headless::teletypeOutput().find("c:\\config.sys: original kept in ==> c:\\" + left[0]), std::string::npos)
        << headless::teletypeOutput();
}

// A drive with no room for a second copy: the original goes back into the
// file itself.
TEST_F(HostFiles, AFullDiskStillTakesTheOriginalBack)
{
    scenario::Folder outer;
    std::string tiny = outer.path("tiny");
    outer.makeFolder("tiny");
    if (mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << strerror(errno) << ")";
    std::string text;
    for (int i = 0; text.size() < 20000; i++) text += "rem line " + std::to_string(i) + "\r\n";
    {
        std::ofstream out(tiny + "/CONFIG.SYS", std::ios::binary);
        out << text;
    }
    stamp(tiny + "/CONFIG.SYS");
    headless::reset();
    headless::setStartFolder(tiny);
    bool started = headless::start("C:\\CONFIG.SYS");
    if (started) {
        headless::pushText("X");
        headless::pushKey(keys::F6);  // written back while there is room
        headless::run();
        {
            std::ofstream fill(tiny + "/fill", std::ios::binary);
            std::string block(4096, 'f');
            while (fill.write(block.data(), (std::streamsize)block.size())) {}
        }
        headless::pushKey(keys::ALT_Q);
        headless::run();
    }
    std::ifstream in(tiny + "/CONFIG.SYS", std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool leftOver = std::filesystem::exists(tiny + "/ed~new.tmp");
    std::string report = headless::teletypeOutput();
    if (started) expectTime(tiny + "/CONFIG.SYS");
    umount(tiny.c_str());
    ASSERT_TRUE(started);
    EXPECT_EQ(back, text);
    EXPECT_FALSE(leftOver);
    EXPECT_EQ(report.find("original kept in"), std::string::npos) << report;
}

// ---- other writers

TEST_F(HostFiles, AFileChangedByAnotherProgramIsNeitherWrittenOverNorUndone)
{
    struct Variant {
        const char *what;
        bool writtenFirst;  // bootpad wrote the file before the other program
    };
    for (Variant v : {Variant{"changed before any write-back", false},
                      Variant{"changed after a write-back", true}}) {
        SCOPED_TRACE(v.what);
        SetUp();
        folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
        stamp(folder.path("CONFIG.SYS"));
        ASSERT_TRUE(start("C:\\CONFIG.SYS"));
        type("X");
        if (v.writtenFirst) {
            loadFile("C:\\AUTOEXEC.BAT");
            ASSERT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
        }
        // A setup program installs a new one, by rename as most do.
        folder.write("NEW.TMP", dosLines({"FILES=40", "BUFFERS=20"}));
        ASSERT_EQ(rename(folder.path("NEW.TMP").c_str(), folder.path("CONFIG.SYS").c_str()), 0);
        if (!v.writtenFirst) {
            loadFile("C:\\AUTOEXEC.BAT");
            EXPECT_EQ(scenario::screenSpan(24, 0, 19), "Unable to save file");
            EXPECT_EQ(scenario::bufferLines(), std::vector<std::string>{"XFILES=30"});
        }
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=40", "BUFFERS=20"}));
        std::vector<std::string> left = snapshots(folder);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(folder.read(left[0]), dosLines({"FILES=30"}));
        expectTime(folder.path(left[0]));
        expectVisible(folder.path(left[0]));
        EXPECT_NE(headless::teletypeOutput().find("c:\\config.sys: original kept in ==> c:\\" + left[0]),
                  std::string::npos)
            << headless::teletypeOutput();
        EXPECT_EQ(headless::screenText().find("given back as it was before"), std::string::npos);
    }
}

TEST_F(HostFiles, ADeletedSnapshotIsNamedNotClaimed)
{
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    type("X");
    loadFile("C:\\AUTOEXEC.BAT");
    std::vector<std::string> made = snapshots(folder);
    ASSERT_EQ(made.size(), 2u);
    for (const std::string &name : made)
        if (folder.read(name) == dosLines({"FILES=30"})) unlink(folder.path(name).c_str());
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
    EXPECT_NE(headless::teletypeOutput().find("Could not give back ==> c:\\config.sys"),
              std::string::npos)
        << headless::teletypeOutput();
    EXPECT_EQ(headless::screenText().find("given back as it was before"), std::string::npos);
    EXPECT_NE(headless::screenText().find("could not be given back"), std::string::npos);
    EXPECT_EQ(folder.read("AUTOEXEC.BAT"), dosLines({"@ECHO OFF"}));
}

// Kept, with its snapshot deleted by another program: no .baz, and the
// banner does not say there is one.
TEST_F(HostFiles, AKeptFileWhoseSnapshotWentIsNamedWithoutABackup)
{
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    type("X");
    loadFile("C:\\AUTOEXEC.BAT");
    for (const std::string &name : snapshots(folder))
        if (folder.read(name) == dosLines({"FILES=30"})) unlink(folder.path(name).c_str());
    press({keys::ESC, keys::ENTER});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"XFILES=30"}));
    EXPECT_FALSE(folder.exists("config.baz"));
    std::string report = headless::teletypeOutput();
    EXPECT_NE(report.find("Changes were saved to ==> c:\\config.sys"), std::string::npos) << report;
    EXPECT_NE(report.find("No backup of the original of ==> c:\\config.sys"), std::string::npos) << report;
    std::string screen = headless::screenText();
    EXPECT_EQ(screen.find("has its original beside it"), std::string::npos);
    EXPECT_NE(screen.find("Kept files that have no *.baz are named below."), std::string::npos);
    EXPECT_NE(screen.find("given back as it was before"), std::string::npos);
}

// A new file never written in the run ends as its empty snapshot, as one
// written in the run does; one another program made meanwhile stays.
TEST_F(HostFiles, ANewFileNeverWrittenIsNoFileUnlessAnotherProgramMadeIt)
{
    for (bool madeByAnother : {false, true}) {
        SCOPED_TRACE(madeByAnother ? "made by another program" : "still absent");
        SetUp();
        ASSERT_TRUE(start("new.txt"));
        type("hello");
        if (madeByAnother) folder.write("new.txt", "theirs\n");
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        EXPECT_EQ(folder.exists("new.txt"), madeByAnother);
        if (madeByAnother) {
            EXPECT_EQ(folder.read("new.txt"), "theirs\n");
        }
        EXPECT_EQ(snapshots(folder).size(), madeByAnother ? 1u : 0u);
    }
}

// ---- names the teletype would act on

// A host name holding a line feed, a carriage return, a backspace and a
// bell: the report at exit names the file on one line, the four shown as '?'.
TEST_F(HostFiles, ControlCharactersOfANameDoNotSteerTheReport)
{
    const std::string name = "a\nb\rc\bd\a.txt";
    folder.write(name, dosLines({"FILES=30"}));
    ASSERT_TRUE(start(("./" + name).c_str()));
    ASSERT_EQ(scenario::bufferLines(), std::vector<std::string>{"FILES=30"});
    type("X");
    leaveKeepingEverything();
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read(name), dosLines({"XFILES=30"}));
    std::string report = headless::teletypeOutput();
    EXPECT_NE(report.find("Changes were saved to ==> c:\\a?b?c?d?.txt\r\n"), std::string::npos)
        << report;
}

// ---- a typed character 26

TEST_F(HostFiles, ATypedCtrlZRingsAndTypesNothing)
{
    folder.write("CONFIG.SYS", dosLines({"FILES=30"}));
    ASSERT_TRUE(start("C:\\CONFIG.SYS"));
    int beeps = headless::beepCount();
    press({0x2C1A});
    EXPECT_EQ(headless::beepCount(), beeps + 1);
    EXPECT_EQ(scenario::bufferLines(), std::vector<std::string>{"FILES=30"});
    press({0x2C1A, keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("CONFIG.SYS"), dosLines({"FILES=30"}));
    EXPECT_TRUE(snapshots(folder).empty());
}

}  // namespace
