// Parsing the 7z header records. Every count, size and offset is checked
// against the bytes that remain, so a damaged header gives a headers
// error and never an oversized allocation or an out-of-range read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/public/format_ids.h"
#include "engine/sevenz/database.h"
#include "engine/sevenz/header_budget.h"

namespace NEngine {
namespace NSevenZip {

// Thrown while parsing; Flags holds NArcErrorFlags bits.
struct CHeaderException {
  uint32_t Flags;
};
[[noreturn]] void ThrowHeadersError();
[[noreturn]] void ThrowUnsupportedFeature();

// A bounded reader over header bytes.
class CInByte {
 public:
  CInByte(const uint8_t *data, size_t size, size_t base = 0) : data_(data), size_(size), base_(base) {}
  size_t Remaining() const { return size_ - pos_; }
  size_t Offset() const { return base_ + pos_; }  // position within the whole header
  const uint8_t *Current() const { return data_ + pos_; }
  uint8_t ReadByte();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
  uint64_t ReadNumber();
  // A count of records each taking at least minBytesPer bytes (or bits
  // when perBit is set) of what remains.
  uint32_t ReadCount(size_t minBytesPer = 1);
  void Skip(uint64_t size);
  CInByte Sub(uint64_t size);  // the next size bytes as their own reader; skips them here

 private:
  const uint8_t *data_;
  size_t size_;
  size_t base_;
  size_t pos_ = 0;
};

// Reads a StreamsInfo record (pack info, coders info, sub-streams), the
// part after the id that announced it. Its tables are charged to budget.
void ParseStreamsInfo(CInByte &r, CStreamsInfo &si, CHeaderBudget &budget);

// Parses a plain header (db.HeaderBytes, after its kHeader id at offset
// start) into db and fills the derived tables, charging them to budget.
void ParseHeader(CDatabase &db, size_t start, CHeaderBudget &budget);

// Fills the derived tables of db from the streams and files; checks that
// files and sub-streams agree.
void FillDerived(CDatabase &db);
// Only the packed-stream tables (enough to decode folders).
void FillPackTables(CDatabase &db);

}  // namespace NSevenZip
}  // namespace NEngine
