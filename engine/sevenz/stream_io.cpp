/*
 * Fills buffers from a seekable stream that may return short reads, stopping early only at the end
 * or on an error. Each pack source keeps its own offset and remaining count and passes the offset
 * to the shared input, which seeks and reads under one lock, so interleaved sources do not disturb
 * each other.
 */
#include "engine/sevenz/stream_io.h"

#include <algorithm>

namespace NEngine {
namespace NSevenZip {
namespace {

HRESULT ReadLoop(IInStream *stream, uint8_t *data, size_t size, size_t *got) {
  size_t done = 0;
  while (done < size) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(size - done, 1u << 30));
    uint32_t n = 0;
    const HRESULT res = stream->Read(data + done, chunk, &n);
    // Counted before the result is checked, so got also covers bytes that came with an error.
    done += n;
    if (res != S_OK) {
      *got = done;
      return res;
    }
    if (n == 0)
      break;
  }
  *got = done;
  return S_OK;
}

}  // namespace

HRESULT ReadAt(IInStream *stream, uint64_t offset, uint8_t *data, size_t size, size_t *got) {
  *got = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX))
    return S_OK;
  RINOK(stream->Seek(static_cast<int64_t>(offset), 0, nullptr));
  return ReadLoop(stream, data, size, got);
}

HRESULT CArchiveInput::ReadAt(uint64_t offset, uint8_t *data, size_t size, size_t *got) {
  std::lock_guard<std::mutex> guard(lock_);
  *got = 0;
  if (offset != position_) {
    // Forgotten before the seek: after a failed one, no later offset can match a stale position
    // and skip its own seek.
    position_ = UINT64_MAX;
    if (offset > static_cast<uint64_t>(INT64_MAX))
      return S_OK;
    RINOK(stream_->Seek(static_cast<int64_t>(offset), 0, nullptr));
    position_ = offset;
  }
  const HRESULT res = ReadLoop(stream_, data, size, got);
  position_ = res == S_OK ? position_ + *got : UINT64_MAX;
  return res;
}

HRESULT CPackSource::Read(uint8_t *data, size_t size, size_t *processed) {
  *processed = 0;
  if (size > left_)
    size = static_cast<size_t>(left_);
  if (size == 0)
    return S_OK;
  size_t got = 0;
  const HRESULT res = input_->ReadAt(pos_, data, size, &got);
  pos_ += got;
  left_ = got < size && res == S_OK ? 0 : left_ - got;  // a short read means the file ended
  *processed = got;
  return res;
}

}  // namespace NSevenZip
}  // namespace NEngine
