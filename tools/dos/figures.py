#!/usr/bin/env python3
"""The figures of a DOS build, taken from the build itself.

    tools/dos/figures.py BUILD_DIR [DOC]

Reads BUILD_DIR/BOOTPAD.EXE (its size and MZ header) and BUILD_DIR/bootpad.map
(the section sizes and the linker's symbols) and prints a Markdown table:
the executable, what sits in the data segment, the text buffer, the listing
capacity and the memory the program needs.  Given DOC, writes the table
between its dos-figures markers (appending them when absent), so that the
figures appear in one document only and never by hand.
"""
import os
import re
import struct
import sys

BEGIN = "<!-- dos-figures: written by `make figures-dos` -->\n"
END = "<!-- /dos-figures -->\n"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")

HEADER_BYTES = 4      # each block of the data heap starts with its size and flag
PSP_BYTES = 256       # DOS's program segment prefix, before the image


def constant(header, name):
    with open(os.path.join(SOURCE, header)) as f:
        found = re.search(r"\b%s\s*=\s*(\d+)" % name, f.read())
    if not found:
        sys.exit("figures: %s not found in %s" % (name, header))
    return int(found.group(1))


def read_map(path):
    symbols, sections = {}, {}
    with open(path) as f:
        for line in f:
            symbol = re.match(r"\s+0x([0-9a-f]+)\s+(\w+) = ", line)
            if symbol:
                symbols[symbol.group(2)] = int(symbol.group(1), 16)
            section = re.match(r"^\.(text|constants|data|bss)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", line)
            if section:
                sections[section.group(1)] = int(section.group(2), 16)
    return symbols, sections


def n(value):
    return "{:,}".format(value)


def kb(value):
    return "{:.1f} KB".format(value / 1024)


def figures(build):
    exe = os.path.join(build, "BOOTPAD.EXE")
    exe_bytes = os.path.getsize(exe)
    with open(exe, "rb") as f:
        header = f.read(28)
    last, pages, _, header_paragraphs, minimum, maximum = struct.unpack("<HHHHHH", header[2:14])
    image = (pages - 1) * 512 + (last or 512) - header_paragraphs * 16
    symbols, sections = read_map(os.path.join(build, "bootpad.map"))
    code, data, bss = sections["text"], sections["data"], sections["bss"]
    constants = sections.get("constants", 0)
    stack = symbols["STACK_BYTES"]
    heap = symbols["heapEnd"] - symbols["heapStart"]
    heap_usable = min(heap, 0xFFFC) & ~3
    # The buffer's last byte is a guard that a text may end in, so the
    # largest text that loads is the block whole, less its header.
    largest_text = heap_usable - HEADER_BYTES
    spare = constant("platform/dos/machine.cpp", "FAR_SPARE_BYTES")
    entries = constant("opendlg/opendlg.h", "MAX_LIST_ENTRIES")
    entry_bytes = constant("opendlg/opendlg.h", "LIST_ENTRY_SIZE")
    screen_copy = 25 * 80 * 2
    smallest = PSP_BYTES + image + minimum * 16
    whole = PSP_BYTES + image + maximum * 16
    rows = [
        ("BOOTPAD.EXE", "%s bytes: %s of code, %s of read-only texts and tables in a "
         "segment of their own, %s of constants and initial data"
         % (n(exe_bytes), n(code), n(constants), n(data))),
        ("data segment", "64 KB: a 16-byte guard and the constants and initial data (%s "
         "bytes together; the longer read-only texts and tables are outside it), "
         ".bss %s bytes (the file stream buffers, the paths and the dialog's state), "
         "the heap %s bytes, the stack %s bytes at the top (the loader's 4,000-byte "
         "work line lives there while a file loads)" % (n(data), n(bss), n(heap), n(stack))),
        ("text buffer", "%s bytes of text at most (a line takes its characters and one "
         "NUL): the heap whole, less its block header" % n(largest_text)),
        ("listing capacity", "%s entries per directory listing (%s bytes each, one far "
         "block of %s bytes) when DOS has the memory; the entries that do not fit "
         "are left out" % (n(entries), n(entry_bytes), n(entries * entry_bytes))),
        ("memory needed", "%s (%s bytes: PSP, code, constants and the whole data segment) for a "
         "whole session; the far blocks (a record per open file, the dialog's %s-byte "
         "screen copy, its \"Files Open:\" list and its two listings, %s bytes a "
         "thousand entries) go beside it when DOS has %s bytes there, and otherwise "
         "into %s bytes the text buffer leaves free in the data segment (a text of "
         "%s bytes at most then; listings are cut to what fits)"
         % (kb(whole), n(whole), n(screen_copy), n(1000 * entry_bytes), n(spare), n(spare),
            n(largest_text - spare))),
        ("with less", "from %s (%s bytes: PSP, image and the header's minimum) DOS "
         "loads the program, which takes what there is for its data segment and, "
         "finding no memory for the text buffer or the open-file table, ends with "
         "\"Insufficient memory\" before any file is touched; with less still DOS "
         "refuses to load it" % (kb(smallest), n(smallest))),
    ]
    table = "| | |\n|---|---|\n"
    for name, text in rows:
        table += "| %s | %s |\n" % (name, text)
    return table


def write_into(path, text):
    with open(path) as f:
        doc = f.read()
    start, end = doc.find(BEGIN), doc.find(END)
    if start < 0 or end < start:
        doc += "\n" + BEGIN + text + END
    else:
        doc = doc[:start] + BEGIN + text + END + doc[end + len(END):]
    with open(path, "w") as f:
        f.write(doc)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    text = figures(sys.argv[1])
    sys.stdout.write(text)
    if len(sys.argv) == 3:
        write_into(sys.argv[2], text)


if __name__ == "__main__":
    main()
