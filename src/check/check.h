// The start-up checker: reads CONFIG.SYS, AUTOEXEC.BAT, SYSTEM.INI and
// WIN.INI (or one file of those kinds) the way DOS and Windows will at the
// next start, and prints what would break it, one line per finding in the
// form compilers use.  It reads through the platform and writes nothing
// but its lines of output.
#ifndef BOOTPAD_CHECK_H
#define BOOTPAD_CHECK_H

#include <stdint.h>

#include "check/texts.h"
#include "platform/platform.h"

enum { CHECK_ERROR = 0, CHECK_WARNING = 1 };
enum { KIND_NONE = 0, KIND_CONFIG = 1, KIND_BATCH = 2, KIND_SYSTEM_INI = 3, KIND_WIN_INI = 4 };

enum {
    CHECK_LINE_SIZE = 256,   // the part of a line looked at (the rest is read past)
    CHECK_SUBJECT_SIZE = 100,
    CHECK_PATH_SIZE = 82,
    CHECK_SEARCH_SIZE = 256, // AUTOEXEC.BAT's PATH as it stands
    MAX_BLOCKS = 32,         // CONFIG.SYS blocks looked at
    BLOCK_NAME_SIZE = 16,
    DUPLICATE_KINDS = 9,
    INDEXED_WORDS = 48,
    WORD_SLOTS = 64,
    INDEXED_LISTS = 3,
};

// A CONFIG.SYS block: [NAME] and the lines after it.
struct ConfigBlock {
    char name[BLOCK_NAME_SIZE];
    uint16_t firstLine, lastLine;
    uint8_t isMenu;  // holds MENUITEM or SUBMENU lines (or is [MENU])
    uint8_t isItem;  // a menu item names it: one configuration of the machine
};

// What one configuration has loaded, while it is run through.
struct ConfigRun {
    uint8_t xmsSoFar, upperSoFar;             // an XMS / upper-memory driver loaded above
    uint8_t anyXms, anyUpper, anyDosUmb;      // anywhere in the configuration
    uint16_t lastLine[DUPLICATE_KINDS];       // where FILES= and the like last stood
    uint32_t included;                        // blocks already included, one bit each
};

enum { RECORD_WINDOW = 64, KNOWN_LINES = 16, KNOWN_LINE_SIZE = 64, STAGE_SIZE = 512 };

// A word list looked up for every line, by a hash of each word's first
// and last letters and length: a word is compared only where its hash is.
struct WordIndex {
    const char *list;
    uint8_t slots[WORD_SLOTS];        // 1 + the word at each hash, 0 none
    uint8_t lengths[INDEXED_WORDS];
    uint16_t offsets[INDEXED_WORDS];  // where each word starts in the list
};

// The checker's working memory, one block taken for a check and given back.
struct CheckWork {
    CheckTexts texts;
    WordIndex indexes[INDEXED_LISTS];  // CONFIG.SYS's directives, drivers, COMMAND.COM's commands
    char line[CHECK_LINE_SIZE];
    char subject[CHECK_SUBJECT_SIZE];
    char tail[CHECK_LINE_SIZE];  // a finding after its line number, its path too long to hold
    char full[CHECK_PATH_SIZE];
    char tried[CHECK_PATH_SIZE];
    char directory[CHECK_PATH_SIZE];  // the Windows directory of an INI file
    char search[CHECK_SEARCH_SIZE];
    // Lines of output not yet written: a write is a call to DOS, which
    // costs more than a line's bytes.
    char pending[1022];
    uint16_t pendingLength, pendingLines;
    ConfigBlock blocks[MAX_BLOCKS];
    char items[MAX_BLOCKS][BLOCK_NAME_SIZE];  // what the menu items name
    char includes[MAX_BLOCKS][BLOCK_NAME_SIZE];  // what INCLUDE lines name, once each
    int8_t includeTargets[MAX_BLOCKS];           // the block each of those is, -1 none
    uint16_t includeCount;
    uint16_t blockCount;
    uint16_t lineCount;
    ConfigRun run;
    FarBlock lineFlags;  // one byte of findings per CONFIG.SYS line
    // Two bytes a line, for the lines idRoom holds: the directive and
    // whether its file is there, and what the runs need of the rest of it
    FarBlock lineIds;
    uint16_t idRoom;
    uint16_t recordWindow[RECORD_WINDOW];  // lines windowFirst on
    uint16_t windowFirst, windowCount;
    uint8_t windowChanged;
    // CONFIG.SYS lines the first pass met and their two bytes, two to a
    // set, each known by its length and last byte (0: none).
    char knownLines[KNOWN_LINES][KNOWN_LINE_SIZE];
    uint16_t knownKeys[KNOWN_LINES], knownRecords[KNOWN_LINES];
    uint8_t knownNewer[KNOWN_LINES / 2];  // which of each set came last
    uint8_t flagWindow[CHECK_LINE_SIZE];  // the flags of lines flagFirst on
    uint16_t flagFirst, flagCount;
    // The lines as the first pass read them, each after its length byte, so
    // that the last pass need not read the file again (0: it does).
    FarBlock lineText;
    uint16_t textRoom, textAt;  // its size, and the bytes written to it
    char stage[STAGE_SIZE + 1];  // lines on their way to it and back; a NUL after the last
    uint16_t stageUsed;
};

