#include "engine/crypto/aes_cbc.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

namespace NEngine {
namespace NCrypto {

CAesCbcDecoder::~CAesCbcDecoder() {
  EVP_CIPHER_CTX_free(ctx_);  // clears the expanded key schedule
  WipeMemory(key_, sizeof(key_));
  WipeMemory(iv_, sizeof(iv_));
}

HRESULT CAesCbcDecoder::SetAesKey(const uint8_t *data, size_t size) {
  if (size != kAesKeySize)
    return E_INVALIDARG;
  std::memcpy(key_, data, kAesKeySize);
  keySet_ = true;
  ready_ = false;
  return S_OK;
}

HRESULT CAesCbcDecoder::SetAesIv(const uint8_t *data, size_t size) {
  if (size != kAesBlockSize)
    return E_INVALIDARG;
  std::memcpy(iv_, data, kAesBlockSize);
  ready_ = false;
  return S_OK;
}

HRESULT CAesCbcDecoder::Init() {
  ready_ = false;
  if (!keySet_)
    return S_OK;
  if (!ctx_ && !(ctx_ = EVP_CIPHER_CTX_new()))
    return E_OUTOFMEMORY;
  if (EVP_DecryptInit_ex(ctx_, EVP_aes_256_cbc(), nullptr, key_, iv_) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1)
    return E_FAIL;
  ready_ = true;
  return S_OK;
}

size_t CAesCbcDecoder::DecryptBlocks(uint8_t *data, size_t size) {
  if (!keySet_ || size == 0)
    return 0;
  if (size < kAesBlockSize)
    return kAesBlockSize;
  if (!ready_ && Init() != S_OK)
    return 0;
  size -= size % kAesBlockSize;
  // EVP takes int lengths: feed huge buffers in block-aligned slices.
  constexpr size_t kMaxSlice = size_t(INT_MAX) & ~size_t(kAesBlockSize - 1);
  for (size_t done = 0; done < size;) {
    const size_t slice = size - done < kMaxSlice ? size - done : kMaxSlice;
    int outLen = 0;
    if (EVP_DecryptUpdate(ctx_, data + done, &outLen, data + done, static_cast<int>(slice)) != 1 ||
        static_cast<size_t>(outLen) != slice)
      return done;
    done += slice;
  }
  return size;
}

}  // namespace NCrypto
}  // namespace NEngine
