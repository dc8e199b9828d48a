// The LZMA2 format in one place: the chunk header, the LZMA properties
// byte and the dictionary-size property. Used by our decoder, the splitter
// that cuts a stream for parallel decoding, and the packer.
//
// A chunk starts with a control byte:
//   0x00                end of the stream (1 byte);
//   0x01, 0x02          uncompressed data, 0x01 with a dictionary reset;
//                       then the size - 1 (16 bits, big-endian) (3 bytes);
//   0x80-0xFF           LZMA data: bits 5-6 say what is reset (0: nothing,
//                       1: the state, 2: state and new properties, 3: all
//                       of it and the dictionary), bits 0-4 the top of the
//                       unpacked size - 1, then its low 16 bits and the
//                       packed size - 1 (16 bits), then with new
//                       properties their byte (5 or 6 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/public/lzma2_dictionary.h"

namespace NEngine {

constexpr size_t kLzma2MaxChunkHeader = 6;

struct CLzma2ChunkHeader {
  uint8_t Control = 0;
  unsigned HeaderSize = 0;
  uint32_t PackSize = 0;    // data after the header
  uint32_t UnpackSize = 0;
  uint8_t Properties = 0;   // with HasProperties only

  bool IsEnd() const { return Control == 0x00; }
  bool IsLzma() const { return Control >= 0x80; }
  bool ResetsDictionary() const { return Control == 0x01 || Control >= 0xE0; }
  bool HasProperties() const { return Control >= 0xC0; }
  bool ResetsState() const { return Control >= 0xA0; }
};

// The header's size as its control byte announces it; 0 for a control
// byte no stream may hold.
unsigned Lzma2ChunkHeaderSize(uint8_t control);

// Parses a header whose Lzma2ChunkHeaderSize bytes are at b; false for a
// header no decoder accepts (a bad control byte or properties).
bool ParseLzma2ChunkHeader(const uint8_t *b, CLzma2ChunkHeader &h);

// An LZMA properties byte: literal context and position bits and position
// bits, (pb * 5 + lp) * 9 + lc.
struct CLzmaProperties {
  unsigned Lc = 0;
  unsigned Lp = 0;
  unsigned Pb = 0;
};
// False for a byte above the largest (pb 4, lp 4, lc 8).
bool SplitLzmaProperties(uint8_t byte, CLzmaProperties &p);
// LZMA2 allows lc + lp up to 4 only.
bool IsLzma2Properties(uint8_t byte);

}  // namespace NEngine
