// A minimal 7z writer for the tests: one file in one folder whose coder
// graph and packed streams the caller supplies already encoded. Used for
// methods no independent tool on this machine writes (BCJ2).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coderstest {

struct CTestCoder {
  std::vector<uint8_t> id;
  uint32_t numInStreams = 1;   // packed side
  uint32_t numOutStreams = 1;  // unpacked side
  std::vector<uint8_t> props;
};

struct CTestFolder {
  std::vector<CTestCoder> coders;
  // (in-stream index, out-stream index): the out stream feeds the in stream.
  std::vector<std::pair<uint32_t, uint32_t>> bindPairs;
  std::vector<uint32_t> packedInStreams;  // in-stream index of each packed stream
  std::vector<uint64_t> unpackSizes;      // one per out stream, in coder order
};

// The whole archive: signature header, packed streams, then the header
// naming one file `name` whose content is `content`.
std::string Write7z(const CTestFolder &folder, const std::vector<std::string> &packedStreams,
                    const std::string &name, const std::string &content);

}  // namespace coderstest
