// Equal-sized buffers kept for reuse. A fresh buffer costs a page fault for
// every page its first writer touches (about 10 us each on virtual
// machines), so buffers given back are kept while the owner's limits
// allow. Not thread-safe: the owner calls it under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace NEngine {
namespace NSevenZip {

class CBufferPool {
 public:
  explicit CBufferPool(size_t bufferSize) : bufferSize_(bufferSize) {}

  // A kept buffer, or null when none is kept.
  std::unique_ptr<uint8_t[]> Take() {
    if (kept_.empty())
      return nullptr;
    std::unique_ptr<uint8_t[]> buffer = std::move(kept_.back());
    kept_.pop_back();
    return buffer;
  }
  void Give(std::unique_ptr<uint8_t[]> buffer) { kept_.push_back(std::move(buffer)); }
  // Frees kept buffers until at most `bytes` are kept.
  void TrimTo(uint64_t bytes) {
    while (!kept_.empty() && Bytes() > bytes)
      kept_.pop_back();
  }
  uint64_t Bytes() const { return static_cast<uint64_t>(kept_.size()) * bufferSize_; }

 private:
  const size_t bufferSize_;
  std::vector<std::unique_ptr<uint8_t[]>> kept_;
};

}  // namespace NSevenZip
}  // namespace NEngine
