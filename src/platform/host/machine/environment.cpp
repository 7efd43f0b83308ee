// One environment string copied out for environmentString, shared by the
// terminal program and the headless backend.
#include "platform/host/machine/environment.h"

#include <stddef.h>
#include <string.h>

namespace hostenv {

int copyString(const char *const *strings, int index, char *buffer, int size)
{
    if (index < 0 || !strings || !buffer || size <= 0) return 1;
    for (int i = 0; i < index; i++)
        if (!strings[i]) return 1;
    const char *s = strings[index];
    if (!s) return 1;
    size_t n = strlen(s);
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(buffer, s, n);
    buffer[n] = 0;
    return 0;
}

}  // namespace hostenv
