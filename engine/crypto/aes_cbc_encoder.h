// AES-256-CBC encryption for writing 7zAES streams (the vendor's tool):
// the counterpart of CAesCbcDecoder, on nettle's AES.
#pragma once

#include <nettle/aes.h>

#include <cstddef>
#include <cstdint>

#include "engine/crypto/key_derivation.h"

namespace NEngine {
namespace NCrypto {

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
