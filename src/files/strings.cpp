// Two small string operations several modules share: the case-blind search
// used for the comment word and for file names, and the cut-and-append that
// names a backup file.
#include "files/files.h"
#include "platform/text.h"

static int lowerLetter(int c)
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
               lowerLetter((unsigned char)text[i + k]) == lowerLetter((unsigned char)word[k]))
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
