// File handles on real files: dispositions, link descriptors, seeks,
// lengths, closed handles, large writes (made in pieces), a disk that
// fills mid-write, and that nothing is written through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "extract/file_io.h"
#include "extract/file_system.h"
#include "tests/extract/file_test_helpers.h"
#include "tests/support/test_support.h"
#include "tests/support/tmpfs_mount.h"

using namespace NWindows::NFile;
using namespace NWindows::NFile::NIO;
using sfxtest::Wide;

namespace {

// Reads from the current position until a read returns nothing, so a test can also use it to see
// where a seek ended up.
std::string ReadAll(CFileBase &file) {
  std::string out;
  char buf[7];  // small, to exercise partial reads
  for (;;) {
    // Resetting the count each round ends the loop if a read fails without setting it; EXPECT_TRUE
    // alone would not stop the loop.
    uint32_t n = 0;
    EXPECT_TRUE(file.Read(buf, sizeof(buf), n));
    if (n == 0)
      return out;
    out.append(buf, n);
  }
}

class LinkDescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sfxtest::WriteFile(dir_ / "real", "the real contents");
    // The target is relative, so it is resolved from the link's own directory and names the file
    // written just above.
    ASSERT_EQ(symlink(kTarget, (dir_ / "link").c_str()), 0);
  }
  // The tests below rely on these four characters: the length 4, the seek positions and the
  // remaining texts are all counted from them.
  static constexpr const char *kTarget = "real";
  sfxtest::ScratchDir dir_;
};

TEST_F(LinkDescriptorTest, LinkIsReadAsItsTargetText) {
  CInFile file;
  // With false as the second argument the link itself is opened. The handle then serves the target
  // text and reports a marker value in place of a system descriptor.
  ASSERT_TRUE(file.Open(Wide(dir_ / "link"), false));
  EXPECT_EQ(file.Descriptor(), CFileBase::kLinkDescriptor);
  uint64_t length = 0;
  ASSERT_TRUE(file.GetLength(length));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(ReadAll(file), kTarget);
  // Starting at 1 shows that a read at the end of the text succeeds and sets the count to 0
  // itself.
  uint32_t n = 1;
  char c;
  EXPECT_TRUE(file.Read(&c, 1, n));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());

  // Following the link reads the file it names.
  CInFile followed;
  ASSERT_TRUE(followed.Open(Wide(dir_ / "link"), true));
  EXPECT_GE(followed.Descriptor(), 0);
  EXPECT_EQ(ReadAll(followed), "the real contents");
}

TEST_F(LinkDescriptorTest, SeeksStayInsideTheTargetText) {
  // Origins 0, 1 and 2 count from the start, the current position and the end. From position 1 in
  // "real", offset 1 with origin 1 gives 2 and leaves "al"; offset -1 with origin 2 gives 4 - 1 =
  // 3 and leaves "l". A result below 0 is refused, while one past the end becomes 4.
  struct Case {
    int64_t offset;
    uint32_t origin;
    bool ok;
    uint64_t position;    // new position when ok
    std::string rest;     // what a read then returns
  };
  // Each case starts at position 1.
  const Case cases[] = {
      {2, 0, true, 2, "al"},
      {100, 0, true, 4, ""},  // clamped to the end of the text
      {1, 1, true, 2, "al"},
      {-1, 1, true, 0, "real"},
      {-2, 1, false, 0, ""},
      {-1, 2, true, 3, "l"},
      {5, 2, true, 4, ""},
      {-5, 2, false, 0, ""},
      {-1, 0, false, 0, ""},
      {0, 3, false, 0, ""},
  };
  for (const Case &c : cases) {
    CInFile file;
    ASSERT_TRUE(file.Open(Wide(dir_ / "link"), false));
    uint64_t pos = 99;
    // Starting at 1 and not at 0 makes origins 0 and 1 give different results, and lets "eal"
    // prove that a failed seek moved nothing.
    ASSERT_TRUE(file.Seek(1, 0, pos));
    errno = 0;
    EXPECT_EQ(file.Seek(c.offset, c.origin, pos), c.ok) << c.offset << "/" << c.origin;
    if (c.ok) {
      EXPECT_EQ(pos, c.position) << c.offset << "/" << c.origin;
      EXPECT_EQ(ReadAll(file), c.rest) << c.offset << "/" << c.origin;
    } else {
      EXPECT_EQ(errno, EINVAL) << c.offset << "/" << c.origin;
      EXPECT_EQ(ReadAll(file), "eal") << "a failed seek keeps the position";
    }
  }
}