// The checker's program-wide state, with its start values.
struct CheckState {
    uint16_t errors = 0, warnings = 0, files = 0;
    // The boot drive's letter: paths without a drive are on it.
    char bootLetter = 'c';
    // Findings counted but not printed (the CONFIG.SYS an AUTOEXEC.BAT
    // check looks into for upper memory).
    bool quiet = false;
    // -1 until known; 1 when a configuration of the boot drive's CONFIG.SYS
    // gives DOS upper memory (for LH in AUTOEXEC.BAT).
    int8_t upperMemory = -1;
    // Screen rows the findings may still take (-1: no limit), and whether
    // some were left out for the lack of them.
    int16_t rowsLeft = -1;
    bool cut = false;
    // The path that begins each line of findings.
    const char *filePath = 0;
    CheckWork *work = 0;
};
extern CheckState check;

// The words and messages, read where the check copied them.
static inline const CheckTexts &texts(void)
{
    return check.work->texts;
}

// The boot drive's start-up files checked, or with file that file alone;
// the findings and a summary line go to standard output.  Gives 0 when
// nothing is wrong enough to stop the next start, 1 otherwise.
int checkStartupFiles(const char *configPath, const char *autoexecPath, const char *file);
// The same for a file kept at exit, between beginCheck and endCheck: one of
// the start-up kinds gets its findings (printCheckSummary then sums up).
void checkKeptFile(const char *path);
void printCheckSummary(void);
// Takes and gives back the working memory; 0 when there is none.
int beginCheck(void);
void endCheck(void);
// KIND_CONFIG and the others: by the name, else by the first lines.
int kindOfFile(const char *path);

// ---- shared by the checks of each kind (check.cpp)

// One finding on line (0: of the file as a whole).
void reportFinding(uint16_t line, int severity, const char *subject, const char *message);
// The next line of an open stream without its line end, cut to the line
// buffer; 0 at the end of the text, else its length and one.
int readCheckLine(int stream, char *line);
// The same line where the stream read it, NUL-ended, with its length;
// 0 at the end.  It lasts until the next read.
const char *readCheckText(int stream, uint16_t *length);
const char *skipBlanks(const char *text);
// In line: it is asked of nearly every byte the checker looks at.
static inline int isBlank(char c)
{
    return c == ' ' || c == '\t';
}
// The length of the word at text: up to a blank or one of the stop bytes.
uint16_t wordLength(const char *text, const char *stops);
// Index of the word (length bytes, case ignored) in a list of words each
// ended by a NUL, the list ended by an empty word; -1 when not there.
int findWord(const char *list, const char *word, uint16_t length);
// Copies length bytes of text into subject-sized text after prefix.
void makeSubject(const char *prefix, const char *text, uint16_t length);
// The full path of a path on the boot drive (no drive: the boot drive; no
// root: from the root) into full; 0 when it would be too long.
int onBootDrive(const char *path, uint16_t length, char *full);
// 1 when the file (wantDirectory 0) or directory (1) is there, 0 when it is
// not, -1 when its drive cannot be looked at now.
int pathIsThere(const char *full, int wantDirectory);
// Decimal digits at text: 1 with the value (and text moved past them).
int readNumber(const char **text, uint32_t *value);

// ---- each kind (config.cpp, batch.cpp, ini.cpp)

void checkConfigFile(const char *path);
void checkBatchFile(const char *path);
void checkIniFile(const char *path, int kind);

#endif
