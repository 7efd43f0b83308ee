// The DOS heap's set-up; memory.cpp is plain C++
// so that the host tests can run it over an arena of their own.
#ifndef BOOTPAD_DOS_HEAP_H
#define BOOTPAD_DOS_HEAP_H

#include <stdint.h>

// The arena the blocks are cut from: one free block at first.
void initialiseHeap(void *start, uint32_t bytes);
// What largestFreeBlock leaves free at the top of the arena from now on, for
// the far blocks DOS has no room for (0 by default).
void reserveHeap(uint16_t bytes);

#endif
