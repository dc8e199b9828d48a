// Ed25519 keys (nettle's ed25519_sha512) and their files. Both are PEM
// text as OpenSSL writes them, so keys made with `openssl genpkey
// -algorithm ed25519` serve as they are:
//   private key: "PRIVATE KEY", PKCS#8 (RFC 8410)
//   public key:  "PUBLIC KEY", SubjectPublicKeyInfo
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kEd25519KeySize = 32;
constexpr size_t kEd25519SignatureSize = 64;

struct CPublicKey {
  uint8_t Bytes[kEd25519KeySize] = {};
  bool operator==(const CPublicKey &other) const;
};

// The private key's seed and its public key. The seed is wiped when the
// object goes away.
class CPrivateKey {
 public:
  CPrivateKey() = default;
  ~CPrivateKey();
  CPrivateKey(const CPrivateKey &other) = default;
  CPrivateKey &operator=(const CPrivateKey &other) = default;

  // Takes the 32-byte seed and derives the public key.
  void SetSeed(const uint8_t seed[kEd25519KeySize]);
  const uint8_t *Seed() const { return seed_; }
  const CPublicKey &Public() const { return public_; }
  void Sign(const uint8_t *message, size_t size, uint8_t signature[kEd25519SignatureSize]) const;

 private:
  uint8_t seed_[kEd25519KeySize] = {};
  CPublicKey public_;
};

bool VerifySignature(const CPublicKey &key, const uint8_t *message, size_t size,
                     const uint8_t signature[kEd25519SignatureSize]);

// A new key from the system's random source (getrandom); false with the
// reason when there is none.
bool GenerateKey(CPrivateKey &key, std::string &why);

std::string PrivateKeyPem(const CPrivateKey &key);
std::string PublicKeyPem(const CPublicKey &key);
// False with the reason (one short phrase) when the text is not such a key.
bool ParsePrivateKeyPem(const std::string &text, CPrivateKey &key, std::string &why);
bool ParsePublicKeyPem(const std::string &text, CPublicKey &key, std::string &why);

// The key's short readable name: the first 16 bytes of SHA-256 of the
// 32 key bytes, in eight groups of four hex digits ("1f0c-9a3e-...").
std::string Fingerprint(const CPublicKey &key);
