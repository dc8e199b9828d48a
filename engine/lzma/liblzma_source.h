// A pull source that runs a liblzma raw decoder (LZMA1 or LZMA2) over
// one input source and stops at the known unpacked size.
#pragma once

#include <lzma.h>

#include <memory>

#include "engine/coder.h"

namespace NEngine {

class CLiblzmaSource : public CByteSource {
 public:
  CLiblzmaSource(CByteSource *in, uint64_t outSize) : in_(in), left_(outSize) {}
  ~CLiblzmaSource() override;
  CLiblzmaSource(const CLiblzmaSource &) = delete;
  CLiblzmaSource &operator=(const CLiblzmaSource &) = delete;

  // filters: a LZMA_VLI_UNKNOWN-terminated chain for lzma_raw_decoder.
  HRESULT Init(const lzma_filter *filters);
  // After the last wanted byte the stream must end cleanly there too (a
  // piece cut out of a longer stream, with its own end byte added).
  void RequireEnd() { requireEnd_ = true; }
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override;

 private:
  HRESULT Decode(uint8_t *data, size_t size, size_t *produced);
  HRESULT CheckEnd();

  lzma_stream strm_ = LZMA_STREAM_INIT;
  CByteSource *in_;
  uint64_t left_;
  std::unique_ptr<uint8_t[]> inBuf_;
  bool inEnded_ = false;
  bool streamEnded_ = false;
  bool requireEnd_ = false;
  CHeldFailure held_;
};

// Dictionary actually needed: never more than the data it will hold.
uint32_t EffectiveDictionary(uint64_t dictSize, uint64_t outSize);

// Memory a raw decoder for the chain takes, its input buffer included;
// 0 for options liblzma refuses.
uint64_t LiblzmaMemoryUse(const lzma_filter *filters);

// A started liblzma raw decoder over in for the given filter chain.
HRESULT CreateLiblzmaSource(CByteSource *in, uint64_t outSize, const lzma_filter *filters,
                            std::unique_ptr<CByteSource> &out, bool requireEnd = false);

}  // namespace NEngine
