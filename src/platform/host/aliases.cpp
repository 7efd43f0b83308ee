// Host path joining and the DOS names of host entries: valid 8.3 names keep
// their upper-case form, every other name gets a BASE~N.EXT alias.
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/host/hostfs_internal.h"

namespace hostfs {

std::string joinHost(const std::string &root, const std::vector<std::string> &parts,
                     size_t count)
{
    std::string path = root;
    for (size_t i = 0; i < count; i++) {
        if (path.empty() || path.back() != '/') path += '/';
        path += parts[i];
    }
    return path;
}

std::string joinHost(const std::string &root, const std::vector<std::string> &parts)
{
    return joinHost(root, parts, parts.size());
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    return s;
}

bool sameNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && upper(a) == upper(b);
}

static bool dosNameChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

static bool valid83(const std::string &name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (unsigned char c : base)
        if (!dosNameChar(c)) return false;
    for (unsigned char c : ext)
        if (!dosNameChar(c)) return false;
    return true;
}

// Upper case, blanks and dots dropped, other characters DOS refuses as '_'.
static std::string aliasPart(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == ' ' || c == '.') continue;
        out += dosNameChar(c) ? (char)c : '_';
    }
    return upper(out);
}

// The DOS names of a folder's entries, given sorted by host name: valid 8.3
// names keep their upper-case form (the first of names equal but for case
// only), every other name gets BASE~N.EXT with the lowest free N.
void nameEntries(std::vector<Entry> &entries)
{
    // A set, not a list: a folder of thousands of names is named at once.
    std::unordered_set<std::string> taken;
    std::vector<bool> named(entries.size(), false);
    for (size_t i = 0; i < entries.size(); i++) {
        const std::string &h = entries[i].host;
        if (!valid83(h)) continue;
        std::string u = upper(h);
        if (!taken.insert(u).second) continue;
        entries[i].dos = u;
        named[i] = true;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        if (named[i]) continue;
        std::string h = entries[i].host;
        size_t lead = h.find_first_not_of('.');
        h = lead == std::string::npos ? "" : h.substr(lead);
        size_t dot = h.rfind('.');
        std::string base = aliasPart(h.substr(0, dot));
        std::string ext = dot == std::string::npos ? "" : aliasPart(h.substr(dot + 1));
        if (ext.size() > 3) ext.resize(3);
        if (base.empty()) base = "_";
        for (unsigned n = 1;; n++) {
            std::string suffix = "~" + std::to_string(n);
            std::string candidate = base.substr(0, 8 - suffix.size()) + suffix;
            if (!ext.empty()) candidate += "." + ext;
            if (taken.insert(candidate).second) {
                entries[i].dos = candidate;
                break;
            }
        }
    }
}

}  // namespace hostfs
