// The environment as DOS hands it out, one string at a time.  Host-only.
#ifndef BOOTPAD_HOST_ENVIRONMENT_H
#define BOOTPAD_HOST_ENVIRONMENT_H

namespace hostenv {

// Copies string index of a null-ended list into buffer, cut to fit; 0 when
// it exists, 1 past the end or when the buffer is unusable.
int copyString(const char *const *strings, int index, char *buffer, int size);

}  // namespace hostenv

#endif
