// The DOS names of a folder's entries: an 8.3 name keeps its upper-case
// form, any other gets a BASE~N.EXT alias that stays with it for the run.
// Plain code, shared by the host and Windows programs.
#ifndef BOOTPAD_DOS_NAMES_H
#define BOOTPAD_DOS_NAMES_H

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dosnames {

std::string upper(std::string s);

struct Entry {
    std::string host;
    std::string dos;
};

// The aliases given in one folder during the run.
struct FolderNames {
    std::unordered_map<std::string, std::string> aliases;  // host name -> alias
    std::unordered_set<std::string> given;                 // every alias given
    std::unordered_map<std::string, unsigned> nextNumber;  // prefix.ext -> next N
};

// Whether name is a valid 8.3 name (in any case).
bool isValidDosName(const std::string &name);

// Whether the alias a listing could give host might be alias.
bool mayBeAliasOf(const std::string &host, const std::string &alias);

// Gives each entry of a folder, sorted by host name, its DOS name: the one
// names.aliases holds for it already, else its own or a new alias.
void nameEntries(FolderNames &names, std::vector<Entry> &entries);

}  // namespace dosnames

#endif
