// Splits x86 code into the four BCJ2 streams with the engine tests' BCJ2
// encoder, for mixed7z.py (no independent tool here writes BCJ2).
//   bcj2_streams CODE_FILE PREFIX   writes PREFIX.main .call .jump .rc
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tests/engine/coders_bcj2_encoder.h"

namespace {

bool WriteFile(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: bcj2_streams CODE_FILE PREFIX\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  const coderstest::CBcj2Streams s = coderstest::Bcj2Encode(code);
  const std::string prefix = argv[2];
  const bool ok = WriteFile(prefix + ".main", s.main) && WriteFile(prefix + ".call", s.call) &&
                  WriteFile(prefix + ".jump", s.jump) && WriteFile(prefix + ".rc", s.rc);
  if (!ok) {
    std::cerr << "cannot write " << prefix << ".*\n";
    return 1;
  }
  return 0;
}
