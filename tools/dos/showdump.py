#!/usr/bin/env python3
"""Prints screen dumps of KEYHELP.COM (D:\\SCRnn.BIN) as text, for looking
at a DOSBox run kept with BOOTPAD_KEEP_RUNS=1."""
import sys

for path in sys.argv[1:]:
    cells = open(path, 'rb').read()
    print('---', path)
    for row in range(25):
        line = cells[row * 160:(row + 1) * 160:2]
        print(''.join(chr(c) if 32 <= c < 127 else '.' for c in line))
