// Small path and string operations several modules share: the case-blind
// search used for the comment word and for file names, the cut-and-append
// that names a backup file, and the parts of a path.
#include "files/files.h"
#include "platform/platform.h"
#include "platform/text.h"

// lowerLetter, here where every visible row is searched on each redraw.
static inline int foldLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int findTextNoCase(const char *text, const char *word)
{
    uint16_t wordLength = textLength(word);
    if (wordLength > textLength(text)) return -1;
    for (int i = 0; text[i] != 0; i++) {
        uint16_t k = 0;
        while (k < wordLength &&
               foldLetter((unsigned char)text[i + k]) == foldLetter((unsigned char)word[k]))
            k++;
        if (k == wordLength) return i;
    }
    return -1;
}

void replaceExtension(char *path, const char *extension)
{
    char *dot = findChar(path, '.');
    if (dot != 0) *dot = 0;
    if (extension != 0) appendText(path, extension);
    toLowerCase(path);
}

void nameOfPath(const char *path, char *result, uint16_t size)
{
    char name[256], ext[256];
    splitPath(path, 0, 0, name, ext);
    if (textLength(name) + textLength(ext) < sizeof name) appendText(name, ext);
    copyTextLimited(result, name, size);
}

void directoryOfPath(const char *path, char *result)
{
    char drive[256], dir[256];
    splitPath(path, drive, dir, 0, 0);
    result[0] = 0;
    if (textLength(drive) + textLength(dir) > 80) return;
    copyText(result, drive);
    appendText(result, dir);
}
