#include "common/prop_ids.h"
#include "engine/byte_order.h"
#include "engine/sevenz/header_parser.h"

namespace NEngine {
namespace NSevenZip {

void ThrowHeadersError() { throw CHeaderException{NArcErrorFlags::kHeadersError}; }
void ThrowUnsupportedFeature() { throw CHeaderException{NArcErrorFlags::kUnsupportedFeature}; }

uint8_t CInByte::ReadByte() {
  if (pos_ >= size_)
    ThrowHeadersError();
  return data_[pos_++];
}

uint32_t CInByte::ReadUInt32() {
  if (Remaining() < 4)
    ThrowHeadersError();
  const uint32_t v = GetUi32(data_ + pos_);
  pos_ += 4;
  return v;
}

uint64_t CInByte::ReadUInt64() {
  const uint64_t lo = ReadUInt32();
  return lo | (static_cast<uint64_t>(ReadUInt32()) << 32);
}

// The first byte's leading one bits tell how many more bytes follow;
// its remaining bits are the value's high part.
uint64_t CInByte::ReadNumber() {
  const uint8_t first = ReadByte();
  uint8_t mask = 0x80;
  uint64_t value = 0;
  for (int i = 0; i < 8; i++) {
    if ((first & mask) == 0) {
      const uint64_t high = first & (mask - 1u);
      return value | (high << (8 * i));
    }
    value |= static_cast<uint64_t>(ReadByte()) << (8 * i);
    mask >>= 1;
  }
  return value;
}

uint32_t CInByte::ReadCount(size_t minBytesPer) {
  const uint64_t n = ReadNumber();
  // A count can never exceed what the remaining bytes could describe.
  if (n > 0x7FFFFFFF || (minBytesPer != 0 && n > Remaining() / minBytesPer))
    ThrowHeadersError();
  return static_cast<uint32_t>(n);
}

void CInByte::Skip(uint64_t size) {
  if (size > Remaining())
    ThrowHeadersError();
  pos_ += static_cast<size_t>(size);
}

CInByte CInByte::Sub(uint64_t size) {
  if (size > Remaining())
    ThrowHeadersError();
  CInByte sub(data_ + pos_, static_cast<size_t>(size), base_ + pos_);
  pos_ += static_cast<size_t>(size);
  return sub;
}

}  // namespace NSevenZip
}  // namespace NEngine
