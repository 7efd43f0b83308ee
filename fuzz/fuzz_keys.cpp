// libFuzzer target: the terminal's key parser, bytes in and BIOS key pairs
// out.  The same bytes are parsed fed whole and fed in pieces (as reads
// split them); both must give the same keys, the parser must never wait
// once the pause is over, and it must never hold more than one sequence's
// limit past a read.
//
// Input: one byte of options (bit 0: UTF-8 off; bit 1: the Linux console's
// sequences learned; the rest: the seed of the piece sizes), then the bytes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/host/keys/keyparse.h"

namespace {

enum { PIECE_MAX = 64 };

// A few sequences a terminal description lists that the common forms do
// not cover, as the Linux console's and rxvt's descriptions give them.
const char *console(const char *name)
{
    static const struct {
        const char *name, *bytes;
    } table[] = {
        {"kf1", "\033[[A"}, {"kf5", "\033[[E"}, {"kcbt", "\033\t"}, {"kb2", "\033[G"},
        {"kf13", "\033[25~"}, {"kLFT", "\033[d"}, {"kHOM", "\033[7$"}, {"kpADD", "\033Ok"},
    };
    for (const auto &t : table)
        if (strcmp(t.name, name) == 0) return t.bytes;
    return nullptr;
}

const char *plain(const char *)
{
    return nullptr;
}

[[noreturn]] void fail(const char *what, size_t a, size_t b)
{
    fprintf(stderr, "invariant broken: %s (%zu, %zu)\n", what, a, b);
    abort();
}

void take(keyparse::Event e, std::vector<uint16_t> &events)
{
    if (e.kind == keyparse::KEY && e.key == 0) fail("a key of no pair", 0, 0);
    events.push_back(e.kind == keyparse::KEY ? e.key : 0);
}

// Every event after the pause that ends the input.
void drain(keyparse::Parser &parser, std::vector<uint16_t> &events)
{
    for (;;) {
        keyparse::Event e = parser.next(true);
        if (e.kind == keyparse::NOTHING) break;
        if (e.kind == keyparse::MORE) fail("waiting after the pause", events.size(), 0);
        take(e, events);
    }
    if (parser.pending()) fail("bytes left after the pause", parser.held(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    uint8_t options = data[0];
    const char *bytes = (const char *)data + 1;
    size_t count = size - 1;
    bool unicode = !(options & 1);
    const char *(*capability)(const char *) = options & 2 ? console : plain;

    keyparse::Parser whole(unicode), split(unicode);
    whole.learnTerminfo(capability);
    split.learnTerminfo(capability);

    std::vector<uint16_t> wholeEvents, splitEvents;
    whole.feed(bytes, count);
    for (keyparse::Event e; (e = whole.next(false)).kind != keyparse::NOTHING && e.kind != keyparse::MORE;)
        take(e, wholeEvents);
    drain(whole, wholeEvents);

    uint32_t seed = options >> 2;
    for (size_t at = 0; at < count;) {
        seed = seed * 1103515245u + 12345u;
        size_t piece = 1 + (seed >> 16) % PIECE_MAX;
        if (piece > count - at) piece = count - at;
        split.feed(bytes + at, piece);
        at += piece;
        if (split.held() > keyparse::SEQUENCE_LIMIT + 8 + PIECE_MAX) fail("held past the limit", split.held(), at);
        for (keyparse::Event e; (e = split.next(false)).kind != keyparse::NOTHING && e.kind != keyparse::MORE;)
            take(e, splitEvents);
    }
    drain(split, splitEvents);

    if (wholeEvents != splitEvents) fail("split bytes gave other keys", wholeEvents.size(), splitEvents.size());
    return 0;
}
