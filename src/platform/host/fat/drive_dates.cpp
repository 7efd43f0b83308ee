// The image drive's file dates and times on handles.
#include <errno.h>
#include <string.h>
#include <time.h>

#include "platform/host/fat/drive_internal.h"

namespace fatdrive {

// The date and time words handed out by getFileTime, so that setFileTime
// gives them back word for word: not every pair is a moment of local time
// (the hour skipped when summer time begins, day 0 of a month), and the
// pair must reach the snapshot unchanged.  A stamp names its slot in the
// nanoseconds (1 to GIVEN_SLOTS), next to the moment the words stand for.
namespace {
enum { GIVEN_SLOTS = 16 };
struct GivenStamp {
    time_t when;
    uint16_t date, time;
};
GivenStamp given[GIVEN_SLOTS];
int givenNext;
}  // namespace

int getFileTime(int handle, FileStamp *stamp)
{
    Handle *h = handleNumber(handle);
    if (!h || !stamp) return -1;
    struct timespec when;
    uint16_t date = h->stamped ? h->date : h->entry.date(), time = h->stamped ? h->time : h->entry.time();
    when.tv_sec = fat::unpackStamp(date, time);
    given[givenNext] = GivenStamp{when.tv_sec, date, time};
    when.tv_nsec = givenNext + 1;
    givenNext = (givenNext + 1) % GIVEN_SLOTS;
    memset(stamp->raw, 0, sizeof stamp->raw);
    memcpy(stamp->raw, &when, sizeof when);
    return 0;
}

int setFileTime(int handle, const FileStamp *stamp)
{
    if (failed(current())) return -1;
    Handle *h = handleNumber(handle);
    if (!h || !stamp) return -1;
    struct timespec when;
    memcpy(&when, stamp->raw, sizeof when);
    const GivenStamp *words = when.tv_nsec >= 1 && when.tv_nsec <= GIVEN_SLOTS ? &given[when.tv_nsec - 1] : nullptr;
    if (words && words->when == when.tv_sec) {
        h->date = words->date;
        h->time = words->time;
    } else {
        fat::packStamp(when.tv_sec, h->date, h->time);
    }
    h->stamped = true;
    if (h->changed) return 0;
    // Nothing to write at close: the entry takes the stamp now.
    if (!stillThere(*h)) {
        errno = ENOENT;
        return -1;
    }
    h->entry.setStamp(h->date, h->time);
    changed();
    if (failed(drive.volume.writeSlot(h->entry.slot.dir, h->entry.slot.index, h->entry.raw)) ||
        failed(drive.volume.sync()))
        return -1;
    noteSeen(h->entry);  // bootpad's own change
    return 0;
}

}  // namespace fatdrive
