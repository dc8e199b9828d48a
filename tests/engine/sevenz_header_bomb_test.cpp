// Header bombs: archives of a few KiB whose LZMA-packed header declares
// millions of items or streams. Opening one gives a clean headers error
// without the memory the declaration asks for; honest archives with many
// items still open.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace sevenztest {
namespace {

std::string Bomb(const std::string &kind, uint64_t count) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "bomb.7z";
  const auto made = sfxtest::Run({sfxtest::SystemPython(), sfxtest::SourceDir() + "/tests/support/raw7z.py",
                                  path, "--bomb", kind, std::to_string(count)});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return sfxtest::ReadFile(path);
}

long OwnRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0)
      return std::stol(line.substr(6));
  return -1;
}

// Opens the bytes in a child process; its peak resident memory above what
// this process had when it forked, in MiB (the child starts with less, as
// it shares file-backed pages lazily), or nothing when the open did not end
// in a headers error with no items.
std::optional<long> OpenGrowthMiB(const std::string &bytes) {
  const long baseKiB = OwnRssKiB();
  const pid_t pid = fork();
  if (pid == 0) {
    CMyComPtr<IInArchive> handler;
    const HRESULT res = OpenBytes(handler, bytes);
    const bool clean = res == S_FALSE && (ErrorFlags(handler) & NArcErrorFlags::kHeadersError) != 0 &&
                       ItemCount(handler) == 0;
    _exit(clean ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return std::max(0L, usage.ru_maxrss - baseKiB) / 1024;
}

struct BombCase {
  const char *kind;
  uint64_t count;
};

class HeaderBomb : public ::testing::TestWithParam<BombCase> {};

TEST_P(HeaderBomb, FailsCleanlyWithoutTheDeclaredMemory) {
  const std::string bytes = Bomb(GetParam().kind, GetParam().count);
  ASSERT_LT(bytes.size(), 64u << 10);
  const std::optional<long> growth = OpenGrowthMiB(bytes);
  ASSERT_TRUE(growth) << "the open did not fail with a headers error";
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own memory is no measure
  EXPECT_LT(*growth, 64) << "MiB of resident memory for a " << bytes.size() << "-byte archive";
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeaderBomb,
                         ::testing::Values(BombCase{"items", 60000000}, BombCase{"pack-streams", 16000000}),
                         [](const ::testing::TestParamInfo<BombCase> &info) {
                           std::string name = info.param.kind;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// The same shapes at honest scale open and list every item.
TEST(HeaderBomb, ManyItemsWithinTheBudgetStillOpen) {
  for (const uint32_t count : {1u, 1000u, 100000u}) {
    SCOPED_TRACE(count);
    CMyComPtr<IInArchive> handler;
    ASSERT_EQ(OpenBytes(handler, Bomb("items", count)), S_OK);
    EXPECT_EQ(ErrorFlags(handler), 0u);
    ASSERT_EQ(ItemCount(handler), count);
    EXPECT_TRUE(ItemBool(handler, count - 1, kpidIsDir));
  }
}

}  // namespace
}  // namespace sevenztest
