// The free-space check before extraction: its size texts, the space a
// real file system reports, and the driver refusing an archive that does
// not fit on a small tmpfs before it writes anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>

#include "extract/free_space.h"
#include "tests/extract/frontend_support.h"
#include "tests/support/test_support.h"
#include "tests/support/ext4_mount.h"
#include "tests/support/tmpfs_mount.h"

namespace {

using sfxtest::Wide;

// Tests the space check made before extraction: the wording of sizes, the free bytes reported for
// a mounted file system, and the driver's refusal. Small tmpfs and ext4 mounts give known limits,
// and a test skips itself where mounting fails. The driver tests pack random data into an archive,
// extract it through a recording front end, and expect ENOSPC, a message that names the folder,
// and no item started. One further run turns the check off and lets the disk fill up.
TEST(FreeSpace, SizesForPeople) {
  // Sizes stay in bytes up to 10239 and then use units of 1024 with one decimal: 5 GiB plus half a
  // GiB is 5.5 GiB, and the largest uint64_t, one byte short of 16 EiB, rounds to 16.0.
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
  sfxtest::TmpfsMount mount(where, "size=2m");
  if (!mount.mounted())
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << mount.error() << ")";
  uint64_t before = 0, after = 0;
  ASSERT_TRUE(FreeSpaceOf(Wide(where), before));
  // A range is checked because the file system may use some of its 2097152 bytes itself.
  EXPECT_GT(before, 1900000u);
  EXPECT_LE(before, 2u << 20);
  sfxtest::WriteFile(where + "/f", std::string(1 << 20, 'x'));
  ASSERT_TRUE(FreeSpaceOf(Wide(where), after));
  // At least the file's 1 MiB must be gone; the file system may have taken more for its own
  // records.
  EXPECT_LE(after, before - (1u << 20));
  EXPECT_FALSE(FreeSpaceOf(Wide(dir / "missing"), after));
}

TEST(FreeSpace, DriverRefusesAnArchiveThatDoesNotFitBeforeWritingAnything) {
  sfxtest::ScratchDir dir;
  const std::string tiny = dir / "tiny";
  sfxtest::TmpfsMount mount(tiny, "size=1m");
  if (!mount.mounted())
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << mount.error() << ")";
  sfxtest::MakeDirs(dir / "src");
  // This file alone would fit, so a refusal before it is started shows that the total is checked
  // first.
  sfxtest::WriteFile(dir / "src/a-small", "small");
  sfxtest::WriteFile(dir / "src/big", sfxtest::RandomBytes(3 << 20, 2));
  sfxtest::MakeArchivePy7zr(dir / "a.7z", dir / "src", "copy");

  CMyComPtr<fe::RecordingUi> ui(new fe::RecordingUi);
  UString message;
  EXPECT_EQ(fe::Extract({dir / "a.7z"}, tiny, *ui, &message), HresultFromErrno(ENOSPC));
  const std::string text = sfxtest::Narrow(message);
  EXPECT_EQ(text.rfind("Not enough free space in " + tiny, 0), 0u) << text;
  // The two files need 3145728 + 5 bytes, which is still shown as 3.0 MiB.
  EXPECT_NE(text.find(": 3.0 MiB needed, "), std::string::npos) << text;
  EXPECT_TRUE(ui->ItemStarts.empty()) << "an item was started";
  EXPECT_TRUE(sfxtest::ListDir(tiny).empty());

  // Without the check the disk fills up, and the result says so.
  CExtractSettings settings = InstallerExtractSettings(Wide(tiny));
  settings.CheckFreeSpace = false;
  CMyComPtr<fe::RecordingUi> unchecked(new fe::RecordingUi);
  // The outcome is read from the recorded ExtractDone call below, which must carry ENOSPC.
  fe::Extract({dir / "a.7z"}, tiny, *unchecked, &message, &settings);
  EXPECT_FALSE(unchecked->ItemStarts.empty());
  const std::vector<std::string> &calls = unchecked->Calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ExtractDone " + fe::Hex(HresultFromErrno(ENOSPC))),
            calls.end());
}

// A file system that keeps half its blocks for root: an install run as
// root must not count them, nor fill them.
TEST(FreeSpace, NeverCountsTheBlocksReservedForRoot) {
  sfxtest::ScratchDir dir;
  const std::string disk = dir / "disk";
  sfxtest::Ext4Mount mount(disk, 16, 50);
  if (!mount.mounted())
    GTEST_SKIP() << "cannot mount an ext4 image here: " << mount.error();
  struct statvfs st {};
  ASSERT_EQ(statvfs(disk.c_str(), &st), 0);
  // f_bavail leaves the reserved blocks out, while f_bfree includes them; both count in units of
  // f_frsize.
  const uint64_t unprivileged = uint64_t(st.f_bavail) * st.f_frsize;
  // The archive below exceeds the unprivileged space by 2 MiB, so with over 6 MiB in reserve it
  // would fit if those blocks were counted, and a refusal shows that they are not.
  ASSERT_GT(uint64_t(st.f_bfree) * st.f_frsize, unprivileged + (6u << 20)) << "no reserve to test with";
  uint64_t reported = 0;
  ASSERT_TRUE(FreeSpaceOf(Wide(disk), reported));
  EXPECT_EQ(reported, unprivileged);

  // An archive that fits only into the reserve is refused before writing.
  sfxtest::MakeDirs(dir / "src");
  sfxtest::WriteFile(dir / "src/big", sfxtest::RandomBytes(unprivileged + (2u << 20), 3));
  sfxtest::MakeArchivePy7zr(dir / "a.7z", dir / "src", "copy");
  CMyComPtr<fe::RecordingUi> ui(new fe::RecordingUi);
  UString message;
  EXPECT_EQ(fe::Extract({dir / "a.7z"}, disk + "/out", *ui, &message), HresultFromErrno(ENOSPC));
  // The target is a folder below the mount point, so only the start of the message, up to the
  // mount path, is compared.
  EXPECT_EQ(sfxtest::Narrow(message).rfind("Not enough free space in " + disk, 0), 0u) << sfxtest::Narrow(message);
  EXPECT_TRUE(ui->ItemStarts.empty()) << "an item was started";
}

}  // namespace
