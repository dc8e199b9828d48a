/*
 * Turns Ed25519 keys into PEM text and back, and wraps nettle's signing and verifying. Writing
 * puts a fixed DER prefix before the 32 key bytes. Reading a private key walks the DER with
 * CDerReader, since its layout may vary, while a public key is compared with its prefix directly.
 * Both GenerateKey and ParsePrivateKeyPem end in SetSeed, which derives the public half from the
 * seed.
 */
#include "signing/ed25519_keys.h"

#include <nettle/eddsa.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "common/wipe.h"
#include "signing/pem_text.h"

namespace {

// The DER prefixes of an Ed25519 key (RFC 8410): the algorithm identifier
// is the object identifier 1.3.101.112 without parameters.
const std::string kAlgorithm("\x30\x05\x06\x03\x2b\x65\x70", 7);
// SubjectPublicKeyInfo: SEQUENCE { algorithm, BIT STRING (no unused bits) key }.
const std::string kPublicPrefix = std::string("\x30\x2a", 2) + kAlgorithm + std::string("\x03\x21\x00", 3);
// PKCS#8 version 0: SEQUENCE { 0, algorithm, OCTET STRING { OCTET STRING seed } }.
const std::string kPrivatePrefix = std::string("\x30\x2e\x02\x01\x00", 5) + kAlgorithm + std::string("\x04\x22\x04\x20", 4);

// One DER element: its tag and contents; false when it runs past the end.
struct CDerReader {
  const std::string &Der;
  size_t Pos = 0;

  bool Next(uint8_t &tag, std::string &contents) {
    if (Pos + 2 > Der.size())
      return false;
    tag = static_cast<uint8_t>(Der[Pos]);
    size_t length = static_cast<uint8_t>(Der[Pos + 1]);
    Pos += 2;
    // The long form: the low seven bits count the length bytes that follow, so 82 01 00 means 256.
    // A count of 0 (indefinite length, not allowed in DER) or above 2 is refused.
    if (length & 0x80) {
      const size_t bytes = length & 0x7f;
      if (bytes == 0 || bytes > 2 || Pos + bytes > Der.size())
        return false;
      length = 0;
      for (size_t i = 0; i < bytes; i++)
        length = (length << 8) | static_cast<uint8_t>(Der[Pos++]);
    }
    // Pos is at most Der.size() here, so the subtraction cannot wrap.
    if (length > Der.size() - Pos)
      return false;
    contents = Der.substr(Pos, length);
    Pos += length;
    return true;
  }
  bool AtEnd() const { return Pos == Der.size(); }
};

// The seed of a PKCS#8 key, also of version 1 with the public key after it
// (which must then match).
bool SeedOfPkcs8(const std::string &der, std::string &seed, std::string &publicKey) {
  CDerReader outer{der};
  uint8_t tag;
  std::string body;
  // AtEnd refuses bytes after the outer sequence.
  if (!outer.Next(tag, body) || tag != 0x30 || !outer.AtEnd())
    return false;
  CDerReader in{body};
  std::string version, algorithm, wrapped;
  if (!in.Next(tag, version) || tag != 0x02 || (version != std::string(1, '\0') && version != "\x01"))
    return false;
  // Next returns contents without tag and length, so those two bytes are dropped from kAlgorithm
  // before comparing.
  if (!in.Next(tag, algorithm) || tag != 0x30 || algorithm != kAlgorithm.substr(2))
    return false;
  if (!in.Next(tag, wrapped) || tag != 0x04)
    return false;
  CDerReader inner{wrapped};
  // The seed sits in an octet string inside another one, hence the second reader; it must fill the
  // inner one exactly.
  if (!inner.Next(tag, seed) || tag != 0x04 || !inner.AtEnd() || seed.size() != kEd25519KeySize)
    return false;
  // Elements with other tags, such as attributes, are passed over, but each must still be
  // well-formed DER.
  while (!in.AtEnd()) {
    std::string extra;
    if (!in.Next(tag, extra))
      return false;
    if (tag == 0x81) {  // [1] public key, a BIT STRING's contents
      // The contents are 33 bytes: the count of unused bits, which must be 0, then the key.
      if (extra.size() != kEd25519KeySize + 1 || extra[0] != '\0')
        return false;
      publicKey = extra.substr(1);
    }
  }
  return true;
}

}  // namespace

bool CPublicKey::operator==(const CPublicKey &other) const {
  return std::memcmp(Bytes, other.Bytes, sizeof(Bytes)) == 0;
}

CPrivateKey::~CPrivateKey() { WipeBytes(seed_, sizeof(seed_)); }

