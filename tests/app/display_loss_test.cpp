// A graphical run whose X server dies: a private Xvfb is killed while the
// question box is open, while a large archive is being extracted, and while
// the password window waits for the user. The stub must not hang: it ends
// with 2, says why, and leaves no temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <memory>

#include "app/messages.h"
#include "tests/support/installer_test.h"
#include "tests/support/private_x_server.h"

namespace {

using namespace sfxtest;

const char kDisplayLostLine[] =
    "Error: the connection to the display was lost; the installation was stopped\n";

class DisplayLoss : public InstallerTest {
 protected:
  void SetUp() override { WriteFile(payload() + "/setup", RecorderScript(5), 0755); }
  // True once the extraction has written something into the temporary directory.
  bool ExtractionStarted() const {
    for (const std::string &name : ListDir(tmp()))
      if (!ListDir(tmp() + "/" + name).empty())
        return true;
    return false;
  }
  // Waits for a visible window of the given server.
  static bool WindowShown(const std::string &display, const std::string &namePattern) {
    const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display.c_str(), 1);
    const bool shown = !WaitForWindow(namePattern, 60000).empty();
    if (saved.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", saved.c_str(), 1);
    return shown;
  }
};

TEST_F(DisplayLoss, RunEndsWithTwoAndCleansUpWhenTheServerDies) {
  // A large archive that takes seconds to extract but little to store.
  MakeDirs(dir_ / "large");
  WriteFile(dir_ / "large/setup", RecorderScript(5), 0755);
  WriteFile(dir_ / "large/zeros.bin", "");
  ASSERT_EQ(truncate((dir_ / "large/zeros.bin").c_str(), 300 << 20), 0);
  MakeArchiveBsdtar(dir_ / "large.7z", dir_ / "large", "7zip:compression=lzma2,7zip:compression-level=1");
  RemoveTree(dir_ / "large");
  MakeArchivePy7zr(dir_ / "plain.7z", payload());
  MakeArchivePy7zr(dir_ / "enc.7z", payload(), "lzma2", std::string("pw"));

  struct Case {
    const char *name;
    std::string config;
    std::string archive;
    // Waits until the moment to kill the server has come.
    std::function<bool(const std::string &display)> ready;
  } cases[] = {
      {"question box open", "BeginPrompt=\"Install now?\" RunProgram=\"setup\"", dir_ / "plain.7z",
       [](const std::string &display) { return WindowShown(display, "Install now\\?"); }},
      {"large archive being extracted", "RunProgram=\"setup\"", dir_ / "large.7z",
       [this](const std::string &) { return WaitUntil([this] { return ExtractionStarted(); }, 60000); }},
      {"password window waiting", "RunProgram=\"setup\"", dir_ / "enc.7z",
       [](const std::string &display) { return WindowShown(display, "^Tarvelle Wizard$"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteInstallerFile(c.config, ReadFile(c.archive));
    // The server runs with -noreset: a reset as the window check's client
    // left used to drop the stub's connection now and then, which ended it
    // at once with the no-display message.
    PrivateXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    auto stub = Start({}, {"DISPLAY=" + server.Display(), "WAYLAND_DISPLAY", "NO_AT_BRIDGE=1"});
    ASSERT_TRUE(c.ready(server.Display())) << "output: " << Output();
    server.Kill();
    EXPECT_EQ(stub->Wait(60000), 2) << "output: " << Output();
    const std::string out = Output();
    const std::string line = kDisplayLostLine;
    EXPECT_TRUE(out.size() >= line.size() && out.compare(out.size() - line.size(), line.size(), line) == 0)
        << "the last line is not the reason: " << out;
    EXPECT_FALSE(ProgramRan()) << "the program was started";
    EXPECT_TRUE(TempBaseEmpty());
  }
}

}  // namespace
