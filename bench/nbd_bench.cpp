// What an image of an emulator's format costs at start-up beside a raw
// one: starting bootpad's qemu-nbd on it and connecting (socket activation,
// the image opened by QEMU, the NBD handshake), reading its boot sector,
// and at exit disconnecting and waiting for qemu-nbd to end.  Prints
// medians; asserts nothing.
//
//     build/bench_nbd IMAGE FORMAT [RUNS]     (FORMAT as qemu names it; 20 runs)
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "timing.h"
#include "platform/host/image/nbd.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s IMAGE FORMAT [RUNS]\n", argv[0]);
        return 2;
    }
    int runs = argc > 3 ? atoi(argv[3]) : 20;
    std::vector<double> opens, reads, closes;
    for (int i = 0; i < runs; i++) {
        nbdimage::Connection c;
        std::string error;
        double t0 = now();
        if (!nbdimage::open(argv[1], argv[2], argv[2], c, error)) {
            fprintf(stderr, "bench_nbd: %s\n", error.c_str());
            return 1;
        }
        double t1 = now();
        char boot[512];
        nbdimage::read(c, 0, boot, sizeof boot);
        double t2 = now();
        nbdimage::close(c);
        double t3 = now();
        opens.push_back(t1 - t0);
        reads.push_back(t2 - t1);
        closes.push_back(t3 - t2);
    }
    printf("qemu-nbd on a %s image, median of %d: started and connected %.2f ms, "
           "boot sector read %.3f ms, disconnected and ended %.2f ms\n",
           argv[2], runs, medianMs(opens), medianMs(reads), medianMs(closes));
    return 0;
}
