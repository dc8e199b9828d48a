/*
 * Encrypts AES-256-CBC in place with a key expanded once at construction; chain_ links the calls,
 * so data split at block boundaries encrypts as in one call.
 */
#include "engine/crypto/aes_cbc_encoder.h"

#include <nettle/cbc.h>

#include <cstring>

namespace NEngine {
namespace NCrypto {

CAesCbcEncoder::CAesCbcEncoder(const uint8_t key[kAesKeySize], const uint8_t iv[kAesBlockSize]) {
  aes256_set_encrypt_key(&schedule_, key);
  std::memcpy(chain_, iv, kAesBlockSize);
}

CAesCbcEncoder::~CAesCbcEncoder() {
  WipeMemory(&schedule_, sizeof(schedule_));
  WipeMemory(chain_, sizeof(chain_));
}

void CAesCbcEncoder::EncryptBlocks(uint8_t *data, size_t size) {
  // cbc_encrypt needs a multiple of the block size.
  size -= size % kAesBlockSize;
  cbc_encrypt(&schedule_, reinterpret_cast<nettle_cipher_func *>(aes256_encrypt), kAesBlockSize,
              chain_, size, data, data);
}

}  // namespace NCrypto
}  // namespace NEngine
