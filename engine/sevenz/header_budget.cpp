#include "engine/sevenz/header_budget.h"

#include <algorithm>

#include "engine/memory_limit.h"
#include "engine/sevenz/header_parser.h"

namespace NEngine {
namespace NSevenZip {
namespace {

constexpr uint64_t kBaseBudget = uint64_t(16) << 20;
// A million empty items with short names and times pack into about 1.5 MB
// and take about 130 MB as a database: under 100 bytes per archive byte.
constexpr uint64_t kBudgetPerArchiveByte = 128;

}  // namespace

CHeaderBudget CHeaderBudget::ForArchiveSize(uint64_t archiveSize) {
  const uint64_t scaled = std::min<uint64_t>(archiveSize, UINT64_MAX / 256) * kBudgetPerArchiveByte;
  uint64_t bytes = kBaseBudget + scaled;
  // Never more than the machine and the process limits can give.
  if (!MemoryRequestFits(bytes))
    bytes = std::max(kBaseBudget, MemoryRequestLimit());
  return CHeaderBudget(bytes);
}

void CHeaderBudget::Charge(uint64_t count, uint64_t bytesEach) {
  if (bytesEach != 0 && count > left_ / bytesEach)
    ThrowHeadersError();
  left_ -= count * bytesEach;
}

}  // namespace NSevenZip
}  // namespace NEngine
