// The folder listings behind every DOS name: a few recent ones are kept,
// checked against the folder's change time and dropped whenever this layer
// changes a folder itself, so find, getDriveDir and path resolution always
// agree on a folder's names.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/hostfs_internal.h"

namespace hostfs {

namespace {

struct Listing {
    std::string folder;
    struct timespec changed;
    ino_t inode;
    std::vector<Entry> entries;
};

std::vector<Listing> listings;

}  // namespace

void forgetListings()
{
    listings.clear();
}

const std::vector<Entry> *listFolder(const std::string &folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    for (Listing &l : listings)
        if (l.folder == folder && l.inode == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
            l.changed.tv_nsec == st.st_mtim.tv_nsec)
            return &l.entries;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return nullptr;
    Listing l;
    l.folder = folder;
    l.changed = st.st_mtim;
    l.inode = st.st_ino;
    while (struct dirent *d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        l.entries.push_back(Entry{d->d_name, std::string()});
    }
    closedir(dir);
    std::sort(l.entries.begin(), l.entries.end(),
              [](const Entry &a, const Entry &b) { return a.host < b.host; });
    nameEntries(l.entries);
    if (listings.size() >= 8) listings.erase(listings.begin());
    listings.push_back(std::move(l));
    return &listings.back().entries;
}

// The host name in folder that a DOS component names, or empty.
std::string findComponent(const std::string &folder, const std::string &want)
{
    struct stat st;
    std::string exact = folder + (folder.back() == '/' ? "" : "/") + want;
    if (lstat(exact.c_str(), &st) == 0) return want;
    const std::vector<Entry> *entries = listFolder(folder);
    if (!entries) return std::string();
    for (const Entry &e : *entries)
        if (sameNoCase(e.host, want)) return e.host;
    for (const Entry &e : *entries)
        if (sameNoCase(e.dos, want)) return e.host;
    // DOS reads "README." as the name README with an empty extension.
    if (want.size() > 1 && want.back() == '.' && want.find_first_not_of('.') != std::string::npos)
        return findComponent(folder, want.substr(0, want.size() - 1));
    return std::string();
}

// The DOS name find gives for a host entry of folder.
std::string dosNameIn(const std::string &folder, const std::string &host)
{
    if (const std::vector<Entry> *entries = listFolder(folder))
        for (const Entry &e : *entries)
            if (e.host == host) return e.dos;
    return upper(host);
}

}  // namespace hostfs
