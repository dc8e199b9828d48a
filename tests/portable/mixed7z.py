"""Writes a 7z archive whose folders use different methods, for the
portable stub's tests: one folder per method, each holding one or more
files, with a plain header.

usage: mixed7z.py ARCHIVE LAYOUT.json

LAYOUT.json:
  password   for the "aes" folders (UTF-16LE as 7z takes it)
  dirs       folder items: [{"name": ..., "mode": 0o755}]
  folders    [{"method": M, "files": [{"name", "path", "mode"}]}]
             M is "lzma2", "ppmd", "aes" (LZMA2 then 7zAES) or "bcj2" (one
             file; the four BCJ2 streams come from the file named by
             "streams", a prefix: PREFIX.main .call .jump .rc)

The coders are independent ones: liblzma (Python's lzma), PPMd from the
ppmd module, AES from Cryptodome; BCJ2 streams come from the engine
tests' BCJ2 encoder.
"""
import binascii
import hashlib
import json
import lzma
import os
import struct
import sys

import ppmd
from Cryptodome.Cipher import AES

# The 7z header's record ids and number encodings, shared with the tests'
# other archive writer.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from raw7z import (K_ATTRIB, K_CRC, K_EMPTY_STREAM, K_END, K_FILES, K_FOLDER,
                   K_HEADER, K_MAIN_STREAMS, K_NAME, K_NUM_UNPACK, K_PACK_INFO, K_SIZE,
                   K_SUBSTREAMS, K_UNPACK_INFO, K_UNPACK_SIZE, bits, number)


ID_LZMA2, ID_LZMA = b'\x21', b'\x03\x01\x01'
ID_PPMD, ID_BCJ2, ID_AES = b'\x03\x04\x01', b'\x03\x03\x01\x1b', b'\x06\xf1\x07\x01'
DICT = 1 << 20
AES_EXPONENT = 19


