// The terminal's key translation, the parser of its input bytes under the
// descriptions of several terminals, and its code page 437 glyphs.
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless/headless.h"
#include "platform/host/keys/cp437.h"
#include "platform/host/keys/keymap.h"
#include "platform/host/keys/keyparse.h"
#include "support/scenario.h"

// Last: it defines capability names as macros.
#include <term.h>

namespace {

TEST(HostKeys, TypedUnicodeBecomesItsCodePage437Character)
{
    EXPECT_EQ(hostkeys::forCharacter(0xE9, false), 0x0082) << "e acute";
    EXPECT_EQ(hostkeys::forCharacter(0x2550, false), 0x00CD);
    EXPECT_EQ(hostkeys::forCharacter(0x4E2D, false), 0) << "no such character in the code page";
}

// ---- the parser

const uint16_t BELL = 0;  // in the tables: the bell, no key

// Every event the bytes give, the pause after them included: BIOS pairs,
// BELL for the bell.
std::vector<uint16_t> parse(keyparse::Parser &parser, const std::string &bytes)
{
    std::vector<uint16_t> events;
    parser.feed(bytes.data(), bytes.size());
    for (bool pauseOver = false;;) {
        keyparse::Event e = parser.next(pauseOver);
        if (e.kind == keyparse::NOTHING) break;
        if (e.kind == keyparse::MORE) {
            if (pauseOver) {
                ADD_FAILURE() << "still waiting after the pause";
                break;
            }
            pauseOver = true;
            continue;
        }
        events.push_back(e.kind == keyparse::KEY ? e.key : BELL);
    }
    return events;
}

std::string shown(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 27) out += "ESC ";
        else if (c < 32 || c >= 127) out += "\\x" + std::to_string(c) + " ";
        else out += (char)c;
    }
    return out;
}

const char *capabilityOfTerm(const char *name)
{
    char *s = tigetstr(name);
    return s == (char *)-1 ? nullptr : s;
}

// The parser with the terminal description of term learnt, as the terminal
// program sets it up.
bool parserFor(const char *term, keyparse::Parser &parser)
{
    int fd = open("/dev/null", O_WRONLY);
    int error = 0;
    bool found = setupterm(term, fd, &error) == OK;
    if (found) {
        parser.learnTerminfo(capabilityOfTerm);
        del_curterm(cur_term);
    }
    close(fd);
    return found;
}

struct Sequence {
    const char *bytes;
    uint16_t pair;
};

