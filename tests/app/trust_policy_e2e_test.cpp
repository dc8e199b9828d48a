// A machine that runs only installers signed by its trusted keys: the
// built stub run in a private mount namespace whose /etc carries a
// /etc/tarvelle/trusted-keys directory prepared by the test (the host's
// /etc is not touched). Driven at a terminal, where the refusal and the
// question can both be seen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/installer_test.h"
#include "tests/support/pty_session.h"
#include "tests/support/signing.h"

namespace {

using namespace sfxtest;

constexpr int kTimeoutMs = 60000;
const char kKeysDir[] = "/etc/tarvelle/trusted-keys";

// Runs "$@" with /etc overlaid (on a tmpfs at $1) and the folder $2 bound
// onto /etc/tarvelle/trusted-keys, in a mount namespace of its own.
const char kWithPolicy[] =
    "set -e; s=$1; p=$2; shift 2\n"
    "mount -t tmpfs tmpfs \"$s\"; mkdir \"$s/upper\" \"$s/work\"\n"
    "mount -t overlay overlay -o \"lowerdir=/etc,upperdir=$s/upper,workdir=$s/work\" /etc\n"
    "mkdir -p /etc/tarvelle/trusted-keys\n"
    "mount --bind \"$p\" /etc/tarvelle/trusted-keys\n"
    "exec \"$@\"\n";

class TrustPolicy : public InstallerTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "mount namespaces need root";
    MakeDirs(overlay());
    MakeDirs(policy());
    chmod(policy().c_str(), 0755);
    const ProcessResult probe = sfxtest::Run(WithPolicy({"true"}));
    if (probe.exitCode != 0)
      GTEST_SKIP() << "no private mount namespace with an overlay here: " << probe.output;
    WriteFile(payload() + "/setup", RecorderScript(5), 0755);
    MakeArchivePy7zr(dir_ / "a.7z", payload());
    MakeOpensslKey(dir_ / "trusted.key");
    MakeOpensslKey(dir_ / "other.key");
    WriteFile(policy() + "/vendor.pub", ReadFile(dir_ / "trusted.key.pub"), 0644);
    WriteInstallerFile("BeginPrompt=\"Install it?\" RunProgram=\"setup\"", ReadFile(dir_ / "a.7z"));
  }
  std::string overlay() const { return dir_ / "overlay"; }
  std::string policy() const { return dir_ / "policy"; }
  std::vector<std::string> WithPolicy(const std::vector<std::string> &argv) const {
    std::vector<std::string> all = {"unshare", "-m", "sh", "-c", kWithPolicy, "sh", overlay(), policy()};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
  }
  std::unique_ptr<PtySession> StartAtTerminal() const {
    std::vector<std::string> env = RunEnvironment();
    env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL=C.UTF-8"});
    return std::make_unique<PtySession>(WithPolicy({installer()}), env);
  }
  // The policy lets the installer run: the question comes, the program runs.
  void ExpectRuns(const std::string &before = "") {
    auto session = StartAtTerminal();
    ASSERT_TRUE(session->WaitFor("(Y)es / (N)o?", kTimeoutMs)) << session->Shown();
    EXPECT_EQ(session->Shown().rfind(before, 0), 0u) << session->Shown();
    session->Type("y\r");
    EXPECT_EQ(session->Wait(kTimeoutMs), 5) << session->Shown();
    EXPECT_TRUE(ProgramRan());
  }
  void ExpectRefused(const std::string &line) {
    auto session = StartAtTerminal();
    EXPECT_EQ(session->Wait(kTimeoutMs), 2) << session->Shown();
    EXPECT_EQ(session->Shown(), line);
    EXPECT_FALSE(ProgramRan());
    EXPECT_TRUE(TempBaseEmpty());
  }
};

TEST_F(TrustPolicy, OnlyInstallersSignedByATrustedKeyRun) {
  SignIndependently(installer(), dir_ / "trusted.key");
  ExpectRuns();

  ClearRecords();
  SignIndependently(installer(), dir_ / "other.key");
  ExpectRefused("Error: This installer is signed by the key " + IndependentFingerprint(dir_ / "other.key.pub") +
                ", which is not trusted here: this computer runs only installers signed by a key in " +
                kKeysDir + ".\r\n");

  // Silent mode refuses it the same way, without a word.
  const ProcessResult silent = sfxtest::Run(WithPolicy({installer(), "-s"}), "", RunEnvironment());
  EXPECT_EQ(silent.exitCode, 2) << silent.output;
  EXPECT_EQ(silent.output, "");
  EXPECT_FALSE(ProgramRan());
}

TEST_F(TrustPolicy, UnsignedInstallersAreRefused) {
  ExpectRefused(std::string("Error: This installer is unsigned: this computer runs only installers signed by a key in ") +
                kKeysDir + ".\r\n");
}

// A directory someone other than root may change is no policy: one line
// says so, and the unsigned installer runs as anywhere else.
TEST_F(TrustPolicy, ADirectoryOthersMayWriteIsIgnored) {
  ASSERT_EQ(chmod(policy().c_str(), 0777), 0);
  ExpectRuns(std::string("Warning: ") + kKeysDir +
             " is ignored: it must belong to root and be writable by root alone\r\n");
}

}  // namespace
