// The terminal program's screen printed after it ends.
#include <langinfo.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/host/machine/video.h"
#include "platform/host/keys/cp437.h"
#include "platform/host/terminal/program.h"

namespace termprogram {

void printScreen()
{
    const char *codeset = nl_langinfo(CODESET);
    bool unicode = codeset && strcmp(codeset, "UTF-8") == 0;
    int last = -1;
    for (int r = 0; r < hostvideo::ROWS; r++)
        for (int c = 0; c < hostvideo::COLUMNS; c++) {
            // Only the low byte, the character, counts; the attribute is dropped, so a row of
            // coloured blanks is empty.
            uint8_t ch = (uint8_t)(hostvideo::video.cells[r][c] & 0xFF);
            if (ch != ' ' && ch != 0 && ch != 0xFF) last = r;
        }
    // With text down to row 3 and the cursor on row 5, last becomes 5 and row 4 prints as an empty
    // line.
    if (hostvideo::video.cursorRow >= 0 && hostvideo::video.cursorRow < hostvideo::ROWS &&
        hostvideo::video.cursorRow > last)
        last = hostvideo::video.cursorRow;
    for (int r = 0; r <= last; r++) {
        std::string line;
        int end = hostvideo::COLUMNS;
        while (end > 0) {
            uint8_t ch = (uint8_t)(hostvideo::video.cells[r][end - 1] & 0xFF);
            if (ch != ' ' && ch != 0 && ch != 0xFF) break;
            end--;
        }
        for (int c = 0; c < end; c++) {
            uint8_t ch = (uint8_t)(hostvideo::video.cells[r][c] & 0xFF);
            if (!unicode) {
                line += cp437::asciiStandIn(ch);
            } else {
                // Three bytes hold any UTF-8 character up to U+FFFF; append takes the length, so
                // no terminator is needed.
                char bytes[3];
                line.append(bytes, (size_t)cp437::utf8(cp437::toUnicode(ch), bytes));
            }
        }
        // The shell goes on where the program left its cursor: on the
        // cursor's own row, not below it.
        if (r < last || r != hostvideo::video.cursorRow) line += '\n';
        fputs(line.c_str(), stdout);
    }
    fflush(stdout);
}

}  // namespace termprogram
