/*
 * Checks how the stub finds its own file, where its ELF image ends, and whether a PNG logo follows
 * the config block appended to it. The files are synthetic: a bare ELF header with chosen section
 * table values, plus a tail for the logo cases. FindAppendedLogo works on the file last given to
 * SetOwnImage, so that call comes first and is undone at the end. The path tests use the real
 * /proc link and then a missing one, which brings the search of PATH into play.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/own_image.h"
#include "tests/support/test_support.h"

namespace {

using sfxtest::ScratchDir;

// A minimal ELF header whose section table ends at shoff + shnum * shentsize.
std::string ElfHeader(int cls, bool bigEndian, uint64_t shoff, uint16_t shentsize, uint16_t shnum) {
  // The header is 52 bytes for class 1 and 64 for class 2. Fields not set below stay zero.
  std::string h(cls == 1 ? 52 : 64, '\0');
  h[0] = 0x7F;
  h[1] = 'E';
  h[2] = 'L';
  h[3] = 'F';
  h[4] = static_cast<char>(cls);
  h[5] = bigEndian ? 2 : 1;
  auto put = [&](size_t off, uint64_t v, unsigned size) {
    for (unsigned i = 0; i < size; i++) {
      // The shift picks the byte for position i. For the value 64 in two bytes, big-endian order
      // uses shifts 8 and 0 and writes 00 40, little-endian 0 and 8 and writes 40 00.
      const unsigned shift = 8 * (bigEndian ? size - 1 - i : i);
      h[off + i] = static_cast<char>((v >> shift) & 0xFF);
    }
  };
  // The section table fields sit at other offsets in the two classes, and the table's own offset
  // takes 4 bytes in one and 8 in the other.
  if (cls == 1) {
    put(32, shoff, 4);
    put(46, shentsize, 2);
    put(48, shnum, 2);
  } else {
    put(40, shoff, 8);
    put(58, shentsize, 2);
    put(60, shnum, 2);
  }
  return h;
}

TEST(GetImageEnd, ReadsBothClassesAndByteOrders) {
  ScratchDir dir;
  struct Case {
    int cls;
    bool big;
    uint64_t shoff;
    uint16_t entsize, num;
  } cases[] = {{2, false, 1000, 64, 3}, {1, false, 500, 40, 2}, {2, true, 0x12345, 64, 7}, {1, true, 77, 40, 1}};
  for (const Case &c : cases) {
    sfxtest::WriteFile(dir / "elf", ElfHeader(c.cls, c.big, c.shoff, c.entsize, c.num));
    uint64_t end = 0;
    ASSERT_TRUE(GetImageEnd(dir / "elf", end)) << c.cls << c.big;
    // The first case ends at 1000 + 64 * 3 = 1192, the last at 77 + 40 = 117. The files hold just
    // the header, so the end is computed from its fields and not from the file size.
    EXPECT_EQ(end, c.shoff + uint64_t(c.entsize) * c.num);
  }
}

TEST(GetImageEnd, RejectsBadFiles) {
  ScratchDir dir;
  uint64_t end = 0;
  EXPECT_FALSE(GetImageEnd(dir / "missing", end));
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  sfxtest::WriteFile(dir / "short", "\x7F" "ELF");
  EXPECT_FALSE(GetImageEnd(dir / "short", end));
  std::string badClass = ElfHeader(2, false, 1, 1, 1);
  badClass[4] = 3;
  sfxtest::WriteFile(dir / "class", badClass);
  EXPECT_FALSE(GetImageEnd(dir / "class", end));
  std::string badOrder = ElfHeader(2, false, 1, 1, 1);
  badOrder[5] = 0;
  sfxtest::WriteFile(dir / "order", badOrder);
  EXPECT_FALSE(GetImageEnd(dir / "order", end));
  // The cut at 40 bytes falls just before the section table offset of a 64-bit header.
  std::string truncated = ElfHeader(2, false, 1, 1, 1).substr(0, 40);
  sfxtest::WriteFile(dir / "trunc", truncated);
  EXPECT_FALSE(GetImageEnd(dir / "trunc", end));
}

TEST(FindAppendedLogo, FindsPngAfterLineFeedsOnly) {
  ScratchDir dir;
  const std::string header = ElfHeader(2, false, 64, 0, 0);  // image ends at 64
  const std::string block = ";!@Install@!UTF-8!Title=\"t\";!@InstallEnd@!";
  // The 2000 filler bytes put the tail above the 1024 bytes that must follow the marker for a logo
  // to be considered.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, 'p');
  struct Case {
    const char *name;
    std::string tail;
    bool found;
    // Counted from the start of the file: the block is 43 bytes long, so three line feeds give 64
    // + 43 + 3 = 110, and none give 107.
    size_t offset;
  } cases[] = {
      {"three line feeds then PNG", block + "\n\n\n" + png, true, 64 + block.size() + 3},
      {"PNG right after marker", block + png, true, 64 + block.size()},
      {"archive right after marker", block + std::string("7z") + std::string(2000, 'a'), false, 0},
      {"fewer than 1024 bytes after marker", block + "\n" + std::string("\x89PNG", 4), false, 0},
      {"no end marker", std::string(3000, 'x'), false, 0},
  };
  for (const Case &c : cases) {
    const std::string path = dir / "stub";
    sfxtest::WriteFile(path, header + c.tail);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The descriptor must stay open until the search is done, so it is closed at the end of the
    // round.
    SetOwnImage(fd, path);
    uint32_t offset = 0;
    EXPECT_EQ(FindAppendedLogo(offset), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << c.name;
    }
    close(fd);
  }
  // The descriptor set last is closed by now. Resetting it keeps later code from using it, and
  // shows that without an image no logo is found.
  SetOwnImage(-1, "");
  uint32_t offset = 0;
  EXPECT_FALSE(FindAppendedLogo(offset));
}

TEST(OwnFilePath, TheRunningImageWinsOverArgumentZero) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  // Argument zero is ignored as long as the link can be read, even when it is empty.
  EXPECT_EQ(OwnFilePath("decoy-in-cwd"), std::string(self, static_cast<size_t>(n)));
  EXPECT_EQ(OwnFilePath(""), std::string(self, static_cast<size_t>(n)));
}

TEST(OwnFilePath, WithoutProcArgumentZeroOrTheSearchPath) {
  ScratchDir dir;
  sfxtest::MakeDirs(dir / "bin");
  sfxtest::WriteFile(dir / "bin/inst", "x", 0755);
  sfxtest::WriteFile(dir / "bin/plain", "x", 0644);
  const char *oldPath = std::getenv("PATH");
  // Copied at once, because the setenv below may invalidate the pointer getenv returned.
  const std::string savedPath = oldPath ? oldPath : "";
  // The slash operator binds tighter than the plus, so the directory is joined first. The leading
  // entry does not exist and must be passed over.
  setenv("PATH", ("/nonexistent:" + dir / "bin").c_str(), 1);
  // A link that cannot be read stands in for a system without /proc, leaving argument zero and
  // PATH as the sources.
  const std::string noProc = dir / "no-proc-self-exe";
  struct Case {
    std::string arg0, expected;
  } cases[] = {
      {"inst", dir / "bin/inst"},      // a bare name: what the shell found on PATH
      {"plain", "plain"},              // not executable: not what the shell would run
      {"missing", "missing"},          // nowhere: as given
      {"./inst", "./inst"},            // a path: as given
      {dir / "bin/inst", dir / "bin/inst"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(OwnFilePathFrom(noProc.c_str(), c.arg0), c.expected) << c.arg0;
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
