// Random editing against the buffer's invariants.  Thousands of key
// sequences (every editing and cursor key in both modes, on empty, short,
// long, many-line and nearly full texts) run headless; after every key the
// text buffer, the edit position, rowLengths and the screen must agree.
//
// BOOTPAD_PROPERTY_SEED and BOOTPAD_PROPERTY_SEQUENCES override the seed and
// the number of sequences; a failure prints both with the keys that led to it.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

// xorshift: small, fast and the same everywhere.
struct Random {
    // Must not be zero: xorshift maps zero to zero and would then return nothing else.
    uint64_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Drops the 11 lowest bits and keeps the next 32.
        return (uint32_t)(state >> 11);
    }
    // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
    int below(int n) { return (int)(next() % (uint32_t)n); }
    bool chance(int percent) { return below(100) < percent; }
};

// A few seconds either way: the sanitizers make every key some ten times
// dearer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
const uint64_t DEFAULT_SEQUENCES = 600;
#else
const uint64_t DEFAULT_SEQUENCES = 3000;
#endif

uint64_t envNumber(const char *name, uint64_t fallback) {
    const char *text = getenv(name);
    // Base 0 lets the variable be decimal or, with 0x, hexadecimal, as the default seed is
    // written. An unset or empty variable gives the fallback, but text that is not a number gives
    // 0.
    return text && *text ? strtoull(text, nullptr, 0) : fallback;
}

// Weighted towards the letters of "rem" in both cases and blanks, so that comment words are often
// made and broken. Used for file text and typed keys alike; the sizeof - 1 at each use leaves out
// the closing NUL.
const char WORDS[] = "remREMRem @x-=ab";

