// The folder listings behind every DOS name: a few recent ones are kept,
// checked against the folder's change time and dropped whenever this layer
// changes a folder itself, so find, getDriveDir and path resolution always
// agree on a folder's names.
#include <dirent.h>
#include <string.h>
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
    std::vector<Entry> entries;
    // Lookups by host name, by upper-case host name (the first in order) and
    // by DOS name: a component is found at once in a folder of any size.
    std::unordered_map<std::string, size_t> byHost, byUpper, byDos;
};

std::vector<Listing> listings;
bool listingsWhole;
std::unordered_map<std::string, FolderNames> folderNames;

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
    size_t read = 0;
    while (struct dirent *d = readdir(dir)) {
        // An end signal stops even a folder of a million names at once;
        // the exit sequence, which gives the files back, lists in full.
        if (++read % 1024 == 0 && !listingsWhole && hangupRequested()) {
            closedir(dir);
            return nullptr;
        }
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        l.entries.push_back(Entry{d->d_name, std::string()});
    }
    closedir(dir);
    std::sort(l.entries.begin(), l.entries.end(),
              [](const Entry &a, const Entry &b) { return a.host < b.host; });
    nameEntries(folderNames[folder], l.entries);
    for (size_t i = 0; i < l.entries.size(); i++) {
        l.byHost.emplace(l.entries[i].host, i);
        l.byUpper.emplace(upper(l.entries[i].host), i);
        l.byDos.emplace(l.entries[i].dos, i);
    }
    if (listings.size() >= 8) listings.erase(listings.begin());
    listings.push_back(std::move(l));
    return &listings.back();
}

}  // namespace

void forgetListings()
{
    listings.clear();
}

void listWhole(bool whole)
{
    listingsWhole = whole;
}

void forgetAliases()
{
    listings.clear();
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
    const Listing *l = listingOf(folder);
    if (!l) return std::string();
    std::string u = upper(want);
    auto found = l->byUpper.find(u);
    if (found != l->byUpper.end()) return l->entries[found->second].host;
    found = l->byDos.find(u);
    if (found != l->byDos.end()) return l->entries[found->second].host;
    // DOS reads "README." as the name README with an empty extension.
    if (want.size() > 1 && want.back() == '.' && want.find_first_not_of('.') != std::string::npos)
        return findComponent(folder, want.substr(0, want.size() - 1));
    return std::string();
}

// The DOS name find gives for a host entry of folder.
std::string dosNameIn(const std::string &folder, const std::string &host)
{
    if (const Listing *l = listingOf(folder)) {
        auto found = l->byHost.find(host);
        if (found != l->byHost.end()) return l->entries[found->second].dos;
    }
    return upper(host);
}

}  // namespace hostfs
