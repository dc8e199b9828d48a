// The installer check against a trusted-keys folder of the test's own
// (the stub itself reads only /etc/tarvelle/trusted-keys): what it says
// before the question and before the program, for signed, unsigned and
// changed installers. Each case runs in a child process, as the check
// stops the run of the process it finds a bad signature in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/installer_check.h"
#include "common/own_image.h"
#include "extract/file_names.h"
#include "tests/support/installer_builder.h"
#include "tests/support/signing.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;

class InstallerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "the trusted-keys folder must belong to root: run as root";
    MakeDirs(dir_ / "tree");
    WriteFile(dir_ / "tree/setup", "#!/bin/sh\n", 0755);
    MakeArchivePy7zr(dir_ / "a.7z", dir_ / "tree");
    MakeOpensslKey(dir_ / "trusted.key");
    MakeOpensslKey(dir_ / "other.key");
    MakeDirs(keys());
    chmod(keys().c_str(), 0755);
    WriteFile(keys() + "/trusted.pub", ReadFile(dir_ / "trusted.key.pub"));
  }
  std::string keys() const { return dir_ / "keys"; }
  std::string Installer(const std::string &key) const {
    const std::string path = dir_ / "inst";
    WriteInstaller(path, {"RunProgram=\"setup\"", false, ReadFile(dir_ / "a.7z"), ""});
    if (!key.empty())
      SignIndependently(path, key);
    return path;
  }
  // "question: <message>|program: <message>" of a check of path.
  std::string Check(const std::string &path, const std::string &keysDir) const {
    return InChildProcess([&] {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      SetOwnImage(fd, AString(path));
      CInstallerCheck check(keysDir);
      const CStepResult question = check.BeforeQuestion();
      const CStepResult program = check.BeforeProgram();
      return "question: " + WideToNarrow(question.Message()) + "|program: " + WideToNarrow(program.Message());
    });
  }
  ScratchDir dir_;
};

TEST_F(InstallerCheck, TrustedKeysDecideBeforeTheQuestion) {
  const std::string dir = keys();
  const std::string refusedUnsigned =
      "This installer is unsigned: this computer runs only installers signed by a key in " + dir + ".";
  const std::string refusedOther = "This installer is signed by the key " +
                                   IndependentFingerprint(dir_ / "other.key.pub") +
                                   ", which is not trusted here: this computer runs only installers signed by a key in " +
                                   dir + ".";
  struct Case {
    const char *Name;
    std::string Key, KeysDir, Says;
  } cases[] = {
      {"trusted key", dir_ / "trusted.key", dir, ""},
      {"other key", dir_ / "other.key", dir, refusedOther},
      {"unsigned", "", dir, refusedUnsigned},
      {"no policy, other key", dir_ / "other.key", dir_ / "nothere", ""},
      {"no policy, unsigned", "", dir_ / "nothere", ""},
  };
  for (const Case &c : cases) {
    const std::string says = Check(Installer(c.Key), c.KeysDir);
    // A refusal before the question stands before the program too.
    EXPECT_EQ(says, "question: " + c.Says + "|program: " + c.Says) << c.Name;
  }
}

TEST_F(InstallerCheck, ChangedSignedInstallerIsToldBeforeTheQuestion) {
  const std::string path = Installer(dir_ / "trusted.key");
  std::string bytes = ReadFile(path);
  bytes[bytes.size() / 2] ^= 1;
  WriteFile(path, bytes, 0755);
  const std::string damaged = "The installer file is damaged or was changed after it was signed.";
  EXPECT_EQ(Check(path, keys()), "question: " + damaged + "|program: " + damaged);
}

}  // namespace
