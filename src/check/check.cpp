// The checker's frame: which files, of which kind, the lines of output and
// the summary, and the small readers and path tests every kind shares.
#include "check/check.h"

#include "files/files.h"
#include "platform/stream.h"
#include "platform/text.h"

CheckState check;

// With the program's code on DOS; copied into each check's working memory.
#define CHECK_TEXT_VALUE(name, text) text,
static const CheckTexts storedTexts PROGRAM_TEXT = {CHECK_TEXTS(CHECK_TEXT_VALUE)};
#undef CHECK_TEXT_VALUE

static unsigned char foldCase(char c);

// Spreads the start-up files' words over the slots with few meeting.
static uint16_t wordHash(const char *word, uint16_t length)
{
    return (uint16_t)((foldCase(word[0]) * 6 + foldCase(word[length - 1]) * 3 + length * 2) & (WORD_SLOTS - 1));
}

// A list of more words than the index holds is walked as any other.
static void indexWords(WordIndex *x, const char *list)
{
    uint16_t count = 0;
    for (const char *at = list; *at != 0; at += x->lengths[count++] + 1) {
        if (count == INDEXED_WORDS) return;
        x->lengths[count] = (uint8_t)textLength(at);
        x->offsets[count] = (uint16_t)(at - list);
        uint16_t slot = wordHash(at, x->lengths[count]);
        while (x->slots[slot] != 0) slot = (uint16_t)((slot + 1) & (WORD_SLOTS - 1));
        x->slots[slot] = (uint8_t)(count + 1);
    }
    x->list = list;
}

int beginCheck(void)
{
    if (check.work != 0) return 1;
    check.work = (CheckWork *)allocateBlock((uint16_t)sizeof(CheckWork));
    if (check.work == 0) {
        writeOutput("Insufficient memory\n", 20);
        check.errors++;
        return 0;
    }
    fillBytes(check.work, 0, (uint16_t)sizeof(CheckWork));
    copyProgramText(&check.work->texts, &storedTexts, (uint16_t)sizeof storedTexts);
    const char *indexed[INDEXED_LISTS] = {texts().msdosWords, texts().drivers, texts().internalWords};
    for (int i = 0; i < INDEXED_LISTS; i++) indexWords(&check.work->indexes[i], indexed[i]);
    return 1;
}

static void flushOutput(void)
{
    CheckWork *w = check.work;
    writeOutput(w->pending, w->pendingLength);
    w->pendingLength = 0;
    w->pendingLines = 0;
}

void endCheck(void)
{
    if (check.work != 0) flushOutput();
    releaseBlock(check.work);
    check.work = 0;
}

// count bytes of output, written with those before them when there is room.
static void sendOutput(const char *text, uint16_t count)
{
    CheckWork *w = check.work;
    // On DOS each line end goes out as two bytes: what is held, so counted,
    // stays within one write (text sent at once holds one line end).
    if ((uint32_t)w->pendingLength + w->pendingLines + count + 1 > sizeof w->pending) flushOutput();
    moveBytes(w->pending + w->pendingLength, text, count);
    w->pendingLength = (uint16_t)(w->pendingLength + count);
    w->pendingLines++;
}

// n bytes of text put at end; gives the new end.
static char *put(char *end, const char *text, uint16_t n)
{
    moveBytes(end, text, n);
    return end + n;
}

