/*
 * Converts the 128-byte trailer to and from CSignatureTrailer at fixed offsets. ReadTrailer checks
 * the layout alone: no signature is verified here, so kWellFormed says nothing about who signed.
 * WriteTrailer stores SignedLength as given, and ReadTrailer later accepts it only if exactly that
 * many bytes precede the trailer.
 */
#include "signing/signature_trailer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFormatVersion = 1;
// Neither magic is text a payload or an archive header would end with.
constexpr uint8_t kStartMagic[kTrailerMagicSize] = {0x89, 'T', 'r', 'v', 'S', 'i', 'g', 0x1A};
constexpr uint8_t kEndMagic[kTrailerMagicSize] = {0x1A, 'T', 'r', 'v', 'E', 'n', 'd', 0x89};

uint64_t GetLe(const uint8_t *p, unsigned size) {
  uint64_t v = 0;
  // Runs from the last byte down, as the last is the most significant: 80 00 00 00 in hex gives
  // 128.
  for (unsigned i = size; i-- > 0;)
    v = (v << 8) | p[i];
  return v;
}

void PutLe(uint8_t *p, uint64_t v, unsigned size) {
  for (unsigned i = 0; i < size; i++, v >>= 8)
    p[i] = static_cast<uint8_t>(v);
}

}  // namespace

ETrailerRead ReadTrailer(const uint8_t *last, size_t lastSize, uint64_t fileSize, CSignatureTrailer &trailer) {
  if (lastSize < kSignatureTrailerSize || fileSize < kSignatureTrailerSize)
    return ETrailerRead::kAbsent;
  const uint8_t *t = last + lastSize - kSignatureTrailerSize;
  // The end magic decides between absent and damaged, so it must be checked first.
  if (std::memcmp(t + 120, kEndMagic, kTrailerMagicSize) != 0)
    return ETrailerRead::kAbsent;
  // In a file of 1000 bytes the signed length must be 872. The size check above keeps the
  // subtraction from wrapping. The caller's trailer is untouched unless all of this fits.
  if (std::memcmp(t, kStartMagic, kTrailerMagicSize) != 0 || GetLe(t + 8, 4) != kFormatVersion ||
      GetLe(t + 12, 4) != kSignatureTrailerSize || GetLe(t + 16, 8) != fileSize - kSignatureTrailerSize)
    return ETrailerRead::kDamaged;
  trailer.SignedLength = GetLe(t + 16, 8);
  std::memcpy(trailer.PublicKey, t + 24, sizeof(trailer.PublicKey));
  std::memcpy(trailer.Signature, t + 56, sizeof(trailer.Signature));
  return ETrailerRead::kWellFormed;
}

void WriteTrailer(const CSignatureTrailer &trailer, uint8_t out[kSignatureTrailerSize]) {
  std::memcpy(out, kStartMagic, kTrailerMagicSize);
  PutLe(out + 8, kFormatVersion, 4);
  PutLe(out + 12, kSignatureTrailerSize, 4);
  PutLe(out + 16, trailer.SignedLength, 8);
  std::memcpy(out + 24, trailer.PublicKey, sizeof(trailer.PublicKey));
  std::memcpy(out + 56, trailer.Signature, sizeof(trailer.Signature));
  std::memcpy(out + 120, kEndMagic, kTrailerMagicSize);
}

bool StartsLikeTrailer(const uint8_t *bytes, size_t size) {
  // Comparing zero bytes would count as a match, hence the size check.
  return size > 0 && std::memcmp(bytes, kStartMagic, std::min(size, kTrailerMagicSize)) == 0;
}
