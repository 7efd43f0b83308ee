// CONFIG.SYS: the directives MS-DOS 3.3 to 7.x know, the files they load,
// their values, the menu blocks, and what each configuration of the menu
// loads in which order (XMS before EMM386, upper memory before what is to
// go into it).
#include "check/check.h"

#include "platform/stream.h"
#include "platform/text.h"

// MS-DOS's directives, in the order of msdosWords: the most used first, as
// each line's directive is looked for from the start of the list, and those
// only whose last setting counts together (FILES to NUMLOCK, then the HIGH
// forms of the first five in the same order), their kinds told by place.
enum {
    D_DEVICE, D_DEVICEHIGH, D_REM, D_DOS, D_FILES, D_BUFFERS, D_FCBS, D_STACKS, D_LASTDRIVE,
    D_SHELL, D_COUNTRY, D_BREAK, D_NUMLOCK, D_FILESHIGH, D_BUFFERSHIGH, D_FCBSHIGH, D_STACKSHIGH,
    D_LASTDRIVEHIGH, D_INSTALL, D_INSTALLHIGH, D_DRIVPARM, D_INCLUDE, D_MENUCOLOR, D_MENUDEFAULT,
    D_MENUITEM, D_SET, D_SUBMENU, D_SWITCHES,
};
// Findings a run through a configuration notes on a line.
enum {
    FLAG_EMM_BEFORE_XMS = 1,
    FLAG_HIGH_WITHOUT_XMS = 2,
    FLAG_UMB_WITHOUT_UPPER = 4,
    FLAG_LOADS_LOW = 8,
    FLAG_SET_AGAIN = 16,
    // Decided once a configuration's run has seen all it loads: DOS=HIGH
    // wants an XMS driver anywhere, DOS=UMB an upper-memory driver, and
    // DEVICEHIGH (with upper memory above it) and INSTALLHIGH both and DOS=UMB.
    PENDING_HIGH = 32,
    PENDING_UMB = 64,
    PENDING_LOW = 128,
    PENDING = PENDING_HIGH | PENDING_UMB | PENDING_LOW,
};

struct Directive {
    int id;              // D_ value, -1 unknown, -2 a block header
    const char *name;    // as written
    uint16_t nameLength;
    const char *value;   // after the '=' (or the blank), blanks skipped
};

// Two bytes a line.  The first: its directive in the low six bits, and
// whether the file it loads was looked for and found missing.  The second,
// a note the runs through the configurations take instead of the line's
// text: for a block header the block (NO_BLOCK: none), for INCLUDE the name
// in the includes, for DEVICE and DOS= the NOTE_ bits.
enum {
    ID_HEADER = 0x3D, ID_UNKNOWN = 0x3E, ID_NOT_KNOWN_YET = 0x3F, ID_BITS = 0x3F,
    FILE_KNOWN = 0x40, FILE_MISSING = 0x80,
};
enum { NOTE_EMS = 1, NOTE_XMS = 2, NOTE_UPPER = 4, NOTE_UMB = 8, NOTE_HIGH = 16, NO_BLOCK = 0xFF };
// In the note of FILES= and the other values: the first pass found the
// value right, so only what the runs note is left to say of the line.
enum { NOTE_VALUE_RIGHT = 0x80 };

// The records are held near a window of lines at a time, as every pass
// goes through the lines in order; one changed is written back when the
// window moves on.
static void writeRecordWindow(void)
{
    CheckWork *w = check.work;
    if (w->windowChanged)
        farCopyIn(w->lineIds, (uint16_t)(2 * (w->windowFirst - 1)), w->recordWindow, (uint16_t)(2 * w->windowCount));
    w->windowChanged = 0;
}

// A line's two bytes (the first in the low byte) where the window holds
// them; 0 for the lines there is no room for.
static uint16_t *recordAt(uint16_t line)
{
    CheckWork *w = check.work;
    // Most lines are in the window: they are looked at first.
    if ((uint16_t)(line - w->windowFirst) < w->windowCount) return &w->recordWindow[line - w->windowFirst];
    if (w->lineIds == 0 || line == 0 || line > w->idRoom) return 0;
    if ((uint16_t)(line - w->windowFirst) >= w->windowCount) {
        writeRecordWindow();
        w->windowFirst = line;
        w->windowCount = w->idRoom - line + 1 < RECORD_WINDOW ? (uint16_t)(w->idRoom - line + 1) : (uint16_t)RECORD_WINDOW;
        farCopyOut(w->recordWindow, w->lineIds, (uint16_t)(2 * (line - 1)), (uint16_t)(2 * w->windowCount));
    }
    return &w->recordWindow[line - w->windowFirst];
}

