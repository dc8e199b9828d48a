/*
 * Checks how archive properties become text: PropertyName() for the label and PropertyValueText()
 * for the value. The value depends on both the property id and the variant type, so the table
 * pairs an id with a hand-built PROPVARIANT; strings and times have tests of their own. The last
 * test walks through the file type letters of UnixModeString().
 */
#include <gtest/gtest.h>

#include "common/prop_ids.h"
#include "console/prop_text.h"
#include "tests/console/console_test_util.h"

namespace {

using consoletest::BoolValue;
using consoletest::U32Value;
using consoletest::U64Value;

struct NameCase {
  PROPID id;
  const wchar_t *handlerName;
  const wchar_t *expected;
};

class PropertyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PropertyNameTest, FixedNamesThenHandlerNameThenNumber) {
  const NameCase &c = GetParam();
  EXPECT_EQ(PropertyName(c.id, c.handlerName), c.expected);
}

// The order of choice is visible in three rows: kpidAttrib keeps its fixed name although a handler
// name is given, 96 takes the handler's name, and 96 with an empty name falls back to the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyNameTest,
    ::testing::Values(NameCase{0, nullptr, L"0"}, NameCase{kpidPath, nullptr, L"Path"},
                      NameCase{kpidAttrib, L"ignored", L"Attributes"},
                      NameCase{kpidPhySize, nullptr, L"Physical Size"},
                      NameCase{kpidErrorFlags, nullptr, L"Errors"},
                      NameCase{kpidNumErrors, nullptr, L"Errors"},
                      NameCase{kpidWarningFlags, nullptr, L"Warnings"},
                      NameCase{kpidTailSize, nullptr, L"Tail Size"},
                      NameCase{kpidCopyLink, nullptr, L"Copy Link"},
                      NameCase{96, L"Own Name", L"Own Name"}, NameCase{96, L"", L"96"},
                      NameCase{4000, nullptr, L"4000"}));

struct ValueCase {
  const char *name;
  PROPID id;
  PROPVARIANT value;
  const wchar_t *expected;
};

// Builds a variant of a type that has no helper. The bits go in through uhVal; VT_I4 is then set
// through lVal, which turns 0xFFFFFFFB back into -5.
PROPVARIANT Typed(VARTYPE vt, uint64_t bits) {
  PROPVARIANT p;
  p.vt = vt;
  p.uhVal = bits;
  if (vt == VT_I4)
    p.lVal = static_cast<int32_t>(bits);
  return p;
}

class PropertyValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PropertyValueTest, FormatsByIdAndType) {
  const ValueCase &c = GetParam();
  EXPECT_EQ(PropertyValueText(c.id, c.value), c.expected);
}

// Attribute word: archive bit, Unix extension, st_mode in the high half.
constexpr uint32_t kUnixAttrib = 0x20 | 0x8000 | (0100755u << 16);

// In the attribute word each bit but 7 has a letter: 0x1, 0x10 and 0x100 give R, D and T, while
// 0x80 adds nothing. A mode follows only when the high half is set, as in kUnixAttrib but not in
// 0xFF7F. Set-id and sticky bits show as s and t over an execute bit, as S and T without one. Mode
// bits above the low 16 are appended in hex. An inode splits at bit 48, so (3 << 48) | 77 reads
// 3-77.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyValueTest,
    ::testing::Values(
        ValueCase{"Empty", kpidSize, PROPVARIANT(), L""},
        ValueCase{"Decimal", kpidSize, U64Value(1234567890123ull), L"1234567890123"},
        ValueCase{"SignedDecimal", kpidOffset, Typed(VT_I4, static_cast<uint32_t>(-5)), L"-5"},
        ValueCase{"SmallUnsigned", kpidHostOS, Typed(VT_UI1, 200), L"200"},
        ValueCase{"FlagTrue", kpidSolid, BoolValue(true), L"+"},
        ValueCase{"FlagFalse", kpidEncrypted, BoolValue(false), L"-"},
        ValueCase{"FlagAnyNonZero", kpidSolid, Typed(VT_BOOL, 1), L"+"},
        ValueCase{"Crc", kpidCRC, U32Value(0xABCDEF), L"00ABCDEF"},
        ValueCase{"VirtualAddress", kpidVa, U64Value(0x4000FF), L"0x4000FF"},
        ValueCase{"Attributes", kpidAttrib, U32Value(kUnixAttrib), L"A_ -rwxr-xr-x"},
        ValueCase{"AttributesSkipBit7", kpidAttrib, U32Value(0x1 | 0x10 | 0x80 | 0x100),
                  L"RDT"},
        ValueCase{"AllAttributeLetters", kpidAttrib, U32Value(0xFF7F), L"RHS8DAdTsLCOnE_"},
        ValueCase{"UnixMode", kpidPosixAttrib, U32Value(040755), L"drwxr-xr-x"},
        ValueCase{"SetIdsAndSticky", kpidPosixAttrib, U32Value(0107755), L"-rwsr-sr-t"},
        ValueCase{"SetIdsWithoutExecute", kpidPosixAttrib, U32Value(0127644), L"lrwSr-Sr-T"},
        ValueCase{"ModeHighBits", kpidPosixAttrib, U32Value(0x30000 | 0100644),
                  L"-rw-r--r-- 00030000"},
        ValueCase{"INode", kpidINode, U64Value((3ull << 48) | 77), L"3-77"},
        ValueCase{"UnknownType", kpidSize, Typed(99, 0), L"?:99"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PropertyValue, StringsAreTakenAsTheyAre) {
  CPropVariant p;
  p = L"LZMA2:24 BCJ";
  EXPECT_EQ(PropertyValueText(kpidMethod, p), L"LZMA2:24 BCJ");
}

TEST(PropertyValue, TimesInLocalTime) {
  consoletest::UseFixedTimeZone();  // two hours ahead of UTC
  PROPVARIANT p;
  p.vt = VT_FILETIME;
  p.filetime = consoletest::FileTimeOfUnix(1577934245);  // 2020-01-02 03:04:05 UTC
  EXPECT_EQ(PropertyValueText(kpidMTime, p), L"2020-01-02 05:04:05");
  // One hour before 1970 is 23:00 UTC on the last day of 1969, which the two-hour offset moves to
  // 01:00 on January 1.
  p.filetime = consoletest::FileTimeOfUnix(-3600);  // before 1970 still converts
  EXPECT_EQ(PropertyValueText(kpidMTime, p), L"1970-01-01 01:00:00");
}

TEST(UnixModeString, TypeLetters) {
  // Indexed by the top four bits of a 16-bit mode: 4 gives d, 8 gives - and 10 gives l. Types
  // without a letter of their own show their hex digit, such as 3 or B.
  const char *kTypes = "0pc3d5b7-9lBsDEF";
  for (uint32_t type = 0; type < 16; type++)
    EXPECT_EQ(UnixModeString(type << 12)[0], kTypes[type]) << type;
}

}  // namespace
