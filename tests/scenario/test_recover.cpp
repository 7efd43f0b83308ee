// A run that did not end is finished by the next start: the record of the
// dead run (left here by a run stopped where it stood, as a kill leaves it)
// tells which snapshot holds which original; the start asks about each file
// whose text differs, keeps it with its .baz or gives the original back,
// gives back silently what was never changed, reports what cannot be told,
// and only then starts as usual.  On a folder and on FAT12, FAT16 and FAT32
// images (made and read with mtools, on the host alone).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/files.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#ifndef _WIN32
#include "support/images.h"
#define RECOVER_ON_IMAGES 1
#endif
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using scenario::dosLines;

const std::string configOriginal = dosLines({"DEVICE=C:\\DOS\\HIMEM.SYS  ", "\tFILES=30"}) + "\x1A";
const std::string autoexecOriginal = dosLines({"@ECHO OFF", "PATH C:\\DOS"});
const char DEAD_RUN_BOX[] = "The last run did not end: it is finished now.";

enum Place { FOLDER, FLOPPY, FAT16, FAT32 };

struct PlaceCase {
    Place place;
    const char *name;
};

class Recover : public scenario::Test, public ::testing::WithParamInterface<PlaceCase> {
protected:
    void SetUp() override
    {
        scenario::Test::SetUp();
        place = GetParam().place;
#ifdef RECOVER_ON_IMAGES
        if (place != FOLDER) {
            images::Kind kind = place == FLOPPY ? images::FLOPPY_FAT12
                                : place == FAT16 ? images::FAT16_32MB
                                                 : images::FAT32_600MB;
            image = images::make(kind, folder.path("disk.img"));
            folder.write("host/README", "host\r\n");
        }
#endif
        put("CONFIG.SYS", configOriginal);
        put("AUTOEXEC.BAT", autoexecOriginal);
    }

    void TearDown() override
    {
        headless::reset();
#ifdef RECOVER_ON_IMAGES
        if (place != FOLDER) {
            EXPECT_EQ(images::fsckProblems(image), "");
        }
#endif
    }

