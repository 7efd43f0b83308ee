/*
 * Builds FAT disk images and inspects them by running command-line tools: mkfs.fat and sfdisk to
 * make them, mtools to move files, fsck.fat and qemu-img to check and convert them. An image is a
 * path with the byte offset of its volume; make() sets that offset, and the file helpers, the
 * volume check and convertBack() rely on it. Commands pass through shell(), which hands back
 * output and status. Steps that must work go through run(), which records a test failure and
 * carries on, while queries read the status themselves.
 */
#include "support/images.h"
#include "support/tmux.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace images {

namespace {

// Environment settings put before an mtools command, with the space that parts them from it.
// MTOOLSRC=/dev/null keeps a user's own settings file from changing results.
const char *const MTOOLS = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null MTOOLS_LOWER_CASE=0 ";

// Named after the image, so work on two images does not collide: a.img with "put" gives
// a.img.put.tmp.
std::string scratch(const Image &image, const char *what)
{
    return image.path + "." + what + ".tmp";
}

// "::" is the mtools name for the image given with -i, so DOS/X.SYS becomes '::/DOS/X.SYS'.
std::string target(const std::string &dosPath)
{
    return quote("::/" + dosPath);
}

}  // namespace

time_t localMoment(int year, int month, int day, int hour, int minute)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime() work out whether summer time holds on that date.
    t.tm_isdst = -1;
    return mktime(&t);
}

const KindCase ALL_KINDS[5] = {
    {FLOPPY_FAT12, "Fat12Floppy"}, {FAT16_32MB, "Fat16"},      {FAT32_600MB, "Fat32"},
    {MBR_PRIMARY, "MbrPrimary"},   {MBR_LOGICAL, "MbrLogical"},
};

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'.
std::string quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string shell(const std::string &command, int *status)
{
    return tmux::run(command + " 2>&1", status);
}

// mtools reads the number after @@ as a byte offset: a volume at sector 2048 gives @@1048576.
std::string Image::drive() const
{
    return quote(path + "@@" + std::to_string(offset));
}

static void run(const std::string &command)
{
    int status = 0;
    std::string out = shell(command, &status);
    if (status != 0) ADD_FAILURE() << command << " failed (" << status << "): " << out;
}

// Start and size in sectors of partition n, from sfdisk's dump.
static void partitionOf(const std::string &path, int n, uint64_t &start, uint64_t &size)
{
    std::string dump = shell("sfdisk -d " + quote(path));
    // sfdisk names a partition by the image path with its number after it. The path's special
    // characters are escaped, so the dot in a.img matches a dot alone.
    std::regex line(std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                    std::to_string(n) + R"( : start= *([0-9]+), size= *([0-9]+))");
    std::smatch m;
    if (!std::regex_search(dump, m, line)) {
        ADD_FAILURE() << "no partition " << n << " in " << dump;
        start = size = 0;
        return;
    }
    start = std::stoull(m[1]);
    size = std::stoull(m[2]);
}

Image make(Kind kind, const std::string &path)
{
    Image image;
    image.path = path;
    std::string p = quote(path);
    // Fixed volume ids and no clock in the boot sector: runs compare alike.
    std::string mkfs = "mkfs.fat --invariant ";
    switch (kind) {
    case FLOPPY_FAT12:
        run(mkfs + "-C " + p + " 1440");
        break;
    case FAT16_32MB:
        run("truncate -s 32M " + p + " && " + mkfs + "-F 16 " + p);
        break;
    case FAT32_600MB:
        run("truncate -s 600M " + p + " && " + mkfs + "-F 32 " + p);
        break;
    case MBR_PRIMARY:
    case MBR_LOGICAL: {
        bool logical = kind == MBR_LOGICAL;
        // The logical layout in sectors: 16M is 32768, so the first partition ends where the next
        // begins, 2048 + 32768 = 34816; the logical volume lies 2048 further in, at 36864.
        std::string table = logical ? "label: dos\\nstart=2048, size=16M, type=83\\n"
                                      "start=34816, type=5\\nstart=36864, type=6\\n"
                                    : "label: dos\\nstart=2048, type=6\\n";
        run("truncate -s " + std::string(logical ? "64M " : "48M ") + p + " && printf '" + table +
            "' | sfdisk -q " + p);
        uint64_t start, size;
        // Logical partitions are numbered from 5, however few primary ones there are.
        partitionOf(path, logical ? 5 : 1, start, size);
        // Three units meet here: --offset takes sectors, the size is in blocks of 1024 bytes,
        // hence the half, and image.offset is in bytes.
        run(mkfs + "-F 16 --offset=" + std::to_string(start) + " " + p + " " + std::to_string(size / 2));
        image.offset = start * 512;
        break;
    }
    }
    return image;
}

void put(const Image &image, const std::string &dosPath, const std::string &bytes, time_t when)
{
    std::string local = scratch(image, "put");
    std::ofstream(local, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
    // Zero means no date asked for; otherwise the local copy is stamped and -m makes mcopy carry
    // that time over.
    if (when) {
        struct timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, local.c_str(), times, 0);
    }
    run(std::string(MTOOLS) + "mcopy -o -D o " + (when ? "-m " : "") + "-i " + image.drive() + " " +
        quote(local) + " " + target(dosPath));
    remove(local.c_str());
}

