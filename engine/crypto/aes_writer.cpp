/*
 * Derives a 7zAES key from a password without salt, and encrypts data in place with AES-256 in CBC
 * mode. The encoder keeps the expanded key and the chaining block between calls, so successive
 * EncryptBlocks calls continue one chain and have to follow stream order.
 */
#include "engine/public/aes_writer.h"

#include <nettle/cbc.h>

#include <cstring>

#include "engine/crypto/key_derivation.h"

namespace NEngine {
namespace NCrypto {

bool Derive7zAesKey(const uint8_t *password, size_t size, uint32_t roundExponent, uint8_t key[kAesKeySize]) {
  CKeyDerivation record;
  record.RoundExponent = roundExponent;
  record.SaltSize = 0;
  record.Password.Allocate(size);
  if (size != 0)
    std::memcpy(record.Password.Data(), password, size);
  if (record.DeriveKey() != S_OK)
    return false;
  std::memcpy(key, record.Key, kAesKeySize);
  return true;
}

CAesCbcEncoder::CAesCbcEncoder(const uint8_t key[kAesKeySize], const uint8_t iv[kAesBlockSize]) {
  aes256_set_encrypt_key(&schedule_, key);
  std::memcpy(chain_, iv, kAesBlockSize);
}

CAesCbcEncoder::~CAesCbcEncoder() {
  WipeMemory(&schedule_, sizeof(schedule_));
  WipeMemory(chain_, sizeof(chain_));
}

void CAesCbcEncoder::EncryptBlocks(uint8_t *data, size_t size) {
  // Whole blocks only: of 35 bytes, 32 are encrypted and the last 3 stay as they were.
  size -= size % kAesBlockSize;
  cbc_encrypt(&schedule_, reinterpret_cast<nettle_cipher_func *>(aes256_encrypt), kAesBlockSize,
              chain_, size, data, data);
}

}  // namespace NCrypto
}  // namespace NEngine
