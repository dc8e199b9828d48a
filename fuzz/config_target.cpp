// Fuzz target: the configuration block. The bytes are the own file's
// contents: the block is searched in them (as the stub searches its own
// file), and the bytes themselves are parsed as configuration text and
// looked up as the stub looks up its keys.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "config/config_block.h"

namespace {

void ParseAndLookUp(const AString &text) {
  std::vector<CConfigPair> pairs;
  if (!ParseConfigText(text, pairs))
    return;
  for (const wchar_t *key : {L"Title", L"BeginPrompt", L"RunProgram", L"Progress", L"Directory"})
    GetConfigValue(pairs, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const AString bytes(reinterpret_cast<const char *>(data), size);
  ParseAndLookUp(bytes);
  UString wide;
  Utf8ToWide(bytes, wide);

  const int fd = memfd_create("config", MFD_CLOEXEC);
  if (fd < 0)
    return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    AString text;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ReadConfigBlock(UString(path.begin(), path.end()), text))
      ParseAndLookUp(text);
  }
  close(fd);
  return 0;
}
