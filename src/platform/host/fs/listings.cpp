// The folder listings behind every DOS name: a few recent ones are kept,
// checked against the folder's change time and dropped whenever this layer
// changes a folder itself, so find, getDriveDir and path resolution always
// agree on a folder's names.
#include <dirent.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host/fs/fs.h"
#include "platform/host/fs/internal.h"
#include "platform/platform.h"

namespace hostfs {

namespace {

struct Listing {
    std::string folder;
    struct timespec changed;
    ino_t inode;
    std::vector<Entry> entries;   // sorted by host name: found by halving
    // Lookups by upper-case host name (the first in order) and by DOS name,
    // made at the first lookup that needs them: a listing walked by find
    // (the Open File dialog) never does.
    bool indexed = false;
    std::unordered_map<std::string, size_t> byUpper, byDos;
};

std::vector<Listing> listings;
bool listingsWhole;
std::unordered_map<std::string, FolderNames> folderNames;

// Calls take with each name of an open folder but "." and "..", then
// closes it.  False when an end signal cut the read short: it stops even a
// folder of a million names at once; the exit sequence, which gives the
// files back, reads in full.
template <typename Take>
bool readNames(DIR *dir, Take take)
{
    size_t read = 0;
    while (struct dirent *d = readdir(dir)) {
        if (++read % 1024 == 0 && !listingsWhole && hangupRequested()) {
            closedir(dir);
            return false;
        }
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        take(d->d_name);
    }
    closedir(dir);
    return true;
}

const Listing *listingOf(const std::string &folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    for (Listing &l : listings)
        if (l.folder == folder && l.inode == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
            l.changed.tv_nsec == st.st_mtim.tv_nsec)
            return &l;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return nullptr;
    Listing l;
    l.folder = folder;
    l.changed = st.st_mtim;
    l.inode = st.st_ino;
    if (!readNames(dir, [&](const char *name) { l.entries.push_back(Entry{name, std::string()}); }))
        return nullptr;
    std::sort(l.entries.begin(), l.entries.end(),
              [](const Entry &a, const Entry &b) { return a.host < b.host; });
    nameEntries(folderNames[folder], l.entries);
    if (listings.size() >= 8) listings.erase(listings.begin());
    listings.push_back(std::move(l));
    return &listings.back();
}

Listing *indexedListingOf(const std::string &folder)
{
    Listing *l = const_cast<Listing *>(listingOf(folder));
    if (l && !l->indexed) {
        l->byUpper.reserve(l->entries.size());
        l->byDos.reserve(l->entries.size());
        for (size_t i = 0; i < l->entries.size(); i++) {
            l->byUpper.emplace(upper(l->entries[i].host), i);
            l->byDos.emplace(l->entries[i].dos, i);
        }
        l->indexed = true;
    }
    return l;
}

// The last case-blind read of a folder without its listing: a name asked
// twice in a row (whether it is there, then made) costs one read.
struct Scan {
    std::string folder, capitals, found;
    bool aliasPossible;
    struct timespec changed;
    ino_t inode;
};
Scan lastScan;

// The first host name, in listing order, equal to capitals but for case,
// read straight from the folder with nothing sorted, named or kept; and
// whether some entry's alias could be capitals (then only the listing can
// tell).  False when the read was cut short.
bool scanFor(const std::string &folder, const std::string &capitals, std::string &found,
             bool &aliasPossible)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (lastScan.folder == folder && lastScan.capitals == capitals && lastScan.inode == st.st_ino &&
        lastScan.changed.tv_sec == st.st_mtim.tv_sec && lastScan.changed.tv_nsec == st.st_mtim.tv_nsec) {
        found = lastScan.found;
        aliasPossible = lastScan.aliasPossible;
        return true;
    }
    DIR *dir = opendir(folder.c_str());
    if (!dir) return false;
    found.clear();
    aliasPossible = false;
    bool aliasForm = capitals.find('~') != std::string::npos;
    bool whole = readNames(dir, [&](const char *name) {
        if (strcasecmp(name, capitals.c_str()) == 0 && (found.empty() || name < found)) found = name;
        if (aliasForm && !aliasPossible && mayBeAliasOf(name, capitals)) aliasPossible = true;
    });
    if (!whole) return false;
    lastScan = Scan{folder, capitals, found, aliasPossible, st.st_mtim, st.st_ino};
    return true;
}

bool listed(const std::string &folder)
{
    for (const Listing &l : listings)
        if (l.folder == folder) return true;
    return false;
}

// The first of capitals' case forms in folder by one read, or empty (also
// when the folder is listed already: the listing answers then).
std::string firstCaseForm(const std::string &folder, const std::string &capitals)
{
    std::string found;
    bool aliasPossible = false;
    if (listed(folder) || !scanFor(folder, capitals, found, aliasPossible)) return std::string();
    return found;
}

}  // namespace

