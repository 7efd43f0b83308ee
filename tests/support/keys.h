// BIOS key pairs for scripted tests: scan code high, character low.
#ifndef BOOTPAD_TEST_KEYS_H
#define BOOTPAD_TEST_KEYS_H

#include <stdint.h>

namespace keys {
constexpr uint16_t ENTER = 0x1C0D, TAB = 0x0F09, BACKSPACE = 0x0E08, ESC = 0x011B,
                   CTRL_ENTER = 0x1C0A;
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00,
                   F6 = 0x4000;
constexpr uint16_t HOME = 0x4700, UP = 0x4800, PGUP = 0x4900, LEFT = 0x4B00, RIGHT = 0x4D00,
                   END = 0x4F00, DOWN = 0x5000, PGDN = 0x5100, INS = 0x5200, DEL = 0x5300;
constexpr uint16_t ALT_Q = 0x1000;
constexpr uint16_t KP_PLUS = 0x4E2B, KP_MINUS = 0x4A2D;
constexpr uint16_t PLUS = 0x0D2B, MINUS = 0x0C2D;
// A printable character as its key (scan code left 0).
constexpr uint16_t ch(char c) { return (uint8_t)c; }
}  // namespace keys

#endif
