// How long a folder of many long names takes: bootpad's first screen with
// them beside the start-up files in the drive root, a find-first/next walk
// of the whole folder (every name gets its short alias on the way), and the
// Open File dialog.  Prints figures; fails only when the program did not
// start or the walk missed names, never on a time.
//
//     build/bench_listing [COUNT]     (default 100,000)
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/headless/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace {

double now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void write(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

int main(int argc, char **argv)
{
    long count = argc > 1 ? atol(argv[1]) : 100000;
    char pattern[] = "/tmp/bootpad-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string root = pattern;
    // Lower-case start-up files: found only through the folder's listing.
    write(root + "/config.sys", "FILES=30\r\n");
    write(root + "/autoexec.bat", "@ECHO OFF\r\n");
    double made = now();
    for (long i = 0; i < count; i++) {
        char name[64];
        snprintf(name, sizeof name, "/long file name %06ld.text", i);
        write(root + name, "");
    }
    printf("folder of %ld long names made in %.1f s\n", count, now() - made);

    headless::reset();
    headless::setStartFolder(root);
    double t0 = now();
    bool started = headless::start(nullptr);
    double t1 = now();
    printf("first screen: %.3f s%s\n", t1 - t0, started ? "" : " (the program ended)");
    bool ok = started;

    FindRecord record;
    long found = 0;
    double t2 = now();
    for (int r = findFirst("C:\\*.*", 0x16, &record); r == 0; r = findNext(&record)) found++;
    double t3 = now();
    printf("find first/next over the root: %ld names in %.3f s\n", found, t3 - t2);
    // The start-up files and the long names at least (snapshots come too).
    if (found < count + 2) {
        fprintf(stderr, "bench_listing: the walk found %ld names of %ld\n", found, count + 2);
        ok = false;
    }

    headless::pushKey(keyPair(SCAN_F3, 0));  // the Open File dialog
    headless::pushKey(ESC_KEY_PAIR);
    double t4 = now();
    headless::run();
    printf("Open File dialog opened and left: %.3f s\n", now() - t4);
    headless::pushKey(keyPair(SCAN_ALT_Q, 0));
    headless::run();

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return ok ? 0 : 1;
}
