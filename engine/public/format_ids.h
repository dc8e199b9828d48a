// The numbers of the 7z format that its reader and a writer share: the
// coders' method ids, the header's property ids and the start header's
// size and signature.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NEngine {

namespace NMethodId {
constexpr uint64_t kCopy = 0x00;
constexpr uint64_t kDelta = 0x03;
constexpr uint64_t kLzma2 = 0x21;
constexpr uint64_t kLzma = 0x030101;
constexpr uint64_t kPpmd = 0x030401;
constexpr uint64_t kX86 = 0x03030103;
constexpr uint64_t kBcj2 = 0x0303011B;
constexpr uint64_t kPpc = 0x03030205;
constexpr uint64_t kIa64 = 0x03030401;
constexpr uint64_t kArm = 0x03030501;
constexpr uint64_t kArmt = 0x03030701;
constexpr uint64_t kSparc = 0x03030805;
constexpr uint64_t kAes = 0x06F10701;
}  // namespace NMethodId

namespace NSevenZip {

// Property ids of the header records.
namespace NId {
enum : uint64_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kCTime = 0x12,
  kATime = 0x13,
  kMTime = 0x14,
  kWinAttrib = 0x15,
  kComment = 0x16,
  kEncodedHeader = 0x17,
  kStartPos = 0x18,
  kDummy = 0x19,
};
}  // namespace NId

constexpr size_t kSignatureSize = 6;
constexpr size_t kStartHeaderSize = 32;
// The six signature bytes, built at run time.
const uint8_t *Signature();

}  // namespace NSevenZip
}  // namespace NEngine