// The common forms of every key bootpad uses, whatever TERM says.
const Sequence commonForms[] = {
    // Home and End in all their forms; Ins, Del, PgUp, PgDn.
    {"\x1b[1~", 0x4700}, {"\x1b[4~", 0x4F00}, {"\x1b[7~", 0x4700}, {"\x1b[8~", 0x4F00},
    {"\x1b[H", 0x4700},  {"\x1b[F", 0x4F00},  {"\x1bOH", 0x4700},  {"\x1bOF", 0x4F00},
    {"\x1b[2~", 0x5200}, {"\x1b[3~", 0x5300}, {"\x1b[5~", 0x4900}, {"\x1b[6~", 0x5100},
    // The arrows, normal and application mode.
    {"\x1b[A", 0x4800}, {"\x1b[B", 0x5000}, {"\x1b[C", 0x4D00}, {"\x1b[D", 0x4B00},
    {"\x1bOA", 0x4800}, {"\x1bOB", 0x5000}, {"\x1bOC", 0x4D00}, {"\x1bOD", 0x4B00},
    // F1 to F12.
    {"\x1bOP", 0x3B00},  {"\x1bOQ", 0x3C00},  {"\x1bOR", 0x3D00},  {"\x1bOS", 0x3E00},
    {"\x1b[11~", 0x3B00}, {"\x1b[12~", 0x3C00}, {"\x1b[13~", 0x3D00}, {"\x1b[14~", 0x3E00},
    {"\x1b[15~", 0x3F00}, {"\x1b[17~", 0x4000}, {"\x1b[18~", 0x4100}, {"\x1b[19~", 0x4200},
    {"\x1b[20~", 0x4300}, {"\x1b[21~", 0x4400}, {"\x1b[23~", 0x8500}, {"\x1b[24~", 0x8600},
    {"\x1b[[A", 0x3B00},  {"\x1b[[B", 0x3C00},  {"\x1b[[C", 0x3D00},  {"\x1b[[D", 0x3E00},
    {"\x1b[[E", 0x3F00},
    // The application keypad, digits as with NumLock on.
    {"\x1bOM", 0x1C0D}, {"\x1bOk", 0x4E2B}, {"\x1bOm", 0x4A2D}, {"\x1bOj", 0x372A},
    {"\x1bOo", 0x352F}, {"\x1bOl", 0x4E2B}, {"\x1bOn", 0x532E}, {"\x1bOp", 0x5230},
    {"\x1bOq", 0x4F31}, {"\x1bOr", 0x5032}, {"\x1bOs", 0x5133}, {"\x1bOt", 0x4B34},
    {"\x1bOu", 0x4C35}, {"\x1bOv", 0x4D36}, {"\x1bOw", 0x4737}, {"\x1bOx", 0x4838},
    {"\x1bOy", 0x4939},
    // xterm's modifiers give the modified key; Shift alone the plain one.
    {"\x1b[1;5C", 0x7400}, {"\x1b[1;5D", 0x7300}, {"\x1b[1;5H", 0x7700}, {"\x1b[1;5F", 0x7500},
    {"\x1b[1;5A", 0x8D00}, {"\x1b[1;3A", 0x9800}, {"\x1b[1;2C", 0x4D00}, {"\x1b[1;2H", 0x4700},
    {"\x1b[3;5~", 0x9300}, {"\x1b[5;5~", 0x8400}, {"\x1b[6;3~", 0xA100}, {"\x1b[2;2~", 0x5200},
    {"\x1b[1;2P", 0x5400}, {"\x1b[1;5P", 0x5E00}, {"\x1b[1;3P", 0x6800}, {"\x1b[15;2~", 0x5800},
    {"\x1b[24;5~", 0x8A00}, {"\x1b[1;6C", 0x7400}, {"\x1bO5C", 0x7400}, {"\x1b[1;7C", BELL},
    // rxvt's own modified forms; Esc before a sequence is Alt.
    {"\x1b[7$", 0x4700}, {"\x1b[7^", 0x7700}, {"\x1b[3@", 0x9300}, {"\x1b[c", 0x4D00},
    {"\x1bOc", 0x7400},  {"\x1bOd", 0x7300}, {"\x1b\x1b[A", 0x9800}, {"\x1b\x1bOP", 0x6800},
    // Shift-Tab, Alt with characters, text.  The main keyboard's + and -
    // stay apart from the keypad's: only those comment lines.
    {"\x1b[Z", 0x0F00}, {"\x1bq", 0x1000}, {"\x1bQ", 0x1000}, {"\x1bx", 0x2D00},
    {"\x1b+", 0x4E2B},  {"\x1b=", 0x4E2B}, {"\x1b-", 0x4A2D}, {"\x1b" "1", 0x7800},
    {"\x1b", 0x011B},   {"a", 0x1E61}, {"A", 0x1E41}, {"1", 0x0231}, {"+", 0x0D2B},
    {"-", 0x0C2D},      {"=", 0x0D3D}, {" ", 0x3920}, {"~", 0x297E},
    {"\r", 0x1C0D},     {"\n", 0x1C0A}, {"\t", 0x0F09}, {"\b", 0x0E08}, {"\x7f", 0x0E08},
    {"\x01", 0x1E01},   {"\x11", 0x1011}, {"\x1a", 0x2C1A},
    {"\xc3\xa9", 0x0082}, {"\xe2\x95\x90", 0x00CD},
    // No key: the bell.
    {"\x1b[99~", BELL}, {"\x1b[I", BELL}, {"\xe2\x82\xac", BELL} /* the euro sign */,
};

TEST(HostKeyParser, CommonFormsUnderEveryTerminal)
{
    for (const char *term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt220",
                             "rxvt-unicode"}) {
        SCOPED_TRACE(term);
        keyparse::Parser parser;
        ASSERT_TRUE(parserFor(term, parser))
            << "no terminal description " << term << " (package ncurses-base)";
        for (const Sequence &c : commonForms) {
            SCOPED_TRACE(shown(c.bytes));
            EXPECT_EQ(parse(parser, c.bytes), std::vector<uint16_t>{c.pair});
        }
    }
}

