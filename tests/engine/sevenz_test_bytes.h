// The byte-level pieces shared by the tests' 7z writers: the header's
// property ids, its numbers, bit vectors and coder records, CRCs, and the
// start header that points at the (next) header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sevenztest {

// Property ids of the header records, written down here rather than taken
// from the reader, so that a wrong id in the reader cannot go unseen.
enum : uint8_t {
  kIdEnd = 0x00,
  kIdHeader = 0x01,
  kIdMainStreamsInfo = 0x04,
  kIdFilesInfo = 0x05,
  kIdPackInfo = 0x06,
  kIdUnpackInfo = 0x07,
  kIdSubStreamsInfo = 0x08,
  kIdSize = 0x09,
  kIdCrc = 0x0A,
  kIdFolder = 0x0B,
  kIdCodersUnpackSize = 0x0C,
  kIdNumUnpackStream = 0x0D,
  kIdEmptyStream = 0x0E,
  kIdEmptyFile = 0x0F,
  kIdAnti = 0x10,
  kIdName = 0x11,
  kIdMTime = 0x14,
  kIdWinAttrib = 0x15,
  kIdEncodedHeader = 0x17,
  kIdStartPos = 0x18,
};

// The variable-length number: as many leading one bits in the first byte
// as little-endian bytes follow; the rest of the first byte holds the
// value's highest part.
void PutNumber(std::string &out, uint64_t v);
void PutU32(std::string &out, uint32_t v);
void PutU64(std::string &out, uint64_t v);
// A bit vector, most significant bit first, padded to whole bytes.
void PutBits(std::string &out, const std::vector<bool> &bits);
uint32_t Crc(const std::string &data);

// One coder of a folder record: id, properties and, for a coder other
// than one-in one-out, its stream counts.
void PutCoder(std::string &out, const std::string &id, const std::string &props, uint32_t numInStreams = 1,
              uint32_t numOutStreams = 1);

// The 32-byte start header naming the next header at nextOffset (counted
// from the end of the start header).
std::string StartHeader(uint64_t nextOffset, const std::string &next);

}  // namespace sevenztest