def lzma2(data):
    packed = lzma.compress(data, format=lzma.FORMAT_RAW,
                           filters=[{'id': lzma.FILTER_LZMA2, 'dict_size': DICT}])
    code = next(p for p in range(41) if ((2 | (p & 1)) << (p // 2 + 11)) >= DICT)
    return packed, bytes([code])


def lzma1(data):
    packed = lzma.compress(data, format=lzma.FORMAT_RAW,
                           filters=[{'id': lzma.FILTER_LZMA1, 'dict_size': DICT,
                                     'lc': 3, 'lp': 0, 'pb': 2}])
    return packed, bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack('<I', DICT)


class Coder:
    def __init__(self, cid, props=b'', ins=1, outs=1):
        self.cid, self.props, self.ins, self.outs = cid, props, ins, outs


class Folder:
    """coders, bind pairs (in, out), packed in-stream indices, packed
    stream bytes (in that order) and one unpack size per out stream."""

    def __init__(self, coders, binds, packed_ins, packs, sizes):
        self.coders, self.binds, self.packed_ins = coders, binds, packed_ins
        self.packs, self.sizes = packs, sizes

    def record(self):
        out = number(len(self.coders))
        for c in self.coders:
            complex_ = c.ins != 1 or c.outs != 1
            out += bytes([len(c.cid) | (0x10 if complex_ else 0) | (0x20 if c.props else 0)]) + c.cid
            if complex_:
                out += number(c.ins) + number(c.outs)
            if c.props:
                out += number(len(c.props)) + c.props
        for i, o in self.binds:
            out += number(i) + number(o)
        if len(self.packed_ins) > 1:
            for i in self.packed_ins:
                out += number(i)
        return out


def aes_key(password, salt=b''):
    pw = password.encode('utf-16-le')
    h = hashlib.sha256()
    for r in range(1 << AES_EXPONENT):
        h.update(salt + pw + struct.pack('<Q', r))
    return h.digest()


def make_folder(method, data, layout):
    if method == 'lzma2':
        packed, props = lzma2(data)
        return Folder([Coder(ID_LZMA2, props)], [], [0], [packed], [len(data)])
    if method == 'ppmd':
        order, mem = 6, 16 << 20
        from io import BytesIO
        buf = BytesIO()
        enc = ppmd.Ppmd7Encoder(buf, order, mem)
        enc.encode(data)
        enc.flush()
        props = bytes([order]) + struct.pack('<I', mem)
        return Folder([Coder(ID_PPMD, props)], [], [0], [buf.getvalue()], [len(data)])
    if method == 'aes':
        packed, props = lzma2(data)
        iv = os.urandom(16)
        key = aes_key(layout['password'])
        padded = packed + b'\0' * (-len(packed) % 16)
        cipher = AES.new(key, AES.MODE_CBC, iv).encrypt(padded)
        # No salt, a 16-byte IV: byte 0 holds the exponent and "IV size + 1",
        # byte 1 the remaining IV size - 1.
        aes_props = bytes([0x40 | AES_EXPONENT, 0x0F]) + iv
        return Folder([Coder(ID_LZMA2, props), Coder(ID_AES, aes_props)], [(0, 1)], [1],
                      [cipher], [len(data), len(packed)])
    raise SystemExit('unknown method ' + method)


def make_bcj2_folder(data, prefix):
    s = {k: open(prefix + '.' + k, 'rb').read() for k in ('main', 'call', 'jump', 'rc')}
    main, main_props = lzma1(s['main'])
    call, call_props = lzma1(s['call'])
    jump, jump_props = lzma1(s['jump'])
    # Coders 0..2 unpack the jump, call and main streams; coder 3 is BCJ2
    # with in-streams 3 main, 4 call, 5 jump, 6 range coder.
    coders = [Coder(ID_LZMA, jump_props), Coder(ID_LZMA, call_props), Coder(ID_LZMA, main_props),
              Coder(ID_BCJ2, b'', 4, 1)]
    return Folder(coders, [(5, 0), (4, 1), (3, 2)], [2, 6, 1, 0], [main, s['rc'], call, jump],
                  [len(s['jump']), len(s['call']), len(s['main']), len(data)])


def main():
    archive, layout_path = sys.argv[1], sys.argv[2]
    layout = json.load(open(layout_path))
    folders, items = [], []  # items: (name, is_dir, mode, data or None)
    for d in layout.get('dirs', []):
        items.append((d['name'], True, d.get('mode', 0o755), None))
    for f in layout['folders']:
        contents = [open(x['path'], 'rb').read() for x in f['files']]
        data = b''.join(contents)
        if f['method'] == 'bcj2':
            folder = make_bcj2_folder(data, f['streams'])
        else:
            folder = make_folder(f['method'], data, layout)
        folder.files = [(x['name'], c, x.get('mode', 0o644)) for x, c in zip(f['files'], contents)]
        folders.append(folder)

    packs = [p for f in folders for p in f.packs]
    body = b''.join(packs)
    h = bytes([K_HEADER, K_MAIN_STREAMS, K_PACK_INFO]) + number(0) + number(len(packs))
    h += bytes([K_SIZE]) + b''.join(number(len(p)) for p in packs) + bytes([K_END])
    h += bytes([K_UNPACK_INFO, K_FOLDER]) + number(len(folders)) + b'\0'
    h += b''.join(f.record() for f in folders)
    h += bytes([K_UNPACK_SIZE]) + b''.join(number(s) for f in folders for s in f.sizes)
    h += bytes([K_END, K_SUBSTREAMS, K_NUM_UNPACK])
    h += b''.join(number(len(f.files)) for f in folders)
    h += bytes([K_SIZE])
    for f in folders:
        h += b''.join(number(len(c)) for _, c, _ in f.files[:-1])
    h += bytes([K_CRC, 1]) + b''.join(struct.pack('<I', binascii.crc32(c))
                                      for f in folders for _, c, _ in f.files)
    h += bytes([K_END, K_END])

    # Items with data in folder order first, then the folder items (7z keeps
    # the empty-stream items anywhere; readers map streams in item order).
    entries = [(n, False, m) for f in folders for n, _, m in f.files]
    entries += [(n, True, m) for n, d, m, _ in items if d]
    h += bytes([K_FILES]) + number(len(entries))
    empty = [d for _, d, _ in entries]
    if any(empty):
        payload = bits(empty)
        h += bytes([K_EMPTY_STREAM]) + number(len(payload)) + payload
    names = b'\0' + b''.join(n.encode('utf-16-le') + b'\0\0' for n, _, _ in entries)
    h += bytes([K_NAME]) + number(len(names)) + names
    attrs = b'\x01\x00' + b''.join(
        struct.pack('<I', (0x10 if d else 0x20) | 0x8000 | (((0o040000 if d else 0o100000) | m) << 16))
        for _, d, m in entries)
    h += bytes([K_ATTRIB]) + number(len(attrs)) + attrs
    h += bytes([K_END, K_END])

    start = struct.pack('<QQI', len(body), len(h), binascii.crc32(h))
    with open(archive, 'wb') as out:
        out.write(b'7z\xbc\xaf\x27\x1c\x00\x04' + struct.pack('<I', binascii.crc32(start)) + start)
        out.write(body)
        out.write(h)


if __name__ == '__main__':
    main()
