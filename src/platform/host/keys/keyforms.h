// What the parser of terminal input (keyparse.cpp) and the naming of its
// sequences (keyforms.cpp) share.  Internal to src/platform/host.
#ifndef BOOTPAD_KEYFORMS_H
#define BOOTPAD_KEYFORMS_H

#include <stddef.h>
#include <stdint.h>

namespace keyparse {

// Markers of a bracketed paste; no BIOS pair has these values.
const uint16_t PASTE_BEGIN = 0xFFFE, PASTE_END = 0xFFFD;

// The whole sequence s (ESC [ ... or ESC O ...) as a key; 0 when it names
// none.  alt: it came after an extra Esc.
uint16_t nameSequence(const unsigned char *s, size_t n, bool alt);

}  // namespace keyparse

#endif
