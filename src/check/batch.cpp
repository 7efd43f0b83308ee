// AUTOEXEC.BAT and other batch files: the programs each line starts, found
// the way COMMAND.COM finds them (the current directory, then the PATH as
// it stands at that line, .COM before .EXE before .BAT), CALL and GOTO
// targets, PATH entries and TEMP that are no directories, and LH without
// upper memory.
#include "check/check.h"

#include "platform/stream.h"
#include "platform/text.h"

// COMMAND.COM's own commands, as texts().internalWords lists them.
enum {
    INTERNAL_CALL = 1, INTERNAL_GOTO = 15, INTERNAL_IF = 16, INTERNAL_LH = 18,
    INTERNAL_LOADHIGH = 19, INTERNAL_PATH = 23, INTERNAL_SET = 31,
};
// Where a command's name ends.
static const char commandStops[] = ",;=<>|/+\"";

// The label (up to 8 characters count, case ignored) somewhere in the file.
static int hasLabel(const char *path, const char *label, uint16_t length)
{
    if (length > 8) length = 8;
    int stream = openStream(path, STREAM_READ);
    if (stream < 0) return 1;
    char line[CHECK_LINE_SIZE];
    int found = 0;
    while (!found && readCheckLine(stream, line)) {
        const char *p = skipBlanks(line);
        if (*p != ':') continue;
        p = skipBlanks(p + 1);
        uint16_t n = wordLength(p, commandStops);
        if (n > 8) n = 8;
        if (n != length) continue;
        uint16_t i = 0;
        while (i < n && lowerLetter((unsigned char)p[i]) == lowerLetter((unsigned char)label[i])) i++;
        found = i == n;
    }
    closeStream(stream);
    return found;
}

// A program file at full (no extension: each of .COM, .EXE, .BAT tried);
// -1 when its drive cannot be looked at.
static int programThere(const char *full)
{
    CheckWork *w = check.work;
    const char *name = full;
    for (const char *p = full; *p != 0; p++)
        if (isSlash(*p) || *p == ':') name = p + 1;
    if (findChar(name, '.') != 0) return pathIsThere(full, 0);
    const char *extension = texts().programExtensions;
    for (; *extension != 0; extension += textLength(extension) + 1) {
        if (textLength(full) + 4 >= CHECK_PATH_SIZE) return 0;
        copyText(w->tried, full);
        appendText(w->tried, extension);
        int there = pathIsThere(w->tried, 0);
        if (there != 0) return there;
    }
    return 0;
}

// A program named without a path: the current directory (the root while
// AUTOEXEC.BAT starts), then each PATH entry; -1 when a place of them
// cannot be looked at.
static int onThePath(const char *name, uint16_t length)
{
    CheckWork *w = check.work;
    char place[CHECK_PATH_SIZE];
    if (!onBootDrive(name, length, place)) return 0;
    int there = programThere(place);
    if (there != 0) return there;
    const char *p = w->search;
    while (*p != 0) {
        uint16_t n = 0;
        while (p[n] != 0 && p[n] != ';') n++;
        const char *entry = skipBlanks(p);
        uint16_t entryLength = (uint16_t)(n - (entry - p));
        while (entryLength > 0 && isBlank(entry[entryLength - 1])) entryLength--;
        p += n;
        if (*p == ';') p++;
        int variable = 0;
        for (uint16_t i = 0; i < entryLength; i++)
            if (entry[i] == '%') variable = 1;
        if (entryLength == 0 || variable) continue;
        if (!onBootDrive(entry, entryLength, place)) continue;
        if (textLength(place) + length + 2 >= CHECK_PATH_SIZE) continue;
        if (!endsInSlash(place)) appendText(place, "\\");
        uint16_t at = textLength(place);
        moveBytes(place + at, name, length);
        place[at + length] = 0;
        there = programThere(place);
        if (there != 0) return there;
    }
    return 0;
}