TEST(HostKeyParser, FormsOnlyTheDescriptionKnows)
{
    // The Linux console's Shift-Tab is ESC Tab; elsewhere that is Alt-Tab,
    // which the PC has no code for.
    keyparse::Parser console, xterm;
    ASSERT_TRUE(parserFor("linux", console));
    ASSERT_TRUE(parserFor("xterm-256color", xterm));
    EXPECT_EQ(parse(console, "\x1b\t"), std::vector<uint16_t>{0x0F00});
    EXPECT_EQ(parse(xterm, "\x1b\t"), std::vector<uint16_t>{BELL});

    // A description with sequences of its own, named by capability.
    keyparse::Parser parser;
    parser.learnTerminfo([](const char *name) -> const char * {
        std::string n = name;
        if (n == "kf1") return "\x1bOz";
        if (n == "kf26") return "\x1b[1;5z";  // xterm counts kf26 as Ctrl-F2
        if (n == "kRIT5") return "\x1b[5z";
        if (n == "kcuu1") return "\x1b[1~";  // the common form wins
        return nullptr;
    });
    EXPECT_EQ(parse(parser, "\x1bOz"), std::vector<uint16_t>{0x3B00});
    EXPECT_EQ(parse(parser, "\x1b[1;5z"), std::vector<uint16_t>{0x5F00});
    EXPECT_EQ(parse(parser, "\x1b[5z"), std::vector<uint16_t>{0x7400});
    EXPECT_EQ(parse(parser, "\x1b[1~"), std::vector<uint16_t>{0x4700});
}

// Keys a terminal description names with sequences of their own: each
// capability by what xterm means with it.
TEST(HostKeyParser, DescriptionCapabilitiesByName)
{
    struct Case {
        const char *name;
        uint16_t pair;
    } cases[] = {
        {"kf1", 0x3B00},   {"kf10", 0x4400},  {"kf12", 0x8600},  {"kf13", 0x5400},
        {"kf22", 0x5D00},  {"kf25", 0x5E00},  {"kf34", 0x6700},  {"kf37", 0x5E00},
        {"kf49", 0x6800},  {"kf58", 0x7100},  {"kf61", BELL},    {"khome", 0x4700},
        {"kend", 0x4F00},  {"ka1", 0x4700},   {"kc3", 0x5100},   {"kb2", 0x4C00},
        {"kent", 0x1C0D},  {"kcbt", 0x0F00},  {"kpADD", 0x4E2B}, {"kpSUB", 0x4A2D},
        {"kLFT", 0x4B00},  {"kLFT5", 0x7300}, {"kRIT5", 0x7400}, {"kHOM5", 0x7700},
        {"kEND3", 0x9F00}, {"kDN", 0x5000},   {"kDC5", 0x9300},  {"kUP7", BELL},
        {"kxOUT", BELL},
    };
    // Each capability gets a sequence no common form names.
    static std::vector<std::string> names, sequences;
    names.clear();
    sequences.clear();
    for (const Case &c : cases) {
        names.push_back(c.name);
        sequences.push_back("\x1b[" + std::to_string(1000 + names.size()) + "z");
    }
    keyparse::Parser parser;
    parser.learnTerminfo([](const char *name) -> const char * {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) return sequences[i].c_str();
        return nullptr;
    });
    for (size_t i = 0; i < names.size(); i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(parse(parser, sequences[i]), std::vector<uint16_t>{cases[i].pair});
    }
}

