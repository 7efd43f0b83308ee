// DOS paths to host paths and back.  A DOS path is resolved one component at
// a time: the exact host name first, then a case-blind scan of the folder,
// then the short aliases given to names that are not valid 8.3 names.
#include <errno.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/host/fat/drive.h"
#include "platform/host/fs/internal.h"

namespace hostfs {


static bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A DOS path to its host path.  The last component may be missing when
// allowMissing is set; it then keeps the name as given.
bool resolve(const char *path, Resolved &r, bool allowMissing)
{
    if (!path) {
        errno = ENOENT;
        return false;
    }
    const char *p = path;
    r.driveNumber = fileSystem.currentDrive;
    if (p[0] != 0 && p[1] == ':') {
        char letter = p[0];
        if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 32);
        r.driveNumber = letter - 'A' + 1;
        p += 2;
    }
    r.drive = driveNumber(r.driveNumber);
    if (!r.drive) {
        errno = ENODEV;
        return false;
    }
    if (path[0] == 0) {
        errno = ENOENT;
        return false;
    }
    if (isSeparator(*p))
        r.parts.clear();
    else
        r.parts = r.drive->cwd;
    std::vector<std::string> components;
    while (*p) {
        while (isSeparator(*p)) p++;
        const char *start = p;
        while (*p && !isSeparator(*p)) p++;
        if (p > start) components.push_back(std::string(start, p));
    }
    r.exists = true;
    for (size_t i = 0; i < components.size(); i++) {
        const std::string &c = components[i];
        if (c == ".") continue;
        if (c == "..") {
            if (!r.parts.empty()) r.parts.pop_back();
            continue;
        }
        if (i + 1 == components.size()) {
            // A file held for the run stays the host file it was held as,
            // whatever its name finds in the folder now.
            r.key = heldKey(r.driveNumber, r.parts, c);
            r.held = findHeld(r.key);
            if (r.held >= 0) {
                const std::string &host = heldHost(r.held);
                r.parts.push_back(host.substr(host.rfind('/') + 1));
                r.host = host;
                struct stat st;
                r.exists = lstat(host.c_str(), &st) == 0;
                return true;
            }
        }
        std::string found = findComponent(joinHost(r.drive->root, r.parts), c);
        if (found.empty()) {
            if (i + 1 < components.size() || !allowMissing) {
                errno = ENOENT;
                return false;
            }
            std::string name = c;
            while (name.size() > 1 && name.back() == '.') name.pop_back();
            r.parts.push_back(name);
            r.exists = false;
            break;
        }
        r.parts.push_back(found);
    }
    r.host = joinHost(r.drive->root, r.parts);
    return true;
}

std::string dosForm(const Drive &drive, char letter, const std::vector<std::string> &parts)
{
    std::string out(1, letter);
    out += ":\\";
    std::string folder = drive.root;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) out += '\\';
        out += dosNameIn(folder, parts[i]);
        folder = joinHost(folder, {parts[i]});
    }
    return out;
}

bool onImage(const char *path, std::vector<std::string> &parts)
{
    if (!fatdrive::active() || !path || !path[0]) return false;
    const char *p = path;
    int number = fileSystem.currentDrive;
    if (p[0] != 0 && p[1] == ':') {
        char letter = p[0];
        if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 32);
        number = letter - 'A' + 1;
        p += 2;
    }
    if (number != 3) return false;
    if (isSeparator(*p))
        parts.clear();
    else
        parts = fileSystem.driveC.cwd;
    while (*p) {
        while (isSeparator(*p)) p++;
        const char *start = p;
        while (*p && !isSeparator(*p)) p++;
        std::string c(start, p);
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    return true;
}

std::string heldKey(int drive, const std::vector<std::string> &folder, const std::string &name)
{
    std::string key(1, (char)('A' + drive - 1));
    key += ':';
    for (const std::string &part : folder) key += "/" + part;
    std::string last = upper(name);
    while (last.size() > 1 && last.back() == '.') last.pop_back();
    return key + "/" + last;
}

std::string lastName(const Resolved &r)
{
    return r.parts.empty() ? std::string() : r.parts.back();
}

}  // namespace hostfs