// PATH=value, PATH value or SET PATH=value: the PATH from here on, %PATH%
// standing for the one before; each entry that is no directory a warning.
static void setSearchPath(uint16_t line, const char *value)
{
    CheckWork *w = check.work;
    char next[CHECK_SEARCH_SIZE];
    uint16_t at = 0;
    for (const char *p = value; *p != 0 && at + 1 < CHECK_SEARCH_SIZE;) {
        if (p[0] == '%' && findWord("%path%\0", p, 6) == 0) {
            for (const char *q = w->search; *q != 0 && at + 1 < CHECK_SEARCH_SIZE; q++) next[at++] = *q;
            p += 6;
            continue;
        }
        next[at++] = *p++;
    }
    next[at] = 0;
    if (compareText(next, ";") == 0) next[0] = 0;
    for (const char *p = value; *p != 0;) {
        uint16_t n = 0;
        while (p[n] != 0 && p[n] != ';') n++;
        const char *entry = skipBlanks(p);
        uint16_t entryLength = (uint16_t)(n - (entry - p));
        while (entryLength > 0 && isBlank(entry[entryLength - 1])) entryLength--;
        int variable = 0;
        for (uint16_t i = 0; i < entryLength; i++)
            if (entry[i] == '%') variable = 1;
        if (entryLength != 0 && !variable) {
            makeSubject("PATH ", entry, entryLength);
            if (!onBootDrive(entry, entryLength, w->full) || pathIsThere(w->full, 1) == 0)
                reportFinding(line, CHECK_WARNING, w->subject, texts().notADirectory);
        }
        p += n;
        if (*p == ';') p++;
    }
    copyText(w->search, next);
}

static void checkCommand(uint16_t line, const char *p, int depth);

// The program at p (its name ends at a blank or a stop byte).
static void checkProgram(uint16_t line, const char *p, const char *prefix)
{
    CheckWork *w = check.work;
    uint16_t n = wordLength(p, commandStops);
    if (n == 0) return;
    for (uint16_t i = 0; i < n; i++)
        if (p[i] == '%') return;
    makeSubject(prefix, p, n);
    int hasPath = 0;
    for (uint16_t i = 0; i < n; i++)
        if (isSlash(p[i]) || p[i] == ':') hasPath = 1;
    if (hasPath) {
        if (!onBootDrive(p, n, w->full) || programThere(w->full) == 0)
            reportFinding(line, CHECK_ERROR, w->subject, texts().noSuchFile);
    } else if (onThePath(p, n) == 0) {
        reportFinding(line, CHECK_WARNING, w->subject, texts().notOnThePath);
    }
}

