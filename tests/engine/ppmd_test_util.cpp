/*
 * Makes raw PPMd streams with an independent encoder and runs the engine's decoder over them,
 * handing back status codes and output for the test to judge. EncodePpmd packs in a separate
 * Python process; its stream and the bytes from PpmdProps go to DecodePpmd, which pulls until end,
 * failure or excess output. The raw stream is described only by those properties, so both must be
 * given the same order and memory size.
 */
#include "tests/engine/ppmd_test_util.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/coders.h"
#include "tests/support/test_support.h"

namespace ppmdtest {

std::string EncodePpmd(const std::string &data, unsigned order, uint32_t memSize) {
  static const char kScript[] =
      "import sys, ppmd\n"
      "src, dst, order, mem = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
      "with open(dst, 'wb') as out:\n"
      "    enc = ppmd.Ppmd7Encoder(out, order, mem)\n"
      "    with open(src, 'rb') as f:\n"
      "        while True:\n"
      "            block = f.read(1 << 20)\n"
      "            if not block:\n"
      "                break\n"
      "            enc.encode(block)\n"
      "    enc.flush()\n";
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "in", data);
  const sfxtest::ProcessResult r = sfxtest::Run({sfxtest::SystemPython(), "-c", kScript, dir / "in", dir / "out",
                                                 std::to_string(order), std::to_string(memSize)});
  // A failed script is recorded without ending the test, so the read below still runs.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return sfxtest::ReadFile(dir / "out");
}

std::vector<uint8_t> PpmdProps(unsigned order, uint32_t memSize) {
  // Order 6 with 16 MiB (0x01000000) gives 06 00 00 00 01.
  return {static_cast<uint8_t>(order), static_cast<uint8_t>(memSize), static_cast<uint8_t>(memSize >> 8),
          static_cast<uint8_t>(memSize >> 16), static_cast<uint8_t>(memSize >> 24)};
}

CDecodeResult DecodePpmd(const std::string &packed, const std::vector<uint8_t> &props, uint64_t outSize,
                         size_t piece, size_t inChunk) {
  CDecodeResult result;
  CMemorySource input(packed, {inChunk});
  NEngine::CDecoderArgs args;
  args.Props = props;
  args.Inputs = {&input};
  args.OutSize = outSize;
  std::unique_ptr<NEngine::CByteSource> decoder;
  result.create = NEngine::CreatePpmdDecoder(args, decoder);
  if (result.create != S_OK)
    return result;
  std::vector<uint8_t> buf(piece);
  for (;;) {
    size_t n = 0;
    const HRESULT res = decoder->Read(buf.data(), buf.size(), &n);
    // Bytes that arrive together with a failing status are kept too.
    result.output.append(reinterpret_cast<const char *>(buf.data()), n);
    if (res != S_OK) {
      result.read = res;
      break;
    }
    if (n == 0)
      break;
    // Stops a decoder that never ends; the output exceeds outSize by at most one piece.
    if (result.output.size() > outSize) {
      ADD_FAILURE() << "decoder gave more than the stored size";
      break;
    }
  }
  return result;
}

std::string SystemHeaders(size_t size) {
  std::vector<std::string> names;
  if (DIR *d = opendir("/usr/include")) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0)
        names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives no fixed order, so sorting keeps the text the same from run to run.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string &name : names) {
    if (out.size() >= size)
      break;
    out += sfxtest::ReadFile("/usr/include/" + name);
  }
  EXPECT_GE(out.size(), size) << "not enough header text on this machine";
  // Without the min, a short text would be padded with NUL bytes.
  out.resize(std::min(out.size(), size));
  return out;
}

}  // namespace ppmdtest