// Nothing of a sequence that cannot be named may type text: each is taken
// whole (the bell, or a key the editor does nothing with), and the key
// after it is itself.
TEST(HostKeyParser, UnknownAndMalformedSequencesTypeNothing)
{
    std::string longParameters = "\x1b[";
    for (int i = 0; i < 100; i++) longParameters += "1;";
    longParameters += "~";
    std::string longNumber = "\x1b[" + std::string(200, '7') + "~";
    struct Case {
        std::string bytes;
        std::vector<uint16_t> events;
    } cases[] = {
        {"\x1b[99~", {BELL}},
        {"\x1b[I", {BELL}},                   // focus in
        {"\x1b[1;5Q", {0x5F00}},              // Ctrl-F2: a key, with no action
        {"\x1b[1;5", {BELL}},                 // cut off by the pause
        {"\x1b[", {BELL}},
        {longParameters, {BELL}},
        {longNumber, {BELL}},
        {"\x1b[1;99C", {BELL}},
        {"\x1b[200;5~", {BELL}},
        {"\x1b[1:5C", {BELL}},
        {"\x1b[?1;2c", {BELL}},               // a terminal's answer
        {"\x1b[<0;12;5M", {BELL}},            // a mouse report
        {"\x1b[1 q", {BELL}},                 // an intermediate byte
        {"\x1b[1 23q", {BELL}},               // parameters after it: still one sequence
        {"\x1bOz", {BELL}},
        {"\x1b[[Z", {BELL}},
        {"\x1b[201~", {}},                    // a paste's end with no start
        {"\x1b\x01", {BELL}},                 // Alt-Ctrl-A
        {"\xff", {BELL}},
        {"\xe2\x82", {BELL}},                 // a character cut off
        {"\xc3(", {BELL, 0x0A28}},            // a broken one: the ( is itself
    };
    keyparse::Parser parser;
    ASSERT_TRUE(parserFor("xterm-256color", parser));
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        std::vector<uint16_t> events = parse(parser, c.bytes);
        EXPECT_EQ(events, c.events);
        for (uint16_t key : events) {
            if (key != 0x0A28) {
                EXPECT_EQ(key & 0xFF, 0) << "types a character";
            }
        }
        EXPECT_EQ(parse(parser, "x"), std::vector<uint16_t>{0x2D78}) << "the key after it";
    }
}

// A sequence longer than any key, fed as a terminal reads it: one bell for
// all of it, the buffer never holding more than one read past the limit,
// and the key after it (past its final byte or past a pause) typed.
TEST(HostKeyParser, OverlongSequenceIsOneBellAndStaysBounded)
{
    const std::string digits(1 << 20, '7');
    // rxvt's $ after the parameters ends one as a final byte does.
    for (const std::string &end : {std::string("~"), std::string("$"), std::string()}) {
        SCOPED_TRACE(end.empty() ? "cut off by a pause" : "ended by " + end);
        keyparse::Parser parser;
        ASSERT_TRUE(parserFor("xterm-256color", parser));
        std::string bytes = "\x1b[" + digits + end;
        std::vector<uint16_t> events;
        size_t most = 0;
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            size_t piece = std::min<size_t>(4096, bytes.size() - at);
            parser.feed(bytes.data() + at, piece);
            most = std::max(most, parser.held());
            for (keyparse::Event e; (e = parser.next(false)).kind != keyparse::NOTHING &&
                                    e.kind != keyparse::MORE;)
                events.push_back(e.kind == keyparse::KEY ? e.key : BELL);
        }
        EXPECT_LE(most, keyparse::SEQUENCE_LIMIT + 4096u);
        for (uint16_t key : parse(parser, "")) events.push_back(key);
        EXPECT_EQ(events, std::vector<uint16_t>{BELL});
        EXPECT_EQ(parse(parser, "x"), std::vector<uint16_t>{0x2D78}) << "the key after it";
    }
}

// The same sequences through the whole program: the text, the screen and
// the file's changed mark stay as they were.
class HostKeyParserProgram : public scenario::Test {};

TEST_F(HostKeyParserProgram, UnknownAndMalformedSequencesLeaveTheTextAsItWas)
{
    const std::string text = scenario::dosLines({"DEVICE=HIMEM.SYS", "FILES=30"});
    ASSERT_TRUE(startWith("CONFIG.SYS", text));
    std::string screen = headless::screenText();
    keyparse::Parser parser;
    ASSERT_TRUE(parserFor("xterm-256color", parser));
    std::string parameters = "\x1b[" + std::string(200, '1') + "~";
    for (const std::string &bytes :
         {std::string("\x1b[99~"), std::string("\x1b[I"), std::string("\x1b[1;5Q"),
          std::string("\x1b[1;5"), parameters, std::string("\x1b[<0;12;5M"),
          std::string("\x1bOz"), std::string("\x1b[201~"), std::string("\x1b[1;99C"),
          std::string("\xe2\x82\xac")}) {
        SCOPED_TRACE(shown(bytes));
        for (uint16_t key : parse(parser, bytes))
            if (key != BELL) press({key});
        EXPECT_FALSE(headless::exited());
        EXPECT_EQ(headless::screenText(), screen);
    }
    press({0x011B});  // Esc: nothing to ask about, nothing written
    EXPECT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("CONFIG.SYS"), text);
}

