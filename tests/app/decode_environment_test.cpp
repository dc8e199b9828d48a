// The decoding limits read from an installer's environment by the front
// end, before they are handed to the engine.
#include "app/decode_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(DecodeEnvironment, VariablesBecomeLimitsAndAnythingElseKeepsTheDefault) {
  // Zero stands for the default, which unset, empty, trailing letters and a minus sign all give.
  // Numbers that are too large are capped instead: 1000 threads become 64, and the memory value,
  // which would overflow 64 bits once shifted from MiB to bytes, becomes 2^60.
  struct Case {
    const char *threads, *memoryMiB, *pieceKiB;
    uint32_t wantThreads;
    uint64_t wantMemory, wantPiece;
  } cases[] = {
      {nullptr, nullptr, nullptr, 0, 0, 0},
      {"1", "48", "512", 1, uint64_t(48) << 20, uint64_t(512) << 10},
      {"", "12x", "-3", 0, 0, 0},
      {"1000", "99999999999999", "99999999999", 64, uint64_t(1) << 60, uint64_t(1) << 40},
  };
  for (const Case &c : cases) {
    for (const auto &[name, value] : {std::pair{"TRSFX_DECODE_THREADS", c.threads},
                                      std::pair{"TRSFX_DECODE_MEMORY_MIB", c.memoryMiB},
                                      std::pair{"TRSFX_DECODE_PIECE_KIB", c.pieceKiB}}) {
      // An unset variable and an empty one are separate cases, so null removes it.
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    const CDecodeLimits limits = DecodeLimitsFromEnvironment();
    EXPECT_EQ(limits.Threads, c.wantThreads) << (c.threads ? c.threads : "unset");
    EXPECT_EQ(limits.MemoryBytes, c.wantMemory) << (c.memoryMiB ? c.memoryMiB : "unset");
    EXPECT_EQ(limits.MinPieceBytes, c.wantPiece) << (c.pieceKiB ? c.pieceKiB : "unset");
  }
  // Later tests in this process must not inherit the limits.
  for (const char *name : {"TRSFX_DECODE_THREADS", "TRSFX_DECODE_MEMORY_MIB", "TRSFX_DECODE_PIECE_KIB"})
    unsetenv(name);
}

}  // namespace
