// The terminal's key translation and its code page 437 glyphs.
#include <curses.h>

#include <gtest/gtest.h>

#include "platform/host/cp437.h"
#include "platform/host/keymap.h"

namespace {

TEST(HostKeys, CursesKeyCodesBecomeBiosPairs)
{
    struct Case {
        int code;
        uint16_t pair;
    } cases[] = {
        {KEY_F(1), 0x3B00},  {KEY_F(6), 0x4000},   {KEY_F(10), 0x4400},  {KEY_F(12), 0x8600},
        {KEY_F(13), 0x5400}, {KEY_F(22), 0x5D00},  {KEY_F(25), 0x5E00},  {KEY_F(34), 0x6700},
        {KEY_F(49), 0x6800}, {KEY_F(58), 0x7100},  {KEY_HOME, 0x4700},   {KEY_UP, 0x4800},
        {KEY_PPAGE, 0x4900}, {KEY_LEFT, 0x4B00},   {KEY_RIGHT, 0x4D00},  {KEY_END, 0x4F00},
        {KEY_DOWN, 0x5000},  {KEY_NPAGE, 0x5100},  {KEY_IC, 0x5200},     {KEY_DC, 0x5300},
        {KEY_A1, 0x4700},    {KEY_C3, 0x5100},     {KEY_BACKSPACE, 0x0E08},
        {KEY_ENTER, 0x1C0D}, {hostkeys::CODE_PAD_PLUS, 0x4E2B},
        {hostkeys::CODE_PAD_MINUS, 0x4A2D},        {KEY_MOUSE, 0},       {KEY_F(61), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(hostkeys::forKeyCode(c.code), c.pair);
    }
}

TEST(HostKeys, ModifiedCursorKeysByTheirTerminalNames)
{
    struct Case {
        const char *name;
        uint16_t pair;
    } cases[] = {
        {"kLFT5", 0x7300}, {"kRIT5", 0x7400}, {"kHOM5", 0x7700}, {"kEND3", 0x9F00},
        {"kUP", 0x4800},   {"kDN2", 0x5000},  {"kDC5", 0x9300},  {"kUP7", 0},
        {"kxOUT", 0},      {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(hostkeys::forKeyName(c.name), c.pair);
    }
}

// Main keyboard + and - must stay apart from the keypad's: the core comments
// lines with the keypad keys only.
TEST(HostKeys, ByteSequencesBecomeBiosPairs)
{
    struct Case {
        const char *bytes;
        uint16_t pair;
    } cases[] = {
        {"\r", 0x1C0D},     {"\n", 0x1C0A},      {"\t", 0x0F09},    {"\b", 0x0E08},
        {"\x7f", 0x0E08},   {"\x1b", 0x011B},    {"a", 0x1E61},     {"A", 0x1E41},
        {"1", 0x0231},      {"+", 0x0D2B},       {"-", 0x0C2D},     {"=", 0x0D3D},
        {" ", 0x3920},      {"~", 0x297E},       {"\x01", 0x1E01},  {"\x11", 0x1011},
        {"\x1a", 0x2C1A},   {"\x1bq", 0x1000},   {"\x1bQ", 0x1000}, {"\x1b+", 0x4E2B},
        {"\x1b=", 0x4E2B},  {"\x1b-", 0x4A2D},   {"\x1bOk", 0x4E2B}, {"\x1bOm", 0x4A2D},
        {"\x1b" "1", 0x7800}, {"\x1b\x01", 0},   {"\x1b[Z~", 0},    {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(hostkeys::forSequence(c.bytes), c.pair);
    }
}

TEST(HostKeys, TypedUnicodeBecomesItsCodePage437Character)
{
    EXPECT_EQ(hostkeys::forCharacter(0xE9, false), 0x0082) << "e acute";
    EXPECT_EQ(hostkeys::forCharacter(0x2550, false), 0x00CD);
    EXPECT_EQ(hostkeys::forCharacter(0x4E2D, false), 0) << "no such character in the code page";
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
