// The shipped program's side of the fault hook: no operation ever fails.
#include "platform/host/fs/faulthook.h"

namespace hostfs {

bool faultHit(Operation) { return false; }
long long faultFreeSpace() { return -1; }
void resetFaults() {}

}  // namespace hostfs