TEST(HostKeyParser, EscapeWaitsForThePauseOnlyAlone)
{
    keyparse::Parser parser;
    parser.feed("\x1b", 1);
    EXPECT_TRUE(parser.lonelyEscape());
    EXPECT_EQ(parser.next(false).kind, keyparse::MORE);
    keyparse::Event e = parser.next(true);
    EXPECT_EQ(e.kind, keyparse::KEY);
    EXPECT_EQ(e.key, 0x011B);

    // A sequence in pieces, as a slow line brings it.
    parser.feed("\x1b[1;", 4);
    EXPECT_FALSE(parser.lonelyEscape());
    EXPECT_EQ(parser.next(false).kind, keyparse::MORE);
    parser.feed("5C", 2);
    e = parser.next(false);
    EXPECT_EQ(e.kind, keyparse::KEY);
    EXPECT_EQ(e.key, 0x7400);

    // Esc and a letter that came in later but before the pause: Alt.
    parser.feed("\x1b", 1);
    EXPECT_EQ(parser.next(false).kind, keyparse::MORE);
    parser.feed("q", 1);
    e = parser.next(false);
    EXPECT_EQ(e.key, 0x1000);
    EXPECT_EQ(parser.next(false).kind, keyparse::NOTHING);

    // Esc twice is Esc twice.
    EXPECT_EQ(parse(parser, "\x1b\x1b"), (std::vector<uint16_t>{0x011B, 0x011B}));
}

TEST(HostKeyParser, BracketedPasteIsTypedAsKeyed)
{
    keyparse::Parser parser;
    // CR LF, LF and CR are each one Enter; Tab is Tab; the markers vanish;
    // an Esc inside is no key (so no Alt-Q).
    EXPECT_EQ(parse(parser, "\x1b[200~a\tb\r\nc\nd\re\x1bq\x1b[201~f"),
              (std::vector<uint16_t>{0x1E61, 0x0F09, 0x3062, 0x1C0D, 0x2E63, 0x1C0D, 0x2064,
                                     0x1C0D, 0x1265, BELL, 0x1071, 0x2166}));
    // Split anywhere: a CR at the end of one read and its LF in the next,
    // the end marker in two pieces.
    EXPECT_EQ(parse(parser, "\x1b[200~a\r"), (std::vector<uint16_t>{0x1E61, 0x1C0D}));
    EXPECT_TRUE(parser.pasting());
    parser.feed("\nb\x1b[20", 6);
    keyparse::Event e = parser.next(false);
    EXPECT_EQ(e.key, 0x3062);
    EXPECT_EQ(parser.next(false).kind, keyparse::MORE);
    EXPECT_EQ(parse(parser, "1~\x1b[A"), std::vector<uint16_t>{0x4800}) << "a key again";
    EXPECT_FALSE(parser.pasting());
    // Pasted text the code page cannot hold rings the bell.
    EXPECT_EQ(parse(parser, "\x1b[200~\xe2\x82\xac" "1\x1b[201~"),
              (std::vector<uint16_t>{BELL, 0x0231}));
}