void reportFinding(uint16_t line, int severity, const char *subject, const char *message)
{
    if (severity == CHECK_ERROR)
        check.errors++;
    else
        check.warnings++;
    if (check.quiet) return;
    // Put together where it waits to be written, each piece measured once:
    // the long files give many findings.
    const char *kind = severity == CHECK_ERROR ? ": error: " : ": warning: ";
    uint16_t kindLength = severity == CHECK_ERROR ? 9 : 11;
    char number[12];
    uint16_t digits = line != 0 ? formatUnsigned(number, line) : 0;
    uint16_t pathLength = textLength(check.filePath);
    uint16_t subjectLength = subject != 0 ? textLength(subject) : 0;
    uint16_t messageLength = textLength(message);
    uint16_t after = (uint16_t)((line != 0 ? 1 + digits : 0) + kindLength +
                                (subjectLength != 0 ? subjectLength + 2 : 0) + messageLength + 1);
    uint16_t size = (uint16_t)(pathLength + after - 1);
    if (check.rowsLeft >= 0) {
        int16_t rows = (int16_t)((size + 79) / 80);
        if (rows > check.rowsLeft) {
            check.cut = true;
            check.rowsLeft = 0;
            return;
        }
        check.rowsLeft = (int16_t)(check.rowsLeft - rows);
    }
    CheckWork *w = check.work;
    if ((uint32_t)w->pendingLength + w->pendingLines + size + 2 > sizeof w->pending) flushOutput();
    // A path longer than all that is held at once goes out before the rest.
    int held = (uint32_t)size + 2 <= sizeof w->pending;
    char *end = held ? put(w->pending + w->pendingLength, check.filePath, pathLength) : w->tail;
    if (line != 0) {
        *end++ = ':';
        end = put(end, number, digits);
    }
    end = put(end, kind, kindLength);
    if (subjectLength != 0) {
        end = put(end, subject, subjectLength);
        end = put(end, ": ", 2);
    }
    end = put(end, message, messageLength);
    *end++ = '\n';
    if (held) {
        w->pendingLength = (uint16_t)(end - w->pending);
        w->pendingLines++;
    } else {
        writeOutput(check.filePath, pathLength);
        writeOutput(w->tail, after);
    }
}

static void appendCount(char *out, uint16_t count, const char *one, const char *many)
{
    if (count == 0) {
        appendText(out, "no ");
        appendText(out, many);
        return;
    }
    char number[12];
    formatUnsigned(number, count);
    appendText(out, number);
    appendText(out, " ");
    appendText(out, count == 1 ? one : many);
}

void printCheckSummary(void)
{
    char out[96];
    out[0] = 0;
    appendCount(out, check.files, texts().fileChecked, texts().filesChecked);
    if (check.files == 0) copyText(out, texts().nothingToCheck);
    appendCount(out, check.errors, "error", "errors");
    appendText(out, ", ");
    appendCount(out, check.warnings, "warning", "warnings");
    if (check.cut) appendText(out, texts().allOfThem);
    appendText(out, "\n");
    sendOutput(out, textLength(out));
}

// ---- reading and words

const char *readCheckText(int stream, uint16_t *length)
{
    uint16_t n;
    char *text = readStreamLine(stream, &n);
    if (text == 0) return 0;
    // Only a line's start is looked at; trailing blanks count for nothing,
    // as in the editor.
    if (n > CHECK_LINE_SIZE - 1) n = CHECK_LINE_SIZE - 1;
    while (n > 0 && isBlank(text[n - 1])) n--;
    text[n] = 0;
    *length = n;
    return text;
}

int readCheckLine(int stream, char *line)
{
    uint16_t n;
    const char *text = readCheckText(stream, &n);
    if (text == 0) return 0;
    moveBytes(line, text, (uint16_t)(n + 1));
    return n + 1;
}

const char *skipBlanks(const char *text)
{
    while (isBlank(*text)) text++;
    return text;
}

uint16_t wordLength(const char *text, const char *stops)
{
    if (stops[0] == 0) {
        // A path or an option, up to a blank: found by the string
        // instructions, a byte at a time costing more in a long file.
        uint16_t n = textLength(text);
        const char *blank = findByte(text, ' ', n);
        if (blank != 0) n = (uint16_t)(blank - text);
        const char *tab = findByte(text, '\t', n);
        return tab != 0 ? (uint16_t)(tab - text) : n;
    }
    uint16_t n = 0;
    for (;; n++) {
        unsigned char c = (unsigned char)text[n];
        // Letters and digits are no stop byte: most of a word goes by here.
        if ((unsigned char)((c | 0x20) - 'a') < 26 || (unsigned char)(c - '0') < 10) continue;
        if (c == 0 || c == ' ' || c == '\t') return n;
        for (const char *stop = stops; *stop != 0; stop++)
            if ((unsigned char)*stop == c) return n;
    }
}

