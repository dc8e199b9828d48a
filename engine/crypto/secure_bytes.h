// A byte buffer for secrets (passwords, keys, derivation input): every
// copy it ever held is wiped before its memory goes back to the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace NEngine {
namespace NCrypto {

// Overwrites memory so the compiler cannot drop the store.
void WipeMemory(void *data, size_t size);

class CSecureBytes {
 public:
  CSecureBytes() = default;
  CSecureBytes(const uint8_t *data, size_t size) { Assign(data, size); }
  CSecureBytes(const CSecureBytes &other) { Assign(other.Data(), other.Size()); }
  CSecureBytes(CSecureBytes &&other) noexcept;
  CSecureBytes &operator=(const CSecureBytes &other);
  CSecureBytes &operator=(CSecureBytes &&other) noexcept;
  ~CSecureBytes() { Clear(); }

  // Replaces the content; throws std::bad_alloc (the old content stays).
  void Assign(const uint8_t *data, size_t size);
  // Drops the content and allocates size bytes of unspecified content.
  void Allocate(size_t size);
  void Clear();

  uint8_t *Data() { return data_.get(); }
  const uint8_t *Data() const { return data_.get(); }
  size_t Size() const { return size_; }
  bool IsEqualTo(const CSecureBytes &other) const;

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace NCrypto
}  // namespace NEngine
