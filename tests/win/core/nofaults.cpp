// The host file layer's fault rules as the tests set them: the Windows
// layer asks none, so a rule changes nothing here.  The tests that count
// on a fault are in tests/win/left-out.txt; this only lets their files link.
#include "fault/faults.h"

namespace hostfs {

void failCall(Operation, int, int) {}
void failFrom(Operation, int, int) {}
int callCount(Operation) { return 0; }
void setFreeSpace(long long) {}
void reset() {}

}  // namespace hostfs