// A link inside the output folder that points outside it.
class WriteThroughLinkTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  sfxtest::ScratchDir out_;
  sfxtest::ScratchDir outside_;
};

TEST_P(WriteThroughLinkTest, OutputFileIsNeverOpenedThroughALink) {
  const uint32_t disposition = GetParam();
  sfxtest::WriteFile(outside_ / "victim", "original", 0644);
  ASSERT_EQ(symlink((outside_ / "victim").c_str(), (out_ / "existing").c_str()), 0);
  // This link has no target yet. Creating a file through it would make "planted" outside the
  // output folder, which the last check rules out.
  ASSERT_EQ(symlink((outside_ / "planted").c_str(), (out_ / "dangling").c_str()), 0);

  for (const char *name : {"existing", "dangling"}) {
    COutFile file;
    errno = 0;
    EXPECT_FALSE(file.Open(Wide(out_ / name), disposition)) << name;
    // open reports ELOOP when it is told not to follow links and EEXIST when it must create a new
    // file, so the reason depends on the disposition.
    EXPECT_TRUE(errno == ELOOP || errno == EEXIST) << name << ": " << errno;
    EXPECT_FALSE(file.IsOpen());
    uint32_t written = 0;
    // After a refused open the handle is closed, so even a caller that ignores the failure writes
    // nothing.
    EXPECT_FALSE(file.Write("evil", 4, written));
    EXPECT_TRUE(filetest::IsLink(out_ / name)) << name;
  }
  EXPECT_EQ(sfxtest::ReadFile(outside_ / "victim"), "original");
  EXPECT_EQ(filetest::PermBits(outside_ / "victim"), 0644u);
  EXPECT_FALSE(sfxtest::Exists(outside_ / "planted"));
}

INSTANTIATE_TEST_SUITE_P(AllDispositions, WriteThroughLinkTest,
                         ::testing::Values(NDisposition::kCreateNew, NDisposition::kCreateAlways,
                                           NDisposition::kOpenExisting, NDisposition::kOpenAlways),
                         [](const ::testing::TestParamInfo<uint32_t> &info) -> std::string {
                           // These names become part of the test names and must be unique. A
                           // further disposition in Values needs its own case, or it would share
                           // "OpenAlways" with kOpenAlways.
                           switch (info.param) {
                             case NDisposition::kCreateNew: return "CreateNew";
                             case NDisposition::kCreateAlways: return "CreateAlways";
                             case NDisposition::kOpenExisting: return "OpenExisting";
                             default: return "OpenAlways";
                           }
                         });

TEST(CreateTest, DispositionsOnExistingAndMissingFiles) {
  struct Case {
    uint32_t disposition;
    bool existing;
    bool ok;
    int expectedErrno;
    // If the open is refused, this is instead what the path must still hold; it stays empty where
    // there is no file.
    std::string afterWrite;  // "XY" written at the start
  };
  // Only kCreateNew refuses an existing file and only kOpenExisting refuses a missing one. Where
  // an old file is opened, "XY" replaces its first two bytes and the rest stays: "abcdef" becomes
  // "XYcdef", even with kCreateAlways.
  const Case cases[] = {
      {NDisposition::kCreateNew, false, true, 0, "XY"},
      {NDisposition::kCreateNew, true, false, EEXIST, "abcdef"},
      {NDisposition::kCreateAlways, false, true, 0, "XY"},
      {NDisposition::kCreateAlways, true, true, 0, "XYcdef"},  // no truncation
      {NDisposition::kOpenExisting, false, false, ENOENT, ""},
      {NDisposition::kOpenExisting, true, true, 0, "XYcdef"},
      {NDisposition::kOpenAlways, false, true, 0, "XY"},
      {NDisposition::kOpenAlways, true, true, 0, "XYcdef"},
  };
  for (const Case &c : cases) {
    sfxtest::ScratchDir dir;
    const std::string path = dir / "f";
    if (c.existing)
      sfxtest::WriteFile(path, "abcdef", 0600);
    COutFile file;
    errno = 0;
    ASSERT_EQ(file.Open(Wide(path), c.disposition), c.ok) << c.disposition << "/" << c.existing;
    if (c.ok) {
      uint32_t n = 0;
      ASSERT_TRUE(file.Write("XY", 2, n));
      EXPECT_EQ(n, 2u);
      ASSERT_TRUE(file.Close());
      // Under umask 022 the mask is 0755, so 0066 & 0755 = 0044 and a new file gets 0644. An
      // existing file keeps the mode it had, so it is not checked.
      if (!c.existing) {
        // The owner always gets read and write; others what the umask leaves.
        EXPECT_EQ(filetest::PermBits(path), 0600u | (0066 & PermissionMask()));
      }
    } else {
      EXPECT_EQ(errno, c.expectedErrno);
    }
    // A file is there afterwards if it existed before or the open made one. A refused open of a
    // missing file must not leave an empty one behind.
    if (c.existing || c.ok) {
      EXPECT_EQ(sfxtest::ReadFile(path), c.afterWrite) << c.disposition << "/" << c.existing;
    } else {
      EXPECT_FALSE(sfxtest::Exists(path));
    }
  }
}