    // The folder's own name for a root file, whatever its letter case.
    std::string inFolder(const std::string &name)
    {
        for (const std::string &found : folder.list())
            if (strcasecmp(found.c_str(), name.c_str()) == 0) return found;
        return name;
    }
    void put(const std::string &name, const std::string &bytes)
    {
#ifdef RECOVER_ON_IMAGES
        if (place != FOLDER) {
            images::put(image, name, bytes, images::localMoment(2001, 2, 3, 4, 5));
            return;
        }
#endif
        folder.write(inFolder(name), bytes);
    }
    std::string get(const std::string &name)
    {
#ifdef RECOVER_ON_IMAGES
        if (place != FOLDER) return images::get(image, name);
#endif
        return folder.read(inFolder(name));
    }
    bool has(const std::string &name)
    {
#ifdef RECOVER_ON_IMAGES
        if (place != FOLDER) return images::exists(image, name);
#endif
        return folder.exists(inFolder(name));
    }
    void remove(const std::string &name)
    {
#ifdef RECOVER_ON_IMAGES
        if (place != FOLDER) {
            images::shell("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mattrib -i " + image.drive() +
                          " -h ::/" + name + " && MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mdel -i " +
                          image.drive() + " ::/" + name);
            return;
        }
#endif
        ::remove(folder.path(inFolder(name)).c_str());
    }
    // Every name in the root, folder or image, upper case as the image has it.
    std::vector<std::string> rootNames()
    {
        std::vector<std::string> names;
        if (place == FOLDER) {
            for (std::string name : folder.list()) {
                if (name == "disk.img" || name == "host") continue;
                for (char &c : name) c = (char)toupper((unsigned char)c);
                names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            return names;
        }
#ifdef RECOVER_ON_IMAGES
        std::string listing = images::shell("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mdir -a -b -i " +
                                            image.drive() + " ::/");
        for (size_t at = 0; at < listing.size();) {
            size_t end = listing.find('\n', at);
            if (end == std::string::npos) end = listing.size();
            std::string name = listing.substr(at, end - at);
            at = end + 1;
            size_t slash = name.rfind('/');
            if (slash != std::string::npos) name = name.substr(slash + 1);
            if (!name.empty()) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
#endif
        return names;
    }

    // Starts without keys of its own; the run stops where it stands once no
    // key waits, as a killed run does.
    bool begin(const char *argument = nullptr)
    {
        headless::reset();
        return startOnPlace(argument);
    }

    // The folder as drive C:, or the image with a host folder to start in.
    bool startOnPlace(const char *argument)
    {
#ifdef RECOVER_ON_IMAGES
        if (place != FOLDER) {
            headless::setStartFolder(folder.path("host"));
            headless::setImage(image.path);
            return headless::start(argument);
        }
#endif
        headless::setStartFolder(folder.root());
        return headless::start(argument);
    }

    // A run that edits CONFIG.SYS, writes it back (F1) and dies.
    std::string deadRunEditingConfig()
    {
        EXPECT_TRUE(begin());
        press({keys::F2});
        type("REM ");
        std::string edited = joinedBuffer();
        press({keys::F1});
        EXPECT_EQ(get("CONFIG.SYS"), edited) << "written back before the kill";
        EXPECT_FALSE(headless::exited());
        return edited;
    }

    static std::string joinedBuffer()
    {
        std::string bytes;
        for (const std::string &line : scenario::bufferLines()) bytes += line + "\r\n";
        return bytes;
    }

    // The next start, answering each question in turn and a key for the
    // report; what was asked and what the report box showed are kept.
    bool restart(std::vector<uint16_t> answers, bool passReport = true)
    {
        questions.clear();
        shown.clear();
        reports.clear();
        pending = answers;
        headless::reset();
        headless::onIdle([this] {
            if (scenario::screenSpan(4, 32, 15) == " Save Changes? " && !pending.empty()) {
                std::string message = scenario::screenSpan(5, 26, 29);
                size_t first = message.find_first_not_of(' ');
                size_t last = message.find_last_not_of(' ');
                questions.push_back(message.substr(first, last - first + 1));
                shown.push_back(scenario::bufferLines());
                headless::pushKey(pending.front());
                pending.erase(pending.begin());
                return true;
            }
            if (scenario::screenSpan(6, 17, 45) == DEAD_RUN_BOX && reportKeys-- > 0) {
                reports.push_back(headless::screenText());
                headless::pushKey(keys::ENTER);
                return true;
            }
            return false;
        });
        reportKeys = passReport ? 1 : 0;
        return startOnPlace(nullptr);
    }

    // Started as usual: both start-up files open, AUTOEXEC.BAT on screen.
    void expectStartedAsUsual()
    {
        EXPECT_FALSE(headless::exited());
        EXPECT_EQ(fileSet.openFileCount, 2);
        EXPECT_STREQ(editor.currentName, "autoexec.bat");
        EXPECT_FALSE(fileSet.recovering);
    }

    std::string report() { return headless::teletypeOutput(); }

    // The start that finally settles the dead run: No to CONFIG.SYS.
    void answerNoToTheDeadRun()
    {
        ASSERT_TRUE(restart({keys::ESC}));
        EXPECT_EQ(questions, std::vector<std::string>{"config.sys"});
        EXPECT_EQ(get("CONFIG.SYS"), configOriginal);
        expectStartedAsUsual();
    }

    Place place = FOLDER;
#ifdef RECOVER_ON_IMAGES
    images::Image image;
#endif
    std::vector<uint16_t> pending;
    std::vector<std::string> questions, reports;
    std::vector<std::vector<std::string>> shown;  // the text behind each question
    int reportKeys = 0;
};

// The check is zip's CRC-32, whole or taken piece by piece: the record and
// its snapshots' checks mean the same on every target.
TEST(RecordCheck, IsZipsCrc32InAnyPieces)
{
    const char digits[] = "123456789";
    EXPECT_EQ(updateCheck(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(updateCheck(updateCheck(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    EXPECT_EQ(updateCheck(0, digits, 0), 0u);
    const unsigned char high[] = {0xFF, 0x80, 0x00, 0x7F};
    EXPECT_EQ(updateCheck(0, high, 4), 0xDECEAEC0u);
}

// While a run lives its record is there, hidden, in the root; its exit
// takes it away with the snapshots.
TEST_P(Recover, TheRecordLivesFromTheFirstSnapshotToTheExit)
{
    ASSERT_TRUE(begin());
    int attributes = getFileAttributes("c:\\bootpad.run");
    ASSERT_GE(attributes, 0);
    EXPECT_NE(attributes & ATTR_HIDDEN, 0);
    EXPECT_EQ(fileExists("c:\\bootpad.new"), 2) << "no second copy left after a write";
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS"}));
}

TEST_P(Recover, YesKeepsTheDeadRunsEditWithItsBackup)
{
    std::string edited = deadRunEditingConfig();
    ASSERT_TRUE(restart({keys::ENTER}));
    EXPECT_EQ(questions, std::vector<std::string>{"config.sys"});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(report().find("Changes were saved to ==> c:\\config.sys\r\n"), std::string::npos);
    EXPECT_EQ(get("CONFIG.SYS"), edited);
    EXPECT_EQ(get("config.baz"), configOriginal);
    EXPECT_EQ(get("AUTOEXEC.BAT"), autoexecOriginal);
    expectStartedAsUsual();
    // The new run's own snapshots and record, nothing of the dead one.
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"AUTOEXEC.BAT", "BOOTPAD.RUN", "CONFIG.BAZ",
                                                     "CONFIG.SYS", "ED~0.TMP", "ED~1.TMP"}));
    press({keys::ALT_Q});
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.BAZ", "CONFIG.SYS"}));
}

TEST_P(Recover, NoGivesTheOriginalBackExactly)
{
    deadRunEditingConfig();
    ASSERT_TRUE(restart({keys::ESC}));
    EXPECT_EQ(questions, std::vector<std::string>{"config.sys"});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(report().find("Changes were saved"), std::string::npos);
    EXPECT_EQ(get("CONFIG.SYS"), configOriginal) << "tabs, blanks and Ctrl-Z as they were";
    EXPECT_FALSE(has("config.baz"));
#ifdef RECOVER_ON_IMAGES
    if (place != FOLDER) {
        EXPECT_EQ(images::stamp(image, "CONFIG.SYS"), images::stamp(image, "AUTOEXEC.BAT"))
            << "its own date back";
    }
#endif
    expectStartedAsUsual();
}

// Killed between the last two steps of a write-back where a file cannot be
// replaced at once (DOS): the file missing, its new text beside it.  The
// step is finished, then the file asked about as the exit would have.
TEST_P(Recover, AWriteBackCutBeforeItsRenameIsFinishedThenAsked)
{
    std::string edited = deadRunEditingConfig();
    remove("CONFIG.SYS");
    put("ED~NEW.TMP", edited);
    ASSERT_TRUE(restart({keys::ENTER}));
    EXPECT_EQ(questions, std::vector<std::string>{"config.sys"});
    EXPECT_EQ(get("CONFIG.SYS"), edited);
    EXPECT_EQ(get("config.baz"), configOriginal);
    EXPECT_FALSE(has("ED~NEW.TMP"));
    expectStartedAsUsual();
}

// What the dead run never wrote is given back without a word: no question,
// no report, and the start goes on at once.
TEST_P(Recover, FilesNeverChangedAreGivenBackSilently)
{
    ASSERT_TRUE(begin());
    type("typed but never written");
    ASSERT_TRUE(restart({}));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(get("CONFIG.SYS"), configOriginal);
    EXPECT_EQ(get("AUTOEXEC.BAT"), autoexecOriginal);
    expectStartedAsUsual();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"AUTOEXEC.BAT", "BOOTPAD.RUN", "CONFIG.SYS",
                                                     "ED~0.TMP", "ED~1.TMP"}));
}

// The dead run's own exit was cut after it settled the files: the record
// still names them, but what it says is done already; nothing is asked.
TEST_P(Recover, AnExitCutAfterItsCommitIsNotAskedAgain)
{
    deadRunEditingConfig();
    // Its exit ran up to the give-back: simulated by doing the same by hand
    // while keeping the record.
    put("CONFIG.SYS", configOriginal);
    remove("ED~0.TMP");
    ASSERT_TRUE(restart({}));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(get("CONFIG.SYS"), configOriginal);
    expectStartedAsUsual();
}

// A snapshot that is gone is reported, never guessed at: the file stays as
// the dead run left it, and this run makes no .baz from it, so the last
// good backup survives a keep.
TEST_P(Recover, AVanishedSnapshotIsReportedAndItsFileGetsNoBackup)
{
    put("config.baz", "last good\r\n");
    std::string edited = deadRunEditingConfig();
    remove("ED~0.TMP");
    ASSERT_TRUE(restart({}));
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(report().find("Could not give back ==> c:\\config.sys\r\n"), std::string::npos);
    EXPECT_EQ(get("CONFIG.SYS"), edited) << "left as it is";
    expectStartedAsUsual();
    EXPECT_EQ(fileSet.heldOverCount, 1);

    // Edited again and kept: the old backup stays, the report says where
    // this run's original is.
    press({keys::F2});
    type("X");
    pending = {keys::ENTER};
    press({keys::ESC});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(get("config.baz"), "last good\r\n");
    EXPECT_NE(report().find(": original kept in ==> "), std::string::npos);
    EXPECT_FALSE(has("BOOTPAD.RUN")) << "the run ended";
}

// A snapshot whose bytes are not the ones recorded is not given back.
TEST_P(Recover, ASnapshotThatDoesNotMatchIsReportedAndLeftAlone)
{
    std::string edited = deadRunEditingConfig();
    put("ED~0.TMP", "someone else's\r\n");
    ASSERT_TRUE(restart({}));
    EXPECT_TRUE(questions.empty());
    EXPECT_NE(report().find("Snapshot does not match ==> c:\\ed~0.tmp\r\n"), std::string::npos);
    EXPECT_NE(report().find("Could not give back ==> c:\\config.sys\r\n"), std::string::npos);
    EXPECT_EQ(get("CONFIG.SYS"), edited);
    EXPECT_EQ(get("ED~0.TMP"), "someone else's\r\n");
    expectStartedAsUsual();
}

// A damaged record: the entries that are whole are settled, the record is
// kept aside as bootpad.bad and named.
TEST_P(Recover, ADamagedRecordIsKeptAsideAndWhatIsWholeIsSettled)
{
    deadRunEditingConfig();
    std::string record = get("BOOTPAD.RUN");
    ASSERT_GT(record.size(), 200u);
    // The second entry (AUTOEXEC.BAT's) loses a byte of its path.
    record[12 + sizeof(RunEntry) + 5] ^= 0x40;
    if (place == FOLDER) {
        put("BOOTPAD.RUN", record);
    } else {
        remove("BOOTPAD.RUN");
        put("BOOTPAD.RUN", record);
    }
    ASSERT_TRUE(restart({keys::ESC}));
    EXPECT_EQ(questions, std::vector<std::string>{"config.sys"});
    EXPECT_NE(report().find("Damaged record kept in ==> c:\\bootpad.bad\r\n"), std::string::npos);
    EXPECT_EQ(get("CONFIG.SYS"), configOriginal);
    EXPECT_EQ(get("BOOTPAD.BAD"), record);
    expectStartedAsUsual();
}

// Every byte of a record flipped, and the record cut at every length: the
// start never takes a damaged entry at its word.  Whatever it settles, each
// file ends as its original or as the dead run left it, and the original is
// in the file or a snapshot.
TEST_P(Recover, NoDamageToTheRecordMisleadsTheNextStart)
{
    if (place != FOLDER) GTEST_SKIP() << "the record is read the same way from an image";
    std::string edited = deadRunEditingConfig();
    headless::reset();
    const std::string record = get("BOOTPAD.RUN"), snapshot0 = get("ED~0.TMP"),
                      snapshot1 = get("ED~1.TMP");
    ASSERT_EQ(snapshot0, configOriginal);
    std::vector<std::string> damaged;
    for (size_t at = 0; at < record.size(); at++) {
        std::string flipped = record;
        flipped[at] = (char)(flipped[at] ^ (1 << (at % 8)));
        damaged.push_back(flipped);
        damaged.push_back(record.substr(0, at));
    }
    for (size_t i = 0; i < damaged.size(); i++) {
        SCOPED_TRACE(i);
        for (const std::string &name : folder.list())
            if (name != "host") ::remove(folder.path(name).c_str());
        put("CONFIG.SYS", edited);
        put("AUTOEXEC.BAT", autoexecOriginal);
        put("ed~0.tmp", snapshot0);
        put("ed~1.tmp", snapshot1);
        put("bootpad.run", damaged[i]);
        ASSERT_TRUE(restart({keys::ESC, keys::ESC}));
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
        std::string config = get("CONFIG.SYS");
        EXPECT_TRUE(config == edited || config == configOriginal);
        EXPECT_EQ(get("AUTOEXEC.BAT"), autoexecOriginal);
        bool originalKept = config == configOriginal;
        for (const std::string &name : folder.list())
            if (name.rfind("ed~", 0) == 0 && folder.read(name) == configOriginal) originalKept = true;
        EXPECT_TRUE(originalKept);
        EXPECT_FALSE(has("BOOTPAD.RUN"));
        if (HasFailure()) break;
    }
}

// A file that came new (named on the command line) and was written, then
// the run died: No makes it no file again.
TEST_P(Recover, ANewFileNotKeptIsNoFileAgain)
{
    ASSERT_TRUE(begin("c:\\new.txt"));
    type("hello");
    press({keys::F2});
    ASSERT_TRUE(has("NEW.TXT"));
    ASSERT_TRUE(restart({keys::ESC}));
    EXPECT_EQ(questions, std::vector<std::string>{"new.txt"});
    EXPECT_FALSE(has("NEW.TXT"));
    expectStartedAsUsual();
}

// Killed while it finishes the dead run, twice, at the question: each next
// start asks again, and the third settles it as asked.
TEST_P(Recover, KilledDuringTheRecoveryTwiceTheNextStartStillFinishesIt)
{
    std::string edited = deadRunEditingConfig();
    for (int kill = 0; kill < 2; kill++) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(restart({}));  // no answer: stopped at the question
        EXPECT_EQ(scenario::screenSpan(4, 32, 15), " Save Changes? ");
        EXPECT_TRUE(fileSet.recovering);
        EXPECT_EQ(get("CONFIG.SYS"), edited);
    }
    answerNoToTheDeadRun();
}