// ID_NOT_KNOWN_YET for the lines there is no room for.
static inline uint16_t lineRecord(uint16_t line)
{
    const uint16_t *record = recordAt(line);
    return record != 0 ? *record : (uint16_t)ID_NOT_KNOWN_YET;
}

static void setLineRecord(uint16_t line, uint16_t value)
{
    uint16_t *record = recordAt(line);
    if (record == 0) return;
    *record = value;
    check.work->windowChanged = 1;
}

// Whether the file a line loads is there, looked for once a line (a drive
// that cannot be looked at counts as there): byte is the first of the
// line's two, which keeps the answer.
static int lineFileThere(uint8_t *byte, const char *path, uint16_t length)
{
    uint8_t known = *byte;
    if (known & FILE_KNOWN) return (known & FILE_MISSING) == 0;
    CheckWork *w = check.work;
    int there = onBootDrive(path, length, w->full) && pathIsThere(w->full, 0) != 0;
    if ((known & ID_BITS) != ID_NOT_KNOWN_YET) *byte = (uint8_t)(known | FILE_KNOWN | (there ? 0 : FILE_MISSING));
    return there;
}

// 0 for a blank or comment line, else 1 with the line taken apart; known
// is the directive the first pass found, or ID_NOT_KNOWN_YET.
static int parseLine(const char *line, Directive *d, uint8_t known)
{
    const char *p = skipBlanks(line);
    if (*p == 0 || *p == ';') return 0;
    d->name = p;
    if (*p == '[') {
        d->id = -2;
        d->name = p + 1;
        d->nameLength = wordLength(p + 1, "]");
        d->value = p + 1 + d->nameLength;
        return 1;
    }
    d->nameLength = wordLength(p, "=?;,");
    if (known == ID_NOT_KNOWN_YET)
        d->id = findWord(texts().msdosWords, p, d->nameLength);
    else
        d->id = known == ID_UNKNOWN ? -1 : known;
    if (d->id == D_REM) return 0;
    const char *v = p + d->nameLength;
    // DEVICE?=X asks before it loads X.
    if (*v == '?') v++;
    v = skipBlanks(v);
    if (*v == '=') v = skipBlanks(v + 1);
    d->value = v;
    return 1;
}

static int blockNamed(const char *name, uint16_t length)
{
    CheckWork *w = check.work;
    for (uint16_t i = 0; i < w->blockCount; i++) {
        const char *b = w->blocks[i].name;
        uint16_t n = textLength(b);
        if (n != (length < BLOCK_NAME_SIZE - 1 ? length : BLOCK_NAME_SIZE - 1)) continue;
        uint16_t k = 0;
        while (k < n && lowerLetter((unsigned char)b[k]) == lowerLetter((unsigned char)name[k])) k++;
        if (k == n) return (int)i;
    }
    return -1;
}

// The name a MENUITEM, SUBMENU, MENUDEFAULT or INCLUDE value begins with.
static uint16_t blockNameLength(const char *value)
{
    return wordLength(value, ",;");
}

// Where the driver or program a directive other than COUNTRY names its
// file: past the options before it (DEVICEHIGH /L:1,2 /S, SIZE=).
static const char *pathStart(const Directive *d)
{
    const char *p = d->value;
    while (*p == '/' || ((d->id == D_DEVICEHIGH) && lowerLetter((unsigned char)p[0]) == 's' &&
                         lowerLetter((unsigned char)p[1]) == 'i' && findChar(p, '=') != 0 &&
                         findChar(p, '=') < p + wordLength(p, ""))) {
        p = skipBlanks(p + wordLength(p, ""));
    }
    return p;
}

// The driver or program a directive loads: its path and length, options
// before it skipped; 0 when none is named.
static uint16_t loadedPath(const Directive *d, const char **path)
{
    const char *p = d->value;
    if (d->id == D_COUNTRY) {
        // COUNTRY=code[,[page][,file]]
        for (int commas = 0; commas < 2; commas++) {
            const char *comma = findChar(p, ',');
            if (comma == 0) return 0;
            p = comma + 1;
        }
        p = skipBlanks(p);
        *path = p;
        return wordLength(p, ",");
    }
    *path = pathStart(d);
    return wordLength(*path, "");
}

static int loadsFile(int id)
{
    return id == D_DEVICE || id == D_DEVICEHIGH || id == D_INSTALL || id == D_INSTALLHIGH ||
           id == D_SHELL || id == D_COUNTRY;
}

// The directives only whose last setting counts, by kind.
static int duplicateKind(int id)
{
    if (id >= D_FILES && id <= D_NUMLOCK) return id - D_FILES;
    if (id >= D_FILESHIGH && id <= D_LASTDRIVEHIGH) return id - D_FILESHIGH;
    return -1;
}

