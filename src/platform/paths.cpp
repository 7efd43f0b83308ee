// Path helpers in the manner of the DOS C runtime: split a path into its
// parts, join parts into a path, and look a file up along a search path.
#include "platform/platform.h"
#include "platform/text.h"

// Takes DOS paths apart, puts them together and tries a file name in one directory after another.
// The search builds each candidate with joinDirectory and keeps the first that pathExists accepts,
// going from the current directory to the list findVariable fetches from the environment. Results
// go into buffers of the caller's, whose sizes are not passed, so the caller must provide the
// room: 256 bytes for each part of a split path, 81 for a search result.
enum { PART_LIMIT = 255 };

static void copyPart(char *destination, const char *start, const char *end)
{
    if (destination == 0) return;
    uint16_t n = 0;
    while (start < end && n < PART_LIMIT) destination[n++] = *start++;
    destination[n] = 0;
}

void splitPath(const char *path, char *drive, char *dir, char *name, char *ext)
{
    const char *p = path;
    const char *end = path + textLength(path);
    if (p[0] != 0 && p[1] == ':') {
        copyPart(drive, p, p + 2);
        p += 2;
    } else {
        // An empty range still writes the ending NUL, so a path without a drive gives an empty
        // text.
        copyPart(drive, p, p);
    }
    const char *lastSlash = 0;
    for (const char *q = p; q < end; q++)
        if (isSlash(*q)) lastSlash = q;
    const char *nameStart = p;
    if (lastSlash != 0) nameStart = lastSlash + 1;
    copyPart(dir, p, nameStart);
    const char *dot = 0;
    // Starting after the last slash keeps a dot in a folder name out of it: A.B\FILE has no
    // extension, while X.TAR.GZ splits into X.TAR and .GZ.
    for (const char *q = nameStart; q < end; q++)
        if (*q == '.') dot = q;
    if (dot == 0) dot = end;
    copyPart(name, nameStart, dot);
    copyPart(ext, dot, end);
}

void makePath(char *result, const char *drive, const char *dir, const char *name, const char *ext)
{
    result[0] = 0;
    if (drive != 0 && drive[0] != 0) {
        // Only the letter is taken, so "C" and "C:" both give "C:".
        result[0] = drive[0];
        result[1] = ':';
        result[2] = 0;
    }
    if (dir != 0 && dir[0] != 0) {
        appendText(result, dir);
        if (!endsInSlash(result)) appendText(result, "\\");
    }
    if (name != 0) appendText(result, name);
    if (ext != 0 && ext[0] != 0) {
        if (ext[0] != '.') appendText(result, ".");
        appendText(result, ext);
    }
}

// The value of a variable, its name compared exactly; 0 when it is not set.
static int findVariable(const char *variableName, char *value, int size)
{
    char entry[256];
    uint16_t nameLength = textLength(variableName);
    if (nameLength == 0) return 0;
    for (int i = 0; environmentString(i, entry, (int)sizeof entry) == 0; i++) {
        uint16_t k = 0;
        while (k < nameLength && entry[k] == variableName[k]) k++;
        // The = must follow at once, or PATH would also match PATHEXT=.
        if (k == nameLength && entry[k] == '=') {
            copyTextLimited(value, entry + k + 1, (uint16_t)size);
            return 1;
        }
    }
    return 0;
}

// Joins a directory and a file name; 0 when it does not fit a path.
static int joinDirectory(char *result, const char *dir, uint16_t dirLength, const char *fileName)
{
    uint16_t fileLength = textLength(fileName);
    // The separator is counted even if none gets added: with a 12-character name, a directory of
    // 67 characters fits and one of 68 does not.
    if (dirLength + 1 + fileLength > 80) return 0;
    for (uint16_t i = 0; i < dirLength; i++) result[i] = dir[i];
    result[dirLength] = 0;
    // After a bare "C:" a backslash would turn the drive's current directory into its root.
    if (dirLength > 0 && !isSlash(dir[dirLength - 1]) && dir[dirLength - 1] != ':')
        appendText(result, "\\");
    appendText(result, fileName);
    return 1;
}

void searchPath(const char *fileName, const char *variableName, char *result)
{
    char current[82];
    result[0] = 0;
    if (getCurrentDir(current, (int)sizeof current) == 0 &&
        joinDirectory(result, current, textLength(current), fileName) && pathExists(result))
        return;
    result[0] = 0;
    char list[256];
    if (!findVariable(variableName, list, (int)sizeof list)) return;
    const char *p = list;
    while (*p != 0) {
        const char *start = p;
        while (*p != 0 && *p != ';') p++;
        uint16_t length = (uint16_t)(p - start);
        // Empty entries, as between two semicolons, are skipped.
        if (length > 0 && joinDirectory(result, start, length, fileName) && pathExists(result))
            return;
        // Wipes the failed candidate, so that a search without a find ends with an empty result.
        result[0] = 0;
        if (*p == ';') p++;
    }
}

int pathExists(const char *path)
{
    return fileExists(path) == 0;
}

int isSlash(char character)
{
    return character == '\\' || character == '/';
}

int endsInSlash(const char *text)
{
    uint16_t n = textLength(text);
    return n > 0 && isSlash(text[n - 1]);
}
