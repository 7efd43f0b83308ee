// Stub: replaced by the list panes.
#include "opendlg/opendlg.h"
ListPane listPanes[3];
void resetPaneState(void) {}
