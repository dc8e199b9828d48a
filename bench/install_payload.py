"""Writes the silent-install benchmark payload: SIZE_MB of 8 MB files,
half word text, half random bytes (the same text for the same size).

usage: /usr/bin/python3 bench/install_payload.py OUT_DIR SIZE_MB
"""
import os
import random
import sys

out, total = sys.argv[1], int(sys.argv[2]) << 20
words = b"installer archive extracts every item into a fresh temporary directory".split()
rnd = random.Random(1)
i = 0
while total > 0:
    n = min(8 << 20, total)
    if i % 2 == 0:
        buf = bytearray()
        while len(buf) < n:
            buf += b" ".join(rnd.choice(words) for _ in range(12)) + b"\n"
        data = bytes(buf[:n])
    else:
        data = os.urandom(n)
    with open(os.path.join(out, "f%03d.bin" % i), "wb") as f:
        f.write(data)
    total -= n
    i += 1