std::string randomLine(Random &random, int maxLength) {
    int length = random.below(maxLength + 1);
    std::string line;
    // The prefix may be longer than the length drawn: with length 2, "rem " is kept and then
    // trimmed to "rem". It stays below the smallest maximum in use, 12.
    if (random.chance(30)) line = random.chance(50) ? "rem " : "REM ";
    else if (random.chance(10)) line = "@";
    while ((int)line.size() < length) line += WORDS[random.below((int)sizeof WORDS - 1)];
    // Loading cuts trailing blanks; the text is made without them so that
    // its stored size is known.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// One starting situation. A largestBlock of 0 means that the test sets no limit on memory.
struct Opening {
    std::string description;
    std::string bytes;
    uint16_t largestBlock = 0;
};

Opening randomSetup(Random &random) {
    Opening setup;
    std::vector<std::string> lines;
    // Values 4 and 5 both fall to the default, so a third of the openings have a nearly full
    // buffer.
    switch (random.below(6)) {
    case 0:
        setup.description = "empty text";
        break;
    case 1:
        setup.description = "short lines";
        for (int i = random.below(6) + 1; i > 0; i--) lines.push_back(randomLine(random, 12));
        break;
    case 2:
        setup.description = "many lines";
        // Gives 23 to 82 lines, always more than the 22 text rows, so that the window can scroll.
        for (int i = random.below(60) + 23; i > 0; i--) lines.push_back(randomLine(random, 20));
        break;
    case 3:
        setup.description = "long lines";
        // Up to 260 characters against 78 visible columns, which makes sideways scrolling likely.
        for (int i = random.below(5) + 1; i > 0; i--) lines.push_back(randomLine(random, 260));
        break;
    default: {
        setup.description = "nearly full buffer";
        for (int i = random.below(8) + 1; i > 0; i--) lines.push_back(randomLine(random, 90));
        uint32_t stored = 0;
        // A stored line takes its characters and one NUL. Lines of 10 and 5 characters need 11 + 6
        // = 17 bytes, so the block below is 18 to 24 bytes.
        for (const std::string &line : lines) stored += (uint32_t)line.size() + 1;
        // Up to a few bytes of room beyond the text, and the guard a block
        // may keep.
        setup.largestBlock = (uint16_t)(stored + 1 + (uint32_t)random.below(7));
        break;
    }
    }
    for (const std::string &line : lines) setup.bytes += line + "\n";
    return setup;
}

uint16_t randomKey(Random &random) {
    static const uint16_t moves[] = {keys::HOME, keys::UP,  keys::PGUP, keys::LEFT,
                                     keys::RIGHT, keys::END, keys::DOWN, keys::PGDN};
    // A single roll is compared with rising limits, so each share is the gap to the limit before
    // it: typing 36%, Del 79 - 72 = 7%, and the odd keys at the end 3%. Changing one share means
    // moving every later limit.
    int roll = random.below(100);
    if (roll < 36) return keys::ch(WORDS[random.below((int)sizeof WORDS - 1)]);
    if (roll < 52) {
        static const uint16_t common[] = {keys::LEFT, keys::RIGHT, keys::END, keys::DOWN,
                                          keys::UP};
        return common[random.below(5)];
    }
    if (roll < 64) return moves[random.below(8)];
    if (roll < 67) {
        uint16_t move = moves[random.below(8)];
        // Sets the low byte to 0xE0, which is how an enhanced keyboard's BIOS tells grey cursor
        // keys from those on the number pad.
        return (uint16_t)(move | 0xE0);  // the grey keys
    }
    if (roll < 72) return random.chance(80) ? keys::ENTER : keys::CTRL_ENTER;
    if (roll < 79) return keys::DEL;
    if (roll < 86) return keys::BACKSPACE;
    if (roll < 89) return keys::TAB;
    if (roll < 91) return keys::INS;
    if (roll < 94) return keys::KP_PLUS;
    if (roll < 97) return keys::KP_MINUS;
    switch (random.below(5)) {
    case 0: return random.chance(50) ? keys::PLUS : keys::MINUS;
    case 1: {
        // Leaves out 8, 9, 13 and 27, the codes of Backspace, Tab, Enter and Esc.
        static const uint8_t controls[] = {1, 2, 7, 11, 12, 14, 20, 26, 31};
        return controls[random.below((int)sizeof controls)];
    }
    // This range and the next step around 224, which is 0xE0, the mark of the grey keys.
    case 2: return (uint16_t)(0x80 + random.below(0x60));  // 128 to 223
    case 3: return (uint16_t)(0xE1 + random.below(0x1F));  // 225 to 255
    default: {
        // Extended keys that must do nothing: shifted function keys, F11.
        static const uint16_t none[] = {0x5400, 0x5E00, 0x6800, 0x8500, 0x7400, 0x2D00};
        return none[random.below((int)(sizeof none / sizeof none[0]))];
    }
    }
}

// The attributes expected for plain text and for the word "rem". They are written out rather than
// read from the program, so a wrong colour setting fails as well.
const uint8_t NORMAL = 0x17, COMMENT = 0x1C;

std::string hexKeys(const std::vector<uint16_t> &keyList) {
    std::ostringstream out;
    out << std::hex;
    for (size_t i = 0; i < keyList.size(); i++) out << (i ? " " : "") << "0x" << keyList[i];
    return out.str();
}

// Everything that must hold between two keys; empty when it does.  Runs
// after every key, so it reads the cells in place and allocates nothing
// until it finds a fault.
std::string checkInvariants() {
    std::ostringstream fault;
    const uint32_t block = blockSize(editor.textBase);
    if ((uint32_t)editor.usedBytes + editor.freeBytes != editor.bufferSize)
        fault << "usedBytes " << editor.usedBytes << " + freeBytes " << editor.freeBytes
              << " != bufferSize " << editor.bufferSize << "; ";
    if (editor.bufferSize > block)
        fault << "bufferSize " << editor.bufferSize << " > block " << block << "; ";
    // Static, so that 64 KB of zeros neither sit on the stack nor are filled again after every
    // key. The size test comes before memcmp because a used part larger than the buffer would turn
    // the length into a huge number.
    static const char zeros[65536] = {0};
    if (editor.usedBytes <= editor.bufferSize &&
        memcmp(editor.textBase + editor.usedBytes, zeros,
               (size_t)(editor.bufferSize - editor.usedBytes)) != 0)
        fault << "a byte after the used part is not 0; ";
    // The walks below trust these sizes, so a fault here ends the check.
    if (!fault.str().empty()) return fault.str();

    // Lines stored: the NULs of the used part, and one more line when the
    // used part does not end in a NUL (its end is the first free byte).  A
    // used part ending in a NUL may be followed by an empty last line whose
    // own NUL is not counted.
    int nuls = 0;
    // For example, "ab", NUL, "cd" is 5 used bytes with one NUL and must count as two lines. "ab",
    // NUL alone may count as one or two.
    for (uint32_t i = 0; i < editor.usedBytes; i++) nuls += editor.textBase[i] == 0;
    bool endsInNul = editor.usedBytes > 0 && editor.textBase[editor.usedBytes - 1] == 0;
    if (endsInNul ? (editor.lineCount != nuls && editor.lineCount != nuls + 1)
                  : editor.lineCount != nuls + 1)
        fault << "lineCount " << editor.lineCount << " but " << nuls << " NULs in "
              << editor.usedBytes << " used bytes; ";
    if (editor.lineCount < 1) return fault.str() + "no line; ";

    // Static, so the vectors keep their memory from one key to the next.
    static std::vector<uint32_t> offsets, lengths;
    offsets.clear();
    lengths.clear();
    uint32_t offset = 0;
    for (int line = 0; line < editor.lineCount; line++) {
        // The limit is the block and not usedBytes, because the NUL that ends the last line may be
        // the first free byte.
        uint32_t end = offset;
        while (end < block && editor.textBase[end] != 0) end++;
        if (end >= block)
            return fault.str() + "line " + std::to_string(line) + " has no NUL inside the block; ";
        offsets.push_back(offset);
        lengths.push_back(end - offset);
        offset = end + 1;
    }

    if (editor.currentLine >= editor.lineCount)
        fault << "currentLine " << editor.currentLine << " of " << editor.lineCount << "; ";
    if (editor.cursorRow < 1 || editor.cursorRow > 22)
        fault << "cursorRow " << editor.cursorRow << "; ";
    if (editor.cursorColumn < 1 || editor.cursorColumn > 78)
        fault << "cursorColumn " << editor.cursorColumn << "; ";
    if (editor.leftColumn < 0) fault << "leftColumn " << editor.leftColumn << "; ";
    // The line shown on row 1. With currentLine 30 and the cursor on row 11, it is 30 - 10 = 20.
    int top = editor.currentLine - (editor.cursorRow - 1);
    if (top < 0) fault << "the window starts above line 0; ";
    // Has to come before the offsets and lengths are indexed with top and currentLine.
    if (!fault.str().empty()) return fault.str();

    if (editor.topOffset != offsets[(size_t)top])
        fault << "topOffset " << editor.topOffset << " but line " << top << " starts at "
              << offsets[(size_t)top] << "; ";
    // Window columns count from 1: leftColumn 10 and cursorColumn 5 mean index 14. An index equal
    // to the length is allowed, as the cursor may stand just after the last character.
    int index = editor.leftColumn + editor.cursorColumn - 1;
    if (index > (int)lengths[(size_t)editor.currentLine])
        fault << "cursor index " << index << " past the end of a line of "
              << lengths[(size_t)editor.currentLine] << "; ";
    if (headless::cursorPosition() != (uint16_t)(editor.cursorRow << 8 | editor.cursorColumn))
        fault << "hardware cursor at " << (headless::cursorPosition() >> 8) << ","
              << (headless::cursorPosition() & 0xFF) << "; ";
    char counter[16];
    // The closing blank is compared too. It catches a digit left behind when the text shrinks, say
    // from 10 lines to 9.
    int counterLength =
        snprintf(counter, sizeof counter, "%d/%d ", editor.currentLine + 1, editor.lineCount);
    for (int i = 0; i < counterLength; i++)
        if (headless::cellChar(24, i) != (uint8_t)counter[i]) {
            fault << "counter shows '" << headless::rowText(24).substr(0, 11) << "' not "
                  << counter << "; ";
            break;
        }
    // These rows hold no text, so their entries must stay 0.
    for (int row : {0, 23, 24})
        if (editor.rowLengths[row] != 0)
            fault << "rowLengths[" << row << "] " << editor.rowLengths[row] << "; ";

    for (int row = 1; row <= 22; row++) {
        int line = top + row - 1;
        // Rows below the last line are treated as empty lines: length 0 and all blanks.
        uint32_t length = line < editor.lineCount ? lengths[(size_t)line] : 0;
        const char *text = line < editor.lineCount ? editor.textBase + offsets[(size_t)line] : "";
        // This is the length of the whole line, not of its visible part, so it does not change
        // when the window scrolls sideways.
        if (editor.rowLengths[row] != (int16_t)length)
            fault << "rowLengths[" << row << "] " << editor.rowLengths[row] << " for a line of "
                  << length << "; ";
        // The visible part, blank-filled, and where the comment colour goes.
        char image[78];
        for (uint32_t i = 0; i < 78; i++) {
            uint32_t at = (uint32_t)editor.leftColumn + i;
            image[i] = at < length ? text[at] : ' ';
        }
        // Works on the visible 78 cells only, so a "rem" cut off by sideways scrolling does not
        // count. The search ends at the first "rem" whether or not a blank follows: "remx rem a"
        // gets no comment colour at all.
        int comment = -1;
        for (int i = 0; i + 2 < 78; i++) {
            if ((image[i] | 0x20) == 'r' && (image[i + 1] | 0x20) == 'e' &&
                (image[i + 2] | 0x20) == 'm') {
                if (i + 3 < 78 && (image[i + 3] == ' ' || image[i + 3] == '\t')) comment = i;
                break;
            }
        }
        bool cellsRight = true, coloursRight = true;
        for (int i = 0; i < 78; i++) {
            uint16_t cell = readCell(row, i + 1);
            cellsRight &= (cell & 0xFF) == (uint8_t)image[i];
            // Only the three letters take the comment colour; the words after them stay normal.
            uint8_t attr = comment >= 0 && i >= comment && i < comment + 3 ? COMMENT : NORMAL;
            coloursRight &= cell >> 8 == attr;
        }
        // Colours are reported only when the characters are right, since wrong text would usually
        // upset both.
        if (!cellsRight)
            fault << "row " << row << " shows '" << headless::rowText(row).substr(1, 78)
                  << "' not '" << std::string(image, 78) << "'; ";
        else if (!coloursRight)
            fault << "row " << row << " has the wrong colours for '" << std::string(image, 78)
                  << "'; ";
        if (headless::cellChar(row, 0) != 0xB3 || headless::cellChar(row, 79) != 0xB3)
            fault << "row " << row << " overwrote the frame; ";
    }
    return fault.str();
}

TEST(PropertyEdit, RandomKeysKeepTheBufferScreenAndCursorConsistent) {
    const uint64_t seed = envNumber("BOOTPAD_PROPERTY_SEED", 0x5EED2024);
    const uint64_t sequences = envNumber("BOOTPAD_PROPERTY_SEQUENCES", DEFAULT_SEQUENCES);
    // Seed 0 gives state 1, so the generator does not start at zero. Texts and keys all draw from
    // this one stream: to replay a failure, keep the seed and run at least up to its sequence, and
    // expect any added or removed draw to change everything after it.
    Random random{seed * 2654435761u + 1};
    scenario::Folder folder;
    uint64_t keysRun = 0;

    for (uint64_t sequence = 0; sequence < sequences; sequence++) {
        Opening setup = randomSetup(random);
        // Seven names are used in turn, so from the eighth sequence on earlier files are
        // overwritten.
        std::string name = "P" + std::to_string(sequence % 7) + ".TXT";
        folder.write(name, setup.bytes);
        headless::reset();
        headless::setStartFolder(folder.root());
        // The limit has to be in place before start, when the text is loaded.
        if (setup.largestBlock) headless::setLargestBlock(setup.largestBlock);
        ASSERT_TRUE(headless::start(name.c_str())) << "seed " << seed;

        std::vector<uint16_t> pressed;
        if (random.chance(40)) pressed.push_back(keys::INS);
        int length = 20 + random.below(120);
        for (int i = 0; i < length; i++) pressed.push_back(randomKey(random));

        // Checked once before any key, so that a fault made by loading is not blamed on the first
        // key.
        std::string fault = checkInvariants();
        size_t done = 0;
        for (; fault.empty() && done < pressed.size(); done++) {
            headless::pushKey(pressed[done]);
            // None of the keys randomKey returns may end the program, so an exit here counts as a
            // fault.
            if (!headless::run() || headless::exited()) {
                fault = "the program exited";
                break;
            }
            fault = checkInvariants();
            keysRun++;
        }
        if (!fault.empty()) {
            // min keeps resize from growing the list, which would add a key 0 that was not
            // pressed.
            pressed.resize(std::min(pressed.size(), done + 1));
            FAIL() << fault << "\n  seed " << seed << " (BOOTPAD_PROPERTY_SEED), sequence "
                   << sequence << ", " << setup.description << ", block " << setup.largestBlock
                   << ", text '" << setup.bytes << "'\n  keys " << hexKeys(pressed)
                   << "\n  insertMode " << editor.insertMode;
        }
        // Alt-Q puts the file back as it was and removes its snapshot.
        headless::pushKey(keys::ALT_Q);
        headless::run();
        ASSERT_TRUE(headless::exited()) << "sequence " << sequence;
        ASSERT_EQ(folder.read(name), setup.bytes) << "sequence " << sequence << " of seed " << seed;
        // One file is added per sequence until all seven names exist. Any more than that in the
        // folder is a leftover.
        ASSERT_EQ(folder.list().size(), std::min<uint64_t>(sequence + 1, 7))
            << "a snapshot was left after sequence " << sequence;
    }
    std::cout << "[ property ] seed " << seed << ": " << sequences << " sequences, " << keysRun
              << " keys\n";
}

}  // namespace
