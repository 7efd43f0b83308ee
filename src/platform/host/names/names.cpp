// The DOS names of a folder's entries: valid 8.3 names keep their
// upper-case form, every other name gets a BASE~N.EXT alias.  Plain code,
// shared by the host and Windows programs.
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/host/names/names.h"

namespace dosnames {

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    return s;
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

bool isValidDosName(const std::string &name)
{
    return valid83(name);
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

// The base and extension an alias of host is made from: leading dots
// dropped, the last dot parts them, the extension cut to three.
static void aliasParts(const std::string &host, std::string &base, std::string &ext)
{
    size_t lead = host.find_first_not_of('.');
    std::string h = lead == std::string::npos ? "" : host.substr(lead);
    size_t dot = h.rfind('.');
    base = aliasPart(h.substr(0, dot));
    ext = dot == std::string::npos ? "" : aliasPart(h.substr(dot + 1));
    if (ext.size() > 3) ext.resize(3);
    if (base.empty()) base = "_";
}

// Whether host's alias, should the listing give it one, could be alias (a
// name in capitals): it could when alias has the form PREFIX~N.EXT, N from
// 1 up, host's base as an alias shows it, cut to leave room for ~N, is
// PREFIX and its extension is EXT.  Errs towards yes; never says no to an
// alias the listing could give.
bool mayBeAliasOf(const std::string &host, const std::string &alias)
{
    size_t dot = alias.rfind('.');
    std::string base = alias.substr(0, dot), ext = dot == std::string::npos ? "" : alias.substr(dot + 1);
    size_t tilde = base.rfind('~');
    if (tilde == std::string::npos || tilde + 1 >= base.size() || base[tilde + 1] == '0' ||
        base.find_first_not_of("0123456789", tilde + 1) != std::string::npos)
        return false;
    std::string prefix = base.substr(0, tilde);
    std::string hostBase, hostExt;
    aliasParts(host, hostBase, hostExt);
    // The alias keeps as much of the base as leaves room for ~N in eight.
    size_t kept = 8 - std::min(base.size() - tilde, (size_t)7);
    return hostExt == ext && hostBase.substr(0, kept) == prefix;
}

// The DOS names of a folder's entries, given sorted by host name.  An alias
// once given stays with its host name for the run, and is never given to
// another name even after its own has gone: a record opened as LONGNA~1.TXT
// must not turn into another file.  Valid 8.3 names keep their upper-case
// form (the first of names equal but for case only) unless that form is an
// alias already given; every other name gets BASE~N.EXT with the lowest N
// not yet given under that prefix, counted on so a folder of many similar
// names is named in n log n.
void nameEntries(FolderNames &names, std::vector<Entry> &entries)
{
    std::unordered_set<std::string> taken;
    std::vector<bool> named(entries.size(), false);
    for (size_t i = 0; i < entries.size(); i++) {
        auto given = names.aliases.find(entries[i].host);
        if (given == names.aliases.end()) continue;
        entries[i].dos = given->second;
        named[i] = true;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        const std::string &h = entries[i].host;
        if (named[i] || !valid83(h)) continue;
        std::string u = upper(h);
        if (names.given.count(u) || !taken.insert(u).second) continue;
        entries[i].dos = u;
        named[i] = true;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        if (named[i]) continue;
        std::string base, ext;
        aliasParts(entries[i].host, base, ext);
        std::string key = base.substr(0, 6) + "." + ext;
        unsigned &next = names.nextNumber[key];
        for (unsigned n = next ? next : 1;; n++) {
            std::string suffix = "~" + std::to_string(n);
            std::string candidate = base.substr(0, 8 - std::min(suffix.size(), (size_t)7)) + suffix;
            if (!ext.empty()) candidate += "." + ext;
            if (!taken.count(candidate) && names.given.insert(candidate).second) {
                taken.insert(candidate);
                names.aliases[entries[i].host] = candidate;
                entries[i].dos = candidate;
                next = n + 1;
                break;
            }
        }
    }
}

}  // namespace dosnames
