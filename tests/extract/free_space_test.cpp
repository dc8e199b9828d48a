// The free-space check before extraction: its size texts and the space a
// real file system reports (the refusal itself is tested end to end).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "extract/free_space.h"
#include "tests/support/test_support.h"

namespace {

using sfxtest::Wide;

TEST(FreeSpace, SizesForPeople) {
  const struct {
    uint64_t bytes;
    const wchar_t *text;
  } cases[] = {
      {0, L"0 bytes"},
      {10239, L"10239 bytes"},
      {10240, L"10.0 KiB"},
      {3u << 20, L"3.0 MiB"},
      {(5ull << 30) + (1ull << 29), L"5.5 GiB"},
      {~0ull, L"16.0 EiB"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SizeForPeople(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(NotEnoughSpaceText(L"/tmp/trvAbc123/", 3u << 20, 1000),
            L"Not enough free space in /tmp/trvAbc123/: 3.0 MiB needed, 1000 bytes available.");
}

TEST(FreeSpace, ReportsWhatTheFileSystemHas) {
  sfxtest::ScratchDir dir;
  const std::string where = dir / "m";
  sfxtest::MakeDirs(where);
  if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << std::strerror(errno) << ")";
  struct Unmount {
    std::string where;
    ~Unmount() { umount2(where.c_str(), MNT_DETACH); }
  } unmount{where};
  uint64_t before = 0, after = 0;
  ASSERT_TRUE(FreeSpaceOf(Wide(where), before));
  EXPECT_GT(before, 1900000u);
  EXPECT_LE(before, 2u << 20);
  sfxtest::WriteFile(where + "/f", std::string(1 << 20, 'x'));
  ASSERT_TRUE(FreeSpaceOf(Wide(where), after));
  EXPECT_LE(after, before - (1u << 20));
  EXPECT_FALSE(FreeSpaceOf(Wide(dir / "missing"), after));
}

}  // namespace
