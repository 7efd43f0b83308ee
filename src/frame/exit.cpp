// Stub: replaced by the exit sequence.
#include "frame/frame.h"
#include "platform/platform.h"
int16_t exitHandlerRan;
void exitSequence(void) { exitHandlerRan = 1; }
void releaseBuffers(void) {}
