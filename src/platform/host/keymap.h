// Terminal keys as PC BIOS key pairs (scan code high, character low), kept
// apart from the terminal so the mapping can be tested alone.  Host-only.
#ifndef BOOTPAD_KEYMAP_H
#define BOOTPAD_KEYMAP_H

#include <stdint.h>

namespace hostkeys {

// Key codes the terminal binds to the application keypad's + and -.
enum { CODE_PAD_PLUS = 0x7E01, CODE_PAD_MINUS = 0x7E02 };
// Their byte sequences (ESC O k, ESC O m).
extern const char PAD_PLUS_SEQUENCE[];
extern const char PAD_MINUS_SEQUENCE[];

// A curses key code (KEY_UP, KEY_F(1), ... or a CODE_ above); 0 = no key.
uint16_t forKeyCode(int code);
// A key known only by its terminal description name (keyname(): "kLFT5").
uint16_t forKeyName(const char *name);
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
// A whole byte sequence as a terminal sends it: one character, ESC and a
// character (Alt), or one of the keypad sequences.
uint16_t forSequence(const char *bytes);

}  // namespace hostkeys

#endif
