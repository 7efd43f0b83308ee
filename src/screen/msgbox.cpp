// Stub: replaced by the message box.
#include "screen/screen.h"
uint8_t *dialogScreenCopy;
int messageBox(const char *, const char *, int, int, int, int) { return 0; }
void drawDialogFrame(const char *, int, int, int, int) {}
void drawButtons(int, int, int, const char *, const char *, int, int, int) {}
int saveDialogScreen(int) { return 0; }
void restoreDialogScreen(void) {}
int readDialogKey(void) { return DIALOG_KEY_NONE; }
void resetDialogState(void) { dialogScreenCopy = 0; }