TEST(CreateTest, DrivePrefixIsDroppedAndReopenClosesFirst) {
  sfxtest::ScratchDir dir;
  sfxtest::WriteFile(dir / "a", "first");
  sfxtest::WriteFile(dir / "b", "second");
  CInFile file;
  ASSERT_TRUE(file.Open(Wide("c:" + (dir / "a")), false));
  // The system hands out the lowest free descriptor number, so the second open may well get this
  // number again. The check below therefore accepts an equal number as proof that the first was
  // closed.
  const int firstFd = file.Descriptor();
  ASSERT_TRUE(file.Open(Wide(dir / "b"), false));
  EXPECT_EQ(ReadAll(file), "second");
  // The first descriptor was closed by the second open.
  EXPECT_TRUE(firstFd == file.Descriptor() || fcntl(firstFd, F_GETFD) == -1);
}

TEST(ClosedHandleTest, OperationsFailWithEBADF) {
  CFileBase file;
  char buf[4];
  // The count starts at 7, so the check for 0 after the loop shows that failing calls clear it and
  // leave no stale count to be taken for data.
  uint32_t n = 7;
  uint64_t v = 0;
  const FILETIME ft = FILETIME::From(UnixSecondsToFileTime(1000));
  // Every operation needs an open handle, even a read of 0 bytes, which could otherwise pass as
  // trivially successful.
  const std::vector<std::pair<const char *, std::function<bool()>>> ops = {
      {"Read", [&] { return file.Read(buf, sizeof(buf), n); }},
      {"Read 0", [&] { return file.Read(buf, 0, n); }},
      {"Write", [&] { return file.Write(buf, sizeof(buf), n); }},
      {"Seek", [&] { return file.Seek(0, 0, v); }},
      {"GetLength", [&] { return file.GetLength(v); }},
      {"SetEndOfFile", [&] { return file.SetEndOfFile(); }},
      {"SetLength", [&] { return file.SetLength(1); }},
      {"SetTimes", [&] { return file.SetTimes(nullptr, &ft, &ft); }},
  };
  for (const auto &op : ops) {
    errno = 0;
    EXPECT_FALSE(op.second()) << op.first;
    EXPECT_EQ(errno, EBADF) << op.first;
  }
  EXPECT_EQ(n, 0u);
  // Closing a handle that was never opened counts as success, so cleanup code need not check
  // first.
  EXPECT_TRUE(file.Close());
}

TEST(SeekTest, DescriptorSeeksAndLengths) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "f";
  sfxtest::WriteFile(path, "0123456789");
  CInFile file;
  ASSERT_TRUE(file.Open(Wide(path), false));
  uint64_t pos = 0, length = 0;
  ASSERT_TRUE(file.Seek(3, 0, pos));
  EXPECT_EQ(pos, 3u);
  ASSERT_TRUE(file.GetLength(length));
  EXPECT_EQ(length, 10u);
  // Moving by 0 from the current position changes nothing and only reports where the handle
  // stands.
  ASSERT_TRUE(file.Seek(0, 1, pos));
  EXPECT_EQ(pos, 3u) << "GetLength keeps the position";
  // Two bytes before the end of ten is position 8, which the refused seeks below must leave
  // untouched.
  ASSERT_TRUE(file.Seek(-2, 2, pos));
  EXPECT_EQ(pos, 8u);
  // Origins beyond the three classic ones are refused (Linux would take 3
  // as SEEK_DATA and 4 as SEEK_HOLE).
  for (const uint32_t origin : {3u, 4u, 100u}) {
    errno = 0;
    EXPECT_FALSE(file.Seek(0, origin, pos)) << origin;
    EXPECT_EQ(errno, EINVAL);
  }
  // A target before the start of the file fails and does not become position 0.
  EXPECT_FALSE(file.Seek(-20, 0, pos));
  ASSERT_TRUE(file.Seek(0, 1, pos));
  EXPECT_EQ(pos, 8u);
}

