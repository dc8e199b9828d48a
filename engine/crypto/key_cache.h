// Caches of derived 7zAES keys, so that every folder and the header of
// one archive derive a key only once. Each decoder has its own cache of
// 16 records; the process shares one cache of 32. Both keep the most
// recently used record first.
#pragma once

#include <cstddef>
#include <list>

#include "engine/crypto/key_derivation.h"

namespace NEngine {
namespace NCrypto {

class CKeyCache {
 public:
  explicit CKeyCache(size_t capacity) : capacity_(capacity) {}

  // On a hit copies the cached key into record.Key, moves the entry to
  // the front and returns true.
  bool FindAndPromote(CKeyDerivation &record);
  // Moves an equal entry to the front, or inserts a copy of record at the
  // front (dropping the last entry when full). May throw std::bad_alloc.
  void PromoteOrInsert(const CKeyDerivation &record);
  // Inserts a copy at the front, dropping the last entry when full.
  void InsertFront(const CKeyDerivation &record);

  size_t Size() const { return entries_.size(); }
  // Drops every entry; each wipes its password and key.
  void Clear();

 private:
  std::list<CKeyDerivation>::iterator Find(const CKeyDerivation &record);

  size_t capacity_;
  std::list<CKeyDerivation> entries_;
};

constexpr size_t kDecoderKeyCacheSize = 16;
constexpr size_t kProcessKeyCacheSize = 32;

// Empties the process cache, wiping its passwords and keys (once the
// extraction that needed them has ended).
void ClearProcessKeyCache();

// Fills record.Key through the decoder's own cache, the process cache and,
// when both miss, DeriveKey. Runs entirely under the process-wide cache
// mutex, the derivation included.
HRESULT LookupKey(CKeyCache &ownCache, CKeyDerivation &record);

}  // namespace NCrypto
}  // namespace NEngine
