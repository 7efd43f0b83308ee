// Whether the volume's chains stand apart: a file that shares clusters with
// another (an image a crash or a broken tool left so) is not written to,
// since freeing its old chain would free the other's clusters as well.
#include <string.h>

#include <new>

#include "platform/host/fat/volume_internal.h"

namespace fat {

Result Volume::chainsApart(std::string &fault) const
{
    // One owner a cluster: the index of the name that reached it first, 0
    // for none.  Four bytes a cluster, never more than the FAT holds.
    std::vector<uint32_t> owner;
    std::vector<std::string> names(1);
    try {
        owner.assign((size_t)clusterCount + 2, 0);
    } catch (const std::bad_alloc &) {
        fault = "not enough memory to check its chains";
        return ENOMEM;
    }
    struct Dir {
        uint32_t cluster;
        std::string path;
    };
    std::vector<Dir> pending{{rootDir(), ""}};
    // A damaged entry's name may hold any byte: the message stays one line.
    auto shown = [](std::string name) {
        for (char &c : name)
            if ((unsigned char)c < 32 || c == 127) c = '?';
        return name;
    };
    // A chain's clusters, each taken for one name; false when another had it.
    auto claim = [&](uint32_t first, const std::string &name) {
        std::vector<uint32_t> clusters;
        if (chain(first, clusters)) return true;  // broken or looping: read as far as it goes
        names.push_back(name);
        for (uint32_t c : clusters) {
            if (owner[c]) {
                fault = (name == names[owner[c]] ? shown(name) + " runs into itself"
                                                 : shown(names[owner[c]]) + " and " + shown(name) +
                                                       " share clusters") +
                        " (the file system is damaged; run fsck.fat or CHKDSK on it first)";
                return false;
            }
            owner[c] = (uint32_t)(names.size() - 1);
        }
        return true;
    };
    if (type == 32 && !claim(rootCluster, "the root folder")) return EIO;
    while (!pending.empty()) {
        Dir dir = pending.back();
        pending.pop_back();
        std::vector<Entry> entries;
        if (list(dir.cluster, entries)) continue;
        for (const Entry &e : entries) {
            if (e.raw[DIR_NAME] == '.' || e.cluster() == 0) continue;
            std::string path = dir.path + e.name();
            if (!claim(e.cluster(), path)) return EIO;
            if (e.attributes() & ATTR_DIR) pending.push_back({e.cluster(), path + "\\"});
        }
    }
    return 0;
}

}  // namespace fat
