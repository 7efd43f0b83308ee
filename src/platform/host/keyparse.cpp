// The parser of terminal input.  A sequence is first measured by the shape
// ECMA-48 gives it (ESC [ parameters, intermediates, final byte; ESC O and
// a final), so that one the parser cannot name is still consumed whole;
// then named by the common forms of every terminal, and failing that by
// the terminal description's own list.
#include "platform/host/keyparse.h"

#include <string.h>

#include "platform/host/keymap.h"

namespace keyparse {

namespace {

using namespace hostkeys;

const uint16_t ESC_KEY = 0x011B, ENTER = 0x1C0D, TAB = 0x0F09, SHIFT_TAB = 0x0F00;
const uint16_t PAD_PLUS = 0x4E2B, PAD_MINUS = 0x4A2D, PAD_STAR = 0x372A, PAD_SLASH = 0x352F;
const uint16_t PAD_DOT = 0x532E, PAD_FIVE = 0x4C00;
// Markers of a bracketed paste; no BIOS pair has these values.
const uint16_t PASTE_BEGIN = 0xFFFE, PASTE_END = 0xFFFD;

enum { HOME = 0x47, UP = 0x48, PGUP = 0x49, LEFT = 0x4B, RIGHT = 0x4D, END = 0x4F,
       DOWN = 0x50, PGDN = 0x51, INS = 0x52, DEL = 0x53 };

// The keypad digits with NumLock on: the character with its key's scan code.
const uint16_t padDigit[10] = {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34,
                               0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939};

bool isParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

enum Shape { PARTIAL, WHOLE, BROKEN };

// The extent of the sequence ESC [ ... or ESC O ... at s.  BROKEN: a byte
// that no sequence may hold comes at length, and the bytes before it go.
Shape extent(const unsigned char *s, size_t n, size_t &length)
{
    length = n;
    if (n < 3) return PARTIAL;
    size_t i = 2;
    if (s[1] == '[' && s[2] == '[') {  // the Linux console's F1 to F5
        if (n < 4) return PARTIAL;
        length = isFinal(s[3]) ? 4 : 3;
        return isFinal(s[3]) ? WHOLE : BROKEN;
    }
    while (i < n && isParameter(s[i])) i++;
    // rxvt ends modified keys with $ (Shift), which ECMA-48 counts an
    // intermediate.
    if (s[1] == '[' && i < n && s[i] == '$' && i > 2) {
        length = i + 1;
        return WHOLE;
    }
    // Intermediates; a parameter byte among them breaks the form, but the
    // sequence still runs on to its final byte and is taken whole.
    if (s[1] == '[' && i < n && isIntermediate(s[i]))
        while (i < n && (isIntermediate(s[i]) || isParameter(s[i]))) i++;
    if (i == n) return PARTIAL;
    length = isFinal(s[i]) ? i + 1 : i;
    return isFinal(s[i]) ? WHOLE : BROKEN;
}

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
    case 'A': return forCursorKey(UP, modifiers);
    case 'B': return forCursorKey(DOWN, modifiers);
    case 'C': return forCursorKey(RIGHT, modifiers);
    case 'D': return forCursorKey(LEFT, modifiers);
    case 'H': return forCursorKey(HOME, modifiers);
    case 'F': return forCursorKey(END, modifiers);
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
        case 'a': return forCursorKey(UP, 0);
        case 'b': return forCursorKey(DOWN, 0);
        case 'c': return forCursorKey(RIGHT, 0);
        case 'd': return forCursorKey(LEFT, 0);
        default: return 0;
        }
    }
    if (final >= 'p' && final <= 'y') return padDigit[final - 'p'];
    switch (final) {
    case 'M': return ENTER;
    case 'j': return PAD_STAR;
    // ESC O l is the keypad's comma on a DEC keyboard, where PuTTY and
    // xterm's VT220 keyboard put the PC's keypad +.
    case 'k': case 'l': return PAD_PLUS;
    case 'm': return PAD_MINUS;
    case 'n': return PAD_DOT;
    case 'o': return PAD_SLASH;
    case 'X': return 0x0D3D;
    // rxvt's Ctrl arrows.
    case 'a': return forCursorKey(UP, MOD_CTRL);
    case 'b': return forCursorKey(DOWN, MOD_CTRL);
    case 'c': return forCursorKey(RIGHT, MOD_CTRL);
    case 'd': return forCursorKey(LEFT, MOD_CTRL);
    default: return 0;
    }
}

