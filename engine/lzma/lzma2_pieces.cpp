/*
 * Builds a decoder for one piece of a cut LZMA2 stream. Reads go through CPieceDecoder to an inner
 * decoder, which pulls from the packed source directly for the last piece and through the end-byte
 * source for the others. The packed source is borrowed and has to outlive the decoder.
 */
#include "engine/lzma/lzma2_pieces.h"

#include <vector>

#include "engine/coders.h"
#include "engine/lzma/liblzma_source.h"
#include "engine/lzma/lzma2_source.h"
#include "engine/lzma/lzma2_format.h"

namespace NEngine {
namespace {

// The packed bytes of a piece followed by one end byte (0x00).
class CEndByteSource : public CByteSource {
 public:
  explicit CEndByteSource(CByteSource *in) : in_(in) {}
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (size == 0 || done_)
      return S_OK;
    if (!inEnded_) {
      RINOK(in_->Read(data, size, processed));
      if (*processed != 0)
        return S_OK;
      // A successful read of zero bytes marks the end of the input; the end byte follows in the
      // same call, so the decoder does not see an early end.
      inEnded_ = true;
    }
    data[0] = 0x00;
    *processed = 1;
    done_ = true;
    return S_OK;
  }

 private:
  CByteSource *in_;
  bool inEnded_ = false;
  bool done_ = false;
};

class CPieceDecoder : public CByteSource {
 public:
  explicit CPieceDecoder(CByteSource *packed) : withEnd_(packed) {}
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    return decoder_->Read(data, size, processed);
  }
  // Declared before decoder_, which may point to it: members are destroyed in reverse order, so
  // the decoder goes first.
  CEndByteSource withEnd_;
  std::unique_ptr<CByteSource> decoder_;
};

}  // namespace

uint64_t Lzma2PieceMemoryUse(uint8_t dictProp, uint64_t unpackSize) {
  // Both this estimate and the decoder size the dictionary with EffectiveDictionary. A property
  // above 40 gives 0.
  return Lzma2MemoryUse(std::vector<uint8_t>(1, dictProp), unpackSize);
}

HRESULT CreateLzma2PieceDecoder(CByteSource *packed, uint8_t dictProp, uint64_t unpackSize, bool last,
                                std::unique_ptr<CByteSource> &out) {
  if (!packed || dictProp > 40)
    return kResultUnsupported;
  const uint32_t dict = EffectiveDictionary(Lzma2DictionarySize(dictProp), unpackSize);
  return AllocationGuard([&]() -> HRESULT {
    // The piece is on the heap before withEnd_'s address is taken, so moving the owning pointer to
    // out leaves that address valid.
    std::unique_ptr<CPieceDecoder> piece(new CPieceDecoder(packed));
    CByteSource *in = last ? packed : static_cast<CByteSource *>(&piece->withEnd_);
    RINOK(CreateLzma2Source(in, unpackSize, dict, !last, piece->decoder_));
    out = std::move(piece);
    return S_OK;
  });
}

}  // namespace NEngine
