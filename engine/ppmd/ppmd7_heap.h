// The model's memory: one block of the size the stream's properties name,
// split into a text area growing up from the bottom and an area of 12-byte
// units (contexts, symbol lists) handed out by size class. When it is
// full the model restarts, so where and when an allocation fails is part
// of the format: this follows the allocator the encoder uses exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/large_buffer.h"
#include "engine/ppmd/ppmd7_tables.h"

namespace NEngine {
namespace NPpmd {

// References are byte offsets from the block's base; 0 is "none".
using CRef = uint32_t;

class CHeap {
 public:
  CHeap() = default;
  CHeap(const CHeap &) = delete;
  CHeap &operator=(const CHeap &) = delete;

  // Reserves `size` bytes of model memory; false when the machine refuses.
  bool Allocate(uint32_t size);
  // Empties the heap: all free lists cleared, text at the bottom, the unit
  // area (7/8 of the memory, rounded down to whole units) untouched.
  void Reset();

  CRef Ref(const void *ptr) const { return static_cast<CRef>(static_cast<const uint8_t *>(ptr) - base_); }
  uint8_t *Ptr(CRef ref) const { return base_ + ref; }

  // One unit for a context: from the top of the free gap first.
  void *AllocContext() {
    if (hiUnit_ != loUnit_)
      return hiUnit_ -= kUnitSize;
    if (freeList_[0] != 0)
      return RemoveNode(0);
    return AllocUnitsRare(0);
  }
  // A block of size class indx; nullptr when memory is exhausted.
  void *AllocUnits(unsigned indx) {
    if (freeList_[indx] != 0)
      return RemoveNode(indx);
    const uint32_t bytes = UnitsToBytes(kTables.Indx2Units[indx]);
    if (bytes <= static_cast<size_t>(hiUnit_ - loUnit_)) {
      void *block = loUnit_;
      loUnit_ += bytes;
      return block;
    }
    return AllocUnitsRare(indx);
  }
  // Carves a block of `units` units off the bottom of the unit area (the
  // initial root symbol list); the caller knows it fits.
  void *TakeLowUnits(unsigned units) {
    void *block = loUnit_;
    loUnit_ += UnitsToBytes(units);
    return block;
  }
  // Frees a block of size class indx.
  void InsertNode(void *block, unsigned indx) {
    std::memcpy(block, &freeList_[indx], sizeof(CRef));
    freeList_[indx] = Ref(block);
    nonEmpty_ |= uint64_t(1) << indx;
  }
  // Gives back the tail of a block of oldNU units that now needs newNU.
  void *ShrinkUnits(void *block, unsigned oldNU, unsigned newNU);

  // The text area: raw symbols remembered for contexts not yet built.
  uint8_t *Text = nullptr;
  uint8_t *UnitsStart() const { return unitsStart_; }

  static uint32_t UnitsToBytes(unsigned units) { return static_cast<uint32_t>(units) * kUnitSize; }

 private:
  void *RemoveNode(unsigned indx) {
    uint8_t *block = Ptr(freeList_[indx]);
    std::memcpy(&freeList_[indx], block, sizeof(CRef));
    nonEmpty_ &= ~(uint64_t(freeList_[indx] == 0) << indx);
    return block;
  }
  void SplitBlock(void *block, unsigned oldIndx, unsigned newIndx);
  // Puts a free run of 1 to 128 units on the free lists: its exact size
  // class, or the largest smaller class and the remainder.
  void InsertRun(uint8_t *run, unsigned nu);
  void GlueFreeBlocks();
  void *AllocUnitsRare(unsigned indx);

  CLargeBuffer memory_;
  uint8_t *base_ = nullptr;   // references count from here
  uint32_t size_ = 0;
  uint32_t alignOffset_ = 0;  // bytes below the text area, so the top is 4-aligned
  uint8_t *unitsStart_ = nullptr;
  uint8_t *loUnit_ = nullptr;
  uint8_t *hiUnit_ = nullptr;
  unsigned glueCount_ = 0;
  CRef freeList_[kNumIndexes] = {};
  // Bit i set while free list i holds a block: the search for a larger
  // block when memory runs short asks it instead of every list.
  uint64_t nonEmpty_ = 0;
  static_assert(kNumIndexes <= 64, "one bit per size class");
};

}  // namespace NPpmd
}  // namespace NEngine
