// SYSTEM.INI and WIN.INI: the files Windows loads at its start, looked for
// where Windows looks (the Windows directory, then its SYSTEM directory).
// SYSTEM.INI's [boot] shell= and drivers= and [386Enh] device= must be
// there (a leading * is a device built into Windows); WIN.INI's load= and
// run= programs missing only cost that program (warnings).
#include "check/check.h"

#include "files/files.h"
#include "platform/stream.h"
#include "platform/text.h"

// Reads one INI file line by line, keeps the section it is in, and for the few keys that name
// files checks that those files exist. A shell line is looked up directly; the other keys go
// through a list walker that looks up each name and, for drivers, falls back on an alias read from
// the same file. The paths, the current line and the subject of a finding sit in the shared
// check.work, so the directory must be set before any lookup, and a nested read needs a line
// buffer of its own.
enum { SECTION_OTHER = 0, SECTION_BOOT = 1, SECTION_ENHANCED = 2, SECTION_WINDOWS = 3 };

// A file Windows is to load: a path, or a name in the Windows directory or
// its SYSTEM directory (without an extension: each program's tried).
static int windowsFileThere(const char *name, uint16_t length, int program)
{
    CheckWork *w = check.work;
    int hasPath = 0, hasDot = 0;
    for (uint16_t i = 0; i < length; i++) {
        if (isSlash(name[i]) || name[i] == ':') {
            hasPath = 1;
            // Only a dot after the last separator counts as an extension: c:\win.31\calc still has
            // the extensions tried.
            hasDot = 0;
        }
        if (name[i] == '.') hasDot = 1;
    }
    static const char *const places[2] = {"", "system\\"};
    for (int place = 0; place < (hasPath ? 1 : 2); place++) {
        if (hasPath) {
            if (!onBootDrive(name, length, w->full)) return 0;
        } else {
            copyText(w->full, w->directory);
            appendText(w->full, places[place]);
            // The 5 leaves room for a four-character extension such as .exe and the closing NUL.
            if (textLength(w->full) + length + 5 >= CHECK_PATH_SIZE) return 0;
            uint16_t at = textLength(w->full);
            moveBytes(w->full + at, name, length);
            w->full[at + length] = 0;
        }
        if (hasDot || !program) {
            int there = pathIsThere(w->full, 0);
            if (there != 0) return there;
            continue;
        }
        for (const char *e = texts().windowsExtensions; *e != 0; e += textLength(e) + 1) {
            copyText(w->tried, w->full);
            appendText(w->tried, e);
            int there = pathIsThere(w->tried, 0);
            if (there != 0) return there;
        }
    }
    return 0;
}

// [drivers] alias=file of SYSTEM.INI: the file the alias stands for, or 0.
static int driverAlias(const char *path, const char *alias, uint16_t length, char *file)
{
    int stream = openStream(path, STREAM_READ);
    if (stream < 0) return 0;
    // The caller is still walking a value inside check.work's line, so reading into that buffer
    // here would overwrite it.
    char line[CHECK_LINE_SIZE];
    int inDrivers = 0, found = 0;
    while (!found && readCheckLine(stream, line)) {
        const char *p = skipBlanks(line);
        if (*p == '[') {
            inDrivers = findWord("drivers\0", p + 1, wordLength(p + 1, "]")) == 0;
            continue;
        }
        uint16_t n = wordLength(p, "=");
        if (!inDrivers || n != length || findWord(alias, p, n) < 0) continue;
        const char *value = skipBlanks(p + n);
        if (*value != '=') continue;
        value = skipBlanks(value + 1);
        // The caller's file buffer must hold CHECK_PATH_SIZE bytes; the first matching alias wins.
        copyTextLimited(file, value, CHECK_PATH_SIZE);
        file[wordLength(file, "")] = 0;
        found = 1;
    }
    closeStream(stream);
    return found;
}

