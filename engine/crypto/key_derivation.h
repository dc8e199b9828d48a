// One 7zAES key derivation: the inputs that determine a key and the key.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "engine/public/aes_writer.h"
#include "engine/crypto/secure_bytes.h"

namespace NEngine {
namespace NCrypto {

constexpr unsigned kMaxSaltSize = 16;
// The round exponent that means "no hashing": the key is salt||password.
constexpr uint32_t kNoHashExponent = 63;
// The largest hashed round exponent this decoder accepts.
constexpr uint32_t kMaxRoundExponent = 24;

class CKeyDerivation {
 public:
  uint32_t RoundExponent = 0;
  uint32_t SaltSize = 0;
  uint8_t Salt[kMaxSaltSize] = {};
  CSecureBytes Password;
  uint8_t Key[kAesKeySize] = {};

  CKeyDerivation() = default;
  CKeyDerivation(const CKeyDerivation &) = default;
  CKeyDerivation &operator=(const CKeyDerivation &) = default;
  ~CKeyDerivation();

  // Same inputs, hence the same key (the key itself is not compared).
  bool IsEqualTo(const CKeyDerivation &other) const;

  // Computes Key from the inputs: 2^RoundExponent SHA-256 rounds over
  // salt||password||counter as one message, or the no-hash form for 63.
  // E_OUTOFMEMORY when the work buffer cannot be had. Every call counts
  // in KeyDerivationCount().
  HRESULT DeriveKey();
};

// Number of DeriveKey calls in this process: how tests see cache reuse.
uint64_t KeyDerivationCount();

}  // namespace NCrypto
}  // namespace NEngine
