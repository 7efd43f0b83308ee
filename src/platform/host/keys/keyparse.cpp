// The parser of terminal input: the bytes as they come, plain, in a
// bracketed paste or as UTF-8 text.  A sequence is first measured by the
// shape ECMA-48 gives it (ESC [ parameters, intermediates, final byte; ESC O
// and a final), so that one the parser cannot name is still consumed whole;
// keyforms.cpp then names it.
#include "platform/host/keys/keyparse.h"

#include <string.h>

#include "platform/host/keys/keyforms.h"
#include "platform/host/keys/keymap.h"
#include "platform/keys.h"

namespace keyparse {

namespace {

using namespace hostkeys;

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

}  // namespace

void Parser::feed(const char *bytes, size_t count)
{
    // What was consumed goes, so the buffer holds only what waits: at most
    // one sequence short of the limit, and the bytes just read.
    if (at_ > 0) {
        bytes_.erase(0, at_);
        at_ = 0;
    }
    bytes_.append(bytes, count);
}

// The rest of a sequence that ran past the limit, dropped as it comes up to
// and with the byte that ends it as extent() measures: a final byte, or
// rxvt's $ straight after the parameters.  Any other byte ends it and is
// read as itself.
void Parser::skipOverlong()
{
    while (at_ < bytes_.size()) {
        unsigned char c = (unsigned char)bytes_[at_];
        bool ends = isFinal(c) || (overlong_ == OVERLONG_PARAMETERS && c == '$');
        if (ends || !(isParameter(c) || (isIntermediate(c) && overlong_ != OVERLONG_SS3))) {
            if (ends) at_++;
            overlong_ = NOT_OVERLONG;
            return;
        }
        if (isIntermediate(c)) overlong_ = OVERLONG_INTERMEDIATES;
        at_++;
    }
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
        return {KEY, ESC_KEY_PAIR};
    }
    size_t skip = 0;
    if (s[1] == 27) {
        // Esc before a sequence is Alt with its key (rxvt, screen); Esc
        // before anything else is the Esc key.
        if (s[2] != '[' && s[2] != 'O') {
            at_++;
            return {KEY, ESC_KEY_PAIR};
        }
        skip = 1;
    }
    if (s[skip + 1] == '[' || s[skip + 1] == 'O') {
        size_t length;
        Shape shape = extent(s + skip, n - skip, length);
        // Longer than any key: one bell, and what is still to come of it
        // dropped as it comes.  The same however the bytes were split.
        if (shape == PARTIAL && n - skip > SEQUENCE_LIMIT) {
            size_t i = skip + 2;
            while (i < n && isParameter(s[i])) i++;
            overlong_ = s[skip + 1] == 'O' ? OVERLONG_SS3 : i < n ? OVERLONG_INTERMEDIATES : OVERLONG_PARAMETERS;
            at_ += n;
            return {BELL, 0};
        }
        if (shape != PARTIAL && length > SEQUENCE_LIMIT) {
            at_ += skip + length;
            return {BELL, 0};
        }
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
        return {KEY, ENTER_KEY_PAIR};
    }
    if (b == '\n') return pairedLineFeed ? Event{NOTHING, 0} : Event{KEY, ENTER_KEY_PAIR};
    if (b == '\t') return {KEY, TAB_KEY_PAIR};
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
        if (overlong_) skipOverlong();
        if (at_ >= bytes_.size()) {
            bytes_.clear();
            at_ = 0;
            // A pause ends a sequence: what comes after it is typed.
            if (overlong_ && !pauseOver) return {MORE, 0};
            overlong_ = NOT_OVERLONG;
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
