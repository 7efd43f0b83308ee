// Stub: replaced by the input field.
#include "screen/screen.h"
int isTypeable(int c) { return c >= 32 && c <= 127; }
int editLine(char *, int, int, int, int) { return 0; }
int promptLine(const char *, char *, int) { return 0; }