// A key named by its number (ESC [ 2 ~, ESC [ 1 5 ; 2 ~, rxvt's ESC [ 7 $).
uint16_t numberedKey(int number, int modifiers)
{
    switch (number) {
    case 1: case 7: return forCursorKey(HOME, modifiers);
    case 2: return forCursorKey(INS, modifiers);
    case 3: return forCursorKey(DEL, modifiers);
    case 4: case 8: return forCursorKey(END, modifiers);
    case 5: return forCursorKey(PGUP, modifiers);
    case 6: return forCursorKey(PGDN, modifiers);
    default: break;
    }
    if (number >= 11 && number <= 15) return forFunctionKey(number - 10, modifiers);
    if (number >= 17 && number <= 21) return forFunctionKey(number - 11, modifiers);
    if (number == 23 || number == 24) return forFunctionKey(number - 12, modifiers);
    return 0;
}

// The whole sequence s (ESC [ ... or ESC O ...) as a key; 0 when it names
// none.  alt: it came after an extra Esc.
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

}  // namespace

void Parser::learn(const std::string &bytes, uint16_t key)
{
    if (bytes.size() < 2 || bytes[0] != 27 || !key) return;
    for (auto &entry : learned_)
        if (entry.first == bytes) return;  // the first name given wins
    learned_.emplace_back(bytes, key);
}

void Parser::learnTerminfo(const char *(*capability)(const char *name))
{
    static const struct {
        const char *name;
        uint16_t key;
    } plain[] = {
        {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00},
        {"khome", 0x4700}, {"kend", 0x4F00},  {"kpp", 0x4900},   {"knp", 0x5100},
        {"kich1", 0x5200}, {"kdch1", 0x5300}, {"kfnd", 0x4700},  {"kslt", 0x4F00},
        {"ka1", 0x4700},   {"ka3", 0x4900},   {"kc1", 0x4F00},   {"kc3", 0x5100},
        {"kb2", PAD_FIVE}, {"kcbt", SHIFT_TAB}, {"kent", ENTER}, {"kpADD", PAD_PLUS},
        {"kpSUB", PAD_MINUS}, {"kpMUL", PAD_STAR}, {"kpDIV", PAD_SLASH}, {"kpDOT", PAD_DOT},
        {"kpCMA", PAD_PLUS}, {"kpZRO", 0x5230},
    };
    for (const auto &k : plain)
        if (const char *s = capability(k.name)) learn(s, k.key);
    // kf1 to kf60: xterm counts F13 to F24 as Shift, then Ctrl, Ctrl-Shift
    // and Alt, twelve each.
    static const int groupModifiers[5] = {0, MOD_SHIFT, MOD_CTRL, MOD_CTRL | MOD_SHIFT, MOD_ALT};
    for (int n = 1; n <= 60; n++) {
        std::string name = "kf" + std::to_string(n);
        if (const char *s = capability(name.c_str()))
            learn(s, forFunctionKey((n - 1) % 12 + 1, groupModifiers[(n - 1) / 12]));
    }
    // The modified cursor keys: kLFT is Shift-Left, kLFT5 Ctrl-Left, the
    // digit xterm's modifier parameter.
    static const struct {
        const char *name;
        int scan;
    } cursor[] = {
        {"kHOM", HOME}, {"kUP", UP},    {"kPRV", PGUP}, {"kLFT", LEFT}, {"kRIT", RIGHT},
        {"kEND", END},  {"kDN", DOWN},  {"kNXT", PGDN}, {"kIC", INS},   {"kDC", DEL},
    };
    for (const auto &k : cursor)
        for (int parameter = 2; parameter <= 8; parameter++) {
            std::string name = k.name;
            if (parameter > 2) name += std::to_string(parameter);
            if (const char *s = capability(name.c_str()))
                learn(s, forCursorKey(k.scan, parameter - 1));
        }
}

void Parser::feed(const char *bytes, size_t count)
{
    if (at_ > 0 && at_ == bytes_.size()) {
        bytes_.clear();
        at_ = 0;
    }
    bytes_.append(bytes, count);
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

int Parser::character(size_t from, uint32_t &code, bool pauseOver) const
{
    unsigned char b = (unsigned char)bytes_[from];
    code = b;
    if (b < 0x80 || !unicode_) return 1;
    int more;
    if (b >= 0xC2 && b <= 0xDF) more = 1, code = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) more = 2, code = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) more = 3, code = b & 0x07;
    else return -1;
    for (int k = 1; k <= more; k++) {
        if (from + (size_t)k >= bytes_.size()) return pauseOver ? -k : 0;
        unsigned char c = (unsigned char)bytes_[from + (size_t)k];
        if ((c & 0xC0) != 0x80) return -k;
        code = code << 6 | (c & 0x3F);
    }
    return more + 1;
}

