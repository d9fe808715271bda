#!/usr/bin/env python3
"""Writes src/base/case_pairs.inc: the capital and small letters of the
Basic Multilingual Plane that the system's upper and lower case of UTF-16
maps into each other, as runs of pairs.

A pair is a capital whose simple lower case mapping is the small letter
and whose small letter's simple upper case mapping is that capital again;
one-way mappings (the micro sign, dotless i, the long s, final sigma, the
title-case digraphs, the Kelvin and Angstrom signs...) are left out, so a
code unit that has no partner maps to itself. Read from the Unicode
character database (Debian package unicode-data):

  scripts/case_pairs.py [/usr/share/unicode/UnicodeData.txt] > src/base/case_pairs.inc
"""
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/UnicodeData.txt"
upper, lower = {}, {}
version = "unknown"
for line in open(path, encoding="ascii"):
    fields = line.split(";")
    code = int(fields[0], 16)
    if code > 0xFFFF:
        continue
    if fields[12]:
        upper[code] = int(fields[12], 16)
    if fields[13]:
        lower[code] = int(fields[13], 16)

pairs = sorted((cap, small) for cap, small in lower.items()
               if small <= 0xFFFF and upper.get(small) == cap)

# Runs: capitals `first`..`last` every `stride` units, each with its small
# letter `delta` units away.
runs = []
for cap, small in pairs:
    delta = small - cap
    if runs:
        first, last, d, stride = runs[-1]
        step = cap - last
        if d == delta and step in (1, 2) and (first == last or step == stride):
            runs[-1] = (first, cap, d, step)
            continue
    runs.append((cap, cap, delta, 1))

print("// Written by scripts/case_pairs.py from the Unicode character database;")
print("// do not edit. {first capital, last capital, small - capital, stride}.")
for first, last, delta, stride in runs:
    print("{0x%04X, 0x%04X, %d, %d}," % (first, last, delta, stride))
