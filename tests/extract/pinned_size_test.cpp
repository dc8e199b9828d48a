// A pinned file shown only in part (an installer without its signature
// trailer): streams opened by path and the file lookup see the shorter
// file, wherever they read and seek; other files are untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/unknown.h"
#include "extract/file_streams.h"
#include "extract/file_system.h"
#include "extract/pinned_files.h"
#include "tests/support/test_support.h"

using sfxtest::Wide;

namespace {

// Two files get the same 5000 bytes; one is pinned through its descriptor and limited to 4000. A
// stream opened by path and a lookup by path must then agree on 4000 for it, while the other file
// still shows 5000.
TEST(PinnedSize, ReadsSeeksAndSizesStopAtTheVisibleSize) {
  sfxtest::ScratchDir dir;
  const std::string data = sfxtest::RandomBytes(5000, 9);
  sfxtest::WriteFile(dir / "limited", data);
  sfxtest::WriteFile(dir / "whole", data);
  const int fd = open((dir / "limited").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  PinFile(Wide(dir / "limited"), fd);
  LimitPinnedFile(fd, 4000);

  CMyComPtr<CInFileStream> stream(new CInFileStream());
  ASSERT_TRUE(stream->Open(Wide(dir / "limited")));
  uint64_t size = 0;
  ASSERT_EQ(stream->GetSize(&size), S_OK);
  EXPECT_EQ(size, 4000u);
  uint64_t pos = 0;
  ASSERT_EQ(stream->Seek(0, 2, &pos), S_OK);
  EXPECT_EQ(pos, 4000u);
  // 100 back from the visible end at 4000 is 3900, so the 500-byte read that follows can return
  // only the 100 bytes up to 4000.
  ASSERT_EQ(stream->Seek(-100, 2, &pos), S_OK);
  EXPECT_EQ(pos, 3900u);
  std::string buf(500, '\0');
  uint32_t got = 0;
  ASSERT_EQ(stream->Read(&buf[0], 500, &got), S_OK);
  EXPECT_EQ(buf.substr(0, got), data.substr(3900, 100));
  ASSERT_EQ(stream->Read(&buf[0], 500, &got), S_OK);
  EXPECT_EQ(got, 0u) << "the end of what is shown";
  // Seeking past the visible end succeeds. Offset 4500 still lies inside the 5000 bytes on disk,
  // so a read that ignored the limit would return data here.
  ASSERT_EQ(stream->Seek(4500, 0, &pos), S_OK);
  ASSERT_EQ(stream->Read(&buf[0], 500, &got), S_OK);
  EXPECT_EQ(got, 0u) << "nothing beyond it either";
  // 4000 - 4001 would be position -1, before the start of the file.
  EXPECT_EQ(stream->Seek(-4001, 2, &pos), E_FAIL);

  NWindows::NFile::CFileInfo info;
  ASSERT_TRUE(NWindows::NFile::FindFile(Wide(dir / "limited"), true, info));
  EXPECT_EQ(info.Size, 4000u);
  ASSERT_TRUE(NWindows::NFile::FindFile(Wide(dir / "whole"), true, info));
  EXPECT_EQ(info.Size, 5000u) << "a file not pinned is whole";
  CMyComPtr<CInFileStream> whole(new CInFileStream());
  ASSERT_TRUE(whole->Open(Wide(dir / "whole")));
  ASSERT_EQ(whole->GetSize(&size), S_OK);
  EXPECT_EQ(size, 5000u);
}

}  // namespace
