// The host's text screen: 25 x 80 cells, the cursor and the mode word the
// video BIOS calls work on.  Shared by the terminal and headless backends;
// the terminal shows the cells, the headless tests read them.  Host-only.
#ifndef BOOTPAD_HOSTVIDEO_H
#define BOOTPAD_HOSTVIDEO_H

#include <stdint.h>

#include <string>

#include "platform/geometry.h"

namespace hostvideo {

enum { ROWS = SCREEN_ROWS, COLUMNS = SCREEN_COLUMNS };

// The screen's state, with its start values.
struct VideoState {
    // Cell words: attribute high, character low.
    uint16_t cells[ROWS][COLUMNS] = {};
    int cursorRow = 0, cursorColumn = 0;
    uint16_t cursorShape = 0x0607;
    uint16_t modeWord = 0x5003;
    // Set when the display cannot take a text mode (a terminal too small):
    // setVideoMode then changes nothing.
    bool modeLocked = false;
    // Every character given to the teletype service.
    std::string teletypeLog;
};
extern VideoState video;

// Blank cells in attribute 7, cursor at the top left, the given mode word and
// cursor shape, an empty teletype log.
void reset(uint16_t startMode, uint16_t startShape);
bool cursorVisible();

}  // namespace hostvideo

#endif
