// Stub: replaced by the Open File dialog.
#include "opendlg/opendlg.h"
char fileNameField[81] = "*.*";
int16_t fieldHoldsName;
int openFileDialog(char *) { return 0; }
int editFileField(char *, int, int) { return 0; }
void resetDialogFieldState(void) { fileNameField[0] = '*'; fileNameField[1] = '.'; fileNameField[2] = '*'; fileNameField[3] = 0; fieldHoldsName = 0; }
