/*
 * Sets and compares file times on a drive folder, picks out its snapshot files, and drives the
 * sample edit up to the save question, reporting trouble as GoogleTest failures.
 */
#include "support/drivefiles.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace drivefiles {

void stamp(const scenario::Folder &folder, const std::string &name, timespec when)
{
    timespec times[2] = {when, when};
    // A failed ASSERT leaves just this helper; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_EQ(utimensat(AT_FDCWD, folder.path(name).c_str(), times, 0), 0) << name;
}

void expectTime(const scenario::Folder &folder, const std::string &name, timespec when)
{
    struct stat st = {};
    ASSERT_EQ(stat(folder.path(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mtim.tv_sec, when.tv_sec) << name;
    EXPECT_EQ(st.st_mtim.tv_nsec, when.tv_nsec) << name;
}

std::vector<std::string> snapshots(const scenario::Folder &folder)
{
    std::vector<std::string> found;
    for (const std::string &name : folder.list())
        if (name.rfind("ed~", 0) == 0) found.push_back(name);
    return found;
}

// Each wait must succeed before the next key is sent, so no key reaches a screen that is not
// ready. The question is left unanswered for the caller.
void editConfigAndLeave(tmux::Session &session)
{
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor(" autoexec.bat ", 10000)) << session.screenText();
    session.keys({"F2"});
    ASSERT_TRUE(session.waitFor(" config.sys ")) << session.screenText();
    session.text("X");
    ASSERT_TRUE(session.waitForSpan(1, 1, "XDEVICE")) << session.screenText();
    session.keys({"Escape"});
    ASSERT_TRUE(session.waitFor(" Save Changes? ")) << session.screenText();
}

}  // namespace drivefiles
