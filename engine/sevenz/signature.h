// The 7z start header: six signature bytes, a version, and a CRC-guarded
// pointer to the header at the end of the archive. The signature is
// assembled at run time so that no program file holds it as a literal:
// the stub must not look like an archive before its appended payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/interfaces.h"
#include "engine/public/format_ids.h"

namespace NEngine {
namespace NSevenZip {

// The search reads the file in blocks of this size. A small block keeps the
// memory it touches small: a tiny archive after a stub is opened in a few
// hundred microseconds.
constexpr size_t kScanBlockSize = size_t(1) << 17;


struct CStartHeader {
  uint8_t MajorVersion = 0;
  uint8_t MinorVersion = 0;
  uint64_t NextHeaderOffset = 0;  // from the end of the start header
  uint64_t NextHeaderSize = 0;
  uint32_t NextHeaderCrc = 0;
};

// True when p (32 bytes) is a start header: signature and a matching CRC
// over bytes 12..31.
bool IsValidStartHeader(const uint8_t *p);
CStartHeader ParseStartHeader(const uint8_t *p);

// Finds the first valid start header at offset 0 or at any later offset
// holding the signature's first byte, up to and including maxStart.
// S_FALSE when there is none.
HRESULT FindArchiveStart(IInStream *stream, uint64_t fileSize, uint64_t maxStart, uint64_t *start);

}  // namespace NSevenZip
}  // namespace NEngine