// The terminal hangs up at the next start's question: nothing is settled on
// a guess; the start after it still asks.
TEST_P(Recover, AHangUpAtTheQuestionLeavesTheDeadRunForTheNextStart)
{
    std::string edited = deadRunEditingConfig();
    headless::reset();
    headless::onIdle([] {
        if (scenario::screenSpan(4, 32, 15) != " Save Changes? ") return false;
        headless::hangUp();
        return true;
    });
    startOnPlace(nullptr);
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(get("CONFIG.SYS"), edited);
    EXPECT_TRUE(has("BOOTPAD.RUN")) << "the dead run's record stays";
    answerNoToTheDeadRun();
}

// Killed on the report screen: the files are settled already, the next
// start has nothing more to ask.
TEST_P(Recover, KilledOnTheReportTheNextStartHasNothingToAsk)
{
    std::string edited = deadRunEditingConfig();
    ASSERT_TRUE(restart({keys::ENTER}, false));
    EXPECT_EQ(questions, std::vector<std::string>{"config.sys"});
    EXPECT_EQ(scenario::screenSpan(6, 17, 45), DEAD_RUN_BOX) << "stopped on the report";
    ASSERT_TRUE(restart({}));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(get("CONFIG.SYS"), edited);
    EXPECT_EQ(get("config.baz"), configOriginal);
}

