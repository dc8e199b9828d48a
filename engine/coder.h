// The decoder model of the 7z engine: every coder is a pull source of
// bytes built on top of one or more input sources. A folder's coder graph
// is composed by connecting sources, so any graph the format allows
// (chains, bind pairs, multi-input coders such as BCJ2) is a tree of
// sources whose root yields the folder's unpacked data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/types.h"

namespace NEngine {

// Results a decoder may give besides S_OK, E_OUTOFMEMORY and E_ABORT.
constexpr HRESULT kResultUnsupported = E_NOTIMPL;  // bad or unknown properties
constexpr HRESULT kResultDataError = static_cast<HRESULT>(0x8007000Du);      // corrupt data
constexpr HRESULT kResultUnexpectedEnd = static_cast<HRESULT>(0x80070026u);  // input ran out

class CByteSource {
 public:
  virtual ~CByteSource() = default;
  // Reads up to size bytes into data and sets *processed. S_OK with
  // *processed == 0 means the end of the stream. A decoder that knows its
  // output size stops there.
  // A failure met after some good bytes is held back: those bytes come
  // with S_OK, the failure with the next call and every call after it. A
  // read of 0 bytes reads nothing and gives a held failure (or S_OK), so
  // a caller that has every byte it wanted can still ask whether the
  // source failed right behind them.
  virtual HRESULT Read(uint8_t *data, size_t size, size_t *processed) = 0;
};

// The held-failure rule of CByteSource::Read in one place.
class CHeldFailure {
 public:
  // The failure held back, or S_OK: returned before reading anything.
  HRESULT Held() const { return held_; }
  // What Read returns after `done` good bytes and result `res`: a failure
  // after some bytes is held for the next call.
  HRESULT Deliver(HRESULT res, size_t done) {
    if (res == S_OK || done == 0)
      return res;
    held_ = res;
    return S_OK;
  }

 private:
  HRESULT held_ = S_OK;
};

// Reads exactly size bytes unless the source ends first; *processed tells.
HRESULT ReadFull(CByteSource &src, uint8_t *data, size_t size, size_t *processed);

struct CDecoderArgs {
  std::vector<uint8_t> Props;           // coder properties as stored in the folder
  std::vector<CByteSource *> Inputs;    // borrowed; one per coder input stream, in order
  uint64_t OutSize = 0;                 // unpacked size of the coder's (first) output
  // Password as UTF-16LE bytes; set only for coders that need one.
  const std::vector<uint8_t> *Password = nullptr;
};

// Creates a decoder. Bad properties give kResultUnsupported; a memory
// request the machine cannot meet gives E_OUTOFMEMORY.
using DecoderFactory = HRESULT (*)(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out);

// Bytes of memory a decoder needs, from its properties and the size of its
// output; computed before any decoder is made, so that a folder's whole
// need is checked once.
using MemoryUseFunction = uint64_t (*)(const std::vector<uint8_t> &props, uint64_t outSize);

// Runs a factory's body: an allocation failure becomes E_OUTOFMEMORY, as
// factories answer with a result, never an exception.
template <class Body>
HRESULT AllocationGuard(Body &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

// Creates a source of type T from the arguments into out.
template <class T, class... Args>
HRESULT MakeSource(std::unique_ptr<CByteSource> &out, Args &&...args) {
  return AllocationGuard([&] {
    out.reset(new T(std::forward<Args>(args)...));
    return S_OK;
  });
}

// Encoder side (only some records have it); same shape, used by tools/tests.
using EncoderFactory = DecoderFactory;

}  // namespace NEngine
