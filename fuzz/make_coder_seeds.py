"""Writes the seeds of the coder corpus (fuzz/corpus/coder/m-*): for every
decoder, valid properties and input made by independent encoders (Python's
lzma module, i.e. liblzma; ppmd as py7zr uses it; pycryptodomex for AES).
Layout as fuzz/coder_target.cpp reads it: the coder's index in the codec
table, the properties' length, the properties, then every input but the
last as a 16-bit little-endian length and bytes, the last input to the end.

usage: /usr/bin/python3 fuzz/make_coder_seeds.py OUT_DIR
"""
import hashlib
import io
import lzma
import os
import struct
import sys

import ppmd
from Cryptodome.Cipher import AES

# Order of engine/codec_table.cpp.
BCJ2, BCJ, PPC, IA64, ARM, ARMT, SPARC, COPY, DELTA, LZMA2, LZMA, PPMD, AES7Z = range(13)

TEXT = b'Tarvelle coder seed: the quick brown fox jumps over the lazy dog. ' * 12
CODE = bytes((i * 37 + (0xE8 if i % 11 == 0 else 0)) & 0xFF for i in range(1200))

def seed(index, props, inputs):
    out = bytes([index, len(props)]) + props
    for data in inputs[:-1]:
        out += struct.pack('<H', len(data)) + data
    return out + inputs[-1]

def raw(filters, data):
    return lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)

def lzma_props(lc=3, lp=0, pb=2, dict_size=1 << 16):
    return bytes([(pb * 5 + lp) * 9 + lc]) + struct.pack('<I', dict_size)

def ppmd_stream(data):
    sink = io.BytesIO()
    encoder = ppmd.Ppmd7Encoder(sink, 6, 1 << 20)
    encoder.encode(data)
    encoder.flush()
    return sink.getvalue()

def main():
    out = sys.argv[1]
    seeds = {
        'copy': seed(COPY, b'', [TEXT]),
        'lzma': seed(LZMA, lzma_props(), [raw([{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 16}], TEXT)]),
        'lzma2': seed(LZMA2, bytes([8]), [raw([{'id': lzma.FILTER_LZMA2, 'dict_size': 1 << 16}], TEXT)]),
        'delta': seed(DELTA, bytes([3]), [bytes((i * 7) & 0xFF for i in range(600))]),
        'ppmd': seed(PPMD, bytes([6]) + struct.pack('<I', 1 << 20), [ppmd_stream(TEXT)]),
        # No call or jump in the main stream: the other streams stay unused
        # but for the range coder's five starting bytes.
        'bcj2': seed(BCJ2, b'', [TEXT, b'', b'', b'\x00' * 5]),
    }
    # The branch filters decode their own input (no LZMA behind them here):
    # the x86-like bytes exercise each converter.
    for name, index in (('bcj', BCJ), ('ppc', PPC), ('ia64', IA64), ('arm', ARM), ('armt', ARMT), ('sparc', SPARC)):
        seeds[name] = seed(index, b'', [CODE])
    seeds['bcj-start'] = seed(BCJ, struct.pack('<I', 0x1000), [CODE])

    # 7zAES: 2^6 rounds of SHA-256 over salt + UTF-16LE password + counter.
    password = 'fuzz'.encode('utf-16-le')
    salt, iv, power = b'', os.urandom(16), 6
    h = hashlib.sha256()
    for i in range(1 << power):
        h.update(salt + password + struct.pack('<Q', i))
    plain = TEXT[:512]
    props = bytes([power | 0x40, 15]) + iv
    seeds['aes'] = seed(AES7Z, props, [AES.new(h.digest(), AES.MODE_CBC, iv).encrypt(plain)])

    for name, data in seeds.items():
        with open(os.path.join(out, 'm-' + name), 'wb') as f:
            f.write(data)

if __name__ == '__main__':
    main()
