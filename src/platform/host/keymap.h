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
// A whole byte sequence as a terminal sends it: one character, ESC and a
// character (Alt), or one of the keypad sequences.
uint16_t forSequence(const char *bytes);

}  // namespace hostkeys

#endif
