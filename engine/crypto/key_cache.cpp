/*
 * Looks up derived keys in two recency-ordered lists, the caller's and a process-wide one, and
 * derives a key when both miss. LookupKey and ClearProcessKeyCache take the mutex; the CKeyCache
 * methods take no lock themselves.
 */
#include "engine/crypto/key_cache.h"

#include <cstring>
#include <mutex>
#include <new>

namespace NEngine {
namespace NCrypto {
namespace {

std::mutex g_KeyCacheMutex;
CKeyCache g_ProcessKeyCache(kProcessKeyCacheSize);

}  // namespace

std::list<CKeyDerivation>::iterator CKeyCache::Find(const CKeyDerivation &record) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->IsEqualTo(record))
      return it;
  return entries_.end();
}

bool CKeyCache::FindAndPromote(CKeyDerivation &record) {
  const auto it = Find(record);
  if (it == entries_.end())
    return false;
  std::memcpy(record.Key, it->Key, kAesKeySize);
  // Splicing relinks the node without copying or allocating, so a hit cannot throw.
  entries_.splice(entries_.begin(), entries_, it);
  return true;
}

void CKeyCache::Clear() { entries_.clear(); }

void CKeyCache::InsertFront(const CKeyDerivation &record) {
  // Copy first: a failed allocation must leave the cache as it was.
  std::list<CKeyDerivation> node;
  node.push_back(record);
  if (entries_.size() >= capacity_)
    entries_.pop_back();
  // Nothing after the copy can fail, so an eviction is always followed by its insertion.
  entries_.splice(entries_.begin(), node);
}

void CKeyCache::PromoteOrInsert(const CKeyDerivation &record) {
  const auto it = Find(record);
  if (it != entries_.end())
    entries_.splice(entries_.begin(), entries_, it);
  else
    InsertFront(record);
}

void ClearProcessKeyCache() {
  std::lock_guard<std::mutex> lock(g_KeyCacheMutex);
  g_ProcessKeyCache.Clear();
}

HRESULT LookupKey(CKeyCache &ownCache, CKeyDerivation &record) {
  std::lock_guard<std::mutex> lock(g_KeyCacheMutex);
  // DeriveKey turns its own allocation failure into E_OUTOFMEMORY, so a bad_alloc caught below
  // comes from caching.
  try {
    if (ownCache.FindAndPromote(record)) {
      // A hit in the decoder's cache also refreshes the process entry, or puts it back if it was
      // evicted meanwhile.
      g_ProcessKeyCache.PromoteOrInsert(record);
      return S_OK;
    }
    if (!g_ProcessKeyCache.FindAndPromote(record)) {
      // A failed derivation returns here, before either cache stores the record.
      RINOK(record.DeriveKey());
      ownCache.InsertFront(record);
      g_ProcessKeyCache.PromoteOrInsert(record);
      return S_OK;
    }
    ownCache.InsertFront(record);
  } catch (const std::bad_alloc &) {
    // The key in record is valid; only caching it failed.
    return S_OK;
  }
  return S_OK;
}

}  // namespace NCrypto
}  // namespace NEngine
