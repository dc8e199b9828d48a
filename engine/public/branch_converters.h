// In-place branch address converters of the 7z format. Each converts the
// relative target of call/branch instructions to an absolute one (encode)
// or back (decode). `pos` is the stream position of buf[0] plus the start
// offset. Each returns how many leading bytes are final; the rest is an
// instruction that may continue past the end of buf.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NEngine {
namespace NBranch {

size_t ConvertPpc(uint8_t *buf, size_t size, uint32_t pos, bool encode);
size_t ConvertIa64(uint8_t *buf, size_t size, uint32_t pos, bool encode);
size_t ConvertArm(uint8_t *buf, size_t size, uint32_t pos, bool encode);
size_t ConvertArmt(uint8_t *buf, size_t size, uint32_t pos, bool encode);
size_t ConvertSparc(uint8_t *buf, size_t size, uint32_t pos, bool encode);

// x86 needs to remember the recent E8/E9 candidates across blocks.
struct CX86State {
  uint32_t PrevMask = 0;
  uint32_t PrevPos = uint32_t(0) - 5;
};
size_t ConvertX86(CX86State &state, uint8_t *buf, size_t size, uint32_t pos, bool encode);

}  // namespace NBranch
}  // namespace NEngine
