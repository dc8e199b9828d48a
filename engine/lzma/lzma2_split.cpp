#include "engine/lzma/lzma2_split.h"

#include <algorithm>
#include <cstring>

#include "engine/lzma/lzma2_format.h"

namespace NEngine {
namespace {

// Parses the header at buf[0, got); false for a header no decoder accepts
// or one cut short.
bool ParseChunkHeader(const uint8_t *b, size_t got, CLzma2ChunkHeader &h) {
  const unsigned size = got != 0 ? Lzma2ChunkHeaderSize(b[0]) : 0;
  return size != 0 && got >= size && ParseLzma2ChunkHeader(b, h);
}

}  // namespace

// One walk over the chunk headers, giving the cuts as it finds them.
class CLzma2Splitter::CWalk {
 public:
  CWalk(const PackedReader &read, uint64_t packSize, uint64_t minPiece)
      : read_(read), packSize_(packSize), minPiece_(minPiece) {}

  // The next cut, walking as far as it takes; found is false once the
  // walk is over.
  HRESULT NextCut(CLzma2Piece &piece, bool &found) {
    while (numCuts_ == 0 && !ended_)
      RINOK(Step());
    found = numCuts_ != 0;
    if (found) {
      piece = cuts_[0];
      cuts_[0] = cuts_[1];
      numCuts_--;
    }
    return S_OK;
  }

  // Once the walk is over: whether its cuts stand, and the rest of the
  // stream after the last one.
  bool CutsStand(uint64_t unpackSize) const {
    // The folder's size rules; a stream that disagrees decodes whole.
    if (clean_ && unpacked_ != unpackSize)
      return false;
    return pieceStart_ != 0 && pieceUnpackStart_ < unpackSize;
  }
  CLzma2Piece Rest(uint64_t unpackSize) const {
    return {pieceStart_, packSize_ - pieceStart_, unpackSize - pieceUnpackStart_};
  }

 private:
  // Walks one header; the end of the walk where the headers end or stop
  // making sense.
  HRESULT Step() {
    if (pos_ >= packSize_)
      return End();
    uint8_t b[kLzma2MaxChunkHeader];
    size_t got = 0;
    RINOK(ReadHeader(b, got));
    CLzma2ChunkHeader h;
    if (!ParseChunkHeader(b, got, h))
      return End();
    if (first_ && !h.ResetsDictionary())
      return End();
    first_ = false;
    if (h.IsEnd()) {
      clean_ = true;
      return End();
    }
    if (h.HeaderSize + h.PackSize > packSize_ - pos_)
      return End();
    const bool big = unpacked_ - pieceUnpackStart_ >= minPiece_;
    if (h.IsLzma()) {
      if (candidate_ && h.HasProperties())
        Cut(candidatePos_, candidateUnpack_);
      candidate_ = false;
      if (h.ResetsDictionary() && big)
        Cut(pos_, unpacked_);
    } else if (h.ResetsDictionary() && big) {
      // An earlier candidate followed by uncompressed chunks only stands.
      if (candidate_)
        Cut(candidatePos_, candidateUnpack_);
      candidate_ = true;
      candidatePos_ = pos_;
      candidateUnpack_ = unpacked_;
    }
    pos_ += h.HeaderSize + h.PackSize;
    unpacked_ += h.UnpackSize;
    return S_OK;
  }

  HRESULT End() {
    ended_ = true;
    if (clean_ && candidate_)
      Cut(candidatePos_, candidateUnpack_);
    return S_OK;
  }

  void Cut(uint64_t at, uint64_t atUnpack) {
    if (at == 0)
      return;
    cuts_[numCuts_++] = {pieceStart_, at - pieceStart_, atUnpack - pieceUnpackStart_};
    pieceStart_ = at;
    pieceUnpackStart_ = atUnpack;
  }