// A to Z as a to z, in line: this runs for every byte a word is compared on.
static inline unsigned char foldCase(char c)
{
    unsigned char u = (unsigned char)c;
    return (unsigned char)(u - 'A') < 26 ? (unsigned char)(u + ('a' - 'A')) : u;
}

// Whether the word of a list at a is length bytes at b but for case.  Bytes
// the same as they stand (the usual case) are not folded.
static int isWord(const char *a, const char *b, uint16_t length)
{
    for (uint16_t i = 0; i < length; i++)
        if (a[i] == 0 || (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i]))) return 0;
    return a[length] == 0;
}

int findWord(const char *list, const char *word, uint16_t length)
{
    for (int i = 0; check.work != 0 && i < INDEXED_LISTS; i++) {
        const WordIndex *x = &check.work->indexes[i];
        if (x->list != list || length == 0) continue;
        // A word of the length is compared as it stands before case is folded.
        for (uint16_t slot = wordHash(word, length); x->slots[slot] != 0; slot = (uint16_t)((slot + 1) & (WORD_SLOTS - 1))) {
            uint16_t k = (uint16_t)(x->slots[slot] - 1);
            const char *candidate = list + x->offsets[k];
            if (x->lengths[k] == length && (sameBytes(candidate, word, length) || isWord(candidate, word, length)))
                return k;
        }
        return -1;
    }
    for (int index = 0; *list != 0; index++, list += textLength(list) + 1)
        if (isWord(list, word, length)) return index;
    return -1;
}

void makeSubject(const char *prefix, const char *text, uint16_t length)
{
    char *subject = check.work->subject;
    copyTextLimited(subject, prefix, CHECK_SUBJECT_SIZE);
    uint16_t at = textLength(subject);
    if (length > CHECK_SUBJECT_SIZE - 1 - at) length = (uint16_t)(CHECK_SUBJECT_SIZE - 1 - at);
    moveBytes(subject + at, text, length);
    subject[at + length] = 0;
}

int readNumber(const char **text, uint32_t *value)
{
    const char *p = *text;
    uint32_t n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < 100000) n = n * 10 + (uint32_t)(*p - '0');
        p++;
        digits++;
    }
    *text = p;
    *value = n;
    return digits > 0;
}

// ---- paths

int onBootDrive(const char *path, uint16_t length, char *full)
{
    char drive = check.bootLetter;
    if (length >= 2 && path[1] == ':') {
        drive = (char)lowerLetter((unsigned char)path[0]);
        path += 2;
        length = (uint16_t)(length - 2);
    }
    if (drive < 'a' || drive > 'z' || length + 4 > CHECK_PATH_SIZE - 1) return 0;
    uint16_t at = 0;
    full[at++] = drive;
    full[at++] = ':';
    if (length == 0 || !isSlash(path[0])) full[at++] = '\\';
    moveBytes(full + at, path, length);
    full[at + length] = 0;
    // Slashes are rare: looked for by the string instructions.
    for (char *slash = full + at; (slash = (char *)findByte(slash, '/', (uint16_t)(full + at + length - slash))) != 0;)
        *slash = '\\';
    return 1;
}

int pathIsThere(const char *full, int wantDirectory)
{
    int letter = lowerLetter((unsigned char)full[0]);
    if (letter != check.bootLetter) {
        // A floppy drive would ask for a disk; a drive the system does not
        // have now may be there at the next start.
        char current[CHECK_PATH_SIZE];
        if (letter == 'a' || letter == 'b' ||
            getDriveDir(letter - 'a' + 1, current, (int)sizeof current) != 0)
            return -1;
    }
    if (full[3] == 0) return wantDirectory;  // the root: a directory
    int attributes = getFileAttributes(full);
    if (attributes < 0) return 0;
    int isDirectory = (attributes & ATTR_DIRECTORY) != 0;
    return isDirectory == (wantDirectory != 0);
}

// ---- kinds

