#include "pack/incompressible_scan.h"

#include <lzma.h>

#include <array>
#include <cmath>
#include <unordered_map>

namespace {

// Order-0 entropy at or above this many bits per byte leaves LZMA's
// literal coder less than half a per cent to gain.
constexpr double kRandomEntropy = 7.97;
// Shorter segments (a piece's tail) give too rough a histogram.
constexpr size_t kMinJudged = size_t(16) << 10;
// A string ending where the rolling hash's top bits are zero is an
// anchor: one in 256 positions on average, found again wherever the
// same 64 bytes come again.
constexpr uint64_t kAnchorMask = uint64_t(0xFF) << 56;
// A segment with repeats covering this share of it goes to LZMA.
constexpr size_t kRepeatShare = 64;  // 1/64
constexpr size_t kAnchorSpacing = 256;
// The trial: this much of a stored run must shrink by 1 % to be compressed.
constexpr size_t kTrialSample = size_t(64) << 10;

// Random words for the rolling hash, one per byte value (splitmix64).
constexpr std::array<uint64_t, 256> MakeGear() {
  std::array<uint64_t, 256> g{};
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (uint64_t &v : g) {
    x += 0x9E3779B97F4A7C15u;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    v = z ^ (z >> 31);
  }
  return g;
}
constexpr std::array<uint64_t, 256> kGear = MakeGear();

double Entropy(const uint8_t *data, size_t size) {
  uint32_t counts[256] = {};
  for (size_t i = 0; i < size; i++)
    counts[data[i]]++;
  double sum = 0;
  for (const uint32_t c : counts)
    if (c != 0)
      sum += c * std::log2(static_cast<double>(c));
  return std::log2(static_cast<double>(size)) - sum / static_cast<double>(size);
}

// Remembers the anchors of everything scanned so far (the hash of the 64
// bytes ending at each) and counts those seen before: LZMA would find
// those strings as matches.
class CRepeatFinder {
 public:
  size_t Scan(const uint8_t *data, size_t size) {
    size_t hits = 0;
    for (size_t i = 0; i < size; i++) {
      hash_ = (hash_ << 1) + kGear[data[i]];
      if ((hash_ & kAnchorMask) == 0 && !seen_.emplace(hash_, 0).second)
        hits++;
    }
    return hits;
  }

 private:
  uint64_t hash_ = 0;
  std::unordered_map<uint64_t, char> seen_;
};

// True when a fast LZMA2 run over the start of the stretch saves 1 %.
bool TrialShrinks(const uint8_t *data, size_t size) {
  if (size > kTrialSample)
    size = kTrialSample;
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 1);
  opt.dict_size = static_cast<uint32_t>(kTrialSample);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(size - size / 100);
  size_t outPos = 0;
  return lzma_raw_buffer_encode(filters, nullptr, data, size, out.data(), &outPos, out.size()) == LZMA_OK;
}

}  // namespace

std::vector<CByteRun> FindIncompressibleRuns(const uint8_t *data, size_t size) {
  // Each segment on its own: random-looking or not.
  CRepeatFinder repeats;
  std::vector<bool> random;
  for (size_t pos = 0; pos < size; pos += kScanSegment) {
    const size_t n = size - pos < kScanSegment ? size - pos : kScanSegment;
    const size_t hits = repeats.Scan(data + pos, n);
    random.push_back(n >= kMinJudged && hits * kAnchorSpacing * kRepeatShare < n &&
                     Entropy(data + pos, n) >= kRandomEntropy);
  }
  // Long enough stretches of them that a trial cannot shrink are stored;
  // everything between goes to LZMA2.
  std::vector<CByteRun> runs;
  auto add = [&](size_t offset, size_t n, bool store) {
    if (!runs.empty() && runs.back().Store == store)
      runs.back().Size += n;
    else
      runs.push_back({offset, n, store});
  };
  for (size_t s = 0; s < random.size();) {
    size_t e = s + 1;
    while (e < random.size() && random[e] == random[s])
      e++;
    const size_t offset = s * kScanSegment;
    const size_t n = (e * kScanSegment < size ? e * kScanSegment : size) - offset;
    add(offset, n, random[s] && n >= kMinStoredRun && !TrialShrinks(data + offset, n));
    s = e;
  }
  return runs;
}