  // The header bytes at pos_ (fewer at the end of the stream), through a
  // small buffer: tiny chunks have many headers to a read.
  HRESULT ReadHeader(uint8_t *b, size_t &got) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kLzma2MaxChunkHeader, packSize_ - pos_));
    if (pos_ < bufStart_ || pos_ + want > bufStart_ + bufSize_) {
      bufStart_ = pos_;
      bufSize_ = 0;
      RINOK(read_(pos_, buf_, static_cast<size_t>(std::min<uint64_t>(sizeof(buf_), packSize_ - pos_)), &bufSize_));
    }
    got = static_cast<size_t>(std::min<uint64_t>(want, bufStart_ + bufSize_ - pos_));
    std::memcpy(b, buf_ + (pos_ - bufStart_), got);
    return S_OK;
  }

  const PackedReader &read_;
  uint64_t packSize_;
  uint64_t minPiece_;
  uint64_t pos_ = 0;
  uint64_t unpacked_ = 0;   // by the chunks walked so far
  uint64_t pieceStart_ = 0;  // packed offset of the current piece
  uint64_t pieceUnpackStart_ = 0;
  // A reset by an uncompressed chunk starts a piece only if the first
  // compressed chunk after it sets new properties: a fresh decoder has none.
  bool candidate_ = false;
  uint64_t candidatePos_ = 0, candidateUnpack_ = 0;
  bool first_ = true;
  bool clean_ = false;  // the walk reached the end byte
  bool ended_ = false;
  // A step cuts at most twice: at a stored reset and at its own.
  CLzma2Piece cuts_[2];
  size_t numCuts_ = 0;
  uint8_t buf_[256];
  uint64_t bufStart_ = 0;
  size_t bufSize_ = 0;
};

CLzma2Splitter::CLzma2Splitter(PackedReader read, uint64_t packSize, uint64_t unpackSize, uint64_t minPiece)
    : read_(std::move(read)), packSize_(packSize), unpackSize_(unpackSize), minPiece_(minPiece) {}

CLzma2Splitter::~CLzma2Splitter() = default;

HRESULT CLzma2Splitter::Init() {
  numPieces_ = 0;
  given_ = 0;
  return AllocationGuard([&]() -> HRESULT {
    CWalk count(read_, packSize_, minPiece_);
    uint64_t cuts = 0;
    for (;;) {
      CLzma2Piece piece;
      bool found = false;
      RINOK(count.NextCut(piece, found));
      if (!found)
        break;
      cuts++;
    }
    numPieces_ = count.CutsStand(unpackSize_) ? cuts + 1 : 1;
    walk_.reset(new CWalk(read_, packSize_, minPiece_));
    return S_OK;
  });
}

HRESULT CLzma2Splitter::Next(CLzma2Piece &piece) {
  if (given_ >= numPieces_ || !walk_)
    return kResultDataError;
  if (numPieces_ == 1) {
    piece = {0, packSize_, unpackSize_};
  } else {
    bool found = false;
    RINOK(walk_->NextCut(piece, found));
    // Every piece but the last ends at a cut; the last one is the rest,
    // after the walk's end. Anything else is not the stream Init saw.
    const bool last = given_ + 1 == numPieces_;
    if (found == last || (last && !walk_->CutsStand(unpackSize_)))
      return kResultDataError;
    if (last)
      piece = walk_->Rest(unpackSize_);
  }
  if (++given_ == numPieces_)
    walk_.reset();
  return S_OK;
}

HRESULT SplitLzma2Stream(const PackedReader &read, uint64_t packSize, uint64_t unpackSize,
                         uint64_t minPiece, std::vector<CLzma2Piece> &pieces) {
  pieces.clear();
  CLzma2Splitter splitter(read, packSize, unpackSize, minPiece);
  RINOK(splitter.Init());
  for (uint64_t i = 0; i < splitter.NumPieces(); i++) {
    CLzma2Piece piece;
    RINOK(splitter.Next(piece));
    pieces.push_back(piece);
  }
  return S_OK;
}

}  // namespace NEngine