// A file reached through a symbolic link is held under its target's long
// name: an alias is worked out afresh by the next start, so the dead run's
// record must not name the file by one.  A target whose long names make too
// long a DOS path is named by aliases, as the next start also names it.
// Either way the next start shows the text it asks about, and gives the
// target its original back.
#ifndef _WIN32
TEST_P(Recover, ALinkedFileWithALongNameIsShownAndGivenBack)
{
    if (place != FOLDER) GTEST_SKIP() << "an image holds no links";
    // The second target is named by short names, which move when folders
    // come and go beside its own: away from /tmp, where other tests make
    // and remove theirs at any moment.
    const char *tmp = getenv("TMPDIR");
    std::string saved = tmp ? tmp : "";
    setenv("TMPDIR", "/var/tmp", 1);
    scenario::Folder away;
    if (tmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    const std::string deep = std::string(40, 'd') + " folder/" + std::string(30, 'e') + " folder/";
    for (std::string name : {std::string("longer target.sys"), deep + "longer target.sys"}) {
        SCOPED_TRACE(name);
        away.write(name, configOriginal);
        ::remove(folder.path(inFolder("CONFIG.SYS")).c_str());
        ASSERT_EQ(symlink(away.path(name).c_str(), folder.path("CONFIG.SYS").c_str()), 0);
        std::string edited = deadRunEditingConfig();
        EXPECT_EQ(away.read(name), edited);
        ASSERT_TRUE(restart({keys::ESC}));
        ASSERT_EQ(shown.size(), 1u);
        std::string behind;
        for (const std::string &line : shown[0]) behind += line + "\r\n";
        EXPECT_EQ(behind, edited) << "the dead run's text behind its question";
        EXPECT_EQ(away.read(name), configOriginal);
        EXPECT_EQ(report().find("Could not give back"), std::string::npos);
        struct stat st = {};
        ASSERT_EQ(lstat(folder.path("CONFIG.SYS").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        expectStartedAsUsual();
        press({keys::ALT_Q});
        ASSERT_TRUE(headless::exited());
    }
}
#endif

#ifdef RECOVER_ON_IMAGES
const PlaceCase PLACES[] = {
    {FOLDER, "Folder"}, {FLOPPY, "Fat12"}, {FAT16, "Fat16"}, {FAT32, "Fat32"}};
#else
const PlaceCase PLACES[] = {{FOLDER, "Folder"}};
#endif

INSTANTIATE_TEST_SUITE_P(Places, Recover, ::testing::ValuesIn(PLACES),
                         [](const ::testing::TestParamInfo<PlaceCase> &place) {
                             return std::string(place.param.name);
                         });

}  // namespace