std::string get(const Image &image, const std::string &dosPath, bool *ok)
{
    std::string local = scratch(image, "get");
    // A file left from an earlier call must not be read as the result of a copy that fails.
    remove(local.c_str());
    int status = 0;
    shell(std::string(MTOOLS) + "mcopy -n -i " + image.drive() + " " + target(dosPath) + " " +
              quote(local),
          &status);
    std::ifstream in(local, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    remove(local.c_str());
    // An empty file and a failed copy both return an empty string; ok tells them apart.
    if (ok) *ok = status == 0 && in.good();
    return status == 0 ? bytes.str() : std::string();
}

bool exists(const Image &image, const std::string &dosPath)
{
    int status = 0;
    shell(std::string(MTOOLS) + "mdir -a -i " + image.drive() + " " + target(dosPath), &status);
    return status == 0;
}

void makeDir(const Image &image, const std::string &dosPath)
{
    run(std::string(MTOOLS) + "mmd -i " + image.drive() + " " + target(dosPath));
}

std::string attributes(const Image &image, const std::string &dosPath)
{
    int status = 0;
    std::string out = shell(std::string(MTOOLS) + "mattrib -i " + image.drive() + " " + target(dosPath),
                            &status);
    // The letters stand before the "::" of the path, padded with blanks that are dropped below.
    size_t at = out.find("::");
    if (status != 0 || at == std::string::npos) return std::string();
    std::string letters;
    for (size_t i = 0; i < at; i++)
        if (out[i] != ' ') letters += out[i];
    return letters;
}

std::string stamp(const Image &image, const std::string &dosPath)
{
    std::string out = shell(std::string(MTOOLS) + "mdir -a -i " + image.drive() + " " + target(dosPath));
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(([0-9]{4}-[0-9]{2}-[0-9]{2}) +([0-9]{1,2}:[0-9]{2}))")))
        return std::string();
    std::string time = m[2];
    // A one-digit hour gets a zero, 4:05 becoming 04:05, so that stamps compare as text.
    if (time.size() == 4) time = "0" + time;
    return std::string(m[1]) + " " + time;
}

std::string names(const Image &image, const std::string &dosDir)
{
    // The trailing slash of a directory goes first; otherwise the second pattern would erase its
    // whole name.
    std::string out = shell(std::string(MTOOLS) + "mdir -a -b -i " + image.drive() + " " +
                            target(dosDir) + " | sed 's,/$,,;s,.*/,,' | sort");
    return out;
}

std::string fsckProblems(const Image &image)
{
    std::string file = image.path;
    std::string copy;
    // fsck.fat expects the volume at the start of the file, so a partition is copied out first,
    // from its offset to the end of the image.
    if (image.offset) {
        copy = scratch(image, "volume");
        run("dd if=" + quote(image.path) + " of=" + quote(copy) + " bs=512 skip=" +
            std::to_string(image.offset / 512) + " conv=sparse status=none");
        file = copy;
    }
    int status = 0;
    std::string out = shell("fsck.fat -n " + quote(file), &status);
    if (!copy.empty()) remove(copy.c_str());
    if (status == 0) return std::string();
    // Empty means no problems, so a failure without output needs a text of its own.
    return out.empty() ? "fsck.fat failed" : out;
}

const FormatCase EMULATOR_FORMATS[5] = {
    {"qcow2", "Qcow2"}, {"vdi", "Vdi"}, {"vmdk", "Vmdk"}, {"vpc", "DynamicVhd"}, {"vhdx", "Vhdx"},
};

bool qemuAvailable()
{
    int status = 0;
    shell("qemu-img --version && qemu-nbd --version", &status);
    return status == 0;
}

std::string convert(const Image &raw, const std::string &format, const std::string &path)
{
    // A VHD's size is otherwise rounded to a disk geometry, cutting the
    // volume's last sectors off.
    std::string options = format == "vpc" ? "-o subformat=dynamic,force_size=on " : "";
    run("qemu-img convert -f raw -O " + format + " " + options + quote(raw.path) + " " + quote(path));
    return path;
}

Image convertBack(const std::string &path, const std::string &format, const Image &like,
                  const std::string &rawPath)
{
    remove(rawPath.c_str());
    run("qemu-img convert -f " + format + " -O raw " + quote(path) + " " + quote(rawPath));
    // The offset comes from the image it was converted from, as the raw layout is the same.
    Image out = like;
    out.path = rawPath;
    return out;
}

std::string qemuCheck(const std::string &path, const std::string &format, bool leaksAllowed)
{
    int status = 0;
    std::string out = shell("qemu-img check -f " + format + " " + quote(path), &status);
    // 0: clean; 3: leaked clusters but no corruption.
    if (status == 0 || (leaksAllowed && status == 3)) return std::string();
    return out.empty() ? "qemu-img check failed" : out;
}

std::string serversOf(const std::string &path)
{
    // qemu-nbd is given the image's real path.
    char *real = realpath(path.c_str(), nullptr);
    std::string name = real ? real : path, found;
    free(real);
    DIR *proc = opendir("/proc");
    while (struct dirent *d = proc ? readdir(proc) : nullptr) {
        if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
        std::string line = tmux::readProcFile(std::string("/proc/") + d->d_name + "/cmdline");
        std::string program = line.substr(0, line.find('\0'));
        // With no slash, rfind() gives npos and adding 1 wraps to 0, which keeps the whole name.
        program = program.substr(program.rfind('/') + 1);
        if (program == "qemu-nbd" && line.find(name) != std::string::npos) {
            // The NULs between arguments become blanks after the program name has been cut at the
            // first of them.
            for (char &c : line)
                if (c == '\0') c = ' ';
            found += std::string(d->d_name) + " " + line + "\n";
        }
    }
    if (proc) closedir(proc);
    return found;
}

}  // namespace images
