// The image drive's directory search: find first and next.
#include <string.h>

#include <algorithm>

#include "platform/host/fat/drive_internal.h"

namespace fatdrive {

namespace {

// Answers find first and find next on the image drive, with the state of a search kept in the
// caller's record. findFirst resolves the folder, packs its cluster, the 11-byte name template,
// the attribute mask and a position of zero into the reserved bytes, then runs searchOn; findNext
// runs searchOn again on the same record. Searches can therefore interleave, as long as each
// caller hands its reserved bytes back unchanged.
enum { RECORD_MAGIC = 0, RECORD_DIR = 1, RECORD_TEMPLATE = 5, RECORD_MASK = 16, RECORD_POSITION = 17 };

int searchOn(FindRecord *record)
{
    uint32_t dir, position;
    // Copied bytewise because the fields sit at odd offsets, 1 and 17.
    memcpy(&dir, record->reserved + RECORD_DIR, 4);
    memcpy(&position, record->reserved + RECORD_POSITION, 4);
    const char *want = (const char *)record->reserved + RECORD_TEMPLATE;
    int allowed = record->reserved[RECORD_MASK] & (fat::ATTR_DIR | 0x06);
    const std::vector<fat::Entry> *entries = listing(dir);
    if (!entries) return DOS_NO_MORE_FILES;
    for (const fat::Entry &e : *entries) {
        if (e.slot.index < position) continue;
        bool match = true;
        for (int i = 0; i < 11 && match; i++) {
            // A stored 05h stands for a real first byte of E5h, so it is turned back before it is
            // compared with the template.
            uint8_t c = i == 0 && e.raw[0] == fat::NAME_E5 ? (uint8_t)fat::NAME_FREE : e.raw[i];
            match = want[i] == '?' || (uint8_t)want[i] == c;
        }
        // Directory, hidden and system entries appear only when the mask asks for them; other
        // attribute bits, such as read-only, never exclude an entry.
        if (!match || (e.attributes() & (fat::ATTR_DIR | 0x06) & ~allowed)) continue;
        record->attribute = e.attributes();
        record->time = e.time();
        record->date = e.date();
        record->size = e.attributes() & fat::ATTR_DIR ? 0 : e.size();
        std::string name = e.name();
        memset(record->name, 0, sizeof record->name);
        memcpy(record->name, name.c_str(), std::min(name.size(), sizeof record->name - 1));
        // A match in slot 4 stores 5, so the next call resumes behind it even if the listing was
        // rebuilt meanwhile.
        position = e.slot.index + 1;
        memcpy(record->reserved + RECORD_POSITION, &position, 4);
        return 0;
    }
    return DOS_NO_MORE_FILES;
}

}  // namespace

int findFirst(const Parts &dirPath, const std::string &name, int attributeMask, FindRecord *record)
{
    if (current()) return DOS_PATH_NOT_FOUND;
    if (name.empty()) return DOS_NO_MORE_FILES;
    uint32_t dir = drive.volume.rootDir();
    if (!dirPath.empty()) {
        fat::Entry e;
        bool root;
        if (find(dirPath, e, root) || !(e.attributes() & fat::ATTR_DIR)) return DOS_PATH_NOT_FOUND;
        dir = dirOf(e);
    }
    memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[RECORD_MAGIC] = 'F';
    memcpy(record->reserved + RECORD_DIR, &dir, 4);
    fatdrive::fcbForm(name, (char *)record->reserved + RECORD_TEMPLATE);
    record->reserved[RECORD_MASK] = (unsigned char)attributeMask;
    return searchOn(record);
}

bool ownsRecord(const FindRecord *record)
{
    return record && record->reserved[RECORD_MAGIC] == 'F';
}

int findNext(FindRecord *record)
{
    // The record's mark is not tested here; ownsRecord does that.
    if (!active() || current()) return DOS_NO_MORE_FILES;
    return searchOn(record);
}

}  // namespace fatdrive
