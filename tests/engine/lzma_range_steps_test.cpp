// The decoder's conditional-move range steps against the portable ones
// written with masks: same bit, range, code, probability and input
// position for every state a valid stream can reach (code below range).
#include "engine/lzma/range_steps.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace NEngine::NLzmaRange;

#if defined(__x86_64__)

// The state before one step. The steps change their arguments in place, so each check copies it
// into two sets of locals. Everything here is built for x86-64 only; elsewhere the file has no
// tests.
struct CState {
  uint32_t Range;
  uint32_t Code;
  uint16_t Prob;
};

// Edge states first, then random ones; code < range throughout.
std::vector<CState> States() {
  std::vector<CState> states;
  // The ranges lie around kTop, where Normalize starts to take a byte, and around 0x80000000,
  // where a signed comparison would go wrong.
  for (const uint32_t range : {kTop - 1, kTop, kTop + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 1u << 8})
    for (const uint16_t prob : {uint16_t(1), uint16_t(31), uint16_t(kModelTotal / 2), uint16_t(2017), uint16_t(kModelTotal - 1)}) {
      const uint32_t bound = (range >> kModelBits) * prob;
      // Tries both ends of the legal codes and both sides of the two splits: bound for DecodeBit,
      // half the range for DecodeDirectBit. With range 256 the shift leaves a bound of 0, and the
      // subtraction then gives 0 instead of wrapping.
      for (const uint32_t code : {0u, range - 1, bound - (bound != 0), bound, range / 2, range / 2 - 1})
        if (code < range)
          states.push_back({range, code, prob});
    }
  // The fixed seed repeats the same states on each run, so a failure can be reproduced.
  std::mt19937 random(20261218);
  for (int i = 0; i < 1000000; i++) {
    // Only about 1 in 256 of these ranges is below kTop, so some 3900 of the million make
    // Normalize take a byte.
    const uint32_t range = std::uniform_int_distribution<uint32_t>(1u << 8, 0xFFFFFFFFu)(random);
    const uint32_t code = std::uniform_int_distribution<uint32_t>(0, range - 1)(random);
    const auto prob = static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(1, kModelTotal - 1)(random));
    states.push_back({range, code, prob});
  }
  return states;
}

TEST(LzmaRangeSteps, ConditionalMovesMatchThePortableSteps) {
  // A step takes at most one byte, but the second may be read as well. 0xA7 has its top bit set,
  // so a sign-extended load would show in the code.
  const uint8_t input[2] = {0xA7, 0x5C};
  size_t checked = 0;
  for (const CState &s : States()) {
    {
      uint32_t r1 = s.Range, c1 = s.Code, r2 = s.Range, c2 = s.Code;
      const uint8_t *in1 = input, *in2 = input;
      NPortable::Normalize(r1, c1, in1);
      NConditionalMove::Normalize(r2, c2, in2);
      ASSERT_EQ(r1, r2) << s.Range << " " << s.Code;
      ASSERT_EQ(c1, c2) << s.Range << " " << s.Code;
      // Comparing the pointers checks how much input was taken, even where the values agree.
      ASSERT_EQ(in1, in2) << s.Range << " " << s.Code;
    }
    {
      uint32_t r1 = s.Range, c1 = s.Code, r2 = s.Range, c2 = s.Code;
      uint16_t p1 = s.Prob, p2 = s.Prob;
      const uint32_t b1 = NPortable::DecodeBit(r1, c1, &p1);
      const uint32_t b2 = NConditionalMove::DecodeBit(r2, c2, &p2);
      ASSERT_EQ(b1, b2) << s.Range << " " << s.Code << " " << s.Prob;
      ASSERT_EQ(r1, r2) << s.Range << " " << s.Code << " " << s.Prob;
      ASSERT_EQ(c1, c2) << s.Range << " " << s.Code << " " << s.Prob;
      ASSERT_EQ(p1, p2) << s.Range << " " << s.Code << " " << s.Prob;
    }
    {
      uint32_t r1 = s.Range, c1 = s.Code, r2 = s.Range, c2 = s.Code;
      const uint32_t b1 = NPortable::DecodeDirectBit(r1, c1);
      const uint32_t b2 = NConditionalMove::DecodeDirectBit(r2, c2);
      ASSERT_EQ(b1, b2) << s.Range << " " << s.Code;
      ASSERT_EQ(r1, r2) << s.Range << " " << s.Code;
      ASSERT_EQ(c1, c2) << s.Range << " " << s.Code;
    }
    checked++;
  }
  // The random states alone make exactly 1000000, so this also demands edge states.
  EXPECT_GT(checked, 1000000u);
}

// Checks against computed values, since two implementations that agree could both be wrong.
TEST(LzmaRangeSteps, BitsFollowTheBound) {
  // Below the bound a 0 and the range shrinks to it; at the bound a 1.
  const uint32_t range = 0x80000000u;
  const uint16_t prob = kModelTotal / 4;
  // The bound is 2^20 * 512 = 0x20000000. Code 0x1FFFFFFF gives 0 and raises the probability from
  // 512 to 560; code 0x20000000 gives 1, leaves range 0x60000000 and code 0, and lowers it to 496.
  const uint32_t bound = (range >> kModelBits) * prob;
  for (const uint32_t code : {bound - 1, bound}) {
    uint32_t r = range, c = code;
    uint16_t p = prob;
    const uint32_t bit = NConditionalMove::DecodeBit(r, c, &p);
    EXPECT_EQ(bit, code >= bound ? 1u : 0u);
    EXPECT_EQ(r, code >= bound ? range - bound : bound);
    EXPECT_EQ(c, code >= bound ? code - bound : code);
    EXPECT_EQ(p, code >= bound ? prob - (prob >> kMoveBits) : prob + ((kModelTotal - prob) >> kMoveBits));
  }
  // Below 2^24 a byte comes in; at 2^24 none (the next byte is read, not taken).
  const uint8_t bytes[2] = {0x42, 0x99};
  const uint8_t *in = bytes;
  uint32_t r = kTop - 1, c = 5;
  NConditionalMove::Normalize(r, c, in);
  EXPECT_EQ(r, (kTop - 1) << 8);
  EXPECT_EQ(c, (5u << 8) | 0x42);
  EXPECT_EQ(in, bytes + 1);
  // Only the range is reset; c and in carry over, so the same values afterwards show that nothing
  // was shifted or taken.
  r = kTop;
  NConditionalMove::Normalize(r, c, in);
  EXPECT_EQ(r, kTop);
  EXPECT_EQ(c, (5u << 8) | 0x42);
  EXPECT_EQ(in, bytes + 1);
}

#endif

}  // namespace
