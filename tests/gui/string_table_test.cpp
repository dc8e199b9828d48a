// The string tables of the registered dialog kinds and the lookups on them.
#include <gtest/gtest.h>

#include "gui/dialog_registry.h"
#include "gui/general_strings.h"
#include "gui/string_table.h"

namespace {

// Looks up texts by number across the tables of the registered records, then tests the functions
// built on that lookup, which fill placeholders and caption properties. The registry tests add
// records and count them. The last one fills the registry, and nothing here removes its records,
// so new ones added later in the same run would be ignored.
TEST(StringTable, FindsTextsOfEveryRegisteredTable) {
  EXPECT_EQ(MyLoadString(3726), L"There are some data after the end of the payload data");
  EXPECT_EQ(MyLoadString(3000), L"The system cannot allocate the required amount of memory");
  EXPECT_EQ(MyLoadString(1073), L"Warning");
}

TEST(StringTable, MissingTextPrintsALineAndGivesAMarker) {
  testing::internal::CaptureStdout();
  const UString text = MyLoadString(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MyLoadString(resourceID=1) : NOT FOUND\n");
  EXPECT_EQ(text, L"FIXME-MyLoadStringW-");
}

TEST(StringTable, FormatWithArgument) {
  // The brackets belong to the argument, not the stored text, so an empty argument leaves two
  // spaces in the next case.
  EXPECT_EQ(FormatWithArgument(3017, L"[7z]"), L"Can not open the file as [7z] archive");
  EXPECT_EQ(FormatWithArgument(3017, L""), L"Can not open the file as  archive");
  EXPECT_EQ(FormatWithArgument(3005, L""), L"Can not open file '' as archive");
  // An argument that holds the placeholder itself is not expanded again.
  EXPECT_EQ(FormatWithArgument(3018, L"{0}"), L"The file is open as {0} archive");
}

// The caption is looked up at the property number plus 1000, so 73 finds text 1073. A caption
// found there wins over the given name; without one the name is used, and without a name the
// number.
TEST(StringTable, PropertyCaption) {
  EXPECT_EQ(PropertyCaption(73, nullptr), L"Warning");
  EXPECT_EQ(PropertyCaption(72, L"fallback"), L"Warnings");
  EXPECT_EQ(PropertyCaption(5000, nullptr), L"5000");
  EXPECT_EQ(PropertyCaption(5000, L"Size"), L"Size");
  testing::internal::CaptureStdout();
  EXPECT_EQ(PropertyCaption(3, L"Path"), L"Path") << "no caption 1003 in the tables";
  EXPECT_EQ(PropertyCaption(3, nullptr), L"3");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a property without caption is no error";
}

TEST(DialogRegistry, SameRecordTwiceTakesOnePlace) {
  const int before = DialogRegistrationCount();
  AddDialogRegistration(&GeneralStringsRegistration);
  AddDialogRegistration(&GeneralStringsRegistration);
  EXPECT_EQ(DialogRegistrationCount(), before);
}

// Fills the registry to its limit; later records are ignored. Only string
// records are added, so the other tests' lookups are not disturbed.
TEST(DialogRegistry, IgnoresRecordsBeyondThirtyTwo) {
  // Static storage keeps the records and their tables alive for lookups made after this test.
  static CStringTableEntry tables[kMaxDialogRegistrations + 1][2];
  static CDialogRegistration records[kMaxDialogRegistrations + 1];
  const int before = DialogRegistrationCount();
  const int room = kMaxDialogRegistrations - before;
  ASSERT_GE(room, 0);
  // Runs once more than there is room. With 10 records present, room is 22 and 23 are added:
  // 900021 is the last text found and 900022 is missing.
  for (int i = 0; i <= room; i++) {
    tables[i][0] = {900000 + i, L"filler"};
    // The zero entry marks the end of the table.
    tables[i][1] = {0, nullptr};
    records[i] = {-1, nullptr, tables[i]};
    AddDialogRegistration(&records[i]);
  }
  EXPECT_EQ(DialogRegistrationCount(), kMaxDialogRegistrations);
  if (room > 0) {
    EXPECT_EQ(MyLoadString(900000 + room - 1), L"filler");
  }
  // Keeps the expected "NOT FOUND" line out of the test output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(MyLoadString(900000 + room), L"FIXME-MyLoadStringW-") << "the 33rd record is ignored";
  testing::internal::GetCapturedStdout();
}

}  // namespace
