// The DOS heap's set-up and its one tuning figure; memory.cpp is plain C++
// so that the host tests can run it over an arena of their own.
#ifndef BOOTPAD_DOS_HEAP_H
#define BOOTPAD_DOS_HEAP_H

#include <stdint.h>

// Left free above the text buffer: the open-file table (164 bytes a file),
// a dialog's 4,000-byte screen copy, the "Files Open:" list and the two
// directory listings of the Open File dialog, 1,000 entries between them
// with room to spare (14 bytes each).  Every byte more here is a byte less
// for the text: this way a 24 KB WIN.INI still loads.
enum { HEAP_RESERVE = 24576 };

// The arena the blocks are cut from: one free block at first.
void initialiseHeap(void *start, uint32_t bytes);

#endif
