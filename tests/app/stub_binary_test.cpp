#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "graphical/handoff.h"
#include "graphical/object_loader.h"
#include "tests/support/test_support.h"

namespace {

size_t CountOccurrences(const std::string &hay, const std::string &needle) {
  size_t count = 0;
  for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1))
    count++;
  return count;
}

// The built stub is the file vendors ship: the configuration scan relies on
// the start marker appearing exactly once in it, and the archive locator on
// the 7z signature appearing nowhere before the appended archive.
TEST(StubBinary, HoldsStartMarkerOnceAndNoArchiveSignature) {
  const std::string stub = sfxtest::ReadFile(sfxtest::BinaryDir() + "/app/trsfx");
  ASSERT_GT(stub.size(), 10000u) << "stub not built";
  EXPECT_EQ(CountOccurrences(stub, ";!@Install@!UTF-8!"), 1u);
  const std::string signature("\x37\x7A\xBC\xAF\x27\x1C", 6);
  EXPECT_EQ(CountOccurrences(stub, signature), 0u);
}

// The stub links no toolkit library: a silent or terminal run never loads
// one. The graphical part is carried in its own section, byte for byte the
// shared object the build made, and loads from memory with both entries.
TEST(StubBinary, LinksNoToolkitAndCarriesTheGraphicalPart) {
  const std::string stub = sfxtest::BinaryDir() + "/app/trsfx";
  const sfxtest::ProcessResult needed = sfxtest::Shell("readelf -d '" + stub + "' | grep NEEDED");
  ASSERT_EQ(needed.exitCode, 0) << needed.output;
  EXPECT_NE(needed.output.find("libc.so.6"), std::string::npos) << needed.output;
  for (const char *toolkit : {"libwx", "libgtk", "libgdk", "libX11", "libglib", "libgobject"})
    EXPECT_EQ(needed.output.find(toolkit), std::string::npos) << toolkit << " in\n" << needed.output;

  const std::string dumped = ::testing::TempDir() + "/graphical-part.so";
  const sfxtest::ProcessResult dump =
      sfxtest::Run({"objcopy", "--dump-section", ".trsfx_gui=" + dumped, stub, ::testing::TempDir() + "/stub-copy"});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  const std::string part = sfxtest::ReadFile(dumped);
  EXPECT_EQ(part, sfxtest::ReadFile(sfxtest::BinaryDir() + "/graphical/trsfx-gui.so"));

  void *handle = nullptr;
  const CStepResult loaded =
      LoadSharedObjectFromMemory(reinterpret_cast<const uint8_t *>(part.data()), part.size(), nullptr, handle);
  ASSERT_TRUE(loaded.Ok()) << sfxtest::Narrow(loaded.Message());
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, TRSFX_START_TOOLKIT), nullptr);
  EXPECT_NE(dlsym(handle, TRSFX_RUN_GRAPHICAL), nullptr);
  // Nothing else is exported: the part's copy of the run sequence stays its own.
  const sfxtest::ProcessResult exported = sfxtest::Run({"nm", "-D", "--defined-only", "--format=just-symbols", dumped});
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_EQ(exported.output, std::string(TRSFX_RUN_GRAPHICAL) + "\n" + TRSFX_START_TOOLKIT + "\n");
}

}  // namespace
