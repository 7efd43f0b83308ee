// The BIOS keyboard codes bootpad acts on.  An extended key (character 0 or
// 224) is known by its scan code, every other key by its character.
#ifndef BOOTPAD_KEYS_H
#define BOOTPAD_KEYS_H

enum {
    KEY_CTRL_ENTER = 10,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_EXTENDED = 224,

    SCAN_ALT_Q = 0x10,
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
    SCAN_RIGHT = 0x4D,
    SCAN_KEYPAD_PLUS = 0x4E,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INS = 0x52,
    SCAN_DEL = 0x53,

    // Esc as a whole BIOS pair: scan code 1, character 27.
    ESC_KEY_PAIR = 0x011B,
};

#endif
