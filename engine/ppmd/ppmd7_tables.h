// Constants and lookup tables of the PPMd variant H model (the flavour 7z
// uses). The tables are fixed by the algorithm: the encoder builds the
// same ones, so every value here is part of the stream format.
#pragma once

#include <cstdint>

namespace NEngine {
namespace NPpmd {

constexpr unsigned kMinOrder = 2;
constexpr unsigned kMaxOrder = 64;
constexpr uint32_t kMinMemSize = uint32_t(1) << 11;
constexpr uint32_t kMaxMemSize = 0xFFFFFFFFu - 12 * 3;

constexpr unsigned kUnitSize = 12;
constexpr unsigned kNumIndexes = 4 + 4 + 4 + 26;  // block size classes of the heap
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kTotBits = kIntBits + kPeriodBits;
constexpr unsigned kBinScale = 1u << kTotBits;

struct CTables {
  uint8_t Indx2Units[kNumIndexes] = {};  // units of each size class
  uint8_t Units2Indx[128] = {};          // smallest class holding n+1 units
  uint8_t NS2Indx[256] = {};             // SEE row by number of unmasked symbols
  uint8_t NS2BSIndx[256] = {};           // binary-context column by suffix size
  uint8_t HB2Flag[256] = {};             // 8 for symbols 0x40 and above

  constexpr CTables() {
    // Size classes: 1..4 step 1, 6..12 step 2, 15..24 step 3, 28..128 step 4.
    unsigned k = 0;
    for (unsigned i = 0; i < kNumIndexes; i++) {
      unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
      k += step;
      Indx2Units[i] = static_cast<uint8_t>(k);
    }
    for (unsigned n = 0, i = 0; n < 128; n++) {
      if (Indx2Units[i] < n + 1)
        i++;
      Units2Indx[n] = static_cast<uint8_t>(i);
    }
    NS2BSIndx[0] = 0;
    NS2BSIndx[1] = 2;
    for (unsigned i = 2; i < 11; i++)
      NS2BSIndx[i] = 4;
    for (unsigned i = 11; i < 256; i++)
      NS2BSIndx[i] = 6;
    unsigned i = 0;
    for (; i < 3; i++)
      NS2Indx[i] = static_cast<uint8_t>(i);
    for (unsigned m = i, run = 1; i < 256; i++) {
      NS2Indx[i] = static_cast<uint8_t>(m);
      if (--run == 0)
        run = ++m - 2;
    }
    for (unsigned s = 0x40; s < 256; s++)
      HB2Flag[s] = 8;
  }
};

inline constexpr CTables kTables{};

// The smallest size class holding `units` units (1 to 128), and the units
// of a class.
inline unsigned U2I(unsigned units) { return kTables.Units2Indx[units - 1]; }
inline unsigned I2U(unsigned indx) { return kTables.Indx2Units[indx]; }

// Escape estimate of a new context, by the probability of the binary escape.
inline constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
// Initial binary-context probabilities, one per column group.
inline constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                            0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace NPpmd
}  // namespace NEngine
