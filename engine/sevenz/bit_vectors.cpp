/*
 * Expands the packed flags and CRC lists of 7z headers into one array entry per item, checking the
 * claimed count against the bytes left before allocating.
 */
#include "engine/sevenz/bit_vectors.h"

namespace NEngine {
namespace NSevenZip {

void ReadBitVector(CInByte &r, uint32_t numItems, std::vector<uint8_t> &bits) {
  // Widened first, since adding 7 to a count near UINT32_MAX would wrap in 32 bits.
  if ((static_cast<uint64_t>(numItems) + 7) / 8 > r.Remaining())
    ThrowHeadersError();
  bits.assign(numItems, 0);
  uint8_t b = 0;
  uint8_t mask = 0;
  for (uint32_t i = 0; i < numItems; i++) {
    // Ten items take two bytes: the last two use masks 0x80 and 0x40, and the six low bits are
    // ignored.
    if (mask == 0) {
      b = r.ReadByte();
      mask = 0x80;
    }
    bits[i] = (b & mask) ? 1 : 0;
    mask >>= 1;
  }
}

void ReadOptionalBitVector(CInByte &r, uint32_t numItems, std::vector<uint8_t> &bits) {
  if (r.ReadByte() == 0) {
    ReadBitVector(r, numItems, bits);
    return;
  }
  // "All defined" is followed by data for each item: at least one byte each.
  if (numItems > r.Remaining())
    ThrowHeadersError();
  bits.assign(numItems, 1);
}

void ReadDigests(CInByte &r, uint32_t numItems, std::vector<uint8_t> &defined,
                 std::vector<uint32_t> &crcs) {
  ReadOptionalBitVector(r, numItems, defined);
  uint64_t numDefined = 0;
  for (uint8_t d : defined)
    numDefined += d;
  if (numDefined * 4 > r.Remaining())
    ThrowHeadersError();
  // Items without a CRC take no input bytes and keep 0 here.
  crcs.assign(numItems, 0);
  for (uint32_t i = 0; i < numItems; i++)
    if (defined[i])
      crcs[i] = r.ReadUInt32();
}

}  // namespace NSevenZip
}  // namespace NEngine
