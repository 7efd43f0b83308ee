/* BOOTPAD.EXE: an MZ executable without relocations.  The code segment is
 * CS (offset 0 = start of .text); a segment of read-only texts and tables
 * (.constants, offset 0 at its start) follows it, then the data segment,
 * each paragraph aligned, and start-up points DS = ES = SS at the data.
 * The constants are read only through copyProgramText, so they take room
 * from neither the code's 64 KB nor the data's.  One 64 KB
 * data segment holds .rodata, .data, .bss, the heap and the stack at its top;
 * with less memory free the segment is shorter and so is the heap.
 * Offset 0 of the data segment is a guard of zero bytes, so that no object
 * ever has the address of a null pointer. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 8192;

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                       /* "MZ" */
    SHORT(imageBytes % 512)             /* bytes in the last page */
    SHORT((imageBytes + 511) / 512)     /* pages */
    SHORT(0)                            /* relocations */
    SHORT(2)                            /* header paragraphs */
    SHORT(minimumParagraphs)            /* minimum: .bss and stack */
    SHORT(extraParagraphs)              /* maximum: the whole data segment */
    SHORT(dataParagraph)                /* SS, relative to the load segment */
    SHORT(smallestTop - 4)              /* SP, inside the minimum */
    SHORT(0)                            /* checksum */
    SHORT(_start)                       /* IP */
    SHORT(0)                            /* CS */
    SHORT(0x1C)                         /* relocation table */
    SHORT(0)                            /* overlay */
    LONG(0)
    LONG(0)
  }

  .text 0 : AT(32) {
    *(.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  codeParagraphs = SIZEOF(.text) / 16;

  .constants 0 : AT(32 + SIZEOF(.text)) {
    *(.constants)
    . = ALIGN(16);
  }
  constantsParagraph = codeParagraphs;
  dataParagraph = codeParagraphs + SIZEOF(.constants) / 16;

  .data 0 : AT(32 + SIZEOF(.text) + SIZEOF(.constants)) {
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }

  .bss ADDR(.data) + SIZEOF(.data) (NOLOAD) : {
    bssStart = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    bssEnd = .;
  }

  /* Zero bytes to the end of the last 512-byte page, loaded over the start
   * of .bss (cleared at start-up anyway): a loader that counts the image in
   * whole pages, as DOSBox's does, then needs no more than one that counts
   * its bytes, and the minimum below is exact for both. */
  loadBytes = 32 + SIZEOF(.text) + SIZEOF(.constants) + SIZEOF(.data);
  padBytes = 512 - loadBytes % 512;
  .pad 0x20000 : AT(loadBytes) {
    BYTE(0)
    . = . + (padBytes - 1);
  }

  heapStart = bssEnd;
  heapEnd = 0x10000 - STACK_BYTES;
  imageBytes = loadBytes + padBytes;
  loadedData = SIZEOF(.data) + padBytes;
  extraParagraphs = (0x10000 - loadedData) / 16;
  smallestTop = bssEnd + STACK_BYTES;
  minimumParagraphs = (smallestTop - loadedData + 15) / 16;
  stackBytes = STACK_BYTES;

  ASSERT(SIZEOF(.text) < 0x10000, "code does not fit one 64 KB segment")
  ASSERT(SIZEOF(.constants) < 0x10000, "constants do not fit one 64 KB segment")
  ASSERT(smallestTop < 0x10000, "data and stack do not fit one segment")
  ASSERT(loadedData <= smallestTop, "the page's padding reaches past the stack")
  ASSERT(heapStart + 0x4000 < heapEnd, "data leaves no room for the heap")

  /DISCARD/ : {
    *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*)
    *(.init_array*) *(.fini_array*) *(.ctors*) *(.dtors*)
  }
}
