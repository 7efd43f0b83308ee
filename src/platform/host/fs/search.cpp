// Directory search (find first, find next) over the folder listings.
//
// The record holds the whole search, as on DOS: the folder (an index into a
// table of the folders searched in this run), the 11-character template,
// the mask and the position of the next entry to look at.  Any number of
// searches can be under way at once.
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/fat/drive.h"
#include "platform/host/fat/volume.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

using namespace hostfs;

namespace {

struct SearchFolder {
    std::string host;
    bool root;
};

std::vector<SearchFolder> searchFolders;

enum { RECORD_MAGIC = 0, RECORD_FOLDER = 1, RECORD_TEMPLATE = 3, RECORD_MASK = 14,
       RECORD_POSITION = 15 };

bool matches(const char pattern[11], const std::string &name)
{
    char form[11];
    fatdrive::fcbForm(name, form);
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != form[i]) return false;
    return true;
}

void fillRecord(FindRecord *record, const std::string &name, const struct stat &st,
                int attribute)
{
    uint16_t date, time;
    fat::packStamp(st.st_mtim.tv_sec, date, time);
    record->attribute = (unsigned char)attribute;
    record->date = date;
    record->time = time;
    record->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (uint32_t)st.st_size;
    memset(record->name, 0, sizeof record->name);
    memcpy(record->name, name.c_str(), std::min(name.size(), sizeof record->name - 1));
}

// The next entry from the record's position on; 0 when one was found.
int searchOn(FindRecord *record)
{
    uint16_t folderIndex;
    uint32_t position;
    memcpy(&folderIndex, record->reserved + RECORD_FOLDER, 2);
    memcpy(&position, record->reserved + RECORD_POSITION, 4);
    const char *want = (const char *)record->reserved + RECORD_TEMPLATE;
    int mask = record->reserved[RECORD_MASK];
    if (folderIndex >= searchFolders.size()) return DOS_NO_MORE_FILES;
    const SearchFolder folder = searchFolders[folderIndex];
    int folderFd = -1;
    const std::vector<Entry> *entries = listFolder(folder.host, &folderFd);
    // A folder that cannot be read still has its "." and "..", as every
    // folder below a root has on DOS: the Open File dialog keeps its way
    // back up.
    static const std::vector<Entry> none;
    if (!entries) entries = &none;
    // Below a root the first two positions are "." and "..".
    uint32_t dots = folder.root ? 0 : 2;
    int allowed = mask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
    struct stat st;
    for (; position < dots + entries->size(); position++) {
        if (position < dots) {
            const char *name = position == 0 ? "." : "..";
            if ((mask & ATTR_DIRECTORY) && matches(want, name) &&
                stat(folder.host.c_str(), &st) == 0) {
                fillRecord(record, name, st, ATTR_DIRECTORY);
                break;
            }
            continue;
        }
        const Entry &e = (*entries)[position - dots];
        if (!matches(want, e.dos)) continue;
        // The entry by the folder's descriptor: no walk of the folder's
        // path for each name.  The path, for the attribute byte a file
        // system keeps by name, goes into one buffer kept for the walk.
        static std::string host;
        host.assign(folder.host);
        if (host.empty() || host.back() != '/') host += '/';
        host += e.host;
        if ((folderFd >= 0 ? fstatat(folderFd, e.host.c_str(), &st, 0) : stat(host.c_str(), &st)) != 0)
            continue;
        int attribute = attributesOf(host, e.host, st);
        if (attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~allowed) continue;
        fillRecord(record, e.dos, st, attribute);
        break;
    }
    if (position >= dots + entries->size()) return DOS_NO_MORE_FILES;
    position++;
    memcpy(record->reserved + RECORD_POSITION, &position, 4);
    return 0;
}

}  // namespace

void hostfs::forgetSearches()
{
    searchFolders.clear();
}

int findFirst(const char *pattern, int attributeMask, FindRecord *record)
{
    if (!pattern || !record) return DOS_FILE_NOT_FOUND;
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    std::string dirPart, namePart;
    if (cut != std::string::npos) {
        dirPart = text.substr(0, cut + 1);
        namePart = text.substr(cut + 1);
    } else if (text.size() >= 2 && text[1] == ':') {
        dirPart = text.substr(0, 2);
        namePart = text.substr(2);
    } else {
        namePart = text;
    }
    if (namePart.empty()) return DOS_NO_MORE_FILES;
    fatdrive::Parts parts;
    if (onImage(dirPart.empty() ? "." : dirPart.c_str(), parts))
        return fatdrive::findFirst(parts, namePart, attributeMask, record);
    Resolved r;
    struct stat st;
    if (!resolve(dirPart.empty() ? "." : dirPart.c_str(), r, false) ||
        stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DOS_PATH_NOT_FOUND;
    size_t index = 0;
    while (index < searchFolders.size() && searchFolders[index].host != r.host) index++;
    if (index == searchFolders.size()) {
        if (index > 0xFFFF) return DOS_NO_MORE_FILES;
        searchFolders.push_back(SearchFolder{r.host, r.parts.empty()});
    }
    uint16_t folderIndex = (uint16_t)index;
    uint32_t position = 0;
    memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[RECORD_MAGIC] = 'H';
    memcpy(record->reserved + RECORD_FOLDER, &folderIndex, 2);
    fatdrive::fcbForm(namePart, (char *)record->reserved + RECORD_TEMPLATE);
    record->reserved[RECORD_MASK] = (unsigned char)attributeMask;
    memcpy(record->reserved + RECORD_POSITION, &position, 4);
    return searchOn(record);
}

int findNext(FindRecord *record)
{
    if (fatdrive::ownsRecord(record)) return fatdrive::findNext(record);
    if (!record || record->reserved[RECORD_MAGIC] != 'H') return DOS_NO_MORE_FILES;
    return searchOn(record);
}
