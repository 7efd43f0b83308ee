// The key translation of the terminal program.  Scan codes are those of the
// PC's US keyboard; the core tells keys apart by them only for extended keys
// (character 0) and for the keypad's + and -.
#include "platform/host/keys/keymap.h"

#include "platform/host/keys/cp437.h"
#include "platform/keys.h"

namespace hostkeys {

namespace {

// Scan codes of the printable ASCII characters 32 to 126 (shifted and
// unshifted share a key).
const uint8_t asciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

int letterScan(int letter)
{
    return asciiScan[(letter | 0x20) - 32];
}

// The cursor block: plain, with Ctrl and with Alt.
struct CursorKey {
    uint8_t plain, ctrl, alt;
};
const CursorKey cursorKeys[] = {
    {SCAN_HOME, 0x77, 0x97}, {SCAN_UP, 0x8D, 0x98},    {SCAN_PGUP, 0x84, 0x99},
    {SCAN_LEFT, 0x73, 0x9B}, {SCAN_RIGHT, 0x74, 0x9D}, {SCAN_END, 0x75, 0x9F},
    {SCAN_DOWN, 0x91, 0xA0}, {SCAN_PGDN, 0x76, 0xA1},  {SCAN_INS, 0x92, 0xA2},
    {SCAN_DEL, 0x93, 0xA3},
};

// F1 to F12 plain, shifted, with Ctrl and with Alt.
uint16_t functionKey(int n)
{
    static const uint8_t eleven[4] = {SCAN_F11, 0x87, 0x89, 0x8B};
    static const uint8_t ten[4] = {SCAN_F1, 0x54, 0x5E, 0x68};
    int group = (n - 1) / 12, key = (n - 1) % 12;
    // xterm's F37 to F48 are Ctrl-Shift: taken as Ctrl.
    if (group == 3) group = 2;
    else if (group == 4) group = 3;
    else if (group > 4) return 0;
    if (key < 10) return keyPair(ten[group] + key, 0);
    return keyPair(eleven[group] + key - 10, 0);
}

// The PC's group of a modifier set: 0 plain, 1 Shift, 2 Ctrl, 3 Alt; -1
// for Ctrl with Alt, which the PC gives no code.  Meta counts as Alt, Shift
// with Ctrl or Alt as those alone.
int modifierGroup(int modifiers)
{
    bool alt = modifiers & (MOD_ALT | MOD_META), ctrl = modifiers & MOD_CTRL;
    if (ctrl && alt) return -1;
    if (ctrl) return 2;
    if (alt) return 3;
    return modifiers & MOD_SHIFT ? 1 : 0;
}

}  // namespace

uint16_t forCursorKey(int plainScan, int modifiers)
{
    int group = modifierGroup(modifiers);
    if (group < 0 || modifiers > 15) return 0;
    for (const CursorKey &k : cursorKeys) {
        if (k.plain != plainScan) continue;
        if (group == 2) return keyPair(k.ctrl, 0);
        if (group == 3) return keyPair(k.alt, 0);
        return keyPair(k.plain, 0);
    }
    return 0;
}

uint16_t forFunctionKey(int n, int modifiers)
{
    int group = modifierGroup(modifiers);
    if (group < 0 || modifiers > 15 || n < 1 || n > 12) return 0;
    // functionKey counts F13 to F24 as Shift, F25 to F36 as Ctrl and F49
    // to F60 as Alt.
    static const int first[4] = {0, 12, 24, 48};
    return functionKey(first[group] + n);
}

uint16_t forCharacter(uint32_t ch, bool alt)
{
    if (alt) {
        if (ch == '+' || ch == '=') return keyPair(SCAN_KEYPAD_PLUS, '+');
        if (ch == '-') return keyPair(SCAN_KEYPAD_MINUS, '-');
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
            return keyPair(letterScan((int)ch), 0);
        if (ch >= '1' && ch <= '9') return keyPair(0x78 + (int)(ch - '1'), 0);
        if (ch == '0') return keyPair(0x81, 0);
        return 0;
    }
    switch (ch) {
    case 0: return keyPair(0x03, 0);
    case 8: case 127: return keyPair(SCAN_BACKSPACE, KEY_BACKSPACE);
    case 9: return TAB_KEY_PAIR;
    case 10: return keyPair(SCAN_ENTER, KEY_CTRL_ENTER);
    case 13: return ENTER_KEY_PAIR;
    case 27: return ESC_KEY_PAIR;
    case 28: return keyPair(0x2B, 28);
    case 29: return keyPair(0x1B, 29);
    case 30: return keyPair(0x07, 30);
    case 31: return keyPair(0x0C, 31);
    default: break;
    }
    if (ch < 27) return keyPair(letterScan((int)('a' + ch - 1)), (int)ch);
    if (ch < 127) return keyPair(asciiScan[ch - 32], (int)ch);
    int code = cp437::fromUnicode(ch);
    return code < 0 ? 0 : keyPair(0, code);
}

}  // namespace hostkeys
