#include "engine/lzma/lzma2_source.h"

#include <algorithm>
#include <cstring>

#include "engine/lzma/lzma2_format.h"
#include "engine/lzma/lzma_core.h"
#include "engine/prefault.h"

namespace NEngine {
namespace {

// Holds a whole chunk (at most 64 KiB packed plus its header) with room
// to read ahead; the core may read kMaxSymbolInput bytes past the data.
constexpr size_t kInBufSize = size_t(1) << 18;
constexpr size_t kMaxChunkHeader = 6;
constexpr size_t kMaxChunkPack = size_t(1) << 16;
static_assert(kInBufSize >= 2 * (kMaxChunkPack + kMaxChunkHeader), "a chunk must fit after compaction");

class CLzma2Source : public CByteSource {
 public:
  CLzma2Source(CByteSource *in, uint64_t outSize, uint32_t dictSize, bool requireEnd)
      : in_(in), left_(outSize), requireEnd_(requireEnd), core_(dictSize) {
    buf_.reset(NewPrefaultedBuffer(kInBufSize + CLzmaCore::kMaxSymbolInput));
    std::memset(buf_.get() + kInBufSize, 0, CLzmaCore::kMaxSymbolInput);
  }

  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = 0;
    if (held_.Held() != S_OK)
      return held_.Held();
    if (size > left_)
      size = static_cast<size_t>(left_);
    size_t done = 0;
    HRESULT res = S_OK;
    while (done < size) {
      res = Produce(data + done, size - done, &done);
      if (res != S_OK)
        break;
    }
    left_ -= done;
    *processed = done;
    if (res == S_OK && left_ == 0 && done != 0 && requireEnd_)
      res = CheckEnd();
    return held_.Deliver(res, done);
  }

 private:
  enum EChunk { kNone, kLzma, kStored };

  // Makes at least `want` bytes readable at bufPos_; false when the input
  // ends first. Moves the unread bytes to the front when it must read.
  HRESULT Fill(size_t want, bool *ok) {
    *ok = true;
    while (bufEnd_ - bufPos_ < want) {
      if (inEnded_) {
        *ok = false;
        return S_OK;
      }
      if (bufPos_ != 0) {
        std::memmove(buf_.get(), buf_.get() + bufPos_, bufEnd_ - bufPos_);
        bufEnd_ -= bufPos_;
        bufPos_ = 0;
      }
      size_t n = 0;
      RINOK(in_->Read(buf_.get() + bufEnd_, kInBufSize - bufEnd_, &n));
      if (n == 0)
        inEnded_ = true;
      bufEnd_ += n;
    }
    return S_OK;
  }

  // Reads the next chunk's header and starts it. At the stream's end byte
  // *ended is set.
  HRESULT StartChunk(bool *ended) {
    *ended = false;
    bool ok;
    RINOK(Fill(1, &ok));
    if (!ok)
      return kResultUnexpectedEnd;
    CLzma2ChunkHeader h;
    h.Control = buf_[bufPos_];
    if (h.IsEnd()) {
      bufPos_++;
      *ended = true;
      return S_OK;
    }
    if (needDictReset_ && !h.ResetsDictionary())
      return kResultDataError;
    const unsigned headerSize = Lzma2ChunkHeaderSize(h.Control);
    if (headerSize == 0)
      return kResultDataError;
    RINOK(Fill(headerSize, &ok));
    if (!ok)
      return kResultUnexpectedEnd;
    if (!ParseLzma2ChunkHeader(buf_.get() + bufPos_, h))
      return kResultDataError;
    if (h.ResetsDictionary())
      core_.ResetDictionary();
    needDictReset_ = false;
    bufPos_ += h.HeaderSize;
    chunkLeft_ = h.UnpackSize;
    if (!h.IsLzma()) {
      // A fresh dictionary needs fresh properties before the next LZMA data.
      if (h.ResetsDictionary())
        needProps_ = true;
      chunk_ = kStored;
      return S_OK;
    }
    if (h.HasProperties()) {
      if (!core_.SetProperties(h.Properties))
        return kResultDataError;
      needProps_ = false;
    } else if (needProps_) {
      return kResultDataError;
    }
    if (h.ResetsState())
      core_.ResetState();
    RINOK(Fill(h.PackSize, &ok));
    if (!ok || h.PackSize < 5)
      return ok ? kResultDataError : kResultUnexpectedEnd;
    if (!core_.StartRange(buf_.get() + bufPos_))
      return kResultDataError;
    chunkIn_ = buf_.get() + bufPos_ + 5;
    chunkEnd_ = buf_.get() + bufPos_ + h.PackSize;
    chunk_ = kLzma;
    return S_OK;
  }

