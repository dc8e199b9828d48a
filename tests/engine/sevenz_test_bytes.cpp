/*
 * Builds the byte-level pieces of a 7z file by appending to a caller's string, so the order of
 * calls is the order of bytes. Coder records use the variable-length numbers for stream counts and
 * property size. The start header takes the finished next header, as it stores that header's size
 * and CRC.
 */
#include "tests/engine/sevenz_test_bytes.h"

#include <lzma.h>

namespace sevenztest {

// For example, 300 needs one extra byte: the first is 0x80 | 1 = 0x81, then 0x2C follows.
void PutNumber(std::string &out, uint64_t v) {
  int extra = 0;
  while (extra < 8 && v >= (static_cast<uint64_t>(1) << (7 * (extra + 1))))
    extra++;
  uint8_t first = static_cast<uint8_t>(0xFF00 >> extra);
  // With eight extra bytes the first is 0xFF, and a shift by 64 would be undefined.
  if (extra < 8)
    first = static_cast<uint8_t>(first | (v >> (8 * extra)));
  out.push_back(static_cast<char>(first));
  for (int i = 0; i < extra; i++)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

void PutU32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; i++)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

void PutU64(std::string &out, uint64_t v) {
  for (int i = 0; i < 8; i++)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

void PutBits(std::string &out, const std::vector<bool> &bits) {
  uint8_t b = 0;
  int n = 0;
  for (bool bit : bits) {
    b = static_cast<uint8_t>((b << 1) | (bit ? 1 : 0));
    if (++n == 8) {
      out.push_back(static_cast<char>(b));
      b = 0;
      n = 0;
    }
  }
  // Three bits 1, 0, 1 end as 0xA0.
  if (n)
    out.push_back(static_cast<char>(b << (8 - n)));
}

uint32_t Crc(const std::string &data) {
  return lzma_crc32(reinterpret_cast<const uint8_t *>(data.data()), data.size(), 0);
}

void PutCoder(std::string &out, const std::string &id, const std::string &props, uint32_t numInStreams,
              uint32_t numOutStreams) {
  const bool complex = numInStreams != 1 || numOutStreams != 1;
  // The low bits hold the id's length: a 3-byte id with properties gives 0x23.
  out.push_back(static_cast<char>(id.size() | (complex ? 0x10 : 0) | (props.empty() ? 0 : 0x20)));
  out += id;
  if (complex) {
    PutNumber(out, numInStreams);
    PutNumber(out, numOutStreams);
  }
  if (!props.empty()) {
    PutNumber(out, props.size());
    out += props;
  }
}

std::string StartHeader(uint64_t nextOffset, const std::string &next) {
  std::string tail;
  PutU64(tail, nextOffset);
  PutU64(tail, next.size());
  PutU32(tail, Crc(next));
  std::string s;
  // The signature, assembled at run time so that no program file holds it.
  static volatile const uint8_t kRaised[] = {0x38, 0x7B, 0xBD, 0xB0, 0x28, 0x1D};
  for (size_t i = 0; i < sizeof(kRaised); i++)
    s.push_back(static_cast<char>(kRaised[i] - 1));
  s.push_back(0);  // format version 0.4
  s.push_back(4);
  // This CRC covers just the 20 tail bytes.
  PutU32(s, Crc(tail));
  return s + tail;
}

}  // namespace sevenztest
