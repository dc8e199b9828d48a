// A payload file that changes while `create` runs fails the build with one
// line naming it, and no installer is left: one swapped for a FIFO, a link
// or a directory after the scan, one that grows or is rewritten between
// the scan and its reading, and one changed while it is being read. The
// tool is held at those points for real: blocked writing into a full
// pipe after its scan, or stopped while it has the file open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>

#include "tests/pack/pack_child.h"
#include "tests/pack/pack_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

// Long enough for any run here; a tool that blocks is killed after it.
constexpr int kRunLimitMs = 60000;
constexpr int64_t kPastTime = 1500000000;

void SetPastTime(const std::string &path) {
  const timespec times[2] = {{kPastTime, 0}, {kPastTime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void Append(const std::string &path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  const std::string more(65536, 'x');
  EXPECT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
  close(fd);
}

// Same length, other bytes: only the modification time tells.
void RewriteStart(const std::string &path) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  const std::string other(4096, '#');
  EXPECT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
  close(fd);
}

void Replace(const std::string &path, const std::function<void(const std::string &)> &make) {
  const std::string fresh = path + ".new";
  make(fresh);
  ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0) << path;
}

class PackChangingInput : public ::testing::Test {
 protected:
  std::string payload() const { return dir_ / "payload"; }
  std::string data() const { return dir_ / "payload/data.txt"; }
  std::string output() const { return dir_ / "out/inst"; }
  std::string errors() const { return ReadFile(dir_ / "stderr"); }

  void MakeTree(const std::string &content) {
    MakeDirs(payload());
    MakeDirs(dir_ / "out");
    WriteFile(payload() + "/setup", "#!/bin/sh\n", 0755);
    WriteFile(data(), content);
    SetPastTime(data());
  }
  // Exit 2, one line that names the file and says what happened, nothing
  // left in the output's directory.
  void ExpectFailure(int exitCode, const std::string &what) {
    EXPECT_NE(exitCode, -1) << "the tool blocked and was killed";
    EXPECT_EQ(exitCode, 2) << errors();
    EXPECT_EQ(errors(), "trsfx-pack: " + data() + " " + what + "\n");
    EXPECT_TRUE(ListDir(dir_ / "out").empty()) << ListDir(dir_ / "out").front();
  }
  ScratchDir dir_;
};

struct AfterScanCase {
  const char *Name;
  std::function<void(const std::string &)> Change;
  const char *Message;
};
void PrintTo(const AfterScanCase &c, std::ostream *os) { *os << c.Name; }

const AfterScanCase kAfterScan[] = {
    {"SwappedForAFifo",
     [](const std::string &p) { Replace(p, [](const std::string &f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }); },
     "is no longer a regular file"},
    {"SwappedForALink",
     [](const std::string &p) {
       Replace(p, [](const std::string &f) { ASSERT_EQ(symlink("setup", f.c_str()), 0); });
     },
     "is no longer a regular file"},
    {"SwappedForADirectory",
     [](const std::string &p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       MakeDirs(p);
     },
     "is no longer a regular file"},
    {"Grown", Append, "changed while it was packed"},
    {"RewrittenInPlace", RewriteStart, "changed while it was packed"},
};

class PackChangedAfterScan : public PackChangingInput,
                             public ::testing::WithParamInterface<AfterScanCase> {};

// Its first line ("stub: ...") comes after the scan and before any file
// is opened: the tool waits there while its output pipe is full.
TEST_P(PackChangedAfterScan, FailsNamingTheFile) {
  MakeTree(TextBytes(300000, 4));
  PackChild tool({"create", "-o", output(), payload(), "--run", "setup"}, dir_ / "stderr", true);
  ASSERT_TRUE(tool.WaitUntilBlockedOnOutput(kRunLimitMs)) << "never wrote its first line: " << errors();
  GetParam().Change(data());
  tool.DrainOutput();
  ExpectFailure(tool.Wait(kRunLimitMs), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackChangedAfterScan, ::testing::ValuesIn(kAfterScan),
                         [](const ::testing::TestParamInfo<AfterScanCase> &info) { return info.param.Name; });

struct WhileReadCase {
  const char *Name;
  std::function<void(const std::string &, long long)> Change;  // path, the tool's read position
};
void PrintTo(const WhileReadCase &c, std::ostream *os) { *os << c.Name; }

const WhileReadCase kWhileRead[] = {
    {"Grown", [](const std::string &p, long long) { Append(p); }},
    {"RewrittenInPlace", [](const std::string &p, long long) { RewriteStart(p); }},
    {"Cut", [](const std::string &p, long long pos) { ASSERT_EQ(truncate(p.c_str(), pos), 0); }},
};

class PackChangedWhileRead : public PackChangingInput,
                             public ::testing::WithParamInterface<WhileReadCase> {};

// The tool is stopped while it has the file open and has not read it to
// its end, the file is changed, and the tool goes on. Six-bit symbols are
// slow to compress: the tool holds the file open for a while, reading a
// piece or two ahead of the compressor. A run that slips
// past the window before it is caught is started again.
TEST_P(PackChangedWhileRead, FailsNamingTheFile) {
  constexpr size_t kSize = 6 << 20;
  for (int attempt = 0; attempt < 5; attempt++) {
    RemoveTree(dir_ / "out");
    RemoveTree(payload());
    MakeTree(SixBitSymbols(kSize, 11));
    PackChild tool({"create", "-q", "-o", output(), payload(), "--run", "setup", "--solid-block", "512k",
                    "--threads", "1", "--filter", "none"},
                   dir_ / "stderr", false);
    const int fd = tool.WaitForDescriptor(data(), kRunLimitMs);
    if (fd < 0 || !tool.Stop())
      continue;  // ended before it was caught reading
    const long long pos = tool.PositionOf(fd);
    if (tool.DescriptorOf(data()) != fd || pos < 0 || pos >= static_cast<long long>(kSize)) {
      tool.Continue();
      tool.Wait(kRunLimitMs);
      continue;  // caught after its last read
    }
    GetParam().Change(data(), pos);
    tool.Continue();
    ExpectFailure(tool.Wait(kRunLimitMs), "changed while it was packed");
    return;
  }
  FAIL() << "the tool was never caught with the file half read";
}

INSTANTIATE_TEST_SUITE_P(Cases, PackChangedWhileRead, ::testing::ValuesIn(kWhileRead),
                         [](const ::testing::TestParamInfo<WhileReadCase> &info) { return info.param.Name; });

}  // namespace