// An Esc at the front.  NOTHING: bytes were taken that make no event.
Event Parser::escape(bool pauseOver)
{
    const unsigned char *s = (const unsigned char *)bytes_.data() + at_;
    size_t n = bytes_.size() - at_;
    if (n == 1 || (n == 2 && s[1] == 27)) {
        if (!pauseOver) return {MORE, 0};
        at_++;
        return {KEY, ESC_KEY};
    }
    size_t skip = 0;
    if (s[1] == 27) {
        // Esc before a sequence is Alt with its key (rxvt, screen); Esc
        // before anything else is the Esc key.
        if (s[2] != '[' && s[2] != 'O') {
            at_++;
            return {KEY, ESC_KEY};
        }
        skip = 1;
    }
    if (s[skip + 1] == '[' || s[skip + 1] == 'O') {
        size_t length;
        Shape shape = extent(s + skip, n - skip, length);
        if (shape == PARTIAL) {
            if (!pauseOver) return {MORE, 0};
            // Cut off by the pause.  ESC O alone is Alt-O.
            if (n == 2 && s[1] == 'O') {
                at_ += 2;
                return {KEY, forCharacter('O', true)};
            }
            at_ += n;
            return {BELL, 0};
        }
        if (shape == BROKEN) {
            size_t known = longestLearned();
            if (known > 0) {
                uint16_t key = findLearned(bytes_.substr(at_, known));
                at_ += known;
                return {KEY, key};
            }
            at_ += skip + length;
            return {BELL, 0};
        }
        uint16_t key = nameSequence(s + skip, length, skip > 0);
        if (!key) key = findLearned(bytes_.substr(at_, skip + length));
        at_ += skip + length;
        if (key == PASTE_BEGIN) {
            paste_ = true;
            afterReturn_ = false;
            return {NOTHING, 0};
        }
        if (key == PASTE_END) return {NOTHING, 0};  // a stray end marker
        return {key ? KEY : BELL, key};
    }
    // Esc and a character: Alt with it, unless the description names the
    // pair (the Linux console's ESC Tab is Shift-Tab).
    uint32_t code;
    int length = character(at_ + 1, code, pauseOver);
    if (length == 0) return {MORE, 0};
    if (length < 0) {
        at_ += 1 + (size_t)-length;
        return {BELL, 0};
    }
    uint16_t key = findLearned(bytes_.substr(at_, 1 + (size_t)length));
    if (!key) key = forCharacter(code, true);
    at_ += 1 + (size_t)length;
    return {key ? KEY : BELL, key};
}

// Inside a bracketed paste: text typed as if keyed, CR LF one Enter.
Event Parser::pasted(bool pauseOver)
{
    static const char endMarker[] = "\033[201~";
    const size_t markerLength = sizeof endMarker - 1;
    unsigned char b = (unsigned char)bytes_[at_];
    bool pairedLineFeed = afterReturn_;
    afterReturn_ = false;
    if (b == 27) {
        size_t n = bytes_.size() - at_;
        size_t m = n < markerLength ? n : markerLength;
        if (bytes_.compare(at_, m, endMarker, m) == 0) {
            if (m == markerLength) {
                at_ += markerLength;
                paste_ = false;
                return {NOTHING, 0};
            }
            if (!pauseOver) {
                afterReturn_ = pairedLineFeed;
                return {MORE, 0};
            }
        }
        at_++;
        return {BELL, 0};
    }
    at_++;
    if (b == '\r') {
        afterReturn_ = true;
        return {KEY, ENTER};
    }
    if (b == '\n') return pairedLineFeed ? Event{NOTHING, 0} : Event{KEY, ENTER};
    if (b == '\t') return {KEY, TAB};
    if (b < 0x20 || b == 0x7F) return {BELL, 0};
    at_--;
    uint32_t code;
    int length = character(at_, code, pauseOver);
    if (length == 0) {
        afterReturn_ = pairedLineFeed;
        return {MORE, 0};
    }
    if (length < 0) {
        at_ += (size_t)-length;
        return {BELL, 0};
    }
    at_ += (size_t)length;
    uint16_t key = forCharacter(code, false);
    return {key ? KEY : BELL, key};
}

Event Parser::next(bool pauseOver)
{
    for (;;) {
        if (at_ >= bytes_.size()) {
            bytes_.clear();
            at_ = 0;
            return {NOTHING, 0};
        }
        Event e;
        if (paste_) {
            e = pasted(pauseOver);
        } else if (bytes_[at_] == 27) {
            e = escape(pauseOver);
        } else {
            uint32_t code;
            int length = character(at_, code, pauseOver);
            if (length == 0) return {MORE, 0};
            if (length < 0) {
                at_ += (size_t)-length;
                return {BELL, 0};
            }
            at_ += (size_t)length;
            uint16_t key = forCharacter(code, false);
            e = {key ? KEY : BELL, key};
        }
        if (e.kind != NOTHING) return e;
    }
}

}  // namespace keyparse
