// FILETIME conversions and the times this layer applies to real files:
// deferred file times on Close, folder times, times in lookups.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "extract/file_io.h"
#include "extract/file_system.h"
#include "tests/extract/file_test_helpers.h"
#include "tests/support/test_support.h"

using namespace NWindows::NFile;
using sfxtest::Wide;

namespace {

// 1970-01-01 00:00:00 UTC as a FILETIME: the documented epoch difference.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
// FILETIME counts steps of 100 nanoseconds, so ten million of them make a second.
constexpr uint64_t kTicks = 10000000;

// timegm takes the fields as UTC, so the expected values do not shift with the machine's time
// zone; struct tm counts years from 1900 and months from 0.
int64_t UtcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t));
}

// The sum is signed so that times before 1970 work: -1 second gives 116444735990000000.
uint64_t FileTimeOf(int64_t unixSeconds) {
  return static_cast<uint64_t>(static_cast<int64_t>(kUnixEpochAsFileTime) + unixSeconds * static_cast<int64_t>(kTicks));
}

TEST(TimeConversionTest, RepresentableTimesRoundTrip) {
  const int64_t times[] = {
      UtcSeconds(1970, 1, 1),
      UtcSeconds(2000, 2, 29, 12, 30, 5),
      UtcSeconds(2038, 1, 19, 3, 14, 8),  // past the signed 32-bit limit
      UtcSeconds(2106, 2, 7, 6, 28, 15),  // the last second that fits
  };
  for (const int64_t s : times) {
    EXPECT_EQ(UnixSecondsToFileTime(static_cast<uint32_t>(s)), FileTimeOf(s)) << s;
    uint32_t back = 0;
    // Fractions of a second are dropped.
    ASSERT_TRUE(FileTimeToUnixSeconds(FileTimeOf(s) + kTicks - 1, back)) << s;
    // The added kTicks - 1 is 0.9999999 seconds, so rounding would give s + 1. The last entry is
    // 4294967295, the largest uint32_t, and the fraction must not push it out of range.
    EXPECT_EQ(back, static_cast<uint32_t>(s));
  }
}

TEST(TimeConversionTest, TimesOutsideTheUnsignedRangeFail) {
  // The first and fourth entries lie one second outside the range, at -1 and 4294967296; the
  // others are far away, up to the largest 64-bit value.
  const uint64_t times[] = {
      FileTimeOf(UtcSeconds(1969, 12, 31, 23, 59, 59)),
      FileTimeOf(UtcSeconds(1900, 1, 1)),
      0,  // 1601
      FileTimeOf(UtcSeconds(2106, 2, 7, 6, 28, 16)),
      FileTimeOf(UtcSeconds(2200, 1, 1)),
      ~0ULL,
  };
  for (const uint64_t ft : times) {
    // A failed conversion must leave the caller's variable as it was, which this recognisable
    // value shows.
    uint32_t seconds = 12345;
    EXPECT_FALSE(FileTimeToUnixSeconds(ft, seconds)) << ft;
    EXPECT_EQ(seconds, 12345u);
  }
}

// Reads through lstat, so for a link these are the link's own times and not those of its target.
struct timespec Mtime(const std::string &p) { return filetest::Lstat(p).st_mtim; }
struct timespec Atime(const std::string &p) { return filetest::Lstat(p).st_atim; }
// Nanoseconds count too, which tells an untouched time from one rewritten in whole seconds.
bool Same(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Dates a path with exact values, nanoseconds included.
void SetExactTimes(const std::string &path, timespec access, timespec modification) {
  // utimensat expects the access time first and the modification time second; the flag makes it
  // date a link itself.
  const timespec times[2] = {access, modification};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(OutFileTimesTest, OnlyModificationPendingKeepsAccessTimeExactly) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "f";
  sfxtest::WriteFile(path, "old");
  // The nanoseconds are the real test here: an access time passed through whole seconds and
  // written back would lose 123456789.
  const timespec access = {UtcSeconds(2001, 5, 5), 123456789};
  SetExactTimes(path, access, {UtcSeconds(2002, 1, 1), 0});

  NIO::COutFile file;
  ASSERT_TRUE(file.Open(Wide(path), NIO::NDisposition::kOpenExisting));
  uint32_t written = 0;
  ASSERT_TRUE(file.Write("new", 3, written));
  const int64_t wanted = UtcSeconds(2010, 7, 1, 8, 0, 0);
  const FILETIME modification = FILETIME::From(FileTimeOf(wanted));
  // The arguments are creation, access and modification time, and null leaves that time alone. The
  // value is kept until Close, so the access time must get through the closing step unchanged.
  ASSERT_TRUE(file.SetTimes(nullptr, nullptr, &modification));
  ASSERT_TRUE(file.Close());

  EXPECT_TRUE(Same(Atime(path), access));
  EXPECT_EQ(Mtime(path).tv_sec, wanted);
  EXPECT_EQ(sfxtest::ReadFile(path), "new");
}

TEST(OutFileTimesTest, DestructorAppliesPendingTimes) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "f";
  const int64_t a = UtcSeconds(1999, 1, 2), m = UtcSeconds(1998, 3, 4);
  {
    NIO::COutFile file;
    ASSERT_TRUE(file.Open(Wide(path), NIO::NDisposition::kCreateAlways));
    const FILETIME access = FILETIME::From(FileTimeOf(a));
    const FILETIME modification = FILETIME::From(FileTimeOf(m));
    ASSERT_TRUE(file.SetTimes(nullptr, &access, &modification));
  }
  // The block ended without a Close, so the destructor had to apply the pending times.
  EXPECT_EQ(Atime(path).tv_sec, a);
  EXPECT_EQ(Mtime(path).tv_sec, m);
}

