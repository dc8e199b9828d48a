"""Writes a 7z archive with py7zr (an independent implementation), for tests.

usage: make7z.py ARCHIVE INPUT_DIR [--filters F] [--password P] [--encrypt-headers]

F is a chain of filters joined by '+', first applied first, e.g.
  lzma2  lzma2:9  lzma  copy  bcj+lzma2  arm+lzma2  delta:4+lzma2  ppmd:6:16
(ppmd:ORDER:MEM_MIB). Branch filters: bcj arm armt ppc sparc ia64.
With a password the AES filter is appended. Every entry of INPUT_DIR is
stored under its name relative to INPUT_DIR, recursively; links stay links.
"""
import argparse
import os
import sys

import py7zr

SIMPLE = {
    'copy': py7zr.FILTER_COPY,
    'lzma': py7zr.FILTER_LZMA,
    'lzma2': py7zr.FILTER_LZMA2,
    'bcj': py7zr.FILTER_X86,
    'arm': py7zr.FILTER_ARM,
    'armt': py7zr.FILTER_ARMTHUMB,
    'ppc': py7zr.FILTER_POWERPC,
    'sparc': py7zr.FILTER_SPARC,
    'ia64': py7zr.FILTER_IA64,
}


def parse_filters(text):
    filters = []
    for token in text.split('+'):
        name, *args = token.split(':')
        if name == 'delta':
            filters.append({'id': py7zr.FILTER_DELTA, 'dist': int(args[0]) if args else 1})
        elif name == 'ppmd':
            f = {'id': py7zr.FILTER_PPMD}
            if args:
                f['level'] = int(args[0])
            if len(args) > 1:
                f['mem'] = int(args[1])
            filters.append(f)
        elif name in ('lzma', 'lzma2') and args:
            filters.append({'id': SIMPLE[name], 'preset': int(args[0])})
        elif name in SIMPLE:
            filters.append({'id': SIMPLE[name]})
        else:
            sys.exit('unknown filter ' + token)
    return filters


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('archive')
    ap.add_argument('input_dir')
    ap.add_argument('--filters', default='lzma2')
    ap.add_argument('--password', default=None)
    ap.add_argument('--encrypt-headers', action='store_true')
    a = ap.parse_args()
    filters = parse_filters(a.filters)
    if a.password is not None:
        filters.append({'id': py7zr.FILTER_CRYPTO_AES256_SHA256})
    with py7zr.SevenZipFile(a.archive, 'w', filters=filters, password=a.password,
                            header_encryption=a.encrypt_headers) as z:
        for name in sorted(os.listdir(a.input_dir)):
            z.writeall(os.path.join(a.input_dir, name), arcname=name)


if __name__ == '__main__':
    main()
