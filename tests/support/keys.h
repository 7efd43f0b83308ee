// BIOS key pairs for scripted tests: scan code high, character low, made of
// the program's own names for them (platform/keys.h).
#ifndef BOOTPAD_TEST_KEYS_H
#define BOOTPAD_TEST_KEYS_H

#include <stdint.h>

#include "platform/keys.h"

namespace keys {
constexpr uint16_t ENTER = ENTER_KEY_PAIR, TAB = TAB_KEY_PAIR,
                   BACKSPACE = keyPair(SCAN_BACKSPACE, KEY_BACKSPACE), ESC = ESC_KEY_PAIR,
                   CTRL_ENTER = keyPair(SCAN_ENTER, KEY_CTRL_ENTER);
constexpr uint16_t F1 = keyPair(SCAN_F1, 0), F2 = keyPair(SCAN_F2, 0), F3 = keyPair(SCAN_F3, 0),
                   F4 = keyPair(SCAN_F4, 0), F5 = keyPair(SCAN_F5, 0), F6 = keyPair(SCAN_F6, 0);
constexpr uint16_t HOME = keyPair(SCAN_HOME, 0), UP = keyPair(SCAN_UP, 0),
                   PGUP = keyPair(SCAN_PGUP, 0), LEFT = keyPair(SCAN_LEFT, 0),
                   RIGHT = keyPair(SCAN_RIGHT, 0), END = keyPair(SCAN_END, 0),
                   DOWN = keyPair(SCAN_DOWN, 0), PGDN = keyPair(SCAN_PGDN, 0),
                   INS = keyPair(SCAN_INS, 0), DEL = keyPair(SCAN_DEL, 0);
constexpr uint16_t ALT_Q = keyPair(SCAN_ALT_Q, 0);
constexpr uint16_t KP_PLUS = keyPair(SCAN_KEYPAD_PLUS, '+'),
                   KP_MINUS = keyPair(SCAN_KEYPAD_MINUS, '-');
// The + and - of the main keyboard, on the = and - keys.
constexpr uint16_t PLUS = keyPair(SCAN_EQUALS, '+'), MINUS = keyPair(SCAN_MINUS, '-');
// A printable character as its key (scan code left 0).
constexpr uint16_t ch(char c) { return (uint8_t)c; }
}  // namespace keys

#endif