// The flags of the lines a run notes findings on are held in the line
// buffer, a window of them at a time, and written back when it moves on.
static void writeFlagWindow(void)
{
    CheckWork *w = check.work;
    if (w->flagCount != 0) farCopyIn(w->lineFlags, (uint16_t)(w->flagFirst - 1), w->flagWindow, w->flagCount);
    w->flagCount = 0;
}

static void flagLine(uint16_t line, uint8_t flag)
{
    CheckWork *w = check.work;
    if (w->lineFlags == 0 || line == 0 || line > w->lineCount) return;
    if (line < w->flagFirst || line >= w->flagFirst + w->flagCount) {
        writeFlagWindow();
        // A line set again lies above the one that sets it: some room back.
        w->flagFirst = line > 64 ? (uint16_t)(line - 64) : (uint16_t)1;
        uint16_t rest = (uint16_t)(w->lineCount - w->flagFirst + 1);
        w->flagCount = rest < CHECK_LINE_SIZE ? rest : (uint16_t)CHECK_LINE_SIZE;
        farCopyOut(w->flagWindow, w->lineFlags, (uint16_t)(w->flagFirst - 1), w->flagCount);
    }
    w->flagWindow[line - w->flagFirst] |= flag;
}

// Words of DOS=: HIGH, LOW, UMB, NOUMB, in any order, by commas.  The word
// is a list of one (findWord walks on to a second NUL).
static int dosValueHas(const char *value, const char *word)
{
    const char *p = value;
    while (*p != 0) {
        p = skipBlanks(p);
        uint16_t n = wordLength(p, ",;");
        if (n == textLength(word) && findWord(word, p, n) == 0) return 1;
        p += n;
        while (*p == ',' || *p == ';' || isBlank(*p)) p++;
    }
    return 0;
}

static void runDirective(uint16_t line, uint8_t id, uint8_t note);

// Lines first..last as the configuration runs them, from the notes of the
// first pass; INCLUDE runs the block it names in its place.
static void runLines(uint16_t first, uint16_t last, int selected, int topLevel)
{
    CheckWork *w = check.work;
    int active = 1;  // the block a top-level line is in runs (before the first: yes)
    uint16_t headers = 0;
    for (uint32_t line = first; line <= last; line++) {
        uint16_t record = lineRecord((uint16_t)line);
        uint8_t id = (uint8_t)(record & ID_BITS), note = (uint8_t)(record >> 8);
        if (id == ID_HEADER) {
            if (!topLevel) continue;
            const ConfigBlock *b = note < w->blockCount ? &w->blocks[note] : 0;
            active = b != 0 && !b->isMenu && (note == selected || compareNoCase(b->name, "common") == 0);
            // A block that does not run is passed over whole.
            if (!active && headers < w->blockCount) line = w->blocks[headers].lastLine;
            headers++;
            continue;
        }
        if (!active || id == D_REM) continue;
        if (id == D_INCLUDE) {
            int target = note < w->includeCount ? w->includeTargets[note] : -1;
            if (target < 0 || (w->run.included & ((uint32_t)1 << target))) continue;
            w->run.included |= (uint32_t)1 << target;
            runLines(w->blocks[target].firstLine, w->blocks[target].lastLine, selected, 0);
            continue;
        }
        runDirective((uint16_t)line, id, note);
    }
}

static void runDirective(uint16_t line, uint8_t id, uint8_t note)
{
    ConfigRun *r = &check.work->run;
    // The NOTE_ bits of a driver are there only when its file is: a
    // driver whose file is not there loads nothing.
    if (id == D_DEVICE || id == D_DEVICEHIGH) {
        if ((note & NOTE_EMS) && !r->xmsSoFar) flagLine(line, FLAG_EMM_BEFORE_XMS);
        if (id == D_DEVICEHIGH) flagLine(line, r->upperSoFar ? PENDING_LOW : FLAG_LOADS_LOW);
        if (note & NOTE_XMS) r->xmsSoFar = r->anyXms = 1;
        // EMM386 makes upper memory only once XMS is there.
        if ((note & NOTE_UPPER) && (r->xmsSoFar || !(note & NOTE_EMS))) r->upperSoFar = r->anyUpper = 1;
    } else if (id == D_INSTALLHIGH) {
        // INSTALL lines run after every device is loaded.
        flagLine(line, PENDING_LOW);
    } else if (id == D_DOS) {
        if (note & NOTE_UMB) {
            r->anyDosUmb = 1;
            flagLine(line, PENDING_UMB);
        }
        if (note & NOTE_HIGH) flagLine(line, PENDING_HIGH);
    }
    int kind = duplicateKind(id);
    if (kind >= 0) {
        if (r->lastLine[kind] != 0 && r->lastLine[kind] != line)
            flagLine(r->lastLine[kind], FLAG_SET_AGAIN);
        r->lastLine[kind] = line;
    }
}

