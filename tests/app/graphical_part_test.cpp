// The graphical part is loaded from memory: through an anonymous memory
// file, or where those are refused through a file without a name in the
// temporary directory. Nothing is left behind either way, and an image
// that cannot load fails with a reason.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "graphical/handoff.h"
#include "graphical/object_loader.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;

std::string BuiltPart() { return ReadFile(BinaryDir() + "/graphical/trsfx-gui.so"); }

// The line of /proc/self/maps that maps the part's code, found through
// the address of one of its entries.
std::string MappingOf(void *handle, const char *symbol) {
  Dl_info info{};
  if (!dladdr(dlsym(handle, symbol), &info))
    return "";
  const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  const std::string maps = ReadFile("/proc/self/maps");
  size_t at = 0;
  while (at < maps.size()) {
    const size_t end = maps.find('\n', at);
    const std::string line = maps.substr(at, end - at);
    if (std::stoull(line.substr(0, line.find('-')), nullptr, 16) == base)
      return line;
    at = end == std::string::npos ? maps.size() : end + 1;
  }
  return "";
}

class GraphicalPartLoad : public ::testing::Test {
 protected:
  // A fresh TMPDIR of the test's own (the test framework's temporary
  // directory also follows TMPDIR, so it is put back afterwards).
  void SetUp() override {
    const char *old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    oldTmpdir_ = old ? old : "";
    tmp_ = ::testing::TempDir() + "part-tmp-" + std::to_string(getpid());
    RemoveTree(tmp_);
    MakeDirs(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_)
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    RemoveTree(tmp_);
  }
  std::string tmp_;
  bool hadTmpdir_ = false;
  std::string oldTmpdir_;
};

// Loads the image; reports the mapping of its code and how many entries
// the temporary directory has afterwards, or why it failed. Each load runs
// in a child process (InChildProcess): the loader knows an object by its
// path, and /proc paths of descriptors repeat.
std::string LoadAndReport(const std::string &image, const std::string &tmp) {
  void *handle = nullptr;
  const CStepResult loaded =
      LoadSharedObjectFromMemory(reinterpret_cast<const uint8_t *>(image.data()), image.size(),
                                 [&tmp] { return AString(tmp); }, handle);
  if (!loaded.Ok())
    return "failed: " + Narrow(loaded.Message()) + "\n" + std::to_string(ListDir(tmp).size());
  if (!dlsym(handle, TRSFX_RUN_GRAPHICAL))
    return "no entry";
  return MappingOf(handle, TRSFX_START_TOOLKIT) + "\n" + std::to_string(ListDir(tmp).size());
}

TEST_F(GraphicalPartLoad, LoadsThroughAMemoryFile) {
  const std::string part = BuiltPart();
  const std::string report = InChildProcess([&] { return LoadAndReport(part, tmp_); });
  EXPECT_NE(report.find("/memfd:trsfx-gui"), std::string::npos) << report;
  EXPECT_NE(report.find("\n0"), std::string::npos) << report;
}

// Refuses memory files to this process alone (seccomp), as a system may.
void RefuseMemoryFiles() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    _exit(90);
}

TEST_F(GraphicalPartLoad, FallsBackToAnUnnamedTemporaryFileWhenMemoryFilesAreRefused) {
  const std::string part = BuiltPart();
  const std::string report = InChildProcess([&] {
    RefuseMemoryFiles();
    if (syscall(__NR_memfd_create, "probe", 0) >= 0 || errno != EPERM)
      return std::string("memory files were not refused");
    return LoadAndReport(part, tmp_);
  });
  // Mapped from a file in the temporary directory that has no name there.
  EXPECT_NE(report.find(tmp_ + "/#"), std::string::npos) << report;
  EXPECT_NE(report.find("(deleted)\n0"), std::string::npos) << report;
}

// The memory file is sealed before it is loaded: nobody holding it (or
// reaching it through /proc) can change the code after the check.
TEST_F(GraphicalPartLoad, TheMemoryFileIsSealedAgainstEveryChange) {
  const std::string image = BuiltPart();
  int fd = -1;
  const CStepResult sealed = SealedMemoryFileOf(reinterpret_cast<const uint8_t *>(image.data()), image.size(), fd);
  ASSERT_TRUE(sealed.Ok()) << Narrow(sealed.Message());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GET_SEALS), F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  EXPECT_EQ(pwrite(fd, "x", 1, 0), -1) << "written over";
  EXPECT_EQ(ftruncate(fd, 4096), -1) << "shrunk";
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(image.size()) + 4096), -1) << "grown";
  EXPECT_EQ(fcntl(fd, F_ADD_SEALS, 0), -1) << "seals could still change";
  char first[4] = {};
  EXPECT_EQ(pread(fd, first, 4, 0), 4);
  EXPECT_EQ(std::string(first, 4), "\x7f" "ELF");
  close(fd);
}

TEST_F(GraphicalPartLoad, AnImageThatCannotLoadFailsWithAReasonAndLeavesNothing) {
  const std::string report = InChildProcess([&] { return LoadAndReport(std::string(4096, 'x'), tmp_); });
  EXPECT_EQ(report.rfind("failed: ", 0), 0u) << report;
  EXPECT_NE(report.find("ELF"), std::string::npos) << report;
  EXPECT_NE(report.find("\n0"), std::string::npos) << report;
}

}  // namespace
