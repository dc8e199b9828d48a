#include "engine/lzma/lzma2_pieces.h"

#include <algorithm>

#include "engine/coders.h"
#include "engine/lzma/liblzma_source.h"
#include "engine/lzma/lzma2_source.h"

namespace NEngine {
namespace {

// One chunk header, as far as the split needs it.
struct CChunkHeader {
  uint8_t Control = 0;
  uint64_t HeaderSize = 0;
  uint64_t PackSize = 0;  // data after the header
  uint64_t UnpackSize = 0;
};

// Parses the header at buf[0, got); false for a header no decoder accepts.
bool ParseChunkHeader(const uint8_t *b, size_t got, CChunkHeader &h) {
  if (got < 1)
    return false;
  h.Control = b[0];
  if (h.Control == 0x00) {
    h.HeaderSize = 1;
    return true;
  }
  if (h.Control == 0x01 || h.Control == 0x02) {
    if (got < 3)
      return false;
    h.HeaderSize = 3;
    h.UnpackSize = h.PackSize = ((uint64_t(b[1]) << 8) | b[2]) + 1;
    return true;
  }
  if (h.Control < 0x80)
    return false;
  const bool props = h.Control >= 0xC0;
  if (got < (props ? 6u : 5u))
    return false;
  h.HeaderSize = props ? 6 : 5;
  h.UnpackSize = ((uint64_t(h.Control & 0x1F) << 16) | (uint64_t(b[1]) << 8) | b[2]) + 1;
  h.PackSize = ((uint64_t(b[3]) << 8) | b[4]) + 1;
  if (props) {
    // lc + lp may not exceed 4 in LZMA2.
    const unsigned p = b[5];
    if (p >= 9 * 5 * 5 || (p % 9) + ((p / 9) % 5) > 4)
      return false;
  }
  return true;
}

bool IsDictionaryReset(uint8_t control) { return control == 0x01 || control >= 0xE0; }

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
  CEndByteSource withEnd_;
  std::unique_ptr<CByteSource> decoder_;
};

}  // namespace

HRESULT SplitLzma2Stream(const PackedReader &read, uint64_t packSize, uint64_t unpackSize,
                         uint64_t minPiece, std::vector<CLzma2Piece> &pieces) {
  pieces.clear();
  uint64_t pos = 0;
  uint64_t unpacked = 0;    // by the chunks walked so far
  uint64_t pieceStart = 0;  // packed offset of the current piece
  uint64_t pieceUnpackStart = 0;
  // A reset by an uncompressed chunk starts a piece only if the first
  // compressed chunk after it sets new properties: a fresh decoder has none.
  bool candidate = false;
  uint64_t candidatePos = 0, candidateUnpack = 0;
  bool clean = false;  // the walk reached the end byte
  auto cut = [&](uint64_t at, uint64_t atUnpack) {
    if (at == 0)
      return;
    pieces.push_back({pieceStart, at - pieceStart, atUnpack - pieceUnpackStart});
    pieceStart = at;
    pieceUnpackStart = atUnpack;
  };
  for (bool first = true;; first = false) {
    uint8_t b[6];
    size_t got = 0;
    if (pos >= packSize)
      break;
    RINOK(read(pos, b, static_cast<size_t>(std::min<uint64_t>(6, packSize - pos)), &got));
    CChunkHeader h;
    if (!ParseChunkHeader(b, got, h))
      break;
    if (first && !IsDictionaryReset(h.Control))
      break;
    if (h.Control == 0x00) {
      clean = true;
      break;
    }
    if (h.HeaderSize + h.PackSize > packSize - pos)
      break;
    const bool big = unpacked - pieceUnpackStart >= minPiece;
    if (h.Control >= 0x80) {
      if (candidate && h.Control >= 0xC0)
        cut(candidatePos, candidateUnpack);
      candidate = false;
      if (h.Control >= 0xE0 && unpacked - pieceUnpackStart >= minPiece)
        cut(pos, unpacked);
    } else if (h.Control == 0x01 && big) {
      // An earlier candidate followed by uncompressed chunks only stands.
      if (candidate)
        cut(candidatePos, candidateUnpack);
      candidate = true;
      candidatePos = pos;
      candidateUnpack = unpacked;
    }
    pos += h.HeaderSize + h.PackSize;
    unpacked += h.UnpackSize;
  }
  if (clean && candidate)
    cut(candidatePos, candidateUnpack);
  if (clean && unpacked != unpackSize)
    pieces.clear();  // the folder's size rules; the whole stream decodes as always
  if (pieces.empty() || pieceUnpackStart >= unpackSize) {
    pieces.assign(1, {0, packSize, unpackSize});
    return S_OK;
  }
  // The rest, up to the end of the packed stream, is the last piece.
  pieces.push_back({pieceStart, packSize - pieceStart, unpackSize - pieceUnpackStart});
  return S_OK;
}

uint64_t Lzma2PieceMemoryUse(uint8_t dictProp, uint64_t unpackSize) {
  return Lzma2MemoryUse(std::vector<uint8_t>(1, dictProp), unpackSize);
}

HRESULT CreateLzma2PieceDecoder(CByteSource *packed, uint8_t dictProp, uint64_t unpackSize, bool last,
                                std::unique_ptr<CByteSource> &out) {
  if (!packed || dictProp > 40)
    return kResultUnsupported;
  const uint32_t dict = EffectiveDictionary(Lzma2DictionarySize(dictProp), unpackSize);
  return AllocationGuard([&]() -> HRESULT {
    std::unique_ptr<CPieceDecoder> piece(new CPieceDecoder(packed));
    CByteSource *in = last ? packed : static_cast<CByteSource *>(&piece->withEnd_);
    RINOK(CreateLzma2Source(in, unpackSize, dict, !last, piece->decoder_));
    out = std::move(piece);
    return S_OK;
  });
}

}  // namespace NEngine
