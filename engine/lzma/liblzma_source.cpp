#include "engine/lzma/liblzma_source.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/prefault.h"

namespace NEngine {
namespace {

constexpr size_t kInBufSize = size_t(1) << 18;

// The first part of liblzma's large blocks (chiefly the dictionary,
// which the decoder fills from its start) is prefaulted; see
// engine/prefault.h. Only the first part: a stream may declare a
// dictionary far larger than what it fills.
constexpr size_t kLiblzmaPrefaultMax = size_t(4) << 20;

void *AllocateForLiblzma(void *, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size)
    return nullptr;
  void *block = std::malloc(count * size);
  if (block)
    PrefaultForWriting(block, std::min(count * size, kLiblzmaPrefaultMax));
  return block;
}

void FreeForLiblzma(void *, void *block) { std::free(block); }

const lzma_allocator kLiblzmaAllocator = {AllocateForLiblzma, FreeForLiblzma, nullptr};

HRESULT MapLzmaError(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
      return E_OUTOFMEMORY;
    case LZMA_OPTIONS_ERROR:
    case LZMA_FORMAT_ERROR:
      return kResultUnsupported;
    case LZMA_BUF_ERROR:
      return kResultUnexpectedEnd;
    default:
      return kResultDataError;
  }
}

}  // namespace

uint32_t EffectiveDictionary(uint64_t dictSize, uint64_t outSize) {
  uint64_t d = std::min(dictSize, std::max<uint64_t>(outSize, LZMA_DICT_SIZE_MIN));
  d = std::max<uint64_t>(d, LZMA_DICT_SIZE_MIN);
  // liblzma rounds the dictionary up to a multiple of 16 and rejects
  // sizes near the 32-bit limit; keep clear of that edge.
  return static_cast<uint32_t>(std::min<uint64_t>(d, 0xFFFFFFFFu - 16));
}

uint64_t LiblzmaMemoryUse(const lzma_filter *filters) {
  const uint64_t use = lzma_raw_decoder_memusage(filters);
  return use == UINT64_MAX ? 0 : use + kInBufSize;
}

CLiblzmaSource::~CLiblzmaSource() { lzma_end(&strm_); }

HRESULT CLiblzmaSource::Init(const lzma_filter *filters) {
  strm_.allocator = &kLiblzmaAllocator;
  const lzma_ret ret = lzma_raw_decoder(&strm_, filters);
  if (ret != LZMA_OK)
    return MapLzmaError(ret);
  inBuf_.reset(NewPrefaultedBuffer(kInBufSize));
  return S_OK;
}

HRESULT CLiblzmaSource::Read(uint8_t *data, size_t size, size_t *processed) {
  *processed = 0;
  if (held_.Held() != S_OK)
    return held_.Held();
  if (size > left_)
    size = static_cast<size_t>(left_);
  if (size == 0)
    return S_OK;
  size_t produced = 0;
  HRESULT res = Decode(data, size, &produced);
  left_ -= produced;
  *processed = produced;
  // With every wanted byte out, a complaint about what follows them (no
  // clean end, trailing bytes) is left to the checksums.
  if (left_ == 0 && produced != 0)
    res = requireEnd_ ? CheckEnd() : S_OK;
  return held_.Deliver(res, produced);
}

HRESULT CLiblzmaSource::CheckEnd() {
  uint8_t extra = 0;
  size_t produced = 0;
  const HRESULT res = Decode(&extra, 1, &produced);
  if (streamEnded_ && produced == 0)
    return S_OK;
  return res == S_OK ? kResultDataError : res;
}

HRESULT CLiblzmaSource::Decode(uint8_t *data, size_t size, size_t *produced) {
  strm_.next_out = data;
  strm_.avail_out = size;
  HRESULT result = S_OK;
  while (strm_.avail_out != 0) {
    if (streamEnded_) {
      // The stream said it is complete but the folder wants more bytes.
      result = kResultDataError;
      break;
    }
    if (strm_.avail_in == 0 && !inEnded_) {
      size_t n = 0;
      const HRESULT res = in_->Read(inBuf_.get(), kInBufSize, &n);
      if (res != S_OK) {
        result = res;
        break;
      }
      if (n == 0)
        inEnded_ = true;
      strm_.next_in = inBuf_.get();
      strm_.avail_in = n;
    }
    const size_t outBefore = strm_.avail_out;
    const size_t inBefore = strm_.avail_in;
    const lzma_ret ret = lzma_code(&strm_, LZMA_RUN);
    if (ret == LZMA_STREAM_END) {
      streamEnded_ = true;
      continue;
    }
    if (ret != LZMA_OK) {
      result = MapLzmaError(ret);
      break;
    }
    if (inEnded_ && strm_.avail_in == 0 && strm_.avail_out == outBefore && inBefore == 0) {
      result = kResultUnexpectedEnd;
      break;
    }
  }
  *produced = size - strm_.avail_out;
  return result;
}

HRESULT CreateLiblzmaSource(CByteSource *in, uint64_t outSize, const lzma_filter *filters,
                            std::unique_ptr<CByteSource> &out, bool requireEnd) {
  return AllocationGuard([&]() -> HRESULT {
    std::unique_ptr<CLiblzmaSource> src(new CLiblzmaSource(in, outSize));
    RINOK(src->Init(filters));
    if (requireEnd)
      src->RequireEnd();
    out = std::move(src);
    return S_OK;
  });
}

}  // namespace NEngine
