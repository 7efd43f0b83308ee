// The DOS backend's own interface: interrupt calls, far memory and the
// process facts start-up records.  Used only inside platform/dos.
#ifndef BOOTPAD_DOS_H
#define BOOTPAD_DOS_H

#include <stddef.h>
#include <stdint.h>

// interruptCall in start.S loads and stores these fields by their byte
// offsets; the checks below keep the two in step.
struct Registers {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint16_t es;
    uint16_t flags;
};
static_assert(offsetof(Registers, eax) == 0, "start.S: eax at 0");
static_assert(offsetof(Registers, ebx) == 4, "start.S: ebx at 4");
static_assert(offsetof(Registers, ecx) == 8, "start.S: ecx at 8");
static_assert(offsetof(Registers, edx) == 12, "start.S: edx at 12");
static_assert(offsetof(Registers, esi) == 16, "start.S: esi at 16");
static_assert(offsetof(Registers, edi) == 20, "start.S: edi at 20");
static_assert(offsetof(Registers, es) == 24, "start.S: es at 24");
static_assert(offsetof(Registers, flags) == 26, "start.S: flags at 26");
enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

// start.S takes its arguments from the stack, whatever the build passes in
// registers.
extern "C" __attribute__((regparm(0))) void interruptCall(int vector, Registers *registers);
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

// Whole paragraphs from one segment to another (farmem.cpp).
void copyParagraphs(uint16_t to, uint16_t from, uint16_t paragraphs);

// INT 21h with the registers given: 0 and r filled in on success (carry
// clear), else the DOS error code.
int dosCall(Registers *registers);
void clearRegisters(Registers *registers);
// The interrupt with AX to DX given, the other registers clear and ES the
// data segment; registers as it left them.  One place sets them up, so
// that each call costs its arguments alone.
const Registers *interruptWith(Registers *registers, int vector, uint32_t ax, uint32_t bx,
                               uint32_t cx, uint32_t dx);
// INT 21h likewise: 0 on success, else the DOS error code.
int dosCallWith(Registers *registers, uint32_t ax, uint32_t bx, uint32_t cx, uint32_t dx);

#endif
