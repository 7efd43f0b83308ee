// The one text screen, 25 rows of 80 cells, and where the edit screen puts
// its parts on it: the frame on rows 0 and 23 and columns 0 and 79, the
// edit window inside it (rows 1 to 22, columns 1 to 78) and the key bar on
// row 24.  Positions are (row, column) from 0.
#ifndef BOOTPAD_GEOMETRY_H
#define BOOTPAD_GEOMETRY_H

enum {
    SCREEN_ROWS = 25,
    SCREEN_COLUMNS = 80,
    WINDOW_ROWS = 22,
    WINDOW_COLUMNS = 78,
    FRAME_BOTTOM_ROW = 23,
    KEY_BAR_ROW = 24,
};

#endif