  // Adds up to `room` bytes of the current chunk (starting one if needed)
  // at out, adding them to *done.
  HRESULT Produce(uint8_t *out, size_t room, size_t *done) {
    // A chunk is checked at its end only when more is wanted: with every
    // wanted byte out, a complaint about what follows is left to the
    // checksums (unless the stream must end cleanly).
    if (chunk_ != kNone && chunkLeft_ == 0)
      RINOK(EndChunk());
    if (chunk_ == kNone) {
      bool ended;
      RINOK(StartChunk(&ended));
      if (ended)
        return kResultDataError;  // the stream ended before the folder's size
    }
    core_.WrapIfAtEnd();
    const size_t want = std::min<size_t>({room, chunkLeft_, core_.BytesToDictionaryEnd()});
    const size_t at = core_.Position();
    size_t got = 0;
    if (chunk_ == kStored) {
      bool ok;
      RINOK(Fill(std::min(want, kMaxChunkPack), &ok));
      got = std::min(want, bufEnd_ - bufPos_);
      if (got == 0)
        return kResultUnexpectedEnd;
      core_.AppendUncompressed(buf_.get() + bufPos_, got);
      bufPos_ += got;
    } else {
      const CLzmaCore::EResult r = core_.Decode(&chunkIn_, chunkEnd_, want, &got);
      if (r != CLzmaCore::kOk || chunkIn_ > chunkEnd_ || got == 0)
        return kResultDataError;
    }
    std::memcpy(out, core_.Dictionary() + at, got);
    *done += got;
    chunkLeft_ -= static_cast<uint32_t>(got);
    return S_OK;
  }

  // The current chunk gave all its bytes: an LZMA chunk must have used
  // exactly its packed bytes and ended its range coder cleanly.
  HRESULT EndChunk() {
    if (chunk_ == kLzma) {
      core_.FinishRange(&chunkIn_);
      if (chunkIn_ != chunkEnd_ || !core_.RangeFinished() || core_.PendingMatch() != 0)
        return kResultDataError;
      bufPos_ = static_cast<size_t>(chunkEnd_ - buf_.get());
    }
    chunk_ = kNone;
    return S_OK;
  }

  // After the last wanted byte: the stream must end right there.
  HRESULT CheckEnd() {
    if (chunk_ != kNone && chunkLeft_ != 0)
      return kResultDataError;
    if (chunk_ != kNone)
      RINOK(EndChunk());
    bool ended;
    RINOK(StartChunk(&ended));
    return ended ? S_OK : kResultDataError;
  }

  CByteSource *in_;
  uint64_t left_;
  bool requireEnd_;
  CLzmaCore core_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t bufPos_ = 0, bufEnd_ = 0;
  bool inEnded_ = false;
  bool needDictReset_ = true;
  bool needProps_ = true;
  EChunk chunk_ = kNone;
  uint32_t chunkLeft_ = 0;
  const uint8_t *chunkIn_ = nullptr;
  const uint8_t *chunkEnd_ = nullptr;
  CHeldFailure held_;
};

}  // namespace

uint64_t Lzma2SourceMemoryUse(uint32_t dictSize) {
  // Dictionary, input buffer and the largest model (lc + lp = 4).
  return uint64_t(dictSize) + kInBufSize + 64 * 1024;
}

HRESULT CreateLzma2Source(CByteSource *in, uint64_t outSize, uint32_t dictSize, bool requireEnd,
                          std::unique_ptr<CByteSource> &out) {
  return MakeSource<CLzma2Source>(out, in, outSize, dictSize, requireEnd);
}

}  // namespace NEngine
