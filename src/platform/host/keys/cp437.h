// Code page 437, the PC's character set, as the terminal draws it: each
// code as its Unicode glyph, and for terminals without Unicode a line-drawing
// (ACS) letter or a plain ASCII stand-in.  Host-only.
#ifndef BOOTPAD_CP437_H
#define BOOTPAD_CP437_H

#include <stdint.h>

namespace cp437 {

// The glyph of a code; 0 and 255 are blanks.
uint32_t toUnicode(uint8_t code);
// The code whose glyph is ch (ASCII as itself), or -1.
int fromUnicode(uint32_t ch);
// The VT100 line-drawing letter for box and shade characters, else 0.
char acsLetter(uint8_t code);
// A printable ASCII character standing in for the glyph.
char asciiStandIn(uint8_t code);
// A character of the Basic Multilingual Plane in UTF-8: its length.
int utf8(uint32_t ch, char out[3]);

}  // namespace cp437

#endif
