// What the end-to-end tests check on a drive folder after a run: file
// dates to the nanosecond and the run's snapshots left; the edit the
// commit tests leave with.  Host-only.
#ifndef BOOTPAD_TEST_DRIVEFILES_H
#define BOOTPAD_TEST_DRIVEFILES_H

#include <time.h>

#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/tmux.h"

namespace drivefiles {

// The dates the tests give CONFIG.SYS and AUTOEXEC.BAT before a run, one
// with nanoseconds: a file given back or kept must keep its own.
const timespec configTime = {981158400, 0};
const timespec autoexecTime = {1000000000, 250000000};

// Gives the folder's file that time as its modification and access time.
void stamp(const scenario::Folder &folder, const std::string &name, timespec when);
// Expects the file's modification time to be that one.
void expectTime(const scenario::Folder &folder, const std::string &name, timespec when);
// The snapshots (ed~*) at the folder's root.
std::vector<std::string> snapshots(const scenario::Folder &folder);

// In a program started on the sample drive: waits for its first screen,
// edits the first line of CONFIG.SYS (an X before it) and presses Esc, up
// to the " Save Changes? " question.
void editConfigAndLeave(tmux::Session &session);

}  // namespace drivefiles

#endif