static void checkCommand(uint16_t line, const char *p, int depth)
{
    CheckWork *w = check.work;
    p = skipBlanks(p);
    while (*p == '@') p = skipBlanks(p + 1);
    if (*p == 0 || *p == ':' || depth > 2) return;
    uint16_t n = wordLength(p, commandStops);
    // C: and the like change the current drive.
    if (n == 2 && p[1] == ':') return;
    int internal = findWord(texts().internalWords, p, n);
    if (internal < 0) {
        // CD\, ECHO. and the like: a command glued to its argument.
        uint16_t k = 0;
        while (k < n && p[k] != '.' && !isSlash(p[k]) && p[k] != ':') k++;
        if (k > 0 && k < n && findWord(texts().internalWords, p, k) >= 0 && p[k] != ':') return;
        checkProgram(line, p, "");
        return;
    }
    const char *rest = skipBlanks(p + n);
    switch (internal) {
    case INTERNAL_IF: {  // IF [NOT] EXIST x | ERRORLEVEL n | a==b, then a command
        uint16_t k = wordLength(rest, "");
        if (findWord("not\0", rest, k) == 0) rest = skipBlanks(rest + k);
        k = wordLength(rest, "=");
        if (findWord("exist\0errorlevel\0", rest, k) >= 0) {
            rest = skipBlanks(rest + k);
            rest = skipBlanks(rest + wordLength(rest, ""));
        } else {
            const char *equals = rest;
            while (*equals != 0 && !(equals[0] == '=' && equals[1] == '=')) equals++;
            if (*equals == 0) return;
            rest = skipBlanks(equals + 2);
            rest = skipBlanks(rest + wordLength(rest, ""));
        }
        checkCommand(line, rest, depth + 1);
        return;
    }
    case INTERNAL_CALL:
        checkProgram(line, rest, "CALL ");
        return;
    case INTERNAL_GOTO: {
        if (*rest == ':') rest++;
        uint16_t k = wordLength(rest, commandStops);
        if (k == 0) return;
        for (uint16_t i = 0; i < k; i++)
            if (rest[i] == '%') return;
        if (!hasLabel(check.filePath, rest, k)) {
            makeSubject("GOTO ", rest, k);
            reportFinding(line, CHECK_ERROR, w->subject, texts().noSuchLabel);
        }
        return;
    }
    case INTERNAL_LH: case INTERNAL_LOADHIGH: {  // its options, then the program
        while (*rest == '/') rest = skipBlanks(rest + wordLength(rest, ""));
        uint16_t k = wordLength(rest, commandStops);
        if (check.upperMemory == 0 && k != 0) {
            makeSubject("", p, (uint16_t)(rest + k - p));
            reportFinding(line, CHECK_WARNING, w->subject, texts().loadsLow);
        }
        checkCommand(line, rest, depth + 1);
        return;
    }
    case INTERNAL_PATH:
        if (*rest == '=') rest = skipBlanks(rest + 1);
        if (*rest != 0) setSearchPath(line, rest);
        return;
    case INTERNAL_SET: {  // name=value
        uint16_t k = wordLength(rest, "=");
        const char *value = skipBlanks(rest + k);
        if (*value != '=') return;
        value = skipBlanks(value + 1);
        if (findWord("path\0", rest, k) == 0) {
            setSearchPath(line, value);
        } else if (findWord("temp\0tmp\0", rest, k) >= 0 && *value != 0 && findChar(value, '%') == 0) {
            makeSubject("", p, textLength(p));
            if (!onBootDrive(value, textLength(value), w->full) || pathIsThere(w->full, 1) == 0)
                reportFinding(line, CHECK_WARNING, w->subject, texts().notADirectory);
        }
        return;
    }
    default:
        return;
    }
}

// Whether the boot drive's configuration gives DOS upper memory, for LH:
// the CONFIG.SYS beside the batch file is looked at, its findings untold.
static void learnUpperMemory(const char *path)
{
    if (check.upperMemory >= 0) return;
    char config[CHECK_PATH_SIZE];
    config[0] = check.bootLetter;
    config[1] = 0;
    appendText(config, ":\\config.sys");
    (void)path;
    check.upperMemory = 0;
    if (!pathExists(config)) return;
    uint16_t errors = check.errors, warnings = check.warnings;
    const char *shown = check.filePath;
    check.quiet = true;
    check.upperMemory = -1;
    checkConfigFile(config);
    check.quiet = false;
    check.errors = errors;
    check.warnings = warnings;
    check.filePath = shown;
    if (check.upperMemory < 0) check.upperMemory = 0;
}

void checkBatchFile(const char *path)
{
    CheckWork *w = check.work;
    learnUpperMemory(path);
    w->search[0] = 0;
    int stream = openStream(path, STREAM_READ);
    if (stream < 0) {
        reportFinding(0, CHECK_ERROR, 0, texts().cannotBeRead);
        return;
    }
    uint16_t line = 0;
    // The line is read into a buffer of its own: a GOTO reads the file again.
    char text[CHECK_LINE_SIZE];
    while (readCheckLine(stream, text)) {
        if (line < 0xFFFF) line++;
        checkCommand(line, text, 0);
    }
    closeStream(stream);
}
