// The DOS heap's set-up and its one tuning figure; memory.cpp is plain C++
// so that the host tests can run it over an arena of their own.
#ifndef BOOTPAD_DOS_HEAP_H
#define BOOTPAD_DOS_HEAP_H

#include <stdint.h>

// Left free above the text buffer: the open-file table (164 bytes a file),
// a dialog's 4,000-byte screen copy, the "Files Open:" list and two
// directory listings of 1,000 entries (14,000 bytes each).
enum { HEAP_RESERVE = 36864 };

// The arena the blocks are cut from: one free block at first.
void initialiseHeap(void *start, uint32_t bytes);

#endif
