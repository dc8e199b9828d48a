// The 7zAES decoder: coder properties (round exponent, salt, IV), the
// password, the cached key derivation and the AES-256-CBC stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/types.h"
#include "engine/crypto/aes_cbc.h"
#include "engine/crypto/key_cache.h"
#include "engine/crypto/key_derivation.h"

namespace NEngine {
namespace NCrypto {

class CAesDecoder {
 public:
  CAesDecoder() : ownCache_(kDecoderKeyCacheSize) {}
  CAesDecoder(const CAesDecoder &) = delete;
  CAesDecoder &operator=(const CAesDecoder &) = delete;
  ~CAesDecoder();

  // Byte 0: bits 0-5 round exponent, bit 6 adds 1 to the IV size, bit 7
  // adds 1 to the salt size. From 0x40 on, byte 1 adds its high nibble to
  // the salt size and its low nibble to the IV size, and the salt and IV
  // bytes follow. Wrong length: E_INVALIDARG (nothing stored). Exponent
  // above 24 other than 63: E_NOTIMPL, after storing.
  HRESULT ParseCoderProperties(const uint8_t *data, size_t size);
  // UTF-16LE bytes of the password; replaces the previous one.
  HRESULT SetPasswordBytes(const uint8_t *data, size_t size);
  // Derives (or finds) the key and restarts the CBC stage at the IV.
  HRESULT StartDecoding();
  // As CAesCbcDecoder::DecryptBlocks.
  size_t DecryptBlocks(uint8_t *data, size_t size) { return aes_.DecryptBlocks(data, size); }

  const CKeyDerivation &KeyRecord() const { return key_; }
  const uint8_t *Iv() const { return iv_; }
  uint32_t IvSize() const { return ivSize_; }

 private:
  CKeyDerivation key_;
  uint8_t iv_[kAesBlockSize] = {};
  uint32_t ivSize_ = 0;
  CKeyCache ownCache_;
  CAesCbcDecoder aes_;
};

}  // namespace NCrypto
}  // namespace NEngine
