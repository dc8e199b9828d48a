/*
 * Parses LZMA2 chunk headers and properties bytes, and converts dictionary sizes to and from their
 * one-byte property. The control byte alone gives the header length, so a reader can fetch one
 * byte, ask for the size and fetch the rest before parsing.
 */
#include "engine/lzma/lzma2_format.h"

namespace NEngine {

unsigned Lzma2ChunkHeaderSize(uint8_t control) {
  if (control == 0x00)
    return 1;
  if (control == 0x01 || control == 0x02)
    return 3;
  if (control < 0x80)
    return 0;
  return control >= 0xC0 ? 6 : 5;
}

bool ParseLzma2ChunkHeader(const uint8_t *b, CLzma2ChunkHeader &h) {
  h = CLzma2ChunkHeader();
  h.Control = b[0];
  h.HeaderSize = Lzma2ChunkHeaderSize(h.Control);
  if (h.HeaderSize == 0)
    return false;
  if (h.IsEnd())
    return true;
  if (!h.IsLzma()) {
    h.UnpackSize = h.PackSize = ((uint32_t(b[1]) << 8) | b[2]) + 1;
    return true;
  }
  // Control 0x81 followed by two zero bytes gives 0x10000 + 1 = 65537 unpacked bytes.
  h.UnpackSize = ((uint32_t(h.Control & 0x1F) << 16) | (uint32_t(b[1]) << 8) | b[2]) + 1;
  h.PackSize = ((uint32_t(b[3]) << 8) | b[4]) + 1;
  if (h.HasProperties()) {
    h.Properties = b[5];
    if (!IsLzma2Properties(h.Properties))
      return false;
  }
  return true;
}

bool SplitLzmaProperties(uint8_t byte, CLzmaProperties &p) {
  if (byte >= 9 * 5 * 5)
    return false;
  // For example 93 splits into lc 3, lp 0 and pb 2.
  p.Lc = byte % 9;
  p.Lp = (byte / 9) % 5;
  p.Pb = byte / 45;
  return true;
}

bool IsLzma2Properties(uint8_t byte) {
  CLzmaProperties p;
  return SplitLzmaProperties(byte, p) && p.Lc + p.Lp <= 4;
}

uint64_t Lzma2DictionarySize(uint8_t prop) {
  if (prop >= 40)
    return 0xFFFFFFFFu;
  return static_cast<uint64_t>(2 | (prop & 1)) << (prop / 2 + 11);
}

uint8_t Lzma2DictionaryProp(uint64_t size) {
  uint8_t p = 0;
  // Rounds up to the next size a property can express: 20 MiB gives 25 (24 MiB), and above 3 GiB
  // the result is 40.
  while (p < 40 && Lzma2DictionarySize(p) < size)
    p++;
  return p;
}

}  // namespace NEngine
