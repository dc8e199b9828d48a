// The method property: each coder's name with its main parameter, in
// folder order, e.g. "LZMA2:24", "LZMA:16 7zAES:19", "BCJ2 LZMA:24 LZMA:20".
#include <algorithm>
#include <cstdio>

#include "engine/byte_order.h"
#include "engine/lzma/liblzma_source.h"
#include "engine/registration.h"
#include "engine/sevenz/handler.h"
#include "engine/lzma/lzma2_format.h"

namespace NEngine {
namespace NSevenZip {
namespace {

// Sizes print as the power of two when they are one, else with a unit.
std::string SizeText(uint64_t size) {
  char buf[32];
  for (unsigned i = 0; i < 64; i++)
    if (size == (static_cast<uint64_t>(1) << i)) {
      std::snprintf(buf, sizeof(buf), "%u", i);
      return buf;
    }
  // Takes the largest unit that divides the size: 3 << 20 gives "3m", 6144 gives "6k" and 1536
  // stays "1536". Zero is no power of two but divides evenly, so it gives "0m".
  if (size % (1 << 20) == 0)
    std::snprintf(buf, sizeof(buf), "%llum", static_cast<unsigned long long>(size >> 20));
  else if (size % (1 << 10) == 0)
    std::snprintf(buf, sizeof(buf), "%lluk", static_cast<unsigned long long>(size >> 10));
  else
    std::snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>(size));
  return buf;
}

// The length of Props is tested before each read, so a coder with missing or short properties gets
// its name alone.
std::string CoderText(const CCoderInfo &c) {
  const CCodecRegistration *codec = FindCodec(c.MethodId, false);
  std::string text;
  if (codec) {
    text = codec->Name;
  } else {
    char buf[24];
    // A method without a registered codec shows its id in hex, at most 16 digits.
    std::snprintf(buf, sizeof(buf), "%llX", static_cast<unsigned long long>(c.MethodId));
    text = buf;
  }
  const std::vector<uint8_t> &p = c.Props;
  if (c.MethodId == NMethodId::kLzma && p.size() >= 5) {
    // The dictionary size follows the first property byte as four little-endian bytes: 00 00 00 01
    // is 1 << 24 and gives ":24".
    text += ':' + SizeText(GetUi32(&p[1]));
  } else if (c.MethodId == NMethodId::kLzma2 && p.size() >= 1) {
    text += ':' + SizeText(Lzma2DictionarySize(p[0]));
  } else if (c.MethodId == NMethodId::kPpmd && p.size() >= 5) {
    // The order comes first, then the memory size: order 6 with 1 << 24 bytes gives ":o6:mem24".
    text += ":o" + std::to_string(p[0]) + ":mem" +
            SizeText(GetUi32(&p[1]));
  } else if (c.MethodId == NMethodId::kDelta && p.size() >= 1) {
    // The byte holds the distance less one, so 3 prints as ":4".
    text += ':' + std::to_string(p[0] + 1);
  } else if (c.MethodId == NMethodId::kAes && p.size() >= 1) {
    // The low six bits are the power of two of the key derivation rounds and the upper two are
    // flags: 0x53 & 0x3F is 19.
    text += ':' + std::to_string(p[0] & 0x3F);
  }
  return text;
}

}  // namespace

UString FolderMethodText(const CFolder &folder) {
  std::string text;
  for (const CCoderInfo &c : folder.Coders) {
    if (!text.empty())
      text += ' ';
    text += CoderText(c);
  }
  return AsciiToU(text);
}

UString ArchiveMethodText(const std::vector<CFolder> &folders) {
  std::vector<std::string> seen;
  std::string text;
  for (const CFolder &folder : folders)
    for (const CCoderInfo &c : folder.Coders) {
      const std::string coder = CoderText(c);
      // Compares whole texts, not method ids: "LZMA:24" and "LZMA:20" are both listed, while a
      // second "LZMA:24" is dropped.
      if (std::find(seen.begin(), seen.end(), coder) != seen.end())
        continue;
      seen.push_back(coder);
      if (!text.empty())
        text += ' ';
      text += coder;
    }
  return AsciiToU(text);
}

}  // namespace NSevenZip
}  // namespace NEngine
