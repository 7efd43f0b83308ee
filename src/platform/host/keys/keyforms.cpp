// The names of terminal key sequences: first the common forms of every
// terminal (CSI and SS3 with xterm's modifier parameter, the Linux console's
// ESC [ [, rxvt's $ ^ @ endings), then the sequences the terminal
// description lists.
#include "platform/host/keys/keyforms.h"

#include <string.h>

#include <string>

#include "platform/host/keys/keymap.h"
#include "platform/host/keys/keyparse.h"
#include "platform/keys.h"

namespace keyparse {

namespace {

using namespace hostkeys;

const uint16_t SHIFT_TAB = keyPair(SCAN_TAB, 0);
const uint16_t PAD_PLUS = keyPair(SCAN_KEYPAD_PLUS, '+');
const uint16_t PAD_MINUS = keyPair(SCAN_KEYPAD_MINUS, '-');
const uint16_t PAD_STAR = keyPair(SCAN_KEYPAD_STAR, '*');
const uint16_t PAD_SLASH = keyPair(SCAN_KEYPAD_SLASH, '/');
const uint16_t PAD_DOT = keyPair(SCAN_DEL, '.'), PAD_FIVE = keyPair(SCAN_KEYPAD_FIVE, 0);
const uint16_t PAD_EQUALS = keyPair(SCAN_EQUALS, '=');

// The keypad digits with NumLock on: the character with its key's scan code.
const uint16_t padDigit[10] = {
    keyPair(SCAN_INS, '0'),  keyPair(SCAN_END, '1'),   keyPair(SCAN_DOWN, '2'),
    keyPair(SCAN_PGDN, '3'), keyPair(SCAN_LEFT, '4'),  keyPair(SCAN_KEYPAD_FIVE, '5'),
    keyPair(SCAN_RIGHT, '6'), keyPair(SCAN_HOME, '7'), keyPair(SCAN_UP, '8'),
    keyPair(SCAN_PGUP, '9'),
};

// Up to four numeric parameters; -1 where one was left out.
struct Parameters {
    int value[4];
    int count;
    bool numeric;  // digits and ';' only
};

Parameters parameters(const unsigned char *s, size_t n)
{
    Parameters p = {{-1, -1, -1, -1}, 0, true};
    if (n == 0) return p;
    p.count = 1;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = s[i];
        if (c == ';') {
            if (p.count == 4) p.numeric = false;
            else p.count++;
        } else if (c >= '0' && c <= '9') {
            int &v = p.value[p.count - 1];
            if (v < 0) v = 0;
            if (v < 100000) v = v * 10 + (c - '0');
        } else {
            p.numeric = false;
        }
    }
    return p;
}

// xterm's modifier parameter (1 + the modifier bits) as modifier bits;
// -1 when out of range.
int modifierBits(int parameter)
{
    if (parameter < 0) return 0;
    if (parameter < 1 || parameter > 16) return -1;
    return parameter - 1;
}

// A key named by its final byte alone (ESC [ A, ESC O P, ESC [ 1 ; 5 C).
uint16_t letterKey(unsigned char final, int modifiers, bool ss3)
{
    switch (final) {
    case 'A': return forCursorKey(SCAN_UP, modifiers);
    case 'B': return forCursorKey(SCAN_DOWN, modifiers);
    case 'C': return forCursorKey(SCAN_RIGHT, modifiers);
    case 'D': return forCursorKey(SCAN_LEFT, modifiers);
    case 'H': return forCursorKey(SCAN_HOME, modifiers);
    case 'F': return forCursorKey(SCAN_END, modifiers);
    case 'P': case 'Q': case 'R': case 'S': return forFunctionKey(final - 'P' + 1, modifiers);
    default: break;
    }
    // The rest take Shift at most.
    if (modifiers & ~MOD_SHIFT) return 0;
    if (final == 'E' || final == 'G') return PAD_FIVE;
    if (!ss3) {
        switch (final) {
        case 'Z': return SHIFT_TAB;
        // rxvt's shifted arrows.
        case 'a': return forCursorKey(SCAN_UP, 0);
        case 'b': return forCursorKey(SCAN_DOWN, 0);
        case 'c': return forCursorKey(SCAN_RIGHT, 0);
        case 'd': return forCursorKey(SCAN_LEFT, 0);
        default: return 0;
        }
    }
    if (final >= 'p' && final <= 'y') return padDigit[final - 'p'];
    switch (final) {
    case 'M': return ENTER_KEY_PAIR;
    case 'j': return PAD_STAR;
    // ESC O l is the keypad's comma on a DEC keyboard, where PuTTY and
    // xterm's VT220 keyboard put the PC's keypad +.
    case 'k': case 'l': return PAD_PLUS;
    case 'm': return PAD_MINUS;
    case 'n': return PAD_DOT;
    case 'o': return PAD_SLASH;
    case 'X': return PAD_EQUALS;
    // rxvt's Ctrl arrows.
    case 'a': return forCursorKey(SCAN_UP, MOD_CTRL);
    case 'b': return forCursorKey(SCAN_DOWN, MOD_CTRL);
    case 'c': return forCursorKey(SCAN_RIGHT, MOD_CTRL);
    case 'd': return forCursorKey(SCAN_LEFT, MOD_CTRL);
    default: return 0;
    }
}

// A key named by its number (ESC [ 2 ~, ESC [ 1 5 ; 2 ~, rxvt's ESC [ 7 $).
uint16_t numberedKey(int number, int modifiers)
{
    switch (number) {
    case 1: case 7: return forCursorKey(SCAN_HOME, modifiers);
    case 2: return forCursorKey(SCAN_INS, modifiers);
    case 3: return forCursorKey(SCAN_DEL, modifiers);
    case 4: case 8: return forCursorKey(SCAN_END, modifiers);
    case 5: return forCursorKey(SCAN_PGUP, modifiers);
    case 6: return forCursorKey(SCAN_PGDN, modifiers);
    default: break;
    }
    if (number >= 11 && number <= 15) return forFunctionKey(number - 10, modifiers);
    if (number >= 17 && number <= 21) return forFunctionKey(number - 11, modifiers);
    if (number == 23 || number == 24) return forFunctionKey(number - 12, modifiers);
    return 0;
}

}  // namespace

