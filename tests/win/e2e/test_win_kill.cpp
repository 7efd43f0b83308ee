// bootpad.exe killed (SIGKILL to its Wine process) while it writes a file
// back and while it gives the files back, at each change of the drive's
// folder in turn: the killed file holds its old text or its new one, never
// anything else, and the next start finishes the dead run so that every
// file ends as it was.  The kill lands just after the change inotify
// reports, so each trial stops the program a step further on.
//
// Wine 8's ReplaceFileW is no atomic replace: it moves the old file to a
// temporary rfd*.tmp and only then the new text in, so a kill between the
// two leaves no file under the name.  A timed kill catches that only now
// and then; AReplacedFileNeverLeavesItsName tells it every time.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <functional>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/wine.h"

namespace {

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs trigger, then kills pid right after the n-th change of an entry of
// folder (made, written, renamed, removed, its attributes set; a change
// like the one before it, the same entry written again, counts once);
// false when fewer changes came before quietMs without one (the step ran
// to its end).  removed, when given, gets the names moved away or deleted
// meanwhile; a pid of 0 or less is never killed.
bool killAtChange(const std::string &folder, pid_t pid, int n, const std::function<void()> &trigger,
                  int quietMs = 1000, std::vector<std::string> *removed = nullptr)
{
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return false;
    inotify_add_watch(watch, folder.c_str(),
                      IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB |
                          IN_CLOSE_WRITE);
    trigger();
    int seen = 0;
    bool killed = false;
    std::string previous;
    long long last = nowMs();
    while (!killed && nowMs() - last < quietMs) {
        pollfd ready = {watch, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        alignas(inotify_event) char buffer[4096];
        ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const inotify_event *event = (const inotify_event *)(buffer + at);
            at += (ssize_t)(sizeof(inotify_event) + event->len);
            std::string name = event->len ? event->name : "";
            if (name == ".winkeys") continue;
            if (removed && (event->mask & (IN_MOVED_FROM | IN_DELETE))) removed->push_back(name);
            std::string change = name + "/" + std::to_string(event->mask);
            if (change == previous) continue;
            previous = change;
            if (++seen == n && pid > 0) {
                kill(pid, SIGKILL);
                killed = true;
                break;
            }
        }
        last = nowMs();
    }
    close(watch);
    return killed;
}

class WinKill : public ::testing::Test {
protected:
    void SetUp() override { WINE_REQUIRED(); }

    void prepare(scenario::Folder &drive)
    {
        drive.copyFrom(scenario::sampleDrive());
        config = drive.read("CONFIG.SYS");
        autoexec = drive.read("AUTOEXEC.BAT");
    }

    // CONFIG.SYS changed (a C before its first line), the screen showing
    // it; written back when writeBack is set (F1).
    static void editConfig(tmux::Session &pane, bool writeBack)
    {
        ASSERT_TRUE(pane.waitFor(" autoexec.bat ", 10000)) << pane.screenText();
        pane.keys({"F2"});
        ASSERT_TRUE(pane.waitFor(" config.sys ")) << pane.screenText();
        pane.text("C");
        ASSERT_TRUE(pane.waitForSpan(1, 1, "CDEVICE")) << pane.screenText();
        if (writeBack) {
            pane.keys({"F1"});
            ASSERT_TRUE(pane.waitFor(" autoexec.bat ")) << pane.screenText();
        }
    }

    // The next start on the drive: No to each question, Enter on the dead
    // run's report, then Alt-Q.
    void finishDeadRun(scenario::Folder &drive)
    {
        wine::Run next(drive.root(), {});
        tmux::Session &pane = next.pane();
        for (long long end = nowMs() + 15000; nowMs() < end;) {
            ASSERT_TRUE(pane.waitStable(100)) << pane.screenText();
            std::string screen = pane.screenText();
            if (screen.find(" Save Changes? ") != std::string::npos)
                pane.keys({"Escape"});
            else if (screen.find("The last run did not end") != std::string::npos)
                pane.keys({"Enter"});
            else if (screen.find(" autoexec.bat ") != std::string::npos)
                break;
        }
        pane.keys({"M-q"});
        ASSERT_TRUE(pane.waitExit()) << pane.screenText();
        EXPECT_EQ(drive.read("CONFIG.SYS"), config);
        EXPECT_EQ(drive.read("AUTOEXEC.BAT"), autoexec);
        EXPECT_FALSE(drive.exists("bootpad.run"));
        EXPECT_FALSE(drive.exists("config.baz"));
    }

