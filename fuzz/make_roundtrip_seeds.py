#!/usr/bin/python3
"""Writes the seeds of the round-trip corpus (fuzz/corpus/roundtrip/s-*):
one input per method, per branch filter choice and per encryption kind,
each describing the same small tree of every entry kind. The layout of
an input is the one fuzz/roundtrip_target.cpp reads."""
import os
import sys

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "roundtrip")
os.makedirs(out, exist_ok=True)

def entry(kind, parent, syllables, mode, seconds, nsec=0, content=b""):
    """kind: 0 directory, 1 file, 3 link; syllables: 1 to 3 indexes."""
    b = bytes([kind, parent, len(syllables) - 1, *syllables, mode & 0xFF, mode >> 8])
    b += seconds.to_bytes(4, "little") + bytes([0]) + nsec.to_bytes(4, "little")
    return b + content


def word(n):
    return n.to_bytes(2, "little")


tree = bytes([6]) + b"".join([                                    # 7 entries
    entry(0, 0, [1], 0o755, 1_600_000_000),                        # bin/
    entry(1, 1, [3, 4], 0o644, 1_700_000_000, 123456789,
          bytes([1]) + word(8192) + bytes([1, ord("a"), ord("b")])),  # a repeated pattern
    entry(1, 0, [7, 5], 0o4755, 1_500_000_000, 999,
          bytes([0]) + word(40) + bytes(range(40))),               # literal bytes
    entry(3, 1, [6], 0o777, 1_400_000_000, 0, bytes([0, 8, 0, 10])),  # a link
    entry(1, 0, [9], 0o600, 0, 0, bytes([3]) + word(0)),          # empty
    entry(0, 1, [12, 0], 0o2750, 2_000_000_000),                   # a nested directory
    # x86 code last: its filler bytes are the rest of the input.
    entry(1, 1, [2], 0o755, 1_650_000_000, 0, bytes([2]) + word(1024)),  # x86 code
])

# Settings bytes a, b, c and the decoding byte (see SettingsFrom).
for method in range(3):
    for filt in range(8):
        a = method + 3 * filt
        name = f"s-method{method}-filter{filt}"
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([a, 6, 2, 0]) + tree)
for enc in (1, 2):
    for pw in (0, 1):
        a = 24 * pw
        b = 20 * enc + 10 + 5          # level 5, two threads
        with open(os.path.join(out, f"s-encrypted{enc}-password{pw}"), "wb") as f:
            f.write(bytes([a, b, 1 + 6 + 18]) + bytes([1, 2, 3, 4]) + bytes([3]) + tree)
sys.exit(0)
