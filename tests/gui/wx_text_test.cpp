// Text handed to the toolkit: surrogate pairs become whole code points and
// come back as pairs; a lone surrogate passes unchanged.
#include <gtest/gtest.h>

#include "gui/wx_text.h"

namespace {

TEST(WxText, SurrogatePairsBecomeCodePointsAndBack) {
  const UString utf16 = {L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'};  // "a😀b"
  const wxString wx = ToWx(utf16);
  ASSERT_EQ(wx.length(), 3u);
  EXPECT_EQ(static_cast<uint32_t>(wx[1].GetValue()), 0x1F600u);
  EXPECT_EQ(FromWx(wx), utf16);
}

TEST(WxText, LoneSurrogatesPassUnchanged) {
  const UString lone = {wchar_t(0xDE00), L'x', wchar_t(0xD83D)};
  const wxString wx = ToWx(lone);
  ASSERT_EQ(wx.length(), 3u);
  EXPECT_EQ(static_cast<uint32_t>(wx[0].GetValue()), 0xDE00u);
  EXPECT_EQ(static_cast<uint32_t>(wx[2].GetValue()), 0xD83Du);
}

}  // namespace
