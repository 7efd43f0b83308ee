// What a write-back costs: the calls of the old one (the file emptied and
// written in place in 16 KB pieces, then synced) beside today's (a new file
// written, synced, renamed over the file, the folder synced), and what the
// user waits for, a switch with F1/F2 from a changed file (written back,
// the other loaded and drawn), on a tmpfs and on the disk.  Medians of many
// rounds, in milliseconds.  Prints figures; asserts nothing.
//
//     build/bench_writeback [ROUNDS]     (default 40)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/fs/internal.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"

namespace {

double now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2] * 1000;
}

std::string textOf(size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; i++) text += "rem line " + std::to_string(i) + " of the bench\r\n";
    return text;
}

void write(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The write-back as it was: emptied, written in pieces, synced.
void oldWriteBack(const std::string &path, const std::string &text)
{
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (size_t at = 0; at < text.size(); at += 16384)
        if (::write(fd, text.data() + at, std::min<size_t>(16384, text.size() - at)) < 0) break;
    (void)!fsync(fd);
    close(fd);
}

void measure(const char *where, const std::string &base, size_t size, int rounds)
{
    char pattern[256];
    snprintf(pattern, sizeof pattern, "%s/bootpad-bench-XXXXXX", base.c_str());
    if (!mkdtemp(pattern)) {
        printf("%s: no folder\n", where);
        return;
    }
    std::string root = pattern, text = textOf(size);
    write(root + "/CONFIG.SYS", text);
    write(root + "/AUTOEXEC.BAT", text);
    std::vector<double> before, after, switches;
    for (int i = 0; i < rounds; i++) {
        double t0 = now();
        oldWriteBack(root + "/CONFIG.SYS", text);
        double t1 = now();
        bool undated;
        hostfs::replaceHostFile(root + "/CONFIG.SYS", -1, text, nullptr, false, undated);
        double t2 = now();
        before.push_back(t1 - t0);
        after.push_back(t2 - t1);
    }
    headless::reset();
    headless::setStartFolder(root);
    if (headless::start(nullptr)) {
        for (int i = 0; i < rounds; i++) {
            headless::pushText("x");
            headless::run();
            headless::pushKey(i % 2 ? 0x3B00 : 0x3C00);  // F1, F2
            double t0 = now();
            headless::run();
            switches.push_back(now() - t0);
        }
        headless::pushKey(0x1000);  // Alt-Q
        headless::run();
    }
    printf("%-6s %5zu KB  write-back before %7.3f ms  after %7.3f ms  F1/F2 switch %7.3f ms\n", where,
           size / 1024, median(before), median(after), median(switches));
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 40;
    printf("write-back of a changed file, median of %d rounds (before: emptied and written in\n"
           "place; after: a new file synced, renamed over it, its folder synced)\n", rounds);
    for (size_t size : {4096u, 61440u}) {
        measure("tmpfs", "/dev/shm", size, rounds);
        measure("disk", "/var/tmp", size, rounds);
    }
    return 0;
}
