"""Writes the seeds of the config and logo corpora (fuzz/corpus/config/m-*,
fuzz/corpus/logo/m-*): configuration texts and small own files made of an
ELF header, a configuration block, a PNG logo and archive bytes.

usage: /usr/bin/python3 fuzz/make_own_file_seeds.py FUZZ_CORPUS_DIR
"""
import os
import struct
import sys
import zlib

START, END = b';!@Install@!UTF-8!', b';!@InstallEnd@!'

CONFIGS = {
    'example': b'; Configuration of the example installer.\nTitle="Tarvelle example installer"\n'
               b'BeginPrompt="Install the Tarvelle example application?"\nRunProgram="setup"\n',
    'escapes': b'Title = "line\\none\\ttab \\"quoted\\" back\\\\slash"  ; comment\r\n'
               b'RunProgram="bin/\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"\nProgress="no"\nDirectory=""\n',
    'bom': b'\xef\xbb\xbfRunProgram="setup"\nTitle="x"\n',
    'duplicate': b'RunProgram="first"\nRunProgram="second"\nBeginPrompt="?"\n',
    'broken': b'Title="unterminated\nRunProgram=setup\n',
}


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(width=4, height=4):
    rows = b''.join(b'\x00' + bytes([x * 60, y * 60, 128]) * 1 for y in range(height) for x in range(width))
    ihdr = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


def elf64_header():
    # Little-endian ELF64 with its (empty) section table right after the
    # header: the image ends at byte 64.
    ident = b'\x7fELF' + bytes([2, 1, 1]) + bytes(9)
    return ident + struct.pack('<HHIQQQIHHHHHH', 2, 0x3E, 1, 0, 0, 64, 0, 64, 0, 0, 64, 0, 0)


def own_file(config, logo, tail):
    # The stub holds the start marker once itself; the block's is the second.
    return elf64_header() + START + b'stub data' + START + config + END + b'\n\n' + logo + tail


def main():
    corpus = sys.argv[1]
    filler = bytes(1100)
    files = {'config': {}, 'logo': {}}
    for name, text in CONFIGS.items():
        files['config'][name] = text
    files['config']['own-file'] = own_file(CONFIGS['example'], b'', filler)
    files['logo']['own-file'] = own_file(CONFIGS['example'], png(), filler)
    files['logo']['png'] = png(2, 3)
    for target, seeds in files.items():
        for name, data in seeds.items():
            with open(os.path.join(corpus, target, 'm-' + name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