// Sets both halves together; Sign hands both to nettle, which needs a matching pair.
void CPrivateKey::SetSeed(const uint8_t seed[kEd25519KeySize]) {
  std::memcpy(seed_, seed, sizeof(seed_));
  ed25519_sha512_public_key(public_.Bytes, seed_);
}

void CPrivateKey::Sign(const uint8_t *message, size_t size, uint8_t signature[kEd25519SignatureSize]) const {
  ed25519_sha512_sign(public_.Bytes, seed_, size, message, signature);
}

bool VerifySignature(const CPublicKey &key, const uint8_t *message, size_t size,
                     const uint8_t signature[kEd25519SignatureSize]) {
  return ed25519_sha512_verify(key.Bytes, size, message, signature) == 1;
}

bool GenerateKey(CPrivateKey &key, std::string &why) {
  uint8_t seed[kEd25519KeySize];
  size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked for, so the loop goes on until
  // all 32 are there.
  while (got < sizeof(seed)) {
    const ssize_t n = getrandom(seed + got, sizeof(seed) - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      why = std::string("no random numbers from the system: ") + std::strerror(errno);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  key.SetSeed(seed);
  // The key has its own copy by now, so the one on the stack is wiped.
  WipeBytes(seed, sizeof(seed));
  return true;
}

std::string PrivateKeyPem(const CPrivateKey &key) {
  // A constant prefix is enough because the seed has a fixed size, so the DER lengths inside the
  // prefix do not change.
  std::string der = kPrivatePrefix + std::string(reinterpret_cast<const char *>(key.Seed()), kEd25519KeySize);
  const std::string pem = EncodePem("PRIVATE KEY", der);
  WipeString(der);
  return pem;
}

std::string PublicKeyPem(const CPublicKey &key) {
  return EncodePem("PUBLIC KEY", kPublicPrefix + std::string(reinterpret_cast<const char *>(key.Bytes), kEd25519KeySize));
}

bool ParsePrivateKeyPem(const std::string &text, CPrivateKey &key, std::string &why) {
  std::string der, label;
  if (!DecodePem(text, "PRIVATE KEY", der, &label)) {
    // The label is used after a failed decode to tell the user which kind of key was given
    // instead.
    if (label == "ENCRYPTED PRIVATE KEY")
      why = "the key is encrypted (write it without a passphrase: openssl pkey -in KEY -out PLAIN)";
    else if (label == "PUBLIC KEY")
      why = "this is a public key, not a private one";
    else
      why = "not a PEM private key (trsfx-pack keygen or openssl genpkey -algorithm ed25519 make one)";
    return false;
  }
  std::string seed, publicKey;
  const bool parsed = SeedOfPkcs8(der, seed, publicKey);
  // Wiped before the result is looked at, so success and failure both pass through it.
  WipeString(der);
  if (!parsed) {
    WipeString(seed);
    why = "not an Ed25519 private key";
    return false;
  }
  key.SetSeed(reinterpret_cast<const uint8_t *>(seed.data()));
  WipeString(seed);
  // A file without a public half is accepted, as SetSeed has derived one. If the file has one, it
  // must equal the derived key. key is already filled at this point, so callers should use it only
  // when true is returned.
  if (!publicKey.empty() && std::memcmp(publicKey.data(), key.Public().Bytes, kEd25519KeySize) != 0) {
    why = "the key's public half does not belong to it";
    return false;
  }
  return true;
}

bool ParsePublicKeyPem(const std::string &text, CPublicKey &key, std::string &why) {
  std::string der, label;
  if (!DecodePem(text, "PUBLIC KEY", der, &label)) {
    why = label == "PRIVATE KEY" ? "this is a private key, not a public one" : "not a PEM public key";
    return false;
  }
  // The size test comes with the prefix test so that the copy below finds exactly 32 bytes after
  // the prefix.
  if (der.size() != kPublicPrefix.size() + kEd25519KeySize || der.compare(0, kPublicPrefix.size(), kPublicPrefix) != 0) {
    why = "not an Ed25519 public key";
    return false;
  }
  std::memcpy(key.Bytes, der.data() + kPublicPrefix.size(), kEd25519KeySize);
  return true;
}

std::string Fingerprint(const CPublicKey &key) {
  uint8_t digest[32];
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, kEd25519KeySize, key.Bytes);
  sha256_digest(&ctx, sizeof(digest), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < 16; i++) {
    // A dash goes before each even byte except the first: 16 bytes give 32 digits and 7 dashes, 39
    // characters.
    if (i != 0 && i % 2 == 0)
      text += '-';
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}