uint16_t nameSequence(const unsigned char *s, size_t n, bool alt)
{
    unsigned char final = s[n - 1];
    int extra = alt ? MOD_ALT : 0;
    if (s[1] == '[' && s[2] == '[') {
        if (final >= 'A' && final <= 'E') return forFunctionKey(final - 'A' + 1, extra);
        return 0;
    }
    bool ss3 = s[1] == 'O';
    Parameters p = parameters(s + 2, n - 3);
    if (!p.numeric) return 0;
    if (!ss3 && (final == '$' || final == '^' || final == '@')) {
        if (p.count != 1) return 0;
        int modifiers = final == '$' ? MOD_SHIFT : final == '^' ? MOD_CTRL : MOD_CTRL | MOD_SHIFT;
        return numberedKey(p.value[0], modifiers | extra);
    }
    if (!ss3 && final == '~') {
        if (p.count < 1 || p.count > 2) return 0;
        if (p.count == 1 && !alt && p.value[0] == 200) return PASTE_BEGIN;
        if (p.count == 1 && !alt && p.value[0] == 201) return PASTE_END;
        int modifiers = modifierBits(p.count == 2 ? p.value[1] : -1);
        if (modifiers < 0) return 0;
        return numberedKey(p.value[0], modifiers | extra);
    }
    // ESC [ 1 ; m X, or the older ESC O m X and ESC [ m X.
    int modifier = -1;
    if (p.count == 2) {
        if (p.value[0] > 1) return 0;
        modifier = p.value[1];
    } else if (p.count == 1) {
        modifier = p.value[0];
    } else if (p.count > 2) {
        return 0;
    }
    int modifiers = modifierBits(modifier);
    if (modifiers < 0) return 0;
    uint16_t key = letterKey(final, modifiers | extra, ss3);
    // Alt reaches only the cursor block and the function keys.
    if (alt && key && (key & 0xFF) != 0) return 0;
    return key;
}

void Parser::learn(const std::string &bytes, uint16_t key)
{
    // A sequence learned twice keeps its first key: the lookups take the
    // first entry that matches.
    if (bytes.size() < 2 || bytes[0] != 27 || !key) return;
    learned_.emplace_back(bytes, key);
}