// Long files repeat the same few lines: a line the same as one met not
// long before takes its two bytes, which depend on nothing but its text,
// and is not taken apart again.  The lines are kept two to a set by their
// length and last byte, so that a line is compared with two at most;
// ID_NOT_KNOWN_YET when it is neither.
static uint16_t knownKey(const char *text, uint16_t length)
{
    return (uint16_t)(length | (uint8_t)text[length - 1] << 8);
}

static uint16_t knownSet(uint16_t key)
{
    return (uint16_t)(2 * ((key + (key >> 8)) % (KNOWN_LINES / 2)));
}

static uint16_t knownLineRecord(const char *text, uint16_t length)
{
    CheckWork *w = check.work;
    if (length == 0 || length > KNOWN_LINE_SIZE) return ID_NOT_KNOWN_YET;
    uint16_t key = knownKey(text, length);
    for (uint16_t i = knownSet(key), end = (uint16_t)(i + 2); i < end; i++)
        if (w->knownKeys[i] == key && sameBytes(w->knownLines[i], text, length)) return w->knownRecords[i];
    return ID_NOT_KNOWN_YET;
}

// The line takes the place of the older of its set's two.
static void rememberLine(const char *text, uint16_t length, uint16_t record)
{
    CheckWork *w = check.work;
    if (length == 0 || length > KNOWN_LINE_SIZE) return;
    uint16_t key = knownKey(text, length), set = knownSet(key);
    uint16_t i = (uint16_t)(set + (w->knownNewer[set / 2] ^ 1));
    w->knownNewer[set / 2] = (uint8_t)(i - set);
    moveBytes(w->knownLines[i], text, length);
    w->knownKeys[i] = key;
    w->knownRecords[i] = record;
}

// What a DEVICE line's driver gives DOS, as NOTE_EMS, NOTE_XMS and
// NOTE_UPPER bits, by the base name of its path ("EMM386" of
// C:\DOS\EMM386.EXE); 0 when its file is not there.  Whether it is there is
// kept in byte, the first of the line's two.
static uint8_t deviceNote(const Directive *d, uint8_t *byte)
{
    const char *path;
    uint16_t length = loadedPath(d, &path);
    // The first pass knows nothing of the line yet: the look for its file
    // leaves the file's full path in w->full, where backslashes alone part
    // the names.
    if (length == 0 || !lineFileThere(byte, path, length)) return 0;
    const char *full = check.work->full, *end = full + textLength(full), *start = end;
    while (start[-1] != '\\') start--;
    const char *dot = findByte(start, '.', (uint16_t)(end - start));
    int index = findWord(texts().drivers, start, (uint16_t)((dot != 0 ? dot : end) - start));
    return index < 0 ? 0 : (uint8_t)texts().driverGives[index];
}

static const char *valueProblem(const Directive *d);

// The directives whose value the first pass judges.
static int valueNoted(int id)
{
    return (id >= D_FILES && id <= D_LASTDRIVE) || (id >= D_FILESHIGH && id <= D_LASTDRIVEHIGH);
}

// What the runs need of a line that loads a driver, names a block to
// include or sets DOS=, noted in the first pass; byte is the line's first.
static uint8_t noteOf(const Directive *d, uint8_t *byte)
{
    CheckWork *w = check.work;
    uint8_t note = 0;
    if (d->id == D_DEVICE || d->id == D_DEVICEHIGH) {
        note = deviceNote(d, byte);
    } else if (d->id == D_DOS) {
        if (dosValueHas(d->value, "umb\0")) note |= NOTE_UMB;
        if (dosValueHas(d->value, "high\0")) note |= NOTE_HIGH;
    } else if (d->id == D_INCLUDE) {
        // The block may come later: the name is kept, once, and found when
        // every block is known.
        char name[BLOCK_NAME_SIZE];
        uint16_t n = blockNameLength(d->value);
        if (n > BLOCK_NAME_SIZE - 1) n = BLOCK_NAME_SIZE - 1;
        moveBytes(name, d->value, n);
        name[n] = 0;
        while (note < w->includeCount && compareNoCase(w->includes[note], name) != 0) note++;
        if (note == w->includeCount) {
            if (note == MAX_BLOCKS) return NO_BLOCK;
            copyText(w->includes[w->includeCount++], name);
        }
    } else if (valueNoted(d->id) && valueProblem(d) == 0) {
        note = NOTE_VALUE_RIGHT;
    }
    return note;
}

