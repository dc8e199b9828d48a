#include "engine/ppmd/ppmd7_heap.h"

namespace NEngine {
namespace NPpmd {
namespace {

// A free block while the free lists are being merged.
struct __attribute__((may_alias)) CNode {
  uint16_t Stamp;  // 0: free; anything else: used memory or a guard
  uint16_t NU;     // length in units
  CRef Next;
  CRef Prev;
};
static_assert(sizeof(CNode) == kUnitSize, "a node is one unit");

}  // namespace

bool CHeap::Allocate(uint32_t size) {
  base_ = nullptr;
  // The offset keeps reference 0 unused and puts the top of the memory on
  // a 4-byte boundary; one extra unit above the top guards the merging.
  // The mapping comes zeroed, the guard unit included.
  alignOffset_ = 4 - (size & 3);
  if (!memory_.Allocate(size_t(alignOffset_) + size + kUnitSize))
    return false;
  base_ = memory_.Data();
  size_ = size;
  return true;
}

void CHeap::Reset() {
  std::memset(freeList_, 0, sizeof(freeList_));
  nonEmpty_ = 0;
  Text = base_ + alignOffset_;
  hiUnit_ = Text + size_;
  loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glueCount_ = 0;
}

void CHeap::SplitBlock(void *block, unsigned oldIndx, unsigned newIndx) {
  InsertRun(static_cast<uint8_t *>(block) + UnitsToBytes(I2U(newIndx)), I2U(oldIndx) - I2U(newIndx));
}

void CHeap::InsertRun(uint8_t *run, unsigned nu) {
  unsigned i = U2I(nu);
  if (I2U(i) != nu) {
    // No class fits exactly: the largest smaller class plus the remainder.
    const unsigned k = I2U(--i);
    InsertNode(run + UnitsToBytes(k), nu - k - 1);
  }
  InsertNode(run, i);
}

void *CHeap::ShrinkUnits(void *block, unsigned oldNU, unsigned newNU) {
  const unsigned i0 = U2I(oldNU);
  const unsigned i1 = U2I(newNU);
  if (i0 == i1)
    return block;
  if (freeList_[i1] != 0) {
    void *moved = RemoveNode(i1);
    std::memcpy(moved, block, UnitsToBytes(newNU));
    InsertNode(block, i0);
    return moved;
  }
  SplitBlock(block, i0, i1);
  return block;
}

// Merges neighbouring free blocks and refills the free lists with the
// merged runs. The order of the lists afterwards decides which blocks
// later requests get, so it follows the encoder's walk exactly: every
// list in class order becomes one ring, newest first, walked from its
// newest member.
void CHeap::GlueFreeBlocks() {
  const CRef head = alignOffset_ + size_;  // the guard unit above the top
  auto node = [this](CRef ref) { return reinterpret_cast<CNode *>(base_ + ref); };

  glueCount_ = 255;
  nonEmpty_ = 0;  // every list is emptied below, then refilled
  CRef n = head;
  for (unsigned i = 0; i < kNumIndexes; i++) {
    const uint16_t nu = static_cast<uint16_t>(I2U(i));
    CRef next = freeList_[i];
    freeList_[i] = 0;
    while (next != 0) {
      CNode *cur = node(next);
      CRef link;
      std::memcpy(&link, cur, sizeof(link));
      cur->Next = n;
      node(n)->Prev = next;
      n = next;
      next = link;
      cur->Stamp = 0;
      cur->NU = nu;
    }
  }
  node(head)->Stamp = 1;
  node(head)->Next = n;
  node(n)->Prev = head;
  // The free gap between the low and high unit pointers is not a block.
  if (loUnit_ != hiUnit_)
    reinterpret_cast<CNode *>(loUnit_)->Stamp = 1;

  while (n != head) {
    CNode *cur = node(n);
    uint32_t nu = cur->NU;
    for (;;) {
      CNode *after = cur + nu;
      nu += after->NU;
      if (after->Stamp != 0 || nu >= 0x10000)
        break;
      node(after->Prev)->Next = after->Next;
      node(after->Next)->Prev = after->Prev;
      cur->NU = static_cast<uint16_t>(nu);
    }
    n = cur->Next;
  }

  for (n = node(head)->Next; n != head;) {
    CNode *cur = node(n);
    const CRef next = cur->Next;
    unsigned nu = cur->NU;
    for (; nu > 128; nu -= 128, cur += 128)
      InsertNode(cur, kNumIndexes - 1);
    InsertRun(reinterpret_cast<uint8_t *>(cur), nu);
    n = next;
  }
}

void *CHeap::AllocUnitsRare(unsigned indx) {
  if (glueCount_ == 0) {
    GlueFreeBlocks();
    if (freeList_[indx] != 0)
      return RemoveNode(indx);
  }
  const uint64_t larger = nonEmpty_ & (~uint64_t(0) << (indx + 1));
  if (larger == 0) {
    // No larger free block: take units from the top of the text area.
    const uint32_t bytes = UnitsToBytes(I2U(indx));
    glueCount_--;
    if (static_cast<size_t>(unitsStart_ - Text) > bytes) {
      unitsStart_ -= bytes;
      return unitsStart_;
    }
    return nullptr;
  }
  const unsigned i = static_cast<unsigned>(__builtin_ctzll(larger));  // the smallest larger class
  void *block = RemoveNode(i);
  SplitBlock(block, i, indx);
  return block;
}

}  // namespace NPpmd
}  // namespace NEngine
