// A small BCJ2 encoder for the tests (no independent tool here writes
// BCJ2). Its output is checked by bsdtar before our decoder is tested on it.
#pragma once

#include <string>

namespace coderstest {

struct CBcj2Streams {
  std::string main;  // code with converted operands removed
  std::string call;  // absolute targets of converted E8, big-endian
  std::string jump;  // absolute targets of converted E9 and 0F 8x
  std::string rc;    // range-coded "converted" decisions
};

// Converts every candidate whose operand's top byte is 00 or FF (a near
// target), as x86 encoders commonly do.
CBcj2Streams Bcj2Encode(const std::string &code);

}  // namespace coderstest