// Each name of a list (blanks or commas between).
static void checkList(uint16_t line, const char *key, uint16_t keyLength, const char *value,
                      int severity, int program, const char *iniPath, int aliases)
{
    CheckWork *w = check.work;
    const char *p = value;
    while (*p != 0) {
        while (isBlank(*p) || *p == ',') p++;
        uint16_t n = wordLength(p, ",");
        // Ends the walk after trailing separators; with n at 0 the pointer would never advance.
        if (n == 0) break;
        char subject[CHECK_SUBJECT_SIZE];
        makeSubject("", key, keyLength);
        // The second makeSubject writes the shared subject again, so the "key=" part is kept in a
        // local copy as its prefix.
        copyText(subject, w->subject);
        appendText(subject, "=");
        makeSubject(subject, p, n);
        int there = windowsFileThere(p, n, program);
        // An alias is tried only when no file has the name itself, and only if the name fits with
        // two NULs.
        if (there == 0 && aliases && n + 2 <= CHECK_SUBJECT_SIZE) {
            // drivers=timer names [drivers] timer=timer.drv.
            char alias[CHECK_SUBJECT_SIZE];
            moveBytes(alias, p, n);
            alias[n] = 0;
            // findWord takes a word list, which ends with an empty word, hence the second NUL.
            alias[n + 1] = 0;
            char file[CHECK_PATH_SIZE];
            if (driverAlias(iniPath, alias, n, file)) there = windowsFileThere(file, textLength(file), 0);
        }
        if (there == 0) reportFinding(line, severity, w->subject, texts().noSuchFile);
        p += n;
    }
}

void checkIniFile(const char *path, int kind)
{
    CheckWork *w = check.work;
    directoryOfPath(path, w->directory);
    int stream = openStream(path, STREAM_READ);
    if (stream < 0) {
        reportFinding(0, CHECK_ERROR, 0, texts().cannotBeRead);
        return;
    }
    int section = SECTION_OTHER;
    uint16_t line = 0;
    while (readCheckLine(stream, w->line)) {
        // Stops at 65535 instead of wrapping to 0, the number given to a finding about the whole
        // file.
        if (line < 0xFFFF) line++;
        const char *p = skipBlanks(w->line);
        if (*p == ';' || *p == 0) continue;
        if (*p == '[') {
            // The literal is split because "\0386enh" would be read as the octal escape \03
            // followed by "86enh".
            static const char sections[] = "boot\0" "386enh\0windows\0";
            int found = findWord(sections, p + 1, wordLength(p + 1, "]"));
            // The words stand in the order of the SECTION_ values: 386enh is found at 1 and gives
            // SECTION_ENHANCED, 2.
            section = found < 0 ? SECTION_OTHER : found + 1;
            continue;
        }
        uint16_t n = wordLength(p, "=");
        const char *value = skipBlanks(p + n);
        if (*value != '=') continue;
        value = skipBlanks(value + 1);
        if (*value == 0) continue;
        if (kind == KIND_SYSTEM_INI && section == SECTION_BOOT && findWord("shell\0", p, n) == 0) {
            // The subject runs from the key through the value's first word, as in
            // shell=progman.exe; anything after that word is not looked up.
            makeSubject("", p, (uint16_t)(value + wordLength(value, "") - p));
            if (windowsFileThere(value, wordLength(value, ""), 1) == 0)
                reportFinding(line, CHECK_ERROR, w->subject, texts().noSuchFile);
        } else if (kind == KIND_SYSTEM_INI && section == SECTION_BOOT &&
                   findWord("drivers\0", p, n) == 0) {
            checkList(line, p, n, value, CHECK_ERROR, 0, path, 1);
        } else if (kind == KIND_SYSTEM_INI && section == SECTION_ENHANCED &&
                   findWord("device\0", p, n) == 0) {
            if (*value == '*') continue;
            checkList(line, p, n, value, CHECK_ERROR, 0, path, 0);
        } else if (kind == KIND_WIN_INI && section == SECTION_WINDOWS &&
                   findWord("load\0run\0", p, n) >= 0) {
            // Either word matches, so load and run share this branch; names without an extension
            // are tried with each program extension.
            checkList(line, p, n, value, CHECK_WARNING, 1, path, 0);
        }
    }
    closeStream(stream);
}
