// The signature of a signed installer: a fixed-size trailer at the very
// end of the file. Everything before it (stub, configuration, logo and
// archive) is what it signs. An unsigned installer simply has none; the
// archive reader is shown the file without it.
//
//   offset  size
//        0     8  start magic
//        8     4  format version (1), little-endian
//       12     4  trailer size (128), little-endian
//       16     8  signed length: the bytes before the trailer, little-endian
//       24    32  Ed25519 public key
//       56    64  Ed25519 signature over the signed statement (content_digest.h)
//      120     8  end magic
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSignatureTrailerSize = 128;
constexpr size_t kTrailerMagicSize = 8;

struct CSignatureTrailer {
  uint64_t SignedLength = 0;
  uint8_t PublicKey[32] = {};
  uint8_t Signature[64] = {};
};

enum class ETrailerRead {
  kAbsent,     // the file does not end with the end magic
  kWellFormed,
  kDamaged,    // it ends with the end magic, but the rest does not fit
};

// Reads the last kSignatureTrailerSize bytes of a file of fileSize bytes
// (fewer when the file is shorter: then it is absent).
ETrailerRead ReadTrailer(const uint8_t *last, size_t lastSize, uint64_t fileSize, CSignatureTrailer &trailer);

void WriteTrailer(const CSignatureTrailer &trailer, uint8_t out[kSignatureTrailerSize]);

// Whether bytes that follow the archive start like a trailer (the whole
// start magic, or as much of it as there is): a trailer cut short, or
// one whose end magic was damaged.
bool StartsLikeTrailer(const uint8_t *bytes, size_t size);