    // Trials at the first, second ... change after trigger until one runs
    // to its end; written is the text a finished write-back leaves.
    void killTrials(bool writeBackFirst, const std::function<void(tmux::Session &)> &trigger,
                    const std::string &written)
    {
        int trials = 0;
        for (int n = 1; n < 64; n++) {
            SCOPED_TRACE("killed at change " + std::to_string(n));
            scenario::Folder drive;
            prepare(drive);
            bool killed;
            {
                wine::Run run(drive.root(), {});
                ASSERT_NO_FATAL_FAILURE(editConfig(run.pane(), writeBackFirst));
                pid_t pid = run.programPid();
                ASSERT_GT(pid, 0);
                killed = killAtChange(drive.root(), pid, n, [&] { trigger(run.pane()); });
                if (killed) {
                    ASSERT_TRUE(run.waitGone());
                }
            }
            if (!killed) break;
            trials++;
            std::string text = drive.read("CONFIG.SYS");
            EXPECT_TRUE(text == config || text == written) << "CONFIG.SYS holds:\n" << text;
            EXPECT_EQ(drive.read("AUTOEXEC.BAT"), autoexec);
            ASSERT_NO_FATAL_FAILURE(finishDeadRun(drive));
        }
        EXPECT_GT(trials, 0) << "no change of the folder came to kill at";
        std::cout << "[ trials   ] " << trials << " kills\n";
    }

    // What a write-back of the edit leaves in CONFIG.SYS, from a run that
    // is not killed.
    std::string writtenBack()
    {
        scenario::Folder drive;
        prepare(drive);
        wine::Run run(drive.root(), {});
        editConfig(run.pane(), true);
        std::string text = drive.read("CONFIG.SYS");
        run.pane().keys({"M-q"});
        run.pane().waitExit();
        return text;
    }

    std::string config, autoexec;
};

// What no kill can be timed to catch every time: a file's name never goes
// from the folder while its text is replaced (written back, given back).
// An atomic replace renames the new text over the old; a name moved away
// or deleted first is a moment with no file.
TEST_F(WinKill, AReplacedFileNeverLeavesItsName)
{
    for (bool giveBack : {false, true}) {
        SCOPED_TRACE(giveBack ? "give-back" : "write-back");
        scenario::Folder drive;
        prepare(drive);
        wine::Run run(drive.root(), {});
        ASSERT_NO_FATAL_FAILURE(editConfig(run.pane(), giveBack));
        std::vector<std::string> removed;
        EXPECT_FALSE(killAtChange(drive.root(), -1, 1000,
                                  [&] { run.pane().keys({giveBack ? "M-q" : "F1"}); }, 1000,
                                  &removed));
        for (const std::string &name : removed)
            EXPECT_NE(name, "CONFIG.SYS") << "CONFIG.SYS was moved away or deleted";
        if (!giveBack) {
            run.pane().keys({"M-q"});
        }
        ASSERT_TRUE(run.pane().waitExit()) << run.pane().screenText();
    }
}

TEST_F(WinKill, DuringTheWriteBackAFileIsOldOrNew)
{
    std::string written = writtenBack();
    ASSERT_EQ(written.substr(0, 8), "CDEVICE=");
    killTrials(false, [](tmux::Session &pane) { pane.keys({"F1"}); }, written);
}

TEST_F(WinKill, DuringTheGiveBackAFileIsNewOrOld)
{
    std::string written = writtenBack();
    ASSERT_EQ(written.substr(0, 8), "CDEVICE=");
    killTrials(true, [](tmux::Session &pane) { pane.keys({"M-q"}); }, written);
}

}  // namespace