// A terminal's bytes arrive in reads of any size: a sequence split between
// two reads (with no pause between them) must mean what it means whole.
TEST(HostKeyParser, BytesSplitAnywhereMeanTheSame)
{
    const std::string alphabet[] = {"\x1b", "[", "O", "1", "5", ";", "~", "A", "P", "M",
                                    "q", "\r", "\n", "\t", "\xc3", "\xa9", "\xe2", "\x82",
                                    "\x1b[200~", "\x1b[201~", "200", "$", "[", "x"};
    const size_t letters = sizeof alphabet / sizeof alphabet[0];
    keyparse::Parser whole, split;
    ASSERT_TRUE(parserFor("xterm-256color", whole));
    ASSERT_TRUE(parserFor("xterm-256color", split));
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int round = 0; round < 3000; round++) {
        std::string bytes;
        for (uint32_t n = 1 + random(12); n > 0; n--) bytes += alphabet[random(letters)];
        std::vector<uint16_t> expected = parse(whole, bytes);

        std::vector<uint16_t> events;
        for (size_t at = 0; at < bytes.size();) {
            size_t piece = 1 + random(4);
            if (piece > bytes.size() - at) piece = bytes.size() - at;
            split.feed(bytes.data() + at, piece);
            at += piece;
            for (;;) {
                keyparse::Event e = split.next(false);
                if (e.kind == keyparse::NOTHING || e.kind == keyparse::MORE) break;
                events.push_back(e.kind == keyparse::KEY ? e.key : BELL);
            }
        }
        for (keyparse::Event e; (e = split.next(true)).kind != keyparse::NOTHING;) {
            ASSERT_NE(e.kind, keyparse::MORE) << "still waiting after the pause: " << shown(bytes);
            events.push_back(e.kind == keyparse::KEY ? e.key : BELL);
        }
        ASSERT_EQ(events, expected) << shown(bytes);
        ASSERT_FALSE(split.pending());
        // Both parsers end in the same state: a paste left open is closed.
        if (whole.pasting()) parse(whole, "\x1b[201~");
        if (split.pasting()) parse(split, "\x1b[201~");
    }
}

TEST(HostKeyParser, OutsideUnicodeBytesAreLatin1)
{
    keyparse::Parser parser(false);
    EXPECT_EQ(parse(parser, "\xe9"), std::vector<uint16_t>{0x0082});
    EXPECT_EQ(parse(parser, "\x1b[C"), std::vector<uint16_t>{0x4D00});
}

TEST(HostCp437, GlyphsAreTheirUnicodeCharacters)
{
    struct Case {
        uint8_t code;
        uint32_t glyph;
    } cases[] = {
        {0, 0x20},     {32, 0x20},    {1, 0x263A},   {4, 0x2666},   {7, 0x2022},
        {13, 0x266A},  {27, 0x2190},  {65, 0x41},    {127, 0x2302}, {0x82, 0xE9},
        {0xB3, 0x2502}, {0xC4, 0x2500}, {0xCD, 0x2550}, {0xD5, 0x2552}, {0xB8, 0x2555},
        {0xD4, 0x2558}, {0xBE, 0x255B}, {0xDB, 0x2588}, {0xE1, 0xDF},   {0xFF, 0xA0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(cp437::toUnicode(c.code), c.glyph);
    }
    for (int code = 0; code < 256; code++) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(cp437::toUnicode((uint8_t)code) < 0x20) << "never a control character";
        char standIn = cp437::asciiStandIn((uint8_t)code);
        EXPECT_TRUE(standIn >= 0x20 && standIn < 0x7F) << "a printable stand-in";
        if (code > 0 && code != 32) {
            EXPECT_EQ(cp437::fromUnicode(cp437::toUnicode((uint8_t)code)), code);
        }
    }
}

TEST(HostCp437, BoxCharactersHaveLineDrawingForms)
{
    EXPECT_EQ(cp437::acsLetter(0xCD), 'q');
    EXPECT_EQ(cp437::acsLetter(0xB3), 'x');
    EXPECT_EQ(cp437::acsLetter(0xD5), 'l');
    EXPECT_EQ(cp437::acsLetter(0xB8), 'k');
    EXPECT_EQ(cp437::acsLetter(0xD4), 'm');
    EXPECT_EQ(cp437::acsLetter(0xBE), 'j');
    EXPECT_EQ(cp437::acsLetter('A'), 0);
    EXPECT_EQ(cp437::acsLetter(4), 0);
    EXPECT_EQ(cp437::asciiStandIn(0xCD), '-');
    EXPECT_EQ(cp437::asciiStandIn(0xB3), '|');
    EXPECT_EQ(cp437::asciiStandIn(0xD5), '+');
    EXPECT_EQ(cp437::asciiStandIn(0x82), 'e');
}

}  // namespace
