// Base of the one-stream filters (branch converters, Delta): pulls large
// blocks from the input, converts them in place and hands them out. A
// converter may leave a short tail it cannot judge yet (an instruction cut
// by the block end); that tail is kept and presented again together with
// the next block. At the end of the input the tail passes unchanged.
// Large reads are served in the caller's buffer directly (the input fills
// it and the conversion runs there), so the data is not copied twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coder.h"

namespace NEngine {

class CFilterSource : public CByteSource {
 public:
  explicit CFilterSource(CByteSource *input);
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override;

 protected:
  // Converts a prefix of buf in place and returns its length.
  virtual size_t Convert(uint8_t *buf, size_t size) = 0;

 public:
  static constexpr size_t kBufferSize = size_t(1) << 17;

 private:
  // Reads at least this large go straight into the caller's buffer; far
  // above the longest instruction, so a conversion always makes progress.
  static constexpr size_t kDirectReadMin = size_t(1) << 12;

  HRESULT FillFromInput(uint8_t *dest, size_t size, size_t *filled);
  // Converts buf[0, filled) and returns how much of it is ready: the
  // converted prefix, or all of it once the input has ended (the tail
  // then passes unchanged).
  size_t ConvertBlock(uint8_t *buf, size_t filled);
  HRESULT Refill();
  HRESULT ReadDirect(uint8_t *data, size_t size, size_t *processed);

  CByteSource *input_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t pos_ = 0;        // next byte to hand out
  size_t converted_ = 0;  // end of the bytes ready to hand out
  size_t filled_ = 0;     // end of the bytes read from the input
  bool inputEnded_ = false;
};

// Branch converter props: absent, or a 4-byte little-endian start offset.
// Returns false for any other length.
bool ParseBranchStartOffset(const std::vector<uint8_t> &props, uint32_t *startOffset);

}  // namespace NEngine
