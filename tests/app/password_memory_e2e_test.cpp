// The password's copies on the way to key derivation are wiped once the
// extraction is over: while the program runs, the installer's memory holds
// no wide (UTF-32) or UTF-16 form of the password (read through
// /proc/<pid>/mem).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/installer_test.h"

namespace {

using namespace sfxtest;

// Every readable mapping of the process, concatenated region by region;
// returns how many bytes were read.
size_t CountInMemory(int pid, const std::string &needle, size_t &bytesRead) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  size_t found = 0;
  bytesRead = 0;
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.empty() || perms[0] != 'r' || line.find("[vvar") != std::string::npos)
      continue;
    const uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    std::string data(static_cast<size_t>(end - start), '\0');
    mem.clear();
    mem.seekg(static_cast<std::streamoff>(start));
    mem.read(&data[0], static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(mem.gcount()));
    bytesRead += data.size();
    for (size_t at = data.find(needle); at != std::string::npos; at = data.find(needle, at + 1))
      found++;
  }
  return found;
}

// The text in a little-endian form of width bytes per character (2: the
// engine's UTF-16, 4: the stub's wide strings).
std::string Widened(const std::string &ascii, size_t width) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.append(width - 1, '\0');
  }
  return out;
}

using PasswordMemory = InstallerTest;

TEST_F(PasswordMemory, NoWideOrUtf16CopyOutlivesTheExtraction) {
  // The program holds the installer in its wait until it is released.
  WriteFile(payload() + "/setup",
            "#!/bin/sh\nr=\"$SFX_RECORD_DIR\"\ntouch \"$r/started\"\n"
            "for i in $(seq 600); do [ -e \"$r/release\" ] && exit 0; sleep 0.1; done\nexit 9\n",
            0755);
  WriteFile(payload() + "/data.txt", TextBytes(20000, 4));
  const std::string password = "Zq7-Unique-Secret-41x";
  MakeArchivePy7zr(dir_ / "e.7z", payload(), "lzma2", password, true);
  WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "e.7z"));

  auto proc = Start({"-s", "-k=" + password});
  ASSERT_TRUE(WaitUntil([this] { return Exists(rec() + "/started"); }, 60000)) << Output();
  size_t bytesRead = 0;
  const size_t utf16Copies = CountInMemory(proc->Pid(), Widened(password, 2), bytesRead);
  const size_t wideCopies = CountInMemory(proc->Pid(), Widened(password, 4), bytesRead);
  // The scan really read the process: the command line's own copy is there.
  const size_t narrow = CountInMemory(proc->Pid(), "-k=" + password, bytesRead);
  WriteFile(rec() + "/release", "");
  EXPECT_EQ(proc->Wait(60000), 0);
  EXPECT_GT(bytesRead, 1000000u);
  EXPECT_GE(narrow, 1u) << "the scan found not even the argument";
  EXPECT_EQ(utf16Copies, 0u) << "UTF-16 copies of the password left in the installer's memory";
  EXPECT_EQ(wideCopies, 0u) << "wide copies of the password left in the installer's memory";
}

}  // namespace
