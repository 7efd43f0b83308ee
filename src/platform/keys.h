// The BIOS keyboard codes: a key is the pair INT 16h gives, scan code in the
// high byte and character in the low byte.  The core knows an extended key
// (character 0 or 224) by its scan code, every other key by its character
// (the keypad's + and - by both).  The one list of them: for the core, for
// the backends that make pairs (the terminal's key parser and key map, the
// headless screen) and for the tests' scripts.
#ifndef BOOTPAD_KEYS_H
#define BOOTPAD_KEYS_H

#include <stdint.h>

enum {
    // Characters.
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_CTRL_ENTER = 10,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_EXTENDED = 224,

    // Scan codes of the PC's US keyboard.
    SCAN_ESC = 0x01,
    SCAN_MINUS = 0x0C,
    SCAN_EQUALS = 0x0D,
    SCAN_BACKSPACE = 0x0E,
    SCAN_TAB = 0x0F,
    SCAN_ALT_Q = 0x10,
    SCAN_ENTER = 0x1C,
    SCAN_KEYPAD_SLASH = 0x35,
    SCAN_KEYPAD_STAR = 0x37,
    SCAN_F1 = 0x3B,
    SCAN_F2 = 0x3C,
    SCAN_F3 = 0x3D,
    SCAN_F4 = 0x3E,
    SCAN_F5 = 0x3F,
    SCAN_F6 = 0x40,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_KEYPAD_MINUS = 0x4A,
    SCAN_LEFT = 0x4B,
    SCAN_KEYPAD_FIVE = 0x4C,
    SCAN_RIGHT = 0x4D,
    SCAN_KEYPAD_PLUS = 0x4E,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INS = 0x52,
    SCAN_DEL = 0x53,
    SCAN_F11 = 0x85,
};

// The pair of a scan code and a character.
constexpr uint16_t keyPair(int scan, int character)
{
    return (uint16_t)((scan & 0xFF) << 8 | (character & 0xFF));
}

// Whole pairs made or expected in more than one place.
constexpr uint16_t ESC_KEY_PAIR = keyPair(SCAN_ESC, KEY_ESC);
constexpr uint16_t ENTER_KEY_PAIR = keyPair(SCAN_ENTER, KEY_ENTER);
constexpr uint16_t TAB_KEY_PAIR = keyPair(SCAN_TAB, KEY_TAB);

#endif
