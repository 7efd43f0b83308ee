// Terminal keys as PC BIOS key pairs (scan code high, character low): the
// characters, the cursor block and the function keys with their modifiers,
// for the parser of the terminal's input (keyparse.h).  Host-only.
#ifndef BOOTPAD_KEYMAP_H
#define BOOTPAD_KEYMAP_H

#include <stdint.h>

namespace hostkeys {

// A typed character (Unicode); alt when it came right after an Esc.
uint16_t forCharacter(uint32_t ch, bool alt);
// Modifiers as the terminal reports them (xterm's parameter less one:
// 1 Shift, 2 Alt, 4 Ctrl, 8 Meta).  Shift alone gives the plain key.
enum { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4, MOD_META = 8 };
// A key of the cursor block by its plain scan code (Home 47h ... Del 53h)
// with modifiers; 0 when the PC has no such key.
uint16_t forCursorKey(int plainScan, int modifiers);
// F1 to F12 with modifiers; 0 when the PC has no such key.
uint16_t forFunctionKey(int n, int modifiers);

}  // namespace hostkeys

#endif