// One configuration run through; then what waited for the whole of it.
static void runConfiguration(int selected)
{
    CheckWork *w = check.work;
    fillBytes(&w->run, 0, (uint16_t)sizeof w->run);
    w->flagCount = 0;
    runLines(1, w->lineCount, selected, 1);
    writeFlagWindow();
    ConfigRun *r = &w->run;
    if (r->anyUpper && r->anyDosUmb) check.upperMemory = 1;
    uint8_t *flags = w->flagWindow;
    for (uint16_t at = 0; at < w->lineCount; at += CHECK_LINE_SIZE) {
        uint16_t n = w->lineCount - at < CHECK_LINE_SIZE ? (uint16_t)(w->lineCount - at)
                                                         : (uint16_t)CHECK_LINE_SIZE;
        farCopyOut(flags, w->lineFlags, at, n);
        for (uint16_t i = 0; i < n; i++) {
            uint8_t f = flags[i];
            if ((f & PENDING) == 0) continue;
            if ((f & PENDING_HIGH) && !r->anyXms) f |= FLAG_HIGH_WITHOUT_XMS;
            if ((f & PENDING_UMB) && !r->anyUpper) f |= FLAG_UMB_WITHOUT_UPPER;
            if ((f & PENDING_LOW) && !(r->anyUpper && r->anyDosUmb)) f |= FLAG_LOADS_LOW;
            flags[i] = (uint8_t)(f & ~PENDING);
        }
        farCopyIn(w->lineFlags, at, flags, n);
    }
}

// The lines are kept for the last pass as each one's length byte and its
// bytes, gathered near and written a stage at a time: one far copy for
// many lines.
static void writeStage(void)
{
    CheckWork *w = check.work;
    farCopyIn(w->lineText, w->textAt, w->stage, w->stageUsed);
    w->textAt = (uint16_t)(w->textAt + w->stageUsed);
    w->stageUsed = 0;
}

static void keepLine(const char *text, uint8_t kept)
{
    CheckWork *w = check.work;
    if ((uint32_t)w->textAt + w->stageUsed + 1 + kept > w->textRoom) {
        // The file grew since it was measured: the last pass reads it.
        releaseFar(w->lineText);
        w->lineText = 0;
        return;
    }
    if (w->stageUsed + 1 + kept > STAGE_SIZE) writeStage();
    w->stage[w->stageUsed] = (char)kept;
    moveBytes(w->stage + w->stageUsed + 1, text, kept);
    w->stageUsed = (uint16_t)(w->stageUsed + 1 + kept);
}

// The blocks, which hold menus and which the menus offer.
static int readBlocks(const char *path)
{
    CheckWork *w = check.work;
    int stream = openStream(path, STREAM_READ);
    if (stream < 0) return 0;
    w->blockCount = 0;
    w->includeCount = 0;
    w->lineCount = 0;
    uint16_t line = 0, items = 0;
    int block = -1;
    uint16_t length;
    w->textAt = 0;
    w->stageUsed = 0;
    for (const char *text; (text = readCheckText(stream, &length)) != 0;) {
        if (line == 0xFFFF) break;
        line++;
        // A blank line or comment is no sooner known than seen.
        const char *start = skipBlanks(text);
        uint16_t record = *start == 0 || *start == ';' ? (uint16_t)(ID_NOT_KNOWN_YET << 8 | D_REM)
                                                       : knownLineRecord(text, length);
        Directive d;
        int parsed = record != ID_NOT_KNOWN_YET ? (record & ID_BITS) != D_REM : parseLine(text, &d, ID_NOT_KNOWN_YET);
        // A remark says nothing in the last pass: its text is not kept.
        if (w->lineText != 0) keepLine(text, parsed ? (uint8_t)length : (uint8_t)0);
        if (record != ID_NOT_KNOWN_YET) {
            setLineRecord(line, record);
            continue;
        }
        if (!parsed) {
            // Blank lines and comments count as remarks.
            setLineRecord(line, ID_NOT_KNOWN_YET << 8 | D_REM);
            rememberLine(text, length, ID_NOT_KNOWN_YET << 8 | D_REM);
            continue;
        }
        if (d.id == -2) {
            if (block >= 0) w->blocks[block].lastLine = (uint16_t)(line - 1);
            block = -1;
            if (w->blockCount < MAX_BLOCKS) {
                block = w->blockCount++;
                ConfigBlock *b = &w->blocks[block];
                uint16_t n = d.nameLength < BLOCK_NAME_SIZE - 1 ? d.nameLength : BLOCK_NAME_SIZE - 1;
                moveBytes(b->name, d.name, n);
                b->name[n] = 0;
                b->firstLine = (uint16_t)(line + 1);
                b->isMenu = compareNoCase(b->name, "menu") == 0;
                b->isItem = 0;
            }
            // The first block of the name is the one a run finds: this one
            // or one above it.
            int named = blockNamed(d.name, d.nameLength);
            setLineRecord(line, (uint16_t)((named < 0 ? NO_BLOCK : named) << 8 | ID_HEADER));
            continue;
        }
        uint8_t first = d.id < 0 ? (uint8_t)ID_UNKNOWN : (uint8_t)d.id;
        record = (uint16_t)(noteOf(&d, &first) << 8 | first);
        setLineRecord(line, record);
        // What a menu line or INCLUDE tells of the blocks is taken from each.
        if (d.id != D_MENUITEM && d.id != D_SUBMENU && d.id != D_INCLUDE) rememberLine(text, length, record);
        if (block >= 0 && (d.id == D_MENUITEM || d.id == D_SUBMENU)) {
            w->blocks[block].isMenu = 1;
            // The block a menu item names may come later: named now, found
            // once every block is known.
            if (d.id == D_MENUITEM && items < MAX_BLOCKS) {
                uint16_t n = blockNameLength(d.value);
                if (n > BLOCK_NAME_SIZE - 1) n = BLOCK_NAME_SIZE - 1;
                moveBytes(w->items[items], d.value, n);
                w->items[items++][n] = 0;
            }
        }
    }
    if (block >= 0) w->blocks[block].lastLine = line;
    if (w->lineText != 0) writeStage();
    w->lineCount = line;
    closeStream(stream);
    for (uint16_t i = 0; i < items; i++) {
        int target = blockNamed(w->items[i], textLength(w->items[i]));
        if (target >= 0) w->blocks[target].isItem = 1;
    }
    for (uint16_t i = 0; i < w->includeCount; i++) {
        int target = blockNamed(w->includes[i], textLength(w->includes[i]));
        w->includeTargets[i] = (int8_t)(target < 32 ? target : -1);
    }
    return 1;
}

