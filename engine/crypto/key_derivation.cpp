/*
 * Turns salt, password and round exponent into a 32-byte key, either by copying the bytes or by
 * hashing all rounds as one SHA-256 message. DeriveKey checks the ranges and picks the form. The
 * hashed form lays out many rounds in one buffer and rewrites the counters for each batch.
 */
#include "engine/crypto/key_derivation.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace NEngine {
namespace NCrypto {
namespace {

std::atomic<uint64_t> g_DerivationCount{0};

// Bytes handed to SHA-256 per update: many rounds at once, so the per-call
// overhead stays far below the cost of hashing.
constexpr size_t kBatchBytes = size_t(1) << 16;
constexpr size_t kCounterSize = 8;

// Little-endian on every host: 258 is stored as 02 01 and six zero bytes.
void StoreCounter(uint8_t *p, uint64_t v) {
  for (size_t i = 0; i < kCounterSize; i++)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The hash state follows the secret input: wiped when done.
struct CDigestContext {
  sha256_ctx Ctx;
  CDigestContext() { sha256_init(&Ctx); }
  ~CDigestContext() { WipeMemory(&Ctx, sizeof(Ctx)); }
};

void DeriveNoHash(const CKeyDerivation &d, uint8_t *key) {
  std::memset(key, 0, kAesKeySize);
  const size_t saltPart = std::min<size_t>(d.SaltSize, kAesKeySize);
  std::memcpy(key, d.Salt, saltPart);
  // The password gets what the salt leaves: after a 16-byte salt, 16 bytes. A longer password is
  // cut, a shorter one leaves zeros behind it.
  const size_t pwPart = std::min(d.Password.Size(), kAesKeySize - saltPart);
  if (pwPart != 0)
    std::memcpy(key + saltPart, d.Password.Data(), pwPart);
}

HRESULT DeriveHashed(const CKeyDerivation &d, uint8_t *key) {
  const size_t prefixSize = d.SaltSize + d.Password.Size();
  const size_t roundSize = prefixSize + kCounterSize;
  const uint64_t numRounds = uint64_t(1) << d.RoundExponent;
  // With an 8-byte salt and a 20-byte password a round takes 36 bytes, so 65536 / 36 gives 1820
  // rounds per batch. The inner maximum keeps one round when a single input exceeds the batch
  // size; the outer minimum avoids a buffer larger than a small exponent needs.
  const size_t roundsPerBatch = static_cast<size_t>(
      std::min<uint64_t>(numRounds, std::max<size_t>(1, kBatchBytes / roundSize)));

  // The batch holds consecutive rounds' inputs; only the counters change
  // from one batch to the next.
  CSecureBytes batch;
  try {
    batch.Allocate(roundsPerBatch * roundSize);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  for (size_t r = 0; r < roundsPerBatch; r++) {
    uint8_t *p = batch.Data() + r * roundSize;
    std::memcpy(p, d.Salt, d.SaltSize);
    // An empty password has a null Data(), which memcpy must not be given.
    if (d.Password.Size() != 0)
      std::memcpy(p + d.SaltSize, d.Password.Data(), d.Password.Size());
  }

  CDigestContext md;
  uint64_t counter = 0;
  while (counter < numRounds) {
    // The last batch may be short: 2^19 rounds at 1820 each make 288 full batches and one of 128.
    const size_t rounds = static_cast<size_t>(std::min<uint64_t>(roundsPerBatch, numRounds - counter));
    uint8_t *p = batch.Data() + prefixSize;
    for (size_t r = 0; r < rounds; r++, p += roundSize)
      StoreCounter(p, counter++);
    // Updates append to the same message, so the batch size has no effect on the key.
    sha256_update(&md.Ctx, rounds * roundSize, batch.Data());
  }
  sha256_digest(&md.Ctx, kAesKeySize, key);
  return S_OK;
}

}  // namespace

CKeyDerivation::~CKeyDerivation() {
  WipeMemory(Salt, sizeof(Salt));
  WipeMemory(Key, sizeof(Key));
}

bool CKeyDerivation::IsEqualTo(const CKeyDerivation &other) const {
  // The sizes are compared first: LookupKey caches only records DeriveKey accepted, so an
  // oversized SaltSize finds no equal there and memcmp is not reached.
  return RoundExponent == other.RoundExponent && SaltSize == other.SaltSize &&
         std::memcmp(Salt, other.Salt, SaltSize) == 0 && Password.IsEqualTo(other.Password);
}

HRESULT CKeyDerivation::DeriveKey() {
  g_DerivationCount.fetch_add(1, std::memory_order_relaxed);
  if (SaltSize > kMaxSaltSize)
    return E_INVALIDARG;
  // 63 lies above kMaxRoundExponent, so it has to be handled before that limit is tested.
  if (RoundExponent == kNoHashExponent) {
    DeriveNoHash(*this, Key);
    return S_OK;
  }
  if (RoundExponent > kMaxRoundExponent)
    return E_NOTIMPL;
  return DeriveHashed(*this, Key);
}

uint64_t KeyDerivationCount() { return g_DerivationCount.load(std::memory_order_relaxed); }

}  // namespace NCrypto
}  // namespace NEngine
