/*
 * Assembles a whole 7z archive as one string. The packed streams are joined as given, then the
 * header is written property by property in the fixed order a 7z reader expects, with the folder's
 * coder graph inside it. The start header stands first in the result but is built last, since it
 * is computed from the finished header.
 */
#include "tests/engine/coders_7z_writer.h"

#include "tests/engine/sevenz_test_bytes.h"

namespace coderstest {

using namespace sevenztest;

namespace {

void PutFolder(std::string &h, const CTestFolder &f) {
  PutNumber(h, f.coders.size());
  for (const CTestCoder &c : f.coders)
    PutCoder(h, std::string(c.id.begin(), c.id.end()), std::string(c.props.begin(), c.props.end()),
             c.numInStreams, c.numOutStreams);
  for (const auto &bp : f.bindPairs) {
    PutNumber(h, bp.first);
    PutNumber(h, bp.second);
  }
  // With a single packed stream the format stores no index: the reader takes the one in-stream
  // that no bind pair feeds.
  if (f.packedInStreams.size() > 1)
    for (uint32_t index : f.packedInStreams)
      PutNumber(h, index);
}

}  // namespace

std::string Write7z(const CTestFolder &folder, const std::vector<std::string> &packedStreams,
                    const std::string &name, const std::string &content) {
  std::string packed;
  for (const std::string &s : packedStreams)
    packed += s;

  std::string h;
  h.push_back(kIdHeader);
  h.push_back(kIdMainStreamsInfo);
  h.push_back(kIdPackInfo);
  PutNumber(h, 0);
  PutNumber(h, packedStreams.size());
  h.push_back(kIdSize);
  for (const std::string &s : packedStreams)
    PutNumber(h, s.size());
  h.push_back(kIdEnd);
  h.push_back(kIdUnpackInfo);
  h.push_back(kIdFolder);
  PutNumber(h, 1);
  h.push_back(0);  // not external
  PutFolder(h, folder);
  h.push_back(kIdCodersUnpackSize);
  for (uint64_t size : folder.unpackSizes)
    PutNumber(h, size);
  h.push_back(kIdEnd);
  h.push_back(kIdSubStreamsInfo);
  h.push_back(kIdCrc);
  h.push_back(1);  // all defined
  PutU32(h, Crc(content));
  h.push_back(kIdEnd);
  h.push_back(kIdEnd);
  h.push_back(kIdFilesInfo);
  PutNumber(h, 1);
  h.push_back(kIdName);
  // Property size in bytes: the external flag plus two per UTF-16 unit, terminator included. For
  // code.bin that is 1 + 2 * 9 = 19.
  PutNumber(h, 1 + 2 * (name.size() + 1));
  h.push_back(0);  // not external
  for (char c : name) {  // ASCII names only
    h.push_back(c);
    h.push_back(0);
  }
  h.append(2, '\0');
  h.push_back(kIdEnd);
  h.push_back(kIdEnd);
  return StartHeader(packed.size(), h) + packed + h;
}

}  // namespace coderstest
