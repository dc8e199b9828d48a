"""Signs and checks Tarvelle installer signatures with Python's hashlib and
the openssl command (independent of the project's code), for tests.

usage: ed25519_installer.py sign PRIVATE_KEY.pem INSTALLER
           appends the signature trailer (replacing one at the end)
       ed25519_installer.py check INSTALLER
           prints "good KEYHEX" or "bad REASON"; exit 0 only for good
       ed25519_installer.py fingerprint PUBLIC_KEY.pem
           prints the key's fingerprint

Format: the installer's bytes, then a 128-byte trailer: start magic (8),
version 1 (4, LE), trailer size 128 (4, LE), signed length (8, LE), the
Ed25519 public key (32), the signature (64), end magic (8). The signature
is over "TARVELLE-INSTALLER-SIGNATURE-V1\\n" + signed length (8, LE) +
SHA-256 of the SHA-256 digests of the content's 4 MiB chunks.
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

START = b'\x89TrvSig\x1a'
END = b'\x1aTrvEnd\x89'
SPKI_PREFIX = bytes.fromhex('302a300506032b6570032100')
CHUNK = 4 << 20


def statement(content):
    digests = b''.join(hashlib.sha256(content[i:i + CHUNK]).digest() for i in range(0, len(content), CHUNK))
    return b'TARVELLE-INSTALLER-SIGNATURE-V1\n' + struct.pack('<Q', len(content)) + hashlib.sha256(digests).digest()


def openssl(args, tmp, files):
    for name, data in files.items():
        with open(os.path.join(tmp, name), 'wb') as f:
            f.write(data)
    return subprocess.run(['openssl'] + args, cwd=tmp, capture_output=True)


def public_key_of(private_pem, tmp):
    r = subprocess.run(['openssl', 'pkey', '-in', private_pem, '-pubout', '-outform', 'DER'], capture_output=True, check=True)
    assert r.stdout.startswith(SPKI_PREFIX) and len(r.stdout) == 44, 'not an Ed25519 key'
    return r.stdout[len(SPKI_PREFIX):]


def sign(key, path):
    data = open(path, 'rb').read()
    if len(data) >= 128 and data[-8:] == END:
        data = data[:-128]
    with tempfile.TemporaryDirectory() as tmp:
        pub = public_key_of(key, tmp)
        r = openssl(['pkeyutl', '-sign', '-inkey', os.path.abspath(key), '-rawin', '-in', 'stmt', '-out', 'sig'],
                    tmp, {'stmt': statement(data)})
        if r.returncode != 0:
            sys.exit(r.stderr.decode())
        sig = open(os.path.join(tmp, 'sig'), 'rb').read()
    trailer = START + struct.pack('<IIQ', 1, 128, len(data)) + pub + sig + END
    assert len(trailer) == 128
    with open(path, 'wb') as f:
        f.write(data + trailer)


def check(path):
    data = open(path, 'rb').read()
    t = data[-128:]
    if len(data) < 128 or t[:8] != START or t[-8:] != END:
        return 'bad no trailer'
    version, size, length = struct.unpack('<IIQ', t[8:24])
    if version != 1 or size != 128 or length != len(data) - 128:
        return 'bad trailer fields'
    pub, sig = t[24:56], t[56:120]
    with tempfile.TemporaryDirectory() as tmp:
        r = openssl(['pkeyutl', '-verify', '-pubin', '-inkey', 'pub', '-keyform', 'DER', '-rawin', '-in', 'stmt',
                     '-sigfile', 'sig'], tmp, {'pub': SPKI_PREFIX + pub, 'stmt': statement(data[:length]), 'sig': sig})
    return ('good ' + pub.hex()) if r.returncode == 0 else 'bad signature'


def fingerprint(public_pem):
    r = subprocess.run(['openssl', 'pkey', '-pubin', '-in', public_pem, '-outform', 'DER'], capture_output=True, check=True)
    h = hashlib.sha256(r.stdout[len(SPKI_PREFIX):]).hexdigest()[:32]
    return '-'.join(h[i:i + 4] for i in range(0, 32, 4))


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'sign':
        sign(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == 'check':
        result = check(sys.argv[2])
        print(result)
        sys.exit(0 if result.startswith('good') else 1)
    elif len(sys.argv) == 3 and sys.argv[1] == 'fingerprint':
        print(fingerprint(sys.argv[2]))
    else:
        sys.exit(__doc__)
