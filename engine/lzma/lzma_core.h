// The LZMA symbol decoder behind our LZMA2 decoder: range coder,
// probability model and a circular dictionary. It decodes one LZMA2 chunk
// held wholly in memory into the dictionary, from which the caller copies
// the bytes out. (LZMA streams, which are rare in installers, still go
// through liblzma.)
//
// Speed: the range coder's state lives in locals for a whole call and
// the input is padded so that a symbol never checks for its end in
// the middle: one symbol reads at most kMaxSymbolInput bytes, and the
// caller stops a run once the input position passes its true end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace NEngine {

class CLzmaCore {
 public:
  // Bytes one symbol can read at most (one per decoded bit, some 50 bits
  // for the longest match); the input must be readable this far past the
  // point where decoding may still start a symbol.
  static constexpr size_t kMaxSymbolInput = 64;
  static constexpr uint32_t kMinDictionary = 4096;

  // Allocates the dictionary; throws std::bad_alloc.
  explicit CLzmaCore(uint32_t dictSize);
  ~CLzmaCore();
  CLzmaCore(const CLzmaCore &) = delete;
  CLzmaCore &operator=(const CLzmaCore &) = delete;

  // lc/lp/pb from the properties byte; false when it is out of range.
  bool SetProperties(uint8_t props);
  // Forgets every byte decoded so far (no match may reach before this).
  void ResetDictionary();
  // Fresh probabilities, state and repeated distances.
  void ResetState();
  // Starts the range coder on its five first bytes; false when they are
  // not a valid start.
  bool StartRange(const uint8_t *in);
  // Ends a range-coded run: reads the byte a last normalisation wants
  // (bits are normalised before they are decoded, not after). The run
  // ended cleanly when *in is then at its end and RangeFinished().
  void FinishRange(const uint8_t **in);
  // Whether the range coder ended as an encoder's flush leaves it.
  bool RangeFinished() const { return code_ == 0; }

  enum EResult {
    kOk,         // stopped at the output limit or the input mark
    kEndMarker,  // the stream's end marker was decoded
    kDataError,  // a distance beyond the data, or a bad symbol
  };
  // Decodes at most outLimit bytes into the dictionary (never past its
  // end: at most BytesToDictionaryEnd()), starting no new symbol once
  // the input position passes inMark. *in advances; *produced tells how
  // many bytes were added after Position() as it was before the call.
  EResult Decode(const uint8_t **in, const uint8_t *inMark, size_t outLimit, size_t *produced);

  // Appends bytes stored as they are (an uncompressed LZMA2 chunk).
  // size <= BytesToDictionaryEnd().
  void AppendUncompressed(const uint8_t *data, size_t size);

  // Dictionary access for the caller's copy-out.
  const uint8_t *Dictionary() const { return dict_.get(); }
  size_t Position() const { return pos_; }
  size_t BytesToDictionaryEnd() const { return circleSize_ - pos_; }
  // Wraps the write position to the start once the end is reached.
  void WrapIfAtEnd() {
    if (pos_ == circleSize_)
      pos_ = 0;
  }
  // Length left of a match cut by the output limit (0 if none).
  uint32_t PendingMatch() const { return pendingLen_; }

 private:
  // Maps the dictionary's pages up to `end` in steps (engine/prefault.h).
  void MapAhead(size_t end);

  std::unique_ptr<uint8_t[]> dict_;
  size_t circleSize_;      // the circular buffer: the dictionary plus some slack
  size_t dictionarySize_;  // the dictionary: the longest distance a match may reach
  size_t pos_ = 0;       // next write position in dict_
  size_t mapped_ = 0;    // dict_ is prefaulted below this
  uint64_t filled_ = 0;  // bytes decoded since the dictionary reset (saturating use)
  uint64_t total_ = 0;   // bytes decoded since the start, for the position bits
  unsigned lc_ = 3, lp_ = 0, pb_ = 2;
  std::unique_ptr<uint16_t[]> probs_;  // model, literal tables last
  size_t probsSize_ = 0;
  uint32_t state_ = 0;
  uint32_t reps_[4] = {0, 0, 0, 0};
  uint32_t range_ = 0xFFFFFFFFu;
  uint32_t code_ = 0;
  uint32_t pendingLen_ = 0;  // match bytes still to copy (cut by the limit)
};

}  // namespace NEngine
