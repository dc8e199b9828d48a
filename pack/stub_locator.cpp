/*
 * Finds the stub to build on and loads it. LocateStub returns a given path unchanged or tries the
 * candidates in order; LoadStub then reads the file and rejects what is not a bare stub.
 */
#include "pack/stub_locator.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "common/config_markers.h"
#include "pack/file_util.h"
#include "pack/pack_error.h"

namespace {

// Where the package installs the portable stub.
const char kInstalledStub[] = "/usr/lib/tarvelle/trsfx";

bool IsFile(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

size_t CountOccurrences(const std::string &hay, const std::string &needle) {
  size_t count = 0;
  // Moving on by one byte also counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1))
    count++;
  return count;
}

// The places looked at, in order, for a tool at exePath.
std::vector<std::string> StubCandidates(const std::string &exePath) {
  const std::string exeDir = DirectoryOf(exePath);
  std::vector<std::string> candidates = {exeDir + "/trsfx", exeDir + "/../lib/tarvelle/trsfx"};
#ifndef SFX_PACK_FOR_PACKAGE
  candidates.push_back(std::string(SFX_SOURCE_DIR) + "/dist/trsfx");
  candidates.push_back(exeDir + "/../app/trsfx");
#endif
  candidates.push_back(kInstalledStub);
  return candidates;
}

}  // namespace

std::string LocateStub(const std::string &given) {
  // Not checked here; a wrong path shows up when LoadStub reads it.
  if (!given.empty())
    return given;
  const std::vector<std::string> candidates = StubCandidates(OwnExecutablePath());
  std::string looked;
  for (const std::string &c : candidates) {
    if (IsFile(c)) {
      char resolved[PATH_MAX];
      // Removes the ".." parts and links from the path; if that fails, the candidate is used as it
      // stands.
      return realpath(c.c_str(), resolved) ? std::string(resolved) : c;
    }
    looked += (looked.empty() ? "" : ", ") + c;
  }
  ThrowPackError("no stub found (looked for " + looked + "): build one or give --stub PATH");
}

std::string LoadStub(const std::string &path) {
  std::string stub = ReadWholeFile(path);
  // 64 bytes is the size of a 64-bit ELF header. The literal is split because the E would
  // otherwise be read as another hex digit of the escape.
  if (stub.size() < 64 || stub.compare(0, 4, "\x7F" "ELF") != 0)
    ThrowPackError("stub " + path + " is not an ELF program");
  // The marker is built with its explicit size, not up to a terminating zero.
  const size_t markers = CountOccurrences(stub, std::string(kConfigStartMarker, kConfigStartMarkerSize));
  if (markers == 0)
    ThrowPackError("stub " + path + " is not a Tarvelle stub (no configuration marker)");
  if (markers > 1)
    ThrowPackError("stub " + path + " already carries a configuration block (an installer, not a stub?)");
  return stub;
}
