// Overhead of the branch converters and Delta on extraction: decodes the
// same LZMA2 stream once alone and once with the filter's decoder pulling
// from it, and prints the filter's share of the LZMA2 time. Run by hand:
//   bench_coders [MiB per payload, default 48] [x86 code file] [only this filter]
// Target: at most 3% over LZMA2 alone for every filter.
#include <lzma.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "engine/coders.h"
#include "engine/coders/branch_converters.h"

namespace {

using NEngine::CByteSource;

class CMemorySource : public CByteSource {
 public:
  explicit CMemorySource(const std::string &data) : data_(data) {}
  HRESULT Read(uint8_t *data, size_t size, size_t *processed) override {
    *processed = std::min(size, data_.size() - pos_);
    std::memcpy(data, data_.data() + pos_, *processed);
    pos_ += *processed;
    return S_OK;
  }

 private:
  const std::string &data_;
  size_t pos_ = 0;
};

std::string Compress(const std::string &plain, lzma_filter first) {
  lzma_options_lzma lz;
  lzma_lzma_preset(&lz, 6);
  lz.dict_size = 1 << 26;
  lzma_filter filters[] = {first, {LZMA_FILTER_LZMA2, &lz}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_filter *chain = first.id == LZMA_VLI_UNKNOWN ? filters + 1 : filters;
  std::string out(plain.size() + plain.size() / 2 + 65536, '\0');
  size_t outPos = 0;
  if (lzma_raw_buffer_encode(chain, nullptr, reinterpret_cast<const uint8_t *>(plain.data()), plain.size(),
                             reinterpret_cast<uint8_t *>(&out[0]), &outPos, out.size()) != LZMA_OK)
    std::abort();
  out.resize(outPos);
  return out;
}

// The engine's LZMA2 decoder over the packed bytes in `input`.
std::unique_ptr<CByteSource> MakeLzma2(uint64_t outSize, CMemorySource &input) {
  NEngine::CDecoderArgs args;
  args.Props = {28};  // dictionary 64 MiB: (2 | (28 & 1)) << (28 / 2 + 11)
  args.Inputs = {&input};
  args.OutSize = outSize;
  std::unique_ptr<CByteSource> out;
  const HRESULT res = NEngine::CreateLzma2Decoder(args, out);
  if (res != S_OK) {
    std::fprintf(stderr, "cannot create the LZMA2 decoder (%#x)\n", static_cast<unsigned>(res));
    std::exit(1);
  }
  return out;
}

// CPU time of this thread: the machine may be busy with other work, and
// wall time would charge that to whichever decoder was running.
double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Pulls the source dry in 256 KiB reads; returns seconds and the bytes.
double Drain(CByteSource &src, uint64_t *total) {
  std::vector<uint8_t> buf(1 << 18);
  const double start = ThreadSeconds();
  *total = 0;
  for (;;) {
    size_t got = 0;
    const HRESULT res = src.Read(buf.data(), buf.size(), &got);
    if (res != S_OK) {
      std::fprintf(stderr, "decoder error %#x after %llu bytes\n", static_cast<unsigned>(res),
                   static_cast<unsigned long long>(*total));
      std::exit(1);
    }
    if (got == 0)
      break;
    *total += got;
  }
  return ThreadSeconds() - start;
}

struct CCase {
  const char *name;
  lzma_filter lzmaFilter;
  NEngine::DecoderFactory decoder;
  std::vector<uint8_t> props;
  int payload;  // 0 x86 code, else generated data for an architecture
};

// Code-like data for the other architectures: the x86 code (so it
// compresses like real code) with a branch instruction of the architecture
// in about one word of sixteen, as dense as calls are in real programs.
std::string Generated(const std::string &code, int kind) {
  std::string s = code;
  uint32_t x = 12345u + kind;
  for (size_t i = 0; i + 16 <= s.size(); i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if ((x & 15) != 0)
      continue;
    uint8_t *p = reinterpret_cast<uint8_t *>(&s[i]);
    const uint8_t r = static_cast<uint8_t>(x >> 8);
    switch (kind) {
      case 1: p[0] = 0x48 | (r & 3); p[3] = (p[3] & 0xFC) | 1; break;  // PPC bl
      case 2: p[3] = 0xEB; break;                                     // ARM BL
      case 3: p[1] = 0xF0 | (r & 7); p[3] = 0xF8 | (r & 7); break;    // Thumb BL pair
      case 4: p[0] = 0x40; p[1] &= 0x3F; break;                       // SPARC call
      case 5: {  // IA64: template 0x10 (slot 2 branches), slot 2 an IP-relative call
        uint8_t *b = reinterpret_cast<uint8_t *>(&s[i & ~size_t(15)]);
        b[0] = static_cast<uint8_t>(0x10 | (b[0] & 0xE0));
        b[12] &= 0xF8;
        b[15] = static_cast<uint8_t>(0x50 | (b[15] & 0x0F));
        break;
      }
      default: break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const size_t size = size_t(argc > 1 ? std::atoi(argv[1]) : 48) << 20;
  const char *codeFile = argc > 2 ? argv[2] : "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
  std::string code;
  if (!AppendFileContents(codeFile, code) || code.empty()) {
    std::fprintf(stderr, "no x86 code to measure with: %s is missing, unreadable or empty; give a code file "
                 "as the second argument\n", codeFile);
    return 1;
  }
  if (code.size() > size)
    code.resize(size);
  if (code.empty()) {
    std::fprintf(stderr, "the payload size must be at least 1 MiB\n");
    return 1;
  }
  std::printf("x86 payload: %s, %zu bytes\n", codeFile, code.size());

  static lzma_options_delta delta{};
  delta.type = LZMA_DELTA_TYPE_BYTE;
  delta.dist = 4;
  const CCase cases[] = {
      {"BCJ", {LZMA_FILTER_X86, nullptr}, NEngine::CreateBcjDecoder, {}, 0},
      {"PPC", {LZMA_FILTER_POWERPC, nullptr}, NEngine::CreatePpcDecoder, {}, 1},
      {"ARM", {LZMA_FILTER_ARM, nullptr}, NEngine::CreateArmDecoder, {}, 2},
      {"ARMT", {LZMA_FILTER_ARMTHUMB, nullptr}, NEngine::CreateArmtDecoder, {}, 3},
      {"SPARC", {LZMA_FILTER_SPARC, nullptr}, NEngine::CreateSparcDecoder, {}, 4},
      {"IA64", {LZMA_FILTER_IA64, nullptr}, NEngine::CreateIa64Decoder, {}, 5},
      {"Delta:4", {LZMA_FILTER_DELTA, &delta}, NEngine::CreateDeltaDecoder, {3}, 6},
  };
  const char *only = argc > 3 ? argv[3] : nullptr;
  const int kRuns = 5;
  for (const CCase &c : cases) {
    if (only && std::strcmp(only, c.name) != 0)
      continue;
    const std::string plain = c.payload == 0 ? code : Generated(code, c.payload);
    const std::string packed = Compress(plain, c.lzmaFilter);
    double alone = 1e9, filtered = 1e9;
    for (int run = 0; run < kRuns; run++) {
      uint64_t total;
      {
        CMemorySource input(packed);
        auto lzma2 = MakeLzma2(plain.size(), input);
        alone = std::min(alone, Drain(*lzma2, &total));
      }
      {
        CMemorySource input(packed);
        auto lzma2 = MakeLzma2(plain.size(), input);
        NEngine::CDecoderArgs args;
        args.Props = c.props;
        args.Inputs = {lzma2.get()};
        args.OutSize = plain.size();
        std::unique_ptr<CByteSource> filter;
        if (c.decoder(args, filter) != S_OK)
          return 1;
        filtered = std::min(filtered, Drain(*filter, &total));
        if (total != plain.size())
          return 1;
      }
    }
    // The filter alone over its input in memory, for its own speed.
    const std::string filteredBytes = [&] {
      std::string out;
      CMemorySource input(packed);
      auto lzma2 = MakeLzma2(plain.size(), input);
      std::vector<uint8_t> buf(1 << 20);
      size_t got;
      while (lzma2->Read(buf.data(), buf.size(), &got) == S_OK && got != 0)
        out.append(reinterpret_cast<char *>(buf.data()), got);
      return out;
    }();
    double own = 1e9;
    for (int run = 0; run < kRuns; run++) {
      CMemorySource input(filteredBytes);
      NEngine::CDecoderArgs args;
      args.Props = c.props;
      args.Inputs = {&input};
      args.OutSize = plain.size();
      std::unique_ptr<CByteSource> filter;
      if (c.decoder(args, filter) != S_OK)
        return 1;
      uint64_t total;
      own = std::min(own, Drain(*filter, &total));
    }
    std::printf("%-8s LZMA2 (engine) %.3f s, with filter %.3f s: %+.2f%%; filter alone %.4f s (%.0f MB/s, %.2f%% of LZMA2)\n",
                c.name, alone, filtered, 100.0 * (filtered - alone) / alone,
                own, plain.size() / own / 1e6, 100.0 * own / alone);
  }
  return 0;
}
