#include "tests/engine/coders_bcj2_archive.h"

#include "tests/engine/coders_7z_writer.h"
#include "tests/engine/coders_bcj2_encoder.h"
#include "tests/engine/coders_test_util.h"

namespace coderstest {

std::string MakeBcj2Archive(const std::string &code) {
  const std::vector<uint8_t> kBcj2Id = {0x03, 0x03, 0x01, 0x1B};
  const std::vector<uint8_t> kLzmaId = {0x03, 0x01, 0x01};
  const CBcj2Streams s = Bcj2Encode(code);
  std::vector<uint8_t> mainProps, callProps, jumpProps;
  const std::string mainPacked = LzmaRawLzma1(s.main, &mainProps);
  const std::string callPacked = LzmaRawLzma1(s.call, &callProps);
  const std::string jumpPacked = LzmaRawLzma1(s.jump, &jumpProps);
  // Coders 0..2 unpack the jump, call and main streams (in-streams 0..2,
  // out-streams 0..2); coder 3 is BCJ2 with in-streams 3 main, 4 call,
  // 5 jump, 6 range coder, and out-stream 3, the folder's output.
  CTestFolder folder;
  folder.coders = {{kLzmaId, 1, 1, jumpProps},
                   {kLzmaId, 1, 1, callProps},
                   {kLzmaId, 1, 1, mainProps},
                   {kBcj2Id, 4, 1, {}}};
  folder.bindPairs = {{5, 0}, {4, 1}, {3, 2}};
  // bsdtar expects the packed streams in this order.
  folder.packedInStreams = {2, 6, 1, 0};
  folder.unpackSizes = {s.jump.size(), s.call.size(), s.main.size(), code.size()};
  return Write7z(folder, {mainPacked, s.rc, callPacked, jumpPacked}, "code.bin", code);
}

}  // namespace coderstest