void forgetListings()
{
    listings.clear();
    lastScan = Scan();
}

void listWhole(bool whole)
{
    listingsWhole = whole;
}

void forgetAliases()
{
    forgetListings();
    folderNames.clear();
}

const std::vector<Entry> *listFolder(const std::string &folder)
{
    const Listing *l = listingOf(folder);
    return l ? &l->entries : nullptr;
}

// The host name in folder that a DOS component names, or empty.
std::string findComponent(const std::string &folder, const std::string &want)
{
    struct stat st;
    std::string exact = folder + (folder.back() == '/' ? "" : "/") + want;
    if (lstat(exact.c_str(), &st) == 0) return want;
    // The name in capitals sorts before every other case form of it, so when
    // it is there it is the one the listing would find first: no listing.
    std::string capitals = upper(want);
    if (capitals != want && lstat((exact.substr(0, exact.size() - want.size()) + capitals).c_str(), &st) == 0)
        return capitals;
    // Where no alias given or to be given can be the name, it is found by
    // its case alone: one read of the folder, not its listing (a new
    // snapshot's name in a download folder).
    bool trailingDot = want.size() > 1 && want.back() == '.' && want.find_first_not_of('.') != std::string::npos;
    auto names = folderNames.find(folder);
    if (!trailingDot && !listed(folder) && (names == folderNames.end() || !names->second.given.count(capitals))) {
        std::string found;
        bool aliasPossible = false;
        if (!scanFor(folder, capitals, found, aliasPossible)) return std::string();
        // A case form found is what the listing finds first, alias or not.
        if (!found.empty() || !aliasPossible) return found;
    }
    const Listing *l = indexedListingOf(folder);
    if (!l) return std::string();
    auto found = l->byUpper.find(capitals);
    if (found != l->byUpper.end()) return l->entries[found->second].host;
    found = l->byDos.find(capitals);
    if (found != l->byDos.end()) return l->entries[found->second].host;
    // DOS reads "README." as the name README with an empty extension.
    if (trailingDot)
        return findComponent(folder, want.substr(0, want.size() - 1));
    return std::string();
}

// The DOS name find gives for a host entry of folder.
std::string dosNameIn(const std::string &folder, const std::string &host)
{
    // A valid 8.3 name is its own in capitals when it is the first of its
    // case forms in name order (the form in capitals sorts before every
    // other), unless the run gave that name as an alias already: a start on
    // CONFIG.SYS lists no folder, one on config.sys reads it once.
    std::string capitals = upper(host);
    auto names = folderNames.find(folder);
    if (isValidDosName(host) &&
        (names == folderNames.end() ||
         (!names->second.given.count(capitals) && !names->second.aliases.count(host))) &&
        (host == capitals || firstCaseForm(folder, capitals) == host))
        return capitals;
    if (const Listing *l = listingOf(folder)) {
        auto found = std::lower_bound(l->entries.begin(), l->entries.end(), host,
                                      [](const Entry &e, const std::string &h) { return e.host < h; });
        if (found != l->entries.end() && found->host == host) return found->dos;
    }
    return upper(host);
}

}  // namespace hostfs
