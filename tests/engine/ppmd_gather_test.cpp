// Gathering the symbols an escape leaves in play: the branch-free pass
// against a plain loop that stops at the limit, on lists with no, some and
// all symbols masked, and with more unmasked symbols than the limit (a
// context whose longer context lost symbols to a halving).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/ppmd/ppmd7_model.h"

namespace {

using NEngine::NPpmd::CState;
using NEngine::NPpmd::GatherUnmasked;

struct CGathered {
  std::vector<const CState *> States;
  uint32_t Sum = 0;
};

CGathered Reference(const std::vector<CState> &list, unsigned limit, const uint8_t *mask, uint8_t esc) {
  CGathered g;
  for (const CState &s : list) {
    if (g.States.size() == limit)
      break;
    if (mask[s.Symbol] != esc) {
      g.States.push_back(&s);
      g.Sum += s.Freq;
    }
  }
  return g;
}

CGathered Fast(std::vector<CState> &list, unsigned limit, const uint8_t *mask, uint8_t esc) {
  CState *ps[256];
  CGathered g;
  const unsigned n = GatherUnmasked(list.data(), static_cast<unsigned>(list.size()), limit, mask, esc, ps, &g.Sum);
  g.States.assign(ps, ps + n);
  return g;
}

std::vector<CState> List(unsigned numStats, std::mt19937 &rng) {
  std::vector<CState> list(numStats);
  for (unsigned i = 0; i < numStats; i++) {
    list[i].Symbol = static_cast<uint8_t>(i * 37 + 11);  // distinct for up to 256
    list[i].Freq = static_cast<uint8_t>(1 + rng() % 124);
  }
  return list;
}

struct CCase {
  const char *Name;
  unsigned NumStats;
  unsigned Masked;  // how many of the list's symbols are masked
  int LimitDelta;   // limit = unmasked + delta (clamped at 1)
};

TEST(PpmdGather, AgreesWithThePlainLoop) {
  const CCase cases[] = {
      {"two symbols, one masked", 2, 1, 0},
      {"order-0 list, one masked", 256, 1, 0},
      {"order-0 list, all but one masked", 256, 255, 0},
      {"more unmasked than the limit", 40, 10, -7},
      {"limit of one, many unmasked", 200, 3, -196},
      {"fewer unmasked than the limit", 12, 5, 2},
  };
  std::mt19937 rng(7);
  for (const CCase &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<CState> list = List(c.NumStats, rng);
    uint8_t mask[256] = {};
    const uint8_t esc = 9;
    std::vector<unsigned> order(c.NumStats);
    for (unsigned i = 0; i < c.NumStats; i++)
      order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (unsigned i = 0; i < c.Masked; i++)
      mask[list[order[i]].Symbol] = esc;
    mask[list[order.back()].Symbol] = esc - 1;  // a stale mark is not a mask
    const int unmasked = static_cast<int>(c.NumStats - c.Masked);
    const unsigned limit = static_cast<unsigned>(std::max(1, unmasked + c.LimitDelta));

    const CGathered want = Reference(list, limit, mask, esc);
    const CGathered got = Fast(list, limit, mask, esc);
    EXPECT_EQ(got.States, want.States);
    EXPECT_EQ(got.Sum, want.Sum);
    EXPECT_EQ(got.States.size(), std::min<size_t>(limit, static_cast<size_t>(unmasked)));
  }
}

TEST(PpmdGather, RandomListsAndMasks) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 2000; round++) {
    const unsigned numStats = 1 + rng() % 256;
    std::vector<CState> list = List(numStats, rng);
    uint8_t mask[256];
    const uint8_t esc = static_cast<uint8_t>(1 + rng() % 255);
    for (uint8_t &m : mask)
      m = (rng() % 3 == 0) ? esc : static_cast<uint8_t>(rng());
    const unsigned limit = 1 + rng() % numStats;
    const CGathered want = Reference(list, limit, mask, esc);
    const CGathered got = Fast(list, limit, mask, esc);
    ASSERT_EQ(got.States, want.States) << "round " << round;
    ASSERT_EQ(got.Sum, want.Sum) << "round " << round;
  }
}

}  // namespace
