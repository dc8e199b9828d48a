// The control wrappers on real toolkit controls, and the GUI-thread guard.
#include <gtest/gtest.h>

#include <thread>

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/controls.h"
#include "gui/gui_thread.h"
#include "tests/gui/gui_test_env.h"

namespace {

using NWindows::CWindow;
using NWindows::NControl::CEdit;
using NWindows::NControl::CProgressBar;

// Most tests attach a wrapper to a real control under a frame that is not shown, change it through
// the wrapper and read the result back from the control itself. The thread guard is checked apart
// from the fixture, in a child process that is expected to abort.
class Controls : public guitest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked again
    // before a frame is built.
    if (IsSkipped())
      return;
    frame_ = new wxFrame(nullptr, wxID_ANY, "controls");
  }
  void TearDown() override {
    // Destroying the frame also deletes its child controls, so the tests never delete what they
    // create. The pointer stays null after a skip.
    if (frame_)
      frame_->Destroy();
  }
  wxFrame *frame_ = nullptr;
};

TEST_F(Controls, ProgressBarTakesOnlyPositiveRangesAndPositionsInside) {
  auto *gauge = new wxGauge(frame_, wxID_ANY, 100);
  gauge->SetValue(30);
  CProgressBar bar;
  bar.Attach(gauge);
  EXPECT_EQ(bar.Range, 0);
  bar.SetPosition(10);
  EXPECT_EQ(gauge->GetValue(), 30) << "no range set yet";
  bar.SetBounds(0, 0);
  EXPECT_EQ(gauge->GetRange(), 100) << "an empty range changes nothing";
  bar.SetPosition(10);
  EXPECT_EQ(gauge->GetValue(), 30);

  bar.SetBounds(1000, 1500);
  EXPECT_EQ(gauge->GetRange(), 500);
  // The cases run in order on one gauge, which shows the position minus the lower bound: 1250
  // gives 250. Positions outside 1000 to 1500 leave the last value, so 999 and 1501 still read 250
  // and -5 reads 500.
  struct Case {
    int32_t pos;
    int expected;
  } cases[] = {{1250, 250}, {999, 250}, {1501, 250}, {1000, 0}, {1500, 500}, {-5, 500}};
  for (const Case &c : cases) {
    bar.SetPosition(c.pos);
    EXPECT_EQ(gauge->GetValue(), c.expected) << c.pos;
  }
  bar.SetBounds(7, 3);
  EXPECT_EQ(gauge->GetRange(), 500) << "a reversed range changes nothing";
}

TEST_F(Controls, EditContentRoundTripsSurrogatePairs) {
  auto *text = new wxTextCtrl(frame_, wxID_ANY, "");
  CEdit edit;
  edit.Attach(text);
  const UString withPair = L"key-\xD83D\xDD11-\u00e9";  // U+1F511 as UTF-16 units
  edit.SetContent(withPair.c_str());
  // The control holds one code point where the UString holds two units, so SetContent has to join
  // the pair and GetContent has to split it again.
  EXPECT_EQ(text->GetValue().ToStdWstring(), std::wstring(L"key-\U0001F511-\u00e9"));
  UString back;
  ASSERT_TRUE(edit.GetContent(back));
  EXPECT_EQ(back, withPair);
  edit.SetContent(nullptr);
  EXPECT_TRUE(text->GetValue().empty());
}

TEST_F(Controls, MaskingTogglesOnlyThePasswordStyle) {
  auto *text = new wxTextCtrl(frame_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                              wxTE_READONLY);
  CEdit edit;
  edit.Attach(text);
  edit.SetMasked(L'*');
  EXPECT_TRUE(text->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(text->HasFlag(wxTE_READONLY));
  edit.SetMasked(0);
  EXPECT_FALSE(text->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(text->HasFlag(wxTE_READONLY));
}

TEST_F(Controls, WindowLabel) {
  auto *label = new wxStaticText(frame_, wxID_ANY, "old");
  CWindow window(label);
  window.SetContent(L"new label");
  UString out;
  ASSERT_TRUE(window.GetContent(out));
  EXPECT_EQ(out, L"new label");
  window.SetContent(nullptr);
  EXPECT_EQ(label->GetLabel(), "");
  // Without a window SetContent does nothing and GetContent still succeeds. The variable holds
  // "new label" until then, so the empty result shows that it was overwritten.
  CWindow none;
  none.SetContent(L"ignored");
  ASSERT_TRUE(none.GetContent(out));
  EXPECT_EQ(out, L"");
}

TEST(GuiThreadDeathTest, ToolkitCallOffTheGuiThreadAborts) {
  // This style runs the test binary anew for the child instead of only forking, which matters in a
  // process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordGuiThread();
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the diagnostic goes to standard output
        std::thread other([] {
          CWindow window;
          window.SetContent(L"x");
        });
        other.join();
      },
      testing::KilledBySignal(SIGABRT), "verify_main_thread-wxGUI");
  // The GUI thread itself passes.
  VerifyGuiThread();
}

}  // namespace
