#include "engine/sevenz/signature.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/byte_order.h"
#include "engine/sevenz/stream_io.h"

namespace NEngine {
namespace NSevenZip {
namespace {

// Each byte is stored one higher than the signature byte and lowered once
// at start-up.
struct CRuntimeSignature {
  uint8_t Bytes[kSignatureSize];
  CRuntimeSignature() {
    static volatile const uint8_t kRaised[kSignatureSize] = {0x38, 0x7B, 0xBD, 0xB0, 0x28, 0x1D};
    for (size_t i = 0; i < kSignatureSize; i++)
      Bytes[i] = static_cast<uint8_t>(kRaised[i] - 1);
  }
};

}  // namespace

const uint8_t *Signature() {
  static const CRuntimeSignature sig;
  return sig.Bytes;
}

bool IsValidStartHeader(const uint8_t *p) {
  if (std::memcmp(p, Signature(), kSignatureSize) != 0)
    return false;
  return lzma_crc32(p + 12, 20, 0) == GetUi32(p + 8);
}

CStartHeader ParseStartHeader(const uint8_t *p) {
  CStartHeader h;
  h.MajorVersion = p[6];
  h.MinorVersion = p[7];
  h.NextHeaderOffset = GetUi64(p + 12);
  h.NextHeaderSize = GetUi64(p + 20);
  h.NextHeaderCrc = GetUi32(p + 28);
  return h;
}

HRESULT FindArchiveStart(IInStream *stream, uint64_t fileSize, uint64_t maxStart, uint64_t *start) {
  if (fileSize < kStartHeaderSize)
    return S_FALSE;
  const uint64_t lastStart = fileSize - kStartHeaderSize;
  if (maxStart > lastStart)
    maxStart = lastStart;
  const uint8_t first = Signature()[0];
  // Left uninitialised: only the bytes read are ever looked at.
  constexpr size_t kBufferSize = kScanBlockSize + kStartHeaderSize;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]);
  uint8_t *const buf = buffer.get();
  // Each pass examines candidates in [pos, pos + kScanBlockSize) and reads
  // the 31 bytes after them so that a header across the boundary is seen.
  for (uint64_t pos = 0; pos <= maxStart; pos += kScanBlockSize) {
    const uint64_t want = std::min<uint64_t>(kBufferSize, fileSize - pos);
    size_t got = 0;
    RINOK(ReadAt(stream, pos, buf, static_cast<size_t>(want), &got));
    if (got < kStartHeaderSize)
      return S_FALSE;
    const size_t candidates = static_cast<size_t>(
        std::min<uint64_t>({got - kStartHeaderSize + 1, kScanBlockSize, maxStart - pos + 1}));
    size_t i = 0;
    if (pos == 0) {
      if (IsValidStartHeader(buf)) {
        *start = 0;
        return S_OK;
      }
      i = 1;
    }
    while (i < candidates) {
      const void *hit = std::memchr(buf + i, first, candidates - i);
      if (!hit)
        break;
      i = static_cast<size_t>(static_cast<const uint8_t *>(hit) - buf);
      if (IsValidStartHeader(buf + i)) {
        *start = pos + i;
        return S_OK;
      }
      i++;
    }
    if (got < want)
      return S_FALSE;
  }
  return S_FALSE;
}

}  // namespace NSevenZip
}  // namespace NEngine
