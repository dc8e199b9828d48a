// The AES-256-CBC decryption stage of 7zAES, on nettle's AES (which picks
// the processor's AES instructions at run time when present).
#pragma once

#include <nettle/aes.h>

#include <cstddef>
#include <cstdint>

#include "common/types.h"
#include "engine/crypto/key_derivation.h"

namespace NEngine {
namespace NCrypto {

class CAesCbcDecoder {
 public:
  CAesCbcDecoder() = default;
  CAesCbcDecoder(const CAesCbcDecoder &) = delete;
  CAesCbcDecoder &operator=(const CAesCbcDecoder &) = delete;
  ~CAesCbcDecoder();

  // Only a 32-byte key; E_INVALIDARG otherwise.
  HRESULT SetAesKey(const uint8_t *data, size_t size);
  // Only a 16-byte IV; E_INVALIDARG otherwise.
  HRESULT SetAesIv(const uint8_t *data, size_t size);
  // Expands the key and restarts the chain at the IV.
  HRESULT Init();

  // Decrypts in place. No key yet or size 0: returns 0. Size below one
  // block: returns 16 (a whole block is needed) and changes nothing.
  // Otherwise decrypts the whole blocks and returns their byte count; the
  // last ciphertext block chains into the next call.
  size_t DecryptBlocks(uint8_t *data, size_t size);

 private:
  aes256_ctx schedule_ = {};
  uint8_t key_[kAesKeySize] = {};
  uint8_t iv_[kAesBlockSize] = {};
  uint8_t chain_[kAesBlockSize] = {};  // the previous ciphertext block
  bool keySet_ = false;
  bool ready_ = false;  // schedule_ and chain_ hold the current key and IV
};

}  // namespace NCrypto
}  // namespace NEngine
