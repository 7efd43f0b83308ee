// Terminal input bytes as keys: one small parser of ECMA-48 / xterm input
// (CSI with parameters and modifiers, SS3, the Linux console's ESC [ [,
// rxvt's $ ^ @ forms, UTF-8 text, bracketed paste) that also knows the
// sequences the terminal description lists.  Host-only; no curses here.
#ifndef BOOTPAD_KEYPARSE_H
#define BOOTPAD_KEYPARSE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace keyparse {

enum Kind {
    NOTHING,  // no byte waits
    MORE,     // the bytes waiting begin a sequence: wait a moment for the rest
    KEY,      // key holds a BIOS pair
    BELL,     // bytes of no meaning were consumed whole
};

struct Event {
    Kind kind;
    uint16_t key;
};

// The longest sequence taken: past it the bytes are no key, and they are
// dropped as they come instead of kept (terminal libraries keep 256 bytes
// to a few KB of one).
enum { SEQUENCE_LIMIT = 256 };

class Parser {
public:
    // unicode: bytes of 80h and above are UTF-8; otherwise each is a
    // character of Latin-1.
    explicit Parser(bool unicode = true) : unicode_(unicode) {}

    // Learns the key sequences of a terminal description: capability gives
    // the string of a capability name ("kcuu1", "kf1", "kRIT5"), or null.
    void learnTerminfo(const char *(*capability)(const char *name));
    void learn(const std::string &bytes, uint16_t key);
    void forget() { learned_.clear(); }

    void feed(const char *bytes, size_t count);
    // The next event.  pauseOver: nothing more came within the wait, so
    // what waits is all there is (a lone Esc is then the Esc key).
    Event next(bool pauseOver);

    bool pending() const { return at_ < bytes_.size(); }
    // Only an Esc waits: the short wait decides Esc against Alt.
    bool lonelyEscape() const { return bytes_.size() - at_ == 1 && bytes_[at_] == 27; }
    bool pasting() const { return paste_; }
    // Bytes held, consumed ones included until the next feed.
    size_t held() const { return bytes_.size(); }

private:
    Event escape(bool pauseOver);
    Event pasted(bool pauseOver);
    // A character of text at the front: its length in bytes and code
    // point; 0 when more bytes are needed; -n for n bytes of no character
    // (a broken or cut-off one), to be dropped.
    int character(size_t from, uint32_t &code, bool pauseOver) const;
    void skipOverlong();
    uint16_t findLearned(const std::string &sequence) const;
    size_t longestLearned() const;

    bool unicode_;
    std::string bytes_;
    size_t at_ = 0;
    bool paste_ = false;
    // Dropping the rest of a sequence past the limit, and where in it.
    enum Overlong { NOT_OVERLONG, OVERLONG_PARAMETERS, OVERLONG_INTERMEDIATES, OVERLONG_SS3 };
    Overlong overlong_ = NOT_OVERLONG;
    bool afterReturn_ = false;  // in a paste: a CR came last, so LF is its pair
    std::vector<std::pair<std::string, uint16_t>> learned_;
};

}  // namespace keyparse

#endif
