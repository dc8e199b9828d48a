// What an installer run by root loads: only its own code. A module named
// by a toolkit option on the command line or, for root, by a module
// variable of the environment is never loaded (a module whose constructor
// leaves a mark tells), and a run without any display loads no graphical
// part at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/installer_test.h"
#include "tests/support/private_x_server.h"
#include "tests/support/pty_session.h"

namespace {

using namespace sfxtest;

std::string MarkerModule() { return BinaryDir() + "/tests/support/marker_module.so"; }

class CodeLoading : public InstallerTest {
 protected:
  void SetUp() override {
    WriteFile(payload() + "/setup", RecorderScript(0), 0755);
    MakeArchivePy7zr(dir_ / "a.7z", payload());
    WriteInstallerFile("RunProgram=\"setup\"", ReadFile(dir_ / "a.7z"));
    MakeDirs(dir_ / "marks");
  }
  std::string Marker() const { return dir_ / "marks/loaded"; }
  // A graphical run to its end; the module's constructor would write Marker().
  ProcessResult RunGraphical(const std::vector<std::string> &args, std::vector<std::string> env) const {
    env.insert(env.end(), {"SFX_MARKER_FILE=" + Marker(), "WAYLAND_DISPLAY", "NO_AT_BRIDGE=1"});
    return RunToEnd(args, env);
  }
  std::string ProgramEnvironment() const { return ReadFile(rec() + "/env"); }
};

TEST_F(CodeLoading, ToolkitOptionsOnTheCommandLineLoadNothingAndReachTheProgram) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the graphical tests run under a virtual X server";
  const std::string option = "--gtk-module=" + MarkerModule();
  const ProcessResult r = RunGraphical({option, "--sync"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(Exists(Marker())) << "the module named on the command line was loaded";
  const std::vector<std::string> args = RecordedArgs();
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args[1], option);
  EXPECT_EQ(args[2], "--sync");
  EXPECT_TRUE(TempBaseEmpty());
}

// Root: the module variables are withheld from the toolkit, and still
// given to the program. Another user: the toolkit honours them as it
// always does (which shows the module would load if named).
TEST_F(CodeLoading, ModuleVariablesAreIgnoredAsRootYetGivenToTheProgram) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  const std::string module = MarkerModule();
  for (const char *variable : {"GTK_MODULES", "GTK3_MODULES"}) {
    SCOPED_TRACE(variable);
    unlink(Marker().c_str());
    ClearRecords();
    const std::string entry = std::string(variable) + "=" + module;
    const ProcessResult r = RunGraphical({}, {entry});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Exists(Marker())) << "a module of the environment was loaded as root";
    const std::string env = ProgramEnvironment();
    EXPECT_NE(env.find(std::string("\0", 1) + entry + std::string("\0", 1)), std::string::npos)
        << "the program did not get " << entry;
  }

  // The same run as an ordinary user, on a private server any local user
  // may use.
  for (const std::string &path : {dir_.path(), payload()})
    chmod(path.c_str(), 0755);
  chmod(tmp().c_str(), 01777);
  chmod(rec().c_str(), 0777);
  chmod((dir_ / "marks").c_str(), 0777);
  unlink(Marker().c_str());
  ClearRecords();
  PrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const ProcessResult r = sfxtest::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", installer()}, "",
                              {"TMPDIR=" + tmp(), "SFX_RECORD_DIR=" + rec(), "GTK_MODULES=" + module,
                               "SFX_MARKER_FILE=" + Marker(), "DISPLAY=" + server.Display(), "XAUTHORITY",
                               "WAYLAND_DISPLAY", "NO_AT_BRIDGE=1", "HOME=" + tmp()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(Exists(Marker())) << "the toolkit ignored GTK_MODULES for an ordinary user: the test shows nothing";
}

// Neither DISPLAY nor WAYLAND_DISPLAY: the terminal is used without even
// loading the graphical part (some 80 libraries).
TEST_F(CodeLoading, NoDisplayNamedLoadsNoGraphicalPart) {
  const std::string debugLog = dir_ / "ld";
  PtySession session({installer()}, {"TMPDIR=" + tmp(), "SFX_RECORD_DIR=" + rec(), "DISPLAY",
                                     "WAYLAND_DISPLAY", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + debugLog});
  EXPECT_EQ(session.Wait(60000), 0) << session.Shown();
  EXPECT_TRUE(ProgramRan());
  std::string loaded;
  for (const std::string &name : ListDir(dir_.path()))
    if (name.rfind("ld.", 0) == 0)
      loaded += ReadFile(dir_ / name);
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "the loader wrote no log to look at";
  EXPECT_EQ(loaded.find("/proc/self/fd/"), std::string::npos) << "the graphical part was loaded";
  EXPECT_EQ(loaded.find("libgtk"), std::string::npos) << "the toolkit was loaded";
  EXPECT_TRUE(TempBaseEmpty());
}

}  // namespace
