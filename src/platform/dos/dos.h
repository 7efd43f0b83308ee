// The DOS backend's own interface: interrupt calls, far memory and the
// process facts start-up records.  Used only inside platform/dos.
#ifndef BOOTPAD_DOS_H
#define BOOTPAD_DOS_H

#include <stdint.h>

struct Registers {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint16_t es;
    uint16_t flags;
};
enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

extern "C" void interruptCall(int vector, Registers *registers);
extern "C" void installHandlers(void);
extern "C" uint16_t pspSegment;

// Near addresses are offsets in the data segment, which is DS.
static inline uint32_t nearOffset(const void *pointer)
{
    return (uint32_t)(uintptr_t)pointer;
}

static inline uint16_t dataSegment(void)
{
    uint16_t segment;
    __asm__("movw %%ds, %0" : "=r"(segment));
    return segment;
}

static inline uint8_t farPeekByte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    __asm__ volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                     : "=q"(value)
                     : "r"(segment), "r"((uint32_t)offset)
                     : "memory");
    return value;
}

static inline uint16_t farPeekWord(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    __asm__ volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                     : "=r"(value)
                     : "r"(segment), "r"((uint32_t)offset)
                     : "memory");
    return value;
}

static inline void farPokeWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    __asm__ volatile("movw %0, %%fs\n\tmovw %1, %%fs:(%2)"
                     :
                     : "r"(segment), "r"(value), "r"((uint32_t)offset)
                     : "memory");
}

// INT 21h with the registers given: 0 and r filled in on success (carry
// clear), else the DOS error code.
int dosCall(Registers *registers);
void clearRegisters(Registers *registers);

#endif
