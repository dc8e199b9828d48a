// Helpers for the 7zAES tests: an in-memory input source, independent
// OpenSSL computations (one-shot SHA-256, one-shot AES-CBC encryption) and
// distinct passwords, so tests sharing the process key cache never meet.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/coder.h"
#include "tests/engine/memory_source.h"

namespace aestest {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++)
    b[i] = static_cast<uint8_t>(seed + i * 37u + (i >> 3));
  return b;
}

inline Bytes Concat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A password no other test uses: keeps the process-wide cache state of
// one test from answering another's lookups.
inline Bytes UniquePassword(const std::string &hint = "") {
  static std::atomic<unsigned> counter{0};
  const std::string text = "pw-" + hint + "-" + std::to_string(++counter);
  Bytes utf16;
  for (char c : text) {
    utf16.push_back(static_cast<uint8_t>(c));
    utf16.push_back(0);
  }
  return utf16;
}

using enginetest::CMemorySource;

inline Bytes Sha256(const Bytes &message) {
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  EVP_Digest(message.data(), message.size(), digest.data(), &len, EVP_sha256(), nullptr);
  digest.resize(len);
  return digest;
}

// The whole key-derivation message written out round by round.
inline Bytes ExplicitDerivationMessage(const Bytes &salt, const Bytes &password, unsigned exponent) {
  Bytes message;
  for (uint64_t round = 0; round < (uint64_t(1) << exponent); round++) {
    message.insert(message.end(), salt.begin(), salt.end());
    message.insert(message.end(), password.begin(), password.end());
    for (int i = 0; i < 8; i++)
      message.push_back(static_cast<uint8_t>(round >> (8 * i)));
  }
  return message;
}

// AES-256-CBC encryption without padding; plain must be whole blocks.
inline Bytes EncryptCbc(const Bytes &key, const Bytes &iv, const Bytes &plain) {
  Bytes out(plain.size() + 16);
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  int len = 0, fin = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + len, &fin);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(len + fin));
  return out;
}

}  // namespace aestest