static int isMenuItemName(const char *name, uint16_t length)
{
    int target = blockNamed(name, length);
    return target >= 0 && check.work->blocks[target].isItem;
}

// What is wrong with the value of FILES= and the others with numbers, or 0.
static const char *numberProblem(const Directive *d)
{
    const char *p = d->value;
    uint32_t first = 0, second = 0;
    int hasFirst = readNumber(&p, &first);
    p = skipBlanks(p);
    int hasSecond = 0;
    if (*p == ',') {
        p = skipBlanks(p + 1);
        hasSecond = readNumber(&p, &second);
        if (!hasSecond) hasFirst = 0;
    }
    p = skipBlanks(p);
    // BUFFERS=20,0 /X: an option after the numbers is DOS 4's.
    if (!hasFirst || (*p != 0 && d->id != D_BUFFERS && d->id != D_BUFFERSHIGH)) return texts().notANumber;
    int id = d->id;
    const char *wrong = 0;
    if (id == D_FILES || id == D_FILESHIGH) {
        if (first < 8 || first > 255 || hasSecond) wrong = texts().filesRange;
    } else if (id == D_BUFFERS || id == D_BUFFERSHIGH) {
        if (first < 1 || first > 99) wrong = texts().buffersRange;
        else if (hasSecond && second > 8) wrong = texts().secondBuffersRange;
    } else if (id == D_FCBS || id == D_FCBSHIGH) {
        if (first < 1 || first > 255) wrong = texts().fcbsRange;
        else if (hasSecond && second > 255) wrong = texts().secondFcbsRange;
    } else if (id == D_STACKS || id == D_STACKSHIGH) {
        if (!hasSecond) wrong = texts().stacksTwoNumbers;
        else if (first != 0 && (first < 8 || first > 64)) wrong = texts().stacksRange;
        else if (second != 0 && (second < 32 || second > 512))
            wrong = texts().stackBytesRange;
    }
    return wrong;
}

// What is wrong with a value the line holds, or 0; MENUITEM and the like
// are judged once every block is known.
static const char *valueProblem(const Directive *d)
{
    switch (d->id) {
    case D_FILES: case D_FILESHIGH: case D_BUFFERS: case D_BUFFERSHIGH:
    case D_FCBS: case D_FCBSHIGH: case D_STACKS: case D_STACKSHIGH:
        return numberProblem(d);
    case D_LASTDRIVE: case D_LASTDRIVEHIGH: {
        int letter = lowerLetter((unsigned char)d->value[0]);
        if (letter < 'a' || letter > 'z' || *skipBlanks(d->value + 1) != 0) return texts().notADriveLetter;
        return 0;
    }
    default:
        return 0;
    }
}

