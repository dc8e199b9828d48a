// The memory a database may take while its header is read. A header of a
// few packed bytes can declare millions of items; every table is charged
// here before it is allocated, so such a header fails with a headers
// error instead of taking gigabytes.
#pragma once

#include <cstdint>

namespace NEngine {
namespace NSevenZip {

class CHeaderBudget {
 public:
  // What an archive of archiveSize bytes may use for its database: a
  // fixed allowance plus a multiple of its size, as an honest header
  // (even one of millions of empty items) never needs more per archive byte.
  static CHeaderBudget ForArchiveSize(uint64_t archiveSize);
  explicit CHeaderBudget(uint64_t bytes) : left_(bytes) {}

  // Takes count * bytesEach from the budget; a headers error when it
  // does not fit.
  void Charge(uint64_t count, uint64_t bytesEach);
  uint64_t Left() const { return left_; }

 private:
  uint64_t left_;
};

}  // namespace NSevenZip
}  // namespace NEngine