// A number of one or two digits written at the end of a name.
static void withNumber(char *end, int n)
{
    if (n >= 10) *end++ = (char)('0' + n / 10);
    *end++ = (char)('0' + n % 10);
    *end = 0;
}

void Parser::learnTerminfo(const char *(*capability)(const char *name))
{
    static const struct {
        const char *name;
        uint16_t key;
    } plain[] = {
        {"kcuu1", keyPair(SCAN_UP, 0)},   {"kcud1", keyPair(SCAN_DOWN, 0)},
        {"kcub1", keyPair(SCAN_LEFT, 0)}, {"kcuf1", keyPair(SCAN_RIGHT, 0)},
        {"khome", keyPair(SCAN_HOME, 0)}, {"kend", keyPair(SCAN_END, 0)},
        {"kpp", keyPair(SCAN_PGUP, 0)},   {"knp", keyPair(SCAN_PGDN, 0)},
        {"kich1", keyPair(SCAN_INS, 0)},  {"kdch1", keyPair(SCAN_DEL, 0)},
        {"kfnd", keyPair(SCAN_HOME, 0)},  {"kslt", keyPair(SCAN_END, 0)},
        {"ka1", keyPair(SCAN_HOME, 0)},   {"ka3", keyPair(SCAN_PGUP, 0)},
        {"kc1", keyPair(SCAN_END, 0)},    {"kc3", keyPair(SCAN_PGDN, 0)},
        {"kb2", PAD_FIVE}, {"kcbt", SHIFT_TAB}, {"kent", ENTER_KEY_PAIR}, {"kpADD", PAD_PLUS},
        {"kpSUB", PAD_MINUS}, {"kpMUL", PAD_STAR}, {"kpDIV", PAD_SLASH}, {"kpDOT", PAD_DOT},
        {"kpCMA", PAD_PLUS}, {"kpZRO", padDigit[0]},
    };
    for (const auto &k : plain)
        if (const char *s = capability(k.name)) learn(s, k.key);
    // kf1 to kf60: xterm counts F13 to F24 as Shift, then Ctrl, Ctrl-Shift
    // and Alt, twelve each.
    static const int groupModifiers[5] = {0, MOD_SHIFT, MOD_CTRL, MOD_CTRL | MOD_SHIFT, MOD_ALT};
    for (int n = 1; n <= 60; n++) {
        char name[8] = {'k', 'f'};
        withNumber(name + 2, n);
        if (const char *s = capability(name))
            learn(s, forFunctionKey((n - 1) % 12 + 1, groupModifiers[(n - 1) / 12]));
    }
    // The modified cursor keys: kLFT is Shift-Left, kLFT5 Ctrl-Left, the
    // digit xterm's modifier parameter.
    static const struct {
        const char *name;
        int scan;
    } cursor[] = {
        {"kHOM", SCAN_HOME}, {"kUP", SCAN_UP},     {"kPRV", SCAN_PGUP}, {"kLFT", SCAN_LEFT},
        {"kRIT", SCAN_RIGHT}, {"kEND", SCAN_END},  {"kDN", SCAN_DOWN},   {"kNXT", SCAN_PGDN},
        {"kIC", SCAN_INS},   {"kDC", SCAN_DEL},
    };
    for (const auto &k : cursor)
        for (int parameter = 2; parameter <= 8; parameter++) {
            char name[12];
            size_t length = strlen(k.name);
            memcpy(name, k.name, length + 1);
            if (parameter > 2) withNumber(name + length, parameter);
            if (const char *s = capability(name))
                learn(s, forCursorKey(k.scan, parameter - 1));
        }
}

uint16_t Parser::findLearned(const std::string &sequence) const
{
    for (const auto &entry : learned_)
        if (entry.first == sequence) return entry.second;
    return 0;
}

size_t Parser::longestLearned() const
{
    size_t best = 0;
    for (const auto &entry : learned_)
        if (entry.first.size() > best && bytes_.compare(at_, entry.first.size(), entry.first) == 0)
            best = entry.first.size();
    return best;
}

}  // namespace keyparse