// The findings the runs through the configurations noted on a line.
static void reportFlags(uint16_t line, uint8_t flags)
{
    const char *subject = check.work->subject;
    if (flags & FLAG_EMM_BEFORE_XMS) reportFinding(line, CHECK_ERROR, subject, texts().emmBeforeXms);
    if (flags & FLAG_HIGH_WITHOUT_XMS) reportFinding(line, CHECK_WARNING, subject, texts().highWithoutXms);
    if (flags & FLAG_UMB_WITHOUT_UPPER) reportFinding(line, CHECK_WARNING, subject, texts().umbWithoutUpper);
    if (flags & FLAG_LOADS_LOW) reportFinding(line, CHECK_WARNING, subject, texts().loadsLow);
    if (flags & FLAG_SET_AGAIN) reportFinding(line, CHECK_WARNING, subject, texts().setAgain);
}

// What a line says of itself, then what the configurations noted on it;
// first is the first of its two bytes.
static void judgeLine(uint16_t line, const Directive *d, uint8_t flags, uint8_t first)
{
    CheckWork *w = check.work;
    const char *value = d->value;
    uint16_t valueLength = textLength(value);
    makeSubject("", d->name, (uint16_t)(value + valueLength - d->name));
    if (d->id == -1) {
        int freedos = findWord(texts().freedosWords, d->name, d->nameLength) >= 0;
        int drdos = findWord(texts().drdosWords, d->name, d->nameLength) >= 0;
        char message[64];
        copyText(message, "a ");
        if (freedos) appendText(message, drdos ? "FreeDOS and " : "FreeDOS");
        if (drdos) appendText(message, "DR-DOS");
        appendText(message, texts().otherFamily);
        reportFinding(line, CHECK_WARNING, w->subject,
                      freedos || drdos ? message : texts().unknownDirective);
        return;
    }
    const char *path;
    uint16_t length = loadsFile(d->id) ? loadedPath(d, &path) : 0;
    if (length != 0) {
        // The subject is the directive up to the file it names.
        makeSubject("", d->name, (uint16_t)(path + length - d->name));
        if (!lineFileThere(&first, path, length)) reportFinding(line, CHECK_ERROR, w->subject, texts().noSuchFile);
    } else if (loadsFile(d->id) && d->id != D_COUNTRY) {
        reportFinding(line, CHECK_ERROR, w->subject, texts().namesNoFile);
    }
    const char *wrong = valueProblem(d);
    if (wrong != 0) reportFinding(line, CHECK_ERROR, w->subject, wrong);
    switch (d->id) {
    case D_MENUITEM: case D_SUBMENU: case D_INCLUDE:
        makeSubject("", d->name, (uint16_t)(value + blockNameLength(value) - d->name));
        if (blockNamed(value, blockNameLength(value)) < 0)
            reportFinding(line, CHECK_ERROR, w->subject, texts().noSuchBlock);
        break;
    case D_MENUDEFAULT:
        makeSubject("", d->name, (uint16_t)(value + blockNameLength(value) - d->name));
        if (!isMenuItemName(value, blockNameLength(value)))
            reportFinding(line, CHECK_ERROR, w->subject, texts().namesNoMenuItem);
        break;
    default:
        break;
    }
    reportFlags(line, flags);
}

// Whether a line of the record says nothing of itself: one of the
// directives without a file or value to judge, a value the first pass found
// right, or a driver whose file it found.  Only what the runs noted on it
// is left.
static int saysNothing(uint16_t record)
{
    const uint32_t quiet = 1ul << D_REM | 1ul << D_BREAK | 1ul << D_DOS | 1ul << D_DRIVPARM | 1ul << D_MENUCOLOR |
                           1ul << D_NUMLOCK | 1ul << D_SET | 1ul << D_SWITCHES;
    uint8_t id = (uint8_t)(record & ID_BITS);
    if (id == D_DEVICE || id == D_DEVICEHIGH) return (record & (FILE_KNOWN | FILE_MISSING)) == FILE_KNOWN;
    if (valueNoted(id)) return (record >> 8 & NOTE_VALUE_RIGHT) != 0;
    return id < 32 && (quiet >> id & 1) != 0;
}

// size bytes of a far block set to value, the line buffer's worth at a time.
static void fillFar(FarBlock block, uint16_t size, uint8_t value)
{
    char *bytes = check.work->line;
    fillBytes(bytes, value, CHECK_LINE_SIZE);
    for (uint32_t at = 0; block != 0 && at < size; at += CHECK_LINE_SIZE)
        farCopyIn(block, (uint16_t)at, bytes, size - at < CHECK_LINE_SIZE ? (uint16_t)(size - at) : (uint16_t)CHECK_LINE_SIZE);
}

