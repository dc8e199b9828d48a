/*
 * Decrypts AES-256-CBC in place and keeps the chain between calls. Setting a key or IV just stores
 * it and clears ready_. The next Init, called directly or by DecryptBlocks, expands the key and
 * reloads chain_, so either change restarts decryption at the IV.
 */
#include "engine/crypto/aes_cbc.h"

#include <nettle/cbc.h>

#include <cstring>

namespace NEngine {
namespace NCrypto {
namespace {

// Matches nettle's cipher signature, which takes the context as an untyped pointer.
void DecryptAes256(const void *ctx, size_t length, uint8_t *dst, const uint8_t *src) {
  aes256_decrypt(static_cast<const aes256_ctx *>(ctx), length, dst, src);
}

}  // namespace

CAesCbcDecoder::~CAesCbcDecoder() {
  WipeMemory(&schedule_, sizeof(schedule_));
  WipeMemory(key_, sizeof(key_));
  WipeMemory(iv_, sizeof(iv_));
  WipeMemory(chain_, sizeof(chain_));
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
  // A missing key is not an error here; ready_ stays false.
  if (!keySet_)
    return S_OK;
  aes256_set_decrypt_key(&schedule_, key_);
  std::memcpy(chain_, iv_, kAesBlockSize);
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
  // A partial block at the end stays untouched: size 40 decrypts 32 bytes and returns 32.
  size -= size % kAesBlockSize;
  // cbc_decrypt works in place and leaves the last ciphertext block in chain_.
  cbc_decrypt(&schedule_, DecryptAes256, kAesBlockSize, chain_, size, data, data);
  return size;
}

}  // namespace NCrypto
}  // namespace NEngine
