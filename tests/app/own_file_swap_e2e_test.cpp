// The installer's file, or the sibling archive beside it, replaced by
// another (a `mv` over it) while the question waits for its answer: the
// run goes on with what was started, and the replacement's payload never
// runs. In the terminal and in the question box.
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/installer_test.h"
#include "tests/support/pty_session.h"

namespace {

using namespace sfxtest;

constexpr int kTimeoutMs = 60000;
const char kConfig[] = "BeginPrompt=\"Install now?\" RunProgram=\"setup\"";

class OwnFileSwap : public InstallerTest {
 protected:
  // A 7z archive whose program records what it sees, with a file
  // <marker>-marker that tells the payloads apart.
  std::string Archive(const std::string &marker) {
    const std::string tree = dir_ / (marker + "-tree");
    MakeDirs(tree);
    WriteFile(tree + "/setup", RecorderScript(0), 0755);
    WriteFile(tree + "/" + marker + "-marker", marker);
    MakeArchivePy7zr(tree + ".7z", tree);
    return ReadFile(tree + ".7z");
  }
  std::string Tree() const { return ReadFile(rec() + "/tree"); }
};

TEST_F(OwnFileSwap, AFileMovedOverTheInstallerOrItsArchiveIsNeverRead) {
  const std::string original = Archive("original");
  const std::string planted = Archive("planted");
  struct Case {
    const char *name;
    bool graphical;
    bool sibling;  // the archive sits beside the installer as <installer>.7z
  } cases[] = {
      {"terminal, installer replaced", false, false},
      {"terminal, sibling archive replaced", false, true},
      {"question box, installer replaced", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    const std::string sibling = installer() + ".7z";
    unlink(sibling.c_str());
    // The replacement is made beside the original first, as an attacker would.
    const std::string replacement = dir_ / "replacement";
    if (c.sibling) {
      WriteInstallerFile(kConfig, "");
      WriteFile(sibling, original);
      WriteFile(replacement, planted);
    } else {
      WriteInstallerFile(kConfig, original);
      WriteInstaller(replacement, {"RunProgram=\"setup\"", false, planted, ""});
    }
    const std::string target = c.sibling ? sibling : installer();

    int code = -1;
    if (c.graphical) {
      auto stub = Start({}, {"WAYLAND_DISPLAY", "NO_AT_BRIDGE=1"});
      const std::string box = WaitForWindow("Install now\\?", kTimeoutMs);
      ASSERT_FALSE(box.empty()) << "no question box: " << Output();
      ASSERT_EQ(rename(replacement.c_str(), target.c_str()), 0);
      SendKeys(box, "alt+y");
      code = stub->Wait(kTimeoutMs);
    } else {
      std::vector<std::string> env = RunEnvironment();
      env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
      PtySession session({installer()}, env);
      ASSERT_TRUE(session.WaitFor("(Y)es / (N)o? ", kTimeoutMs)) << session.Shown();
      ASSERT_EQ(rename(replacement.c_str(), target.c_str()), 0);
      session.Type("y\r");
      code = session.Wait(kTimeoutMs);
    }
    EXPECT_EQ(code, 0) << Output();
    const std::string tree = Tree();
    EXPECT_NE(tree.find("original-marker"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("planted-marker"), std::string::npos) << "the replacement's payload ran: " << tree;
    EXPECT_TRUE(TempBaseEmpty());
  }
}

}  // namespace
