// Host paths joined from a folder and the names below it.
#include <string>
#include <vector>

#include "platform/host/fs/internal.h"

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

}  // namespace hostfs
