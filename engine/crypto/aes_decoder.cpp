/*
 * Turns 7zAES properties and a password into a running CBC stage. ParseCoderProperties and
 * SetPasswordBytes fill key_ and iv_, in either order. StartDecoding comes after both, because it
 * derives the key from them and hands key and IV to aes_.
 */
#include "engine/crypto/aes_decoder.h"

#include <cstring>
#include <new>

namespace NEngine {
namespace NCrypto {

CAesDecoder::~CAesDecoder() { WipeMemory(iv_, sizeof(iv_)); }

HRESULT CAesDecoder::ParseCoderProperties(const uint8_t *data, size_t size) {
  uint32_t exponent = 0, saltSize = 0, ivSize = 0;
  if (size != 0) {
    const uint8_t b0 = data[0];
    exponent = b0 & 0x3F;
    if (b0 < 0x40) {
      if (size != 1)
        return E_INVALIDARG;
    } else {
      if (size < 2)
        return E_INVALIDARG;
      const uint8_t b1 = data[1];
      // For example, D3 7F gives exponent 19, salt 1 + 7 = 8 and IV 1 + 15 = 16, so size must be
      // 26. Neither length can exceed 16.
      saltSize = (b0 >> 7) + (b1 >> 4);
      ivSize = ((b0 >> 6) & 1) + (b1 & 0x0F);
      if (size != 2 + saltSize + ivSize)
        return E_INVALIDARG;
    }
  }
  key_.RoundExponent = exponent;
  key_.SaltSize = saltSize;
  std::memset(key_.Salt, 0, sizeof(key_.Salt));
  if (saltSize != 0)
    std::memcpy(key_.Salt, data + 2, saltSize);
  ivSize_ = ivSize;
  // A short IV is filled up with zeros, since StartDecoding passes all 16 bytes.
  std::memset(iv_, 0, sizeof(iv_));
  if (ivSize != 0)
    std::memcpy(iv_, data + 2 + saltSize, ivSize);
  if (exponent > kMaxRoundExponent && exponent != kNoHashExponent)
    return E_NOTIMPL;
  return S_OK;
}

HRESULT CAesDecoder::SetPasswordBytes(const uint8_t *data, size_t size) {
  try {
    key_.Password.Assign(data, size);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CAesDecoder::StartDecoding() {
  RINOK(LookupKey(ownCache_, key_));
  RINOK(aes_.SetAesKey(key_.Key, kAesKeySize));
  RINOK(aes_.SetAesIv(iv_, kAesBlockSize));
  return aes_.Init();
}

}  // namespace NCrypto
}  // namespace NEngine
