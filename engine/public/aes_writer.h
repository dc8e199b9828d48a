// What a writer of 7zAES streams needs: the key of a password and
// AES-256-CBC encryption, on nettle's AES.
#pragma once

#include <nettle/aes.h>

#include <cstddef>
#include <cstdint>

namespace NEngine {
namespace NCrypto {

constexpr unsigned kAesKeySize = 32;
constexpr unsigned kAesBlockSize = 16;

// The key of a password (UTF-16LE bytes) without salt: 2^roundExponent
// SHA-256 rounds. False when memory for the work runs out.
bool Derive7zAesKey(const uint8_t *password, size_t size, uint32_t roundExponent, uint8_t key[kAesKeySize]);

class CAesCbcEncoder {
 public:
  CAesCbcEncoder(const uint8_t key[kAesKeySize], const uint8_t iv[kAesBlockSize]);
  ~CAesCbcEncoder();
  CAesCbcEncoder(const CAesCbcEncoder &) = delete;
  CAesCbcEncoder &operator=(const CAesCbcEncoder &) = delete;

  // Encrypts size bytes (a multiple of 16) in place; the last ciphertext
  // block chains into the next call.
  void EncryptBlocks(uint8_t *data, size_t size);

 private:
  aes256_ctx schedule_;
  uint8_t chain_[kAesBlockSize];
};

}  // namespace NCrypto
}  // namespace NEngine
