// Host memory blocks: the data heap of the platform interface over malloc,
// with the limits the headless backend sets for tests.  Host-only.
#ifndef BOOTPAD_HOSTMEM_H
#define BOOTPAD_HOSTMEM_H

#include <stdint.h>

namespace hostmem {

// Size of the block largestFreeBlock hands out; 0 = none.
void setLargestBlock(uint16_t size);
// allocateBlock and resizeBlock fail from their n-th call on; 0 = never.
void failAllocationsFrom(int n);
// Starts counting allocation calls again from 0.
void resetCount();
// Blocks handed out and not given back.
int liveBlocks();
// Gives back every live block (what a stopped run left behind).
void releaseAll();
// Limits back to the defaults (65,535 bytes, no failures), count 0.
void reset();

}  // namespace hostmem

#endif
