"""Writes a small 7z archive exactly as told, for tests with hostile item
names that archivers would clean up: every item is stored with the Copy
method in one solid folder, under a plain (unencoded) header.

usage: raw7z.py ARCHIVE ITEMS.json
       raw7z.py ARCHIVE --bomb KIND COUNT

The second form writes a header bomb: an LZMA-packed header that declares
COUNT records of one KIND, so that a few KiB of archive describe millions:
  items         empty items (folders without names)
  pack-streams  packed streams of size 0

ITEMS.json is a list of objects, in archive order:
  name      item path as stored (any text, also "", "../x", "/x", "a//b")
  data      file contents as text (UTF-8), default ""
  data_hex  file contents as hexadecimal digits (binary data), instead of data
  dir       true for a folder item
  anti      true for an anti-item (marks a deletion)
  attrib    attribute word (Windows bits, Unix mode in the high 16 bits
            with 0x8000); default: none stored
  link      shorthand: a symbolic-link item whose data is this target
  mtime     FILETIME (100 ns since 1601); default: none stored

When some items carry an attribute word or a time, all get one (0x10 for
folders, 0x20 for files, time 0, which readers take as absent), since
readers differ on partly defined vectors.
"""
import binascii
import json
import lzma
import struct
import sys

K_END, K_HEADER, K_MAIN_STREAMS, K_FILES = 0x00, 0x01, 0x04, 0x05
K_PACK_INFO, K_UNPACK_INFO, K_SUBSTREAMS = 0x06, 0x07, 0x08
K_SIZE, K_CRC, K_FOLDER, K_UNPACK_SIZE, K_NUM_UNPACK = 0x09, 0x0A, 0x0B, 0x0C, 0x0D
K_EMPTY_STREAM, K_EMPTY_FILE, K_ANTI, K_NAME = 0x0E, 0x0F, 0x10, 0x11
K_MTIME, K_ATTRIB = 0x14, 0x15
K_ENCODED_HEADER = 0x17

LINK_ATTRIB = 0x8000 | 0x20 | (0o120777 << 16)


def number(n):
    """7z variable-length number: leading 1-bits of the first byte count the
    extra little-endian bytes that follow."""
    for extra in range(8):
        if n < (1 << (7 * (extra + 1))):
            first = ((0xFF00 >> extra) & 0xFF) | (n >> (8 * extra))
            return bytes([first]) + n.to_bytes(8, 'little')[:extra]
    return b'\xff' + n.to_bytes(8, 'little')


def bits(flags):
    out = bytearray((len(flags) + 7) // 8)
    for i, f in enumerate(flags):
        if f:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def prop(kind, payload):
    return bytes([kind]) + number(len(payload)) + payload


def build(items):
    for it in items:
        if 'link' in it:
            it['data'] = it['link']
            it.setdefault('attrib', LINK_ATTRIB)
    blobs = [bytes.fromhex(it['data_hex']) if 'data_hex' in it else it.get('data', '').encode('utf-8')
             for it in items]
    has_stream = [not it.get('dir') and not it.get('anti') and len(b) > 0
                  for it, b in zip(items, blobs)]
    streams = [b for b, s in zip(blobs, has_stream) if s]
    packed = b''.join(streams)

    header = bytearray([K_HEADER])
    if streams:
        header += bytes([K_MAIN_STREAMS])
        header += bytes([K_PACK_INFO]) + number(0) + number(1)
        header += bytes([K_SIZE]) + number(len(packed)) + bytes([K_END])
        header += bytes([K_UNPACK_INFO, K_FOLDER]) + number(1) + b'\x00'
        header += number(1) + b'\x01\x00'  # one coder: id size 1, simple, Copy (00)
        header += bytes([K_UNPACK_SIZE]) + number(len(packed)) + bytes([K_END])
        header += bytes([K_SUBSTREAMS])
        if len(streams) != 1:
            header += bytes([K_NUM_UNPACK]) + number(len(streams))
            header += bytes([K_SIZE]) + b''.join(number(len(s)) for s in streams[:-1])
        header += bytes([K_CRC, 1])
        header += b''.join(struct.pack('<I', binascii.crc32(s) & 0xFFFFFFFF) for s in streams)
        header += bytes([K_END, K_END])

    header += bytes([K_FILES]) + number(len(items))
    empty = [not s for s in has_stream]
    if any(empty):
        header += prop(K_EMPTY_STREAM, bits(empty))
        empties = [it for it, e in zip(items, empty) if e]
        header += prop(K_EMPTY_FILE, bits([not it.get('dir') for it in empties]))
        if any(it.get('anti') for it in empties):
            header += prop(K_ANTI, bits([bool(it.get('anti')) for it in empties]))
    names = b''.join(it['name'].encode('utf-16-le') + b'\x00\x00' for it in items)
    header += prop(K_NAME, b'\x00' + names)
    # All defined, then External = 0 (the values follow inline).
    if any('mtime' in it for it in items):
        header += prop(K_MTIME, b'\x01\x00' +
                       b''.join(struct.pack('<Q', it.get('mtime', 0)) for it in items))
    if any('attrib' in it for it in items):
        header += prop(K_ATTRIB, b'\x01\x00' + b''.join(
            struct.pack('<I', it.get('attrib', 0x10 if it.get('dir') else 0x20)) for it in items))
    header += bytes([K_END, K_END])

    return start_header(len(packed), bytes(header)) + packed + bytes(header)


def start_header(next_offset, header):
    tail = struct.pack('<QQI', next_offset, len(header), binascii.crc32(header) & 0xFFFFFFFF)
    return b'7z\xbc\xaf\x27\x1c\x00\x04' + struct.pack('<I', binascii.crc32(tail) & 0xFFFFFFFF) + tail


def bomb(kind, count):
    """A header declaring count records of one kind, LZMA-packed."""
    if kind == 'items':
        header = bytes([K_HEADER, K_FILES]) + number(count)
        header += prop(K_EMPTY_STREAM, b'\xff' * ((count + 7) // 8)) + bytes([K_END, K_END])
    elif kind == 'pack-streams':
        header = bytes([K_HEADER, K_MAIN_STREAMS, K_PACK_INFO]) + number(0) + number(count)
        header += bytes([K_SIZE]) + bytes(count) + bytes([K_END, K_END, K_END])
    else:
        sys.exit('unknown bomb kind ' + kind)
    dict_size = 1 << 16
    packed = lzma.compress(header, format=lzma.FORMAT_RAW,
                           filters=[{'id': lzma.FILTER_LZMA1, 'dict_size': dict_size}])
    props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack('<I', dict_size)  # lc 3, lp 0, pb 2
    enc = bytes([K_ENCODED_HEADER, K_PACK_INFO]) + number(0) + number(1)
    enc += bytes([K_SIZE]) + number(len(packed)) + bytes([K_END])
    enc += bytes([K_UNPACK_INFO, K_FOLDER]) + number(1) + b'\x00'
    enc += number(1) + bytes([0x23, 0x03, 0x01, 0x01]) + number(len(props)) + props  # LZMA
    enc += bytes([K_UNPACK_SIZE]) + number(len(header))
    enc += bytes([K_CRC, 1]) + struct.pack('<I', binascii.crc32(header) & 0xFFFFFFFF)
    enc += bytes([K_END, K_END])
    return start_header(len(packed), enc) + packed + enc


def main():
    archive = sys.argv[1]
    if sys.argv[2] == '--bomb':
        data = bomb(sys.argv[3], int(sys.argv[4]))
    else:
        with open(sys.argv[2], encoding='utf-8') as f:
            data = build(json.load(f))
    with open(archive, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
