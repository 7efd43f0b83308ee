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

// Cell words: attribute high, character low.
extern uint16_t cells[ROWS][COLUMNS];
extern int cursorRow, cursorColumn;
extern uint16_t cursorShape;
extern uint16_t modeWord;
// Set when the display cannot take a text mode (a terminal too small):
// setVideoMode then changes nothing.
extern bool modeLocked;
// Every character given to the teletype service.
extern std::string teletypeLog;

// Blank cells in attribute 7, cursor at the top left, the given mode word and
// cursor shape, an empty teletype log.
void reset(uint16_t startMode, uint16_t startShape);
bool cursorVisible();

}  // namespace hostvideo

#endif
