/*
 * Keeps secret bytes in an owned heap array and overwrites them before the array is freed. New
 * content is allocated first, then the old is cleared, then the new array is taken over. An empty
 * buffer is a null pointer with size 0.
 */
#include "engine/crypto/secure_bytes.h"

#include <string.h>

#include <cstring>
#include <utility>

namespace NEngine {
namespace NCrypto {

void WipeMemory(void *data, size_t size) {
  // explicit_bzero: a store the compiler may not drop as dead.
  if (data && size)
    explicit_bzero(data, size);
}

CSecureBytes::CSecureBytes(CSecureBytes &&other) noexcept
    : data_(std::move(other.data_)), size_(other.size_) {
  // The move left a null pointer behind, so the size must drop to 0 too, or IsEqualTo could
  // compare through null.
  other.size_ = 0;
}

CSecureBytes &CSecureBytes::operator=(const CSecureBytes &other) {
  if (this != &other)
    Assign(other.Data(), other.Size());
  return *this;
}

CSecureBytes &CSecureBytes::operator=(CSecureBytes &&other) noexcept {
  if (this != &other) {
    // Assigning data_ directly would free the old array without wiping it.
    Clear();
    data_ = std::move(other.data_);
    size_ = other.size_;
    other.size_ = 0;
  }
  return *this;
}

void CSecureBytes::Assign(const uint8_t *data, size_t size) {
  std::unique_ptr<uint8_t[]> fresh;
  if (size != 0) {
    fresh.reset(new uint8_t[size]);
    // Copying before Clear also allows data to point into this buffer.
    std::memcpy(fresh.get(), data, size);
  }
  Clear();
  data_ = std::move(fresh);
  size_ = size;
}

void CSecureBytes::Allocate(size_t size) {
  std::unique_ptr<uint8_t[]> fresh;
  if (size != 0)
    fresh.reset(new uint8_t[size]);
  Clear();
  data_ = std::move(fresh);
  size_ = size;
}

void CSecureBytes::Clear() {
  WipeMemory(data_.get(), size_);
  data_.reset();
  size_ = 0;
}

bool CSecureBytes::IsEqualTo(const CSecureBytes &other) const {
  return size_ == other.size_ && (size_ == 0 || std::memcmp(Data(), other.Data(), size_) == 0);
}

}  // namespace NCrypto
}  // namespace NEngine