TEST(OutFileTimesTest, UnconvertibleTimesLeaveWhatTheSystemGave) {
  // One date lies before 1970 and one after 2106, so neither fits in unsigned 32-bit seconds.
  const int64_t unconvertible[] = {UtcSeconds(1969, 7, 20), UtcSeconds(2200, 1, 1)};
  for (const int64_t when : unconvertible) {
    sfxtest::ScratchDir dir;
    const std::string path = dir / "f";
    NIO::COutFile file;
    ASSERT_TRUE(file.Open(Wide(path), NIO::NDisposition::kCreateAlways));
    uint32_t written = 0;
    ASSERT_TRUE(file.Write("data", 4, written));
    struct stat before;
    // Read after the last write, these are the times the system itself gave, and they must survive
    // Close to the nanosecond.
    ASSERT_EQ(fstat(file.Descriptor(), &before), 0);
    const FILETIME ft = FILETIME::From(FileTimeOf(when));
    // SetTimes and Close both still succeed: a date that does not fit is skipped and is not an
    // error.
    ASSERT_TRUE(file.SetTimes(&ft, &ft, &ft));
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(Same(Mtime(path), before.st_mtim)) << when;
    EXPECT_TRUE(Same(Atime(path), before.st_atim)) << when;
  }
}

TEST(SetDirTimesTest, GivenTimesAreSetOthersKept) {
  sfxtest::ScratchDir dir;
  const std::string d = dir / "d";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  // Different dates and nonzero nanoseconds make a swap of the two times visible, as well as a
  // rewrite in whole seconds.
  const timespec origAccess = {UtcSeconds(2003, 3, 3), 333};
  const timespec origModification = {UtcSeconds(2004, 4, 4), 444};
  const int64_t wanted = UtcSeconds(2020, 2, 2, 2, 2, 2);
  const FILETIME given = FILETIME::From(FileTimeOf(wanted));
  const FILETIME before1970 = FILETIME::From(FileTimeOf(UtcSeconds(1960, 1, 1)));

  struct Case {
    const FILETIME *access;
    const FILETIME *modification;
    bool accessSet;
    bool modificationSet;
  };
  // The fourth case pairs an access time from 1960 with a valid modification time: the first is
  // treated like a null pointer, and the second is still set.
  const Case cases[] = {
      {&given, &given, true, true},
      {nullptr, &given, false, true},
      {&given, nullptr, true, false},
      {&before1970, &given, false, true},
      {nullptr, nullptr, false, false},
  };
  for (const Case &c : cases) {
    // Every case changes the folder, so the original times are put back before the next one.
    SetExactTimes(d, origAccess, origModification);
    EXPECT_TRUE(SetDirTimes(Wide(d), &given, c.access, c.modification));
    const timespec a = Atime(d), m = Mtime(d);
    if (c.accessSet) {
      EXPECT_EQ(a.tv_sec, wanted);
    } else {
      EXPECT_TRUE(Same(a, origAccess));
    }
    if (c.modificationSet) {
      EXPECT_EQ(m.tv_sec, wanted);
    } else {
      EXPECT_TRUE(Same(m, origModification));
    }
  }
  // The result is true even when the folder does not exist, so it does not tell a caller whether
  // times were set.
  EXPECT_TRUE(SetDirTimes(Wide(dir / "missing"), nullptr, &given, &given));
}

TEST(SetDirTimesTest, ALinkIsDatedItselfNotItsTarget) {
  sfxtest::ScratchDir dir;
  sfxtest::ScratchDir outside;
  const timespec orig = {UtcSeconds(2005, 5, 5), 555};
  SetExactTimes(outside.path(), orig, orig);
  const std::string link = dir / "link";
  ASSERT_EQ(symlink(outside.path().c_str(), link.c_str()), 0);

  const int64_t wanted = UtcSeconds(2015, 1, 1);
  const FILETIME given = FILETIME::From(FileTimeOf(wanted));
  EXPECT_TRUE(SetDirTimes(Wide(link), nullptr, &given, &given));
  // Had the link been followed, its target would now carry the 2015 date; instead the link's own
  // time has it.
  EXPECT_TRUE(Same(Mtime(outside.path()), orig));
  EXPECT_TRUE(Same(Atime(outside.path()), orig));
  EXPECT_EQ(Mtime(link).tv_sec, wanted);
}

TEST(LookupTimesTest, TimesAreTheLow32BitsOfTheUnixTimes) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "f";
  sfxtest::WriteFile(path, "x");
  // This is 4133980799 seconds, past the signed 32-bit limit but below 4294967295, so it comes
  // back unchanged.
  const int64_t modification = UtcSeconds(2100, 12, 31, 23, 59, 59);
  const int64_t access = UtcSeconds(1969, 12, 31, 23, 59, 59);  // -1: wraps to 0xFFFFFFFF
  SetExactTimes(path, {access, 0}, {modification, 0});
  CFileInfo info;
  ASSERT_TRUE(FindFile(Wide(path), false, info));
  EXPECT_EQ(info.ModificationTime.Value(), FileTimeOf(modification));
  // -1 cut to 32 bits is 4294967295, so the lookup reports a time in 2106 instead of 1969.
  EXPECT_EQ(info.AccessTime.Value(), FileTimeOf(0xFFFFFFFFLL));
  // CreationTime is filled from st_ctime, the last status change. utimensat cannot set that one,
  // so the expected value is read back from the file.
  EXPECT_EQ(info.CreationTime.Value(),
            UnixSecondsToFileTime(static_cast<uint32_t>(filetest::Lstat(path).st_ctime)));
}

}  // namespace
