// Reading the archive stream: positioned reads, and the shared input that
// the pack-stream sources of every folder read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/interfaces.h"
#include "engine/coder.h"

namespace NEngine {
namespace NSevenZip {

// Seeks to offset and reads until size bytes or the end of the stream.
HRESULT ReadAt(IInStream *stream, uint64_t offset, uint8_t *data, size_t size, size_t *got);

// The archive stream shared by the sources of all folders. Reads are
// serialised so that decoders on several threads can share one stream;
// the last position is remembered to avoid needless seeks.
class CArchiveInput {
 public:
  explicit CArchiveInput(IInStream *stream) : stream_(stream) {}
  HRESULT ReadAt(uint64_t offset, uint8_t *data, size_t size, size_t *got);

 private:
  CMyComPtr<IInStream> stream_;
  std::mutex lock_;
  uint64_t position_ = UINT64_MAX;
};

// One packed stream: the bytes [offset, offset + size) of the archive.
// Reading past the end of the file simply ends the source early; the
// decoder above reports the shortfall.
class CPackSource : public CByteSource {
 public:
  CPackSource(CArchiveInput *input, uint64_t offset, uint64_t size)
      : input_(input), pos_(offset), left_(size) {}
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override;

 private:
  CArchiveInput *input_;
  uint64_t pos_;
  uint64_t left_;
};

}  // namespace NSevenZip
}  // namespace NEngine