// A line of the last pass that has something to say: what the runs noted,
// and what it says of itself unless the first pass found it says nothing.
static void judgeWhole(uint16_t line, const char *text, uint8_t flags, uint16_t record)
{
    uint8_t id = (uint8_t)(record & ID_BITS);
    if (saysNothing(record) && !loadsFile(id)) {
        // Only what the runs noted: of the line from its directive on.
        const char *start = skipBlanks(text);
        makeSubject("", start, textLength(start));
        reportFlags(line, flags);
        return;
    }
    Directive d;
    if (parseLine(text, &d, id) && d.id != -2) judgeLine(line, &d, flags, (uint8_t)record);
}

void checkConfigFile(const char *path)
{
    CheckWork *w = check.work;
    // A line takes a byte at least (its line end): room for every line.
    int sizing = openStream(path, STREAM_READ);
    int32_t size = sizing >= 0 ? streamFileSize(sizing) : -1;
    if (sizing >= 0) closeStream(sizing);
    w->idRoom = (uint16_t)(size < 0 ? 0 : size + 1 > 0x7FF8 ? 0x7FF8 : size + 1);
    w->lineIds = w->idRoom != 0 ? allocateFar((uint16_t)(2 * w->idRoom)) : 0;
    fillFar(w->lineIds, (uint16_t)(2 * w->idRoom), ID_NOT_KNOWN_YET);
    w->windowCount = 0;
    w->windowChanged = 0;
    fillBytes(w->knownKeys, 0, (uint16_t)sizeof w->knownKeys);
    // A line's length byte takes the place of its line end.
    w->textRoom = (uint16_t)(size < 0 || size >= 0xFFF0 ? 0 : size + 1);
    w->lineText = w->textRoom != 0 ? allocateFar(w->textRoom) : 0;
    if (!readBlocks(path)) {
        releaseFar(w->lineText);
        w->lineText = 0;
        releaseFar(w->lineIds);
        w->lineIds = 0;
        reportFinding(0, CHECK_ERROR, 0, texts().cannotBeRead);
        return;
    }
    w->lineFlags = w->lineCount != 0 ? allocateFar(w->lineCount) : 0;
    if (w->lineFlags != 0) {
        fillFar(w->lineFlags, w->lineCount, 0);
        int configurations = 0;
        for (uint16_t i = 0; i < w->blockCount; i++) {
            if (!w->blocks[i].isItem) continue;
            runConfiguration((int)i);
            configurations++;
        }
        if (configurations == 0) runConfiguration(-1);
    }
    if (check.upperMemory < 0) check.upperMemory = 0;
    int stream = w->lineText != 0 ? -1 : openStream(path, STREAM_READ);
    uint16_t line = 0, at = 0, stageFirst = 0, stageLength = 0;
    while (line < w->lineCount) {
        char *text = w->line;
        uint8_t n = 0;
        if (w->lineText != 0) {
            // Read back a stage at a time, each line whole in it.
            if (at + 1 + 255 > stageFirst + stageLength && stageFirst + stageLength < w->textAt) {
                stageFirst = at;
                stageLength = w->textAt - at < STAGE_SIZE ? (uint16_t)(w->textAt - at) : (uint16_t)STAGE_SIZE;
                farCopyOut(w->stage, w->lineText, at, stageLength);
            }
            n = (uint8_t)w->stage[at - stageFirst];
            text = w->stage + (at - stageFirst) + 1;
            at = (uint16_t)(at + 1 + n);
        } else if (!readCheckLine(stream, w->line)) {
            break;
        }
        line++;
        uint8_t flags = 0;
        if (w->lineFlags != 0) {
            // The flags are read a window at a time, as the runs left them.
            if ((uint16_t)(line - w->flagFirst) >= w->flagCount) {
                uint16_t rest = (uint16_t)(w->lineCount - line + 1);
                w->flagFirst = line;
                w->flagCount = rest < CHECK_LINE_SIZE ? rest : (uint16_t)CHECK_LINE_SIZE;
                farCopyOut(w->flagWindow, w->lineFlags, (uint16_t)(line - 1), w->flagCount);
            }
            flags = w->flagWindow[line - w->flagFirst];
        }
        uint16_t record = lineRecord(line);
        if (flags == 0 && saysNothing(record)) continue;
        if (w->lineText == 0) {
            judgeWhole(line, text, flags, record);
            continue;
        }
        // The line ended where it lies, the next one's length byte given back after.
        char after = text[n];
        text[n] = 0;
        judgeWhole(line, text, flags, record);
        text[n] = after;
    }
    if (stream >= 0) closeStream(stream);
    releaseFar(w->lineFlags);
    w->lineFlags = 0;
    w->windowChanged = 0;
    releaseFar(w->lineIds);
    w->lineIds = 0;
    releaseFar(w->lineText);
    w->lineText = 0;
}
