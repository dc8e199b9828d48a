/*
 * Tests the two steps that turn the program's arguments into options. SplitCommandLine makes a
 * wide list from argv, and on the way sets LocaleConversion, masks passwords in argv and exports
 * the home directory variable. ParseStubOptions then reads the silent switch and the password from
 * such a list. LocaleConversion and the environment are shared by the whole process, so the tests
 * set what they depend on.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/command_line.h"
#include "extract/file_names.h"
#include "tests/support/test_support.h"

namespace {

using sfxtest::ArgArray;
// Sets LocaleConversion first, so a test sees what this call did and not what an earlier test
// left.
UStringVector Split(ArgArray &args, bool conversionBefore = true) {
  LocaleConversion = conversionBefore;
  UStringVector list;
  SplitCommandLine(args.argc(), args.argv(), list);
  return list;
}

// The switch at index 1 is obeyed and left out of the list, while argv keeps it.
TEST(SplitCommandLine, Utf16SwitchesOnlyAmongFirstThree) {
  ArgArray args({"./stub", "-no-utf16", "x", "-no-utf16"});
  const UStringVector list = Split(args);
  EXPECT_FALSE(LocaleConversion);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], L"./stub");
  EXPECT_EQ(list[1], L"x");
  EXPECT_EQ(list[2], L"-no-utf16") << "at index 3 it is an ordinary argument";
  EXPECT_STREQ(args.argv()[1], "-no-utf16") << "the program still receives the switch";

  // Starts with conversion off, so only the later -utf16 can have turned it on.
  ArgArray later({"./stub", "-no-utf16", "-utf16", "y"});
  Split(later, false);
  EXPECT_TRUE(LocaleConversion) << "a later switch wins";
}

TEST(SplitCommandLine, NoSwitchKeepsConversionOnEvenUnderC) {
  const char *old = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  ArgArray args({"./stub"});
  Split(args);
  EXPECT_TRUE(LocaleConversion);
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The returned list must hold the real password although argv shows stars. -k=key stays readable
// in argv.
TEST(SplitCommandLine, MasksPasswordLikeArgumentsInTheArrayOnly) {
  ArgArray args({"./stub", "-Psecret", "-p", "", "-k=key"});
  const UStringVector list = Split(args);
  ASSERT_EQ(list.size(), 4u) << "the empty argument is left out";
  EXPECT_EQ(list[1], L"-Psecret");
  EXPECT_STREQ(args.argv()[1], "-P******");
  EXPECT_STREQ(args.argv()[2], "-p");
  EXPECT_STREQ(args.argv()[3], "") << "empty argument stays in the array";
  EXPECT_STREQ(args.argv()[4], "-k=key");
}

TEST(SplitCommandLine, HomeDirVariableIsTheAbsoluteDirectoryOfTheRunningImage) {
  // Whatever argument 0 says, the directory is the one of the file that
  // runs (this test program), absolute and ending in '/'.
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  std::string expected(self, static_cast<size_t>(n));
  expected = expected.substr(0, expected.rfind('/') + 1);
  for (const char *arg0 : {"./stub", "/opt/app/stub", "stub", "/stub", "../x/y"}) {
    ArgArray args({arg0});
    Split(args);
    const char *v = std::getenv("Z7IRA_HOME_DIR");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), expected) << arg0;
  }
}

struct OptionCase {
  std::vector<std::wstring> entries;  // after the own path
  bool silent;
  std::wstring password;
};

TEST(ParseStubOptions, OptionTable) {
  // The password starts after three characters, whatever the third is: /Kxpass gives "pass".
  // Quotes around a whole entry are removed, the last password wins, and -k= counts as no password
  // given.
  const OptionCase cases[] = {
      {{L"/S"}, true, L""},
      {{L"-s"}, true, L""},
      {{L"-silent"}, true, L""},
      {{L"-x", L"/q", L"install"}, false, L""},
      {{L"-k"}, false, L""},
      {{L"-k="}, false, L""},
      {{L"/K"}, false, L""},
      {{L"-k=secret"}, false, L"secret"},
      {{L"/Kxpass"}, false, L"pass"},
      {{L"-k=one", L"-k=two"}, false, L"two"},
      {{L"\"-s\""}, true, L""},
      {{L"\"ab"}, false, L""},
      {{L"\"-k=p w\""}, false, L"p w"},
      {{L"s", L"k=x"}, false, L""},
  };
  for (const OptionCase &c : cases) {
    // Entry 0 is the stub's own path and is not read as an option.
    UStringVector list = {L"/path/stub"};
    list.insert(list.end(), c.entries.begin(), c.entries.end());
    const CStubOptions o = ParseStubOptions(list);
    EXPECT_EQ(o.OwnPath, L"/path/stub");
    EXPECT_EQ(o.Silent, c.silent) << c.entries[0];
    EXPECT_EQ(o.Password, c.password) << c.entries[0];
    EXPECT_EQ(o.PasswordGiven(), !c.password.empty());
  }
}

int g_silentCalls = 0;

TEST(ParseStubOptions, SilentTakesEffectOnceAndEmptyListHasNoOwnPath) {
  g_silentCalls = 0;
  // Two silent switches must still run the callback a single time.
  ParseStubOptions({L"stub", L"-s", L"/S"}, [] { g_silentCalls++; });
  EXPECT_EQ(g_silentCalls, 1);
  const CStubOptions none = ParseStubOptions({});
  EXPECT_TRUE(none.OwnPath.empty());
  EXPECT_FALSE(none.Silent);
}

}  // namespace