static int kindOfName(const char *path)
{
    char name[16];
    nameOfPath(path, name, (uint16_t)sizeof name);
    static const uint8_t kinds[] = {KIND_CONFIG,     KIND_CONFIG,     KIND_CONFIG, KIND_BATCH,
                                    KIND_BATCH,      KIND_SYSTEM_INI, KIND_WIN_INI};
    int index = findWord(texts().kindNames, name, textLength(name));
    if (index >= 0) return kinds[index];
    char *dot = findChar(name, '.');
    if (dot != 0 && compareNoCase(dot, ".bat") == 0) return KIND_BATCH;
    return KIND_NONE;
}

// The first line that says something: an INI section names the INI file,
// a CONFIG.SYS directive or block the CONFIG.SYS, a command a batch file.
static int kindOfText(const char *path)
{
    int stream = openStream(path, STREAM_READ);
    if (stream < 0) return KIND_NONE;
    int kind = KIND_NONE;
    char *line = check.work->line;
    for (int lines = 0; kind == KIND_NONE && lines < 50 && readCheckLine(stream, line); lines++) {
        const char *p = skipBlanks(line);
        if (*p == 0 || *p == ';') continue;
        if (*p == '[') {
            uint16_t n = wordLength(p + 1, "]");
            if (findWord(texts().configSections, p + 1, n) >= 0) kind = KIND_CONFIG;
            else if (findWord(texts().systemSections, p + 1, n) >= 0) kind = KIND_SYSTEM_INI;
            else if (findWord("windows\0", p + 1, n) >= 0) kind = KIND_WIN_INI;
            else break;
            continue;
        }
        uint16_t n = wordLength(p, "=?");
        if (findWord(texts().configWords, p, n) >= 0 && *skipBlanks(p + n) == '=') kind = KIND_CONFIG;
        else if (findWord(texts().batchWords, p, n) >= 0) kind = KIND_BATCH;
        else break;
    }
    closeStream(stream);
    return kind;
}

int kindOfFile(const char *path)
{
    int kind = kindOfName(path);
    return kind != KIND_NONE ? kind : kindOfText(path);
}

static void checkKnownFile(const char *path, int kind)
{
    check.filePath = path;
    check.files++;
    if (kind == KIND_CONFIG)
        checkConfigFile(path);
    else if (kind == KIND_BATCH)
        checkBatchFile(path);
    else
        checkIniFile(path, kind);
}

void checkKeptFile(const char *path)
{
    if (check.work == 0) return;
    int kind = kindOfFile(path);
    if (kind != KIND_NONE) checkKnownFile(path, kind);
}

int checkStartupFiles(const char *configPath, const char *autoexecPath, const char *file)
{
    check.bootLetter = configPath[0];
    if (!beginCheck()) return 1;
    if (file != 0) {
        check.filePath = file;
        int kind = pathExists(file) ? kindOfFile(file) : KIND_NONE;
        if (!pathExists(file)) {
            check.files++;
            reportFinding(0, CHECK_ERROR, 0, texts().noSuchFile);
        } else if (kind == KIND_NONE) {
            check.files++;
            reportFinding(0, CHECK_WARNING, 0,
                          texts().notAStartUpFile);
        } else {
            checkKnownFile(file, kind);
        }
    } else {
        // What is missing is not checked: DOS starts without either file.
        if (pathExists(configPath)) checkKnownFile(configPath, KIND_CONFIG);
        if (pathExists(autoexecPath)) checkKnownFile(autoexecPath, KIND_BATCH);
        locateWindowsDir(check.bootLetter);
        if (fileSet.windowsDir[0] != 0) {
            char path[CHECK_PATH_SIZE];
            const char *names[2] = {"system.ini", "win.ini"};
            for (int i = 0; i < 2; i++) {
                copyTextLimited(path, fileSet.windowsDir, CHECK_PATH_SIZE);
                if (textLength(path) + textLength(names[i]) >= CHECK_PATH_SIZE) continue;
                appendText(path, names[i]);
                toLowerCase(path);
                if (pathExists(path)) checkKnownFile(path, i == 0 ? KIND_SYSTEM_INI : KIND_WIN_INI);
            }
        }
    }
    printCheckSummary();
    endCheck();
    return check.errors != 0 ? 1 : 0;
}