TEST(SeekTest, SetLengthTruncatesAndExtendsAtTheNewEnd) {
  sfxtest::ScratchDir dir;
  const std::string path = dir / "f";
  COutFile file;
  ASSERT_TRUE(file.Open(Wide(path), NDisposition::kCreateNew));
  uint32_t n = 0;
  ASSERT_TRUE(file.Write("0123456789", 10, n));
  // Besides cutting the file from ten bytes to four, SetLength moves the position to the new end,
  // as the next seek shows.
  ASSERT_TRUE(file.SetLength(4));
  uint64_t pos = 0;
  ASSERT_TRUE(file.Seek(0, 1, pos));
  EXPECT_EQ(pos, 4u);
  ASSERT_TRUE(file.SetLength(6));
  ASSERT_TRUE(file.Close());
  // The bytes added by growing the file read as zero. The length 6 has to be given, since a string
  // built from the literal alone would stop at the first zero byte.
  EXPECT_EQ(sfxtest::ReadFile(path), std::string("0123\0\0", 6));
}

// Writes larger than the handle's own buffer are made in pieces: every
// byte lands once, in order, for sizes around the piece size.
TEST(LargeWriteTest, EveryByteLandsInOrder) {
  sfxtest::ScratchDir dir;
  // The sizes are 64 KiB less one, exact and plus one, then 1048579 = 16 * 65536 + 3, which takes
  // many full pieces and a short tail.
  for (const uint32_t size : {65535u, 65536u, 65537u, (1u << 20) + 3}) {
    std::string data(size, '\0');
    // The product wraps at 32 bits and its top byte is kept. The pattern differs from one 64 KiB
    // block to the next, so a lost, repeated or swapped piece shows up in the comparison.
    for (uint32_t i = 0; i < size; i++)
      data[i] = static_cast<char>((i * 2654435761u) >> 24);
    const std::string path = dir / ("f" + std::to_string(size));
    COutFile file;
    ASSERT_TRUE(file.Open(Wide(path), NDisposition::kCreateNew));
    uint32_t n = 0;
    ASSERT_TRUE(file.Write(data.data(), size, n));
    EXPECT_EQ(n, size);
    // A small write straight after the large one must land at its end, which shows that the
    // position moved by the full size.
    ASSERT_TRUE(file.Write("end", 3, n));
    ASSERT_TRUE(file.Close());
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to a megabyte of data.
    EXPECT_TRUE(sfxtest::ReadFile(path) == data + "end") << size;
  }
}

// A disk that fills in the middle of a large write: the bytes that fit
// are reported as written, and the next write fails with the system's
// reason.
TEST(LargeWriteTest, FullDiskMidWriteReportsWhatWasWrittenThenTheError) {
  sfxtest::ScratchDir dir;
  const std::string where = dir / "m";
  // Locals are destroyed in reverse order, so the mount, declared after dir, goes before the
  // directory that contains it.
  sfxtest::TmpfsMount mount(where, "size=256k");
  if (!mount.mounted())
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << mount.error() << ")";
  // 1 MiB cannot fit into 256 KiB, so the disk is certain to fill during the writes.
  const std::string data(1 << 20, 'x');
  COutFile file;
  ASSERT_TRUE(file.Open(Wide(where + "/f"), NDisposition::kCreateNew));
  uint32_t n = 0;
  uint64_t total = 0;
  bool failed = false;
  // One write may succeed with a short count before the next one fails, so the loop goes on until
  // a failure. The limit of four keeps a handle that never reports the error from looping for
  // ever.
  for (int i = 0; i < 4 && !failed; i++) {
    failed = !file.Write(data.data(), static_cast<uint32_t>(data.size()), n);
    // The count of the failing call is added too, so that call must set n. A stale value would
    // count the same bytes twice and break the size check at the end.
    total += n;
    if (!failed) {
      // A write that succeeds without writing anything would give the caller no progress and no
      // error.
      EXPECT_GT(n, 0u);
    }
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_GT(total, 0u);
  // 256 << 10 is 262144 bytes, the size limit of the mount.
  EXPECT_LE(total, 256u << 10);
  ASSERT_TRUE(file.Close());
  // The file must hold exactly the bytes that were reported, so nothing was written without being
  // counted, and the other way round.
  EXPECT_EQ(sfxtest::ReadFile(where + "/f").size(), total);
}

}  // namespace
