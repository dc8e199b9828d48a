// PPMd variant H: a context model over the previous (up to 64) symbols
// with escapes to shorter contexts, secondary escape estimation (SEE) and
// special handling of contexts that saw only one symbol. The decoder
// mirrors the encoder's model step by step, so every update rule here is
// part of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/ppmd/ppmd7_heap.h"
#include "engine/ppmd/ppmd7_range_decoder.h"
#include "engine/ppmd/ppmd7_tables.h"

namespace NEngine {
namespace NPpmd {

// A symbol seen in a context: its count and the next-longer context (or,
// until that is built, a reference into the text area).
struct __attribute__((may_alias)) CState {
  uint8_t Symbol;
  uint8_t Freq;
  uint16_t SuccessorLow;
  uint16_t SuccessorHigh;
};
static_assert(sizeof(CState) == 6, "two states per unit");

// A context. With one symbol the state lives inside the context, over
// SummFreq and Stats.
struct __attribute__((may_alias)) CContext {
  uint16_t NumStats;
  uint16_t SummFreq;
  CRef Stats;
  CRef Suffix;
};
static_assert(sizeof(CContext) == kUnitSize, "a context is one unit");

// Adaptive escape estimate.
struct CSee {
  uint16_t Summ;
  uint8_t Shift;
  uint8_t Count;
};

inline CRef GetSuccessor(const CState *s) {
  return s->SuccessorLow | (static_cast<CRef>(s->SuccessorHigh) << 16);
}
inline void SetSuccessor(CState *s, CRef v) {
  s->SuccessorLow = static_cast<uint16_t>(v);
  s->SuccessorHigh = static_cast<uint16_t>(v >> 16);
}
inline CState *OneState(CContext *c) { return reinterpret_cast<CState *>(&c->SummFreq); }

// Collects into ps (room for numStats) the states of a symbol list whose
// symbols are not masked (charMask[symbol] != escCount), at most `limit` of
// them, and the sum of their counts; returns how many.
inline unsigned GatherUnmasked(CState *stats, unsigned numStats, unsigned limit, const uint8_t *charMask,
                               uint8_t escCount, CState **ps, uint32_t *freqSum) {
  // Without a branch per symbol (which ones are masked follows no pattern
  // a predictor could learn) and without a limit check: that would chain
  // each step to the last.
  CState *const end = stats + numStats;
  uint32_t sum = 0;
  unsigned n = 0;
  for (CState *s = stats; s != end; s++) {
    const uint32_t live = charMask[s->Symbol] != escCount;
    ps[n] = s;
    n += live;
    sum += s->Freq & (0u - live);
  }
  if (n > limit) {
    // A halving dropped symbols from a longer context: only the first
    // `limit` count.
    sum = 0;
    n = 0;
    for (CState *s = stats; n != limit; s++) {
      if (charMask[s->Symbol] != escCount) {
        sum += s->Freq;
        ps[n++] = s;
      }
    }
  }
  *freqSum = sum;
  return n;
}

class CModel {
 public:
  // Reserves the model memory; false when the machine refuses.
  bool Allocate(uint32_t memSize) { return heap_.Allocate(memSize); }
  // Starts a fresh model of the given order (2..64).
  void Init(unsigned maxOrder);

  // Decodes up to `size` symbols into out; returns how many. Stops early
  // at the end mark (*endMark) or at an inconsistency of the stream
  // (*broken).
  size_t DecodeBlock(CRangeDecoder &rc, uint8_t *out, size_t size, bool *endMark, bool *broken);

 private:
  // A symbol (0-255) or a negative code: the end mark, a broken stream,
  // or (DecodeInContext only) an escape to the shorter contexts, which
  // DecodeAfterEscape then decodes the symbol in.
  int DecodeInContext(CRangeDecoder &rc);
  __attribute__((noinline)) int DecodeAfterEscape(CRangeDecoder &rc);
  CSee *MakeEscFreq(unsigned numMasked, uint32_t *escFreq);
  void Update1();
  void Update1_0();
  void Update2();
  void UpdateBin();
  // Starts loading what decoding in a context reads first: its symbol
  // list and its suffix. With one symbol the list's place holds that
  // symbol's next context, which is worth loading early as well. The
  // reference may still point into the text (any byte, no context there):
  // it is read as plain bytes, and whatever address results is computed
  // as a number (it may lie outside the model) and only prefetched, which
  // cannot fault.
  void PrefetchFollowing(CRef context) const {
    const uint8_t *p = heap_.Ptr(context);
    CRef stats, suffix;
    std::memcpy(&stats, p + offsetof(CContext, Stats), sizeof(stats));
    std::memcpy(&suffix, p + offsetof(CContext, Suffix), sizeof(suffix));
    const uintptr_t base = reinterpret_cast<uintptr_t>(heap_.Ptr(0));
    __builtin_prefetch(reinterpret_cast<const void *>(base + stats));
    __builtin_prefetch(reinterpret_cast<const void *>(base + suffix));
  }
  void NextContext() {
    const CRef successor = GetSuccessor(foundState_);
    if (orderFall_ == 0 && heap_.Ptr(successor) > heap_.Text)
      minContext_ = maxContext_ = Ctx(successor);
    else
      UpdateModel();
  }

  void RestartModel();
  CContext *CreateSuccessors(bool skip);
  void UpdateModel();
  void Rescale();

  CContext *Ctx(CRef ref) const { return reinterpret_cast<CContext *>(heap_.Ptr(ref)); }
  CState *Stats(const CContext *c) const { return reinterpret_cast<CState *>(heap_.Ptr(c->Stats)); }
  CContext *Suffix(const CContext *c) const { return Ctx(c->Suffix); }
  void NewMask() {
    if (++escCount_ == 0) {
      for (uint8_t &m : charMask_)
        m = 0;
      escCount_ = 1;
    }
  }

  CHeap heap_;
  CContext *minContext_ = nullptr;
  CContext *maxContext_ = nullptr;
  CState *foundState_ = nullptr;
  unsigned maxOrder_ = 0;
  unsigned orderFall_ = 0;
  unsigned initEsc_ = 0;
  unsigned prevSuccess_ = 0;
  unsigned hiBitsFlag_ = 0;
  // Run of successful predictions; kept as two's complement so its sign
  // bit can select the binary-context column.
  uint32_t runLength_ = 0;
  uint32_t initRL_ = 0;
  uint16_t binSumm_[128][64] = {};
  CSee see_[25][16] = {};
  CSee dummySee_ = {};
  // A symbol is masked (excluded after an escape) while its entry equals
  // escCount_.
  uint8_t charMask_[256] = {};
  uint8_t escCount_ = 0;
};

}  // namespace NPpmd
}  // namespace NEngine
