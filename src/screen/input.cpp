// The one-line input field and the prompt on the key-bar row.  The field
// edits the caller's buffer in place and shows a window of `width` columns
// of it that follows the cursor sideways, so a long name never runs past the
// field and the cursor always shows.
#include "screen/screen.h"

#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/text.h"

enum { FIELD_ATTRIBUTE = 0x07 };

static int isTypeable(int character)
{
    return character >= 32 && character <= 127;
}

// Draws the visible part of the text and keeps firstShown such that the
// cursor stands inside the field.  Past the end of the text only the
// columns that showed text before are blanked: the rest of the row (the key
// bar beside "Save as:", the dialog's dark field) stays as it was.
static void drawField(const char *text, int length, int cursor, int *firstShown, int *shown,
                      int row, int column, int width)
{
    if (cursor < *firstShown) *firstShown = cursor;
    if (cursor > *firstShown + width - 1) *firstShown = cursor - (width - 1);
    char image[SCREEN_COLUMNS + 1];
    int visible = length - *firstShown;
    if (visible > width) visible = width;
    int drawn = visible > *shown ? visible : *shown;
    for (int k = 0; k < drawn; k++) {
        int at = *firstShown + k;
        image[k] = at < length ? text[at] : ' ';
    }
    image[drawn] = 0;
    writeString(image, FIELD_ATTRIBUTE, row, column);
    *shown = visible;
    setCursorPosition(row, column + cursor - *firstShown);
}

FieldResult editLine(char *text, int maxLength, int row, int column, int width)
{
    if (maxLength < 1) return FIELD_CANCELLED;
    if (column < 0) column = 0;
    if (column > SCREEN_COLUMNS - 1) column = SCREEN_COLUMNS - 1;
    if (width > SCREEN_COLUMNS - column) width = SCREEN_COLUMNS - column;
    if (width < 1) width = 1;
    int length = textLength(text);
    if (length > maxLength - 1) {
        length = maxLength - 1;
        text[length] = 0;
    }
    int cursor = length, firstShown = 0, shown = 0;
    // A field always inserts.
    showEditCursor(true);
    for (;;) {
        drawField(text, length, cursor, &firstShown, &shown, row, column, width);
        uint16_t key;
        do key = pollKey();
        while (key == 0);
        int character = key & 0xFF, scan = key >> 8;
        if (character == 0 || character == KEY_EXTENDED) {
            if (scan == SCAN_DOWN) return FIELD_NEXT;
            if (scan == SCAN_HOME) cursor = 0;
            else if (scan == SCAN_END) cursor = length;
            else if (scan == SCAN_LEFT && cursor > 0) cursor--;
            else if (scan == SCAN_RIGHT && cursor < length) cursor++;
            else if (scan == SCAN_DEL && cursor < length) {
                moveBytes(text + cursor, text + cursor + 1, (uint16_t)(length - cursor));
                length--;
            }
            continue;
        }
        switch (character) {
        case KEY_ENTER:
            return FIELD_ENTERED;
        case KEY_TAB:
            return FIELD_NEXT;
        case KEY_ESC:
            return FIELD_CANCELLED;
        case KEY_BACKSPACE:
            if (cursor > 0) {
                cursor--;
                moveBytes(text + cursor, text + cursor + 1, (uint16_t)(length - cursor));
                length--;
            }
            break;
        default:
            if (length < maxLength - 1 && isTypeable(character)) {
                moveBytes(text + cursor + 1, text + cursor, (uint16_t)(length - cursor + 1));
                text[cursor++] = (char)character;
                length++;
            }
            break;
        }
    }
}

FieldResult promptLine(const char *label, char *text, int maxLength)
{
    clearEditWindow();
    writeString(label, display.normalAttribute, KEY_BAR_ROW, 0);
    int column = textLength(label) + 1;
    return editLine(text, maxLength, KEY_BAR_ROW, column, SCREEN_COLUMNS - column);
}
