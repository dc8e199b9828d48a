// Message boxes: the style rules, and real boxes shown for a worker and on
// the GUI thread, answered from the keyboard.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/defs.h>

#include "gui/message_box.h"
#include "tests/gui/gui_test_env.h"
#include "tests/support/test_support.h"

namespace {

// The yes/no styles get the question icon and the others the information icon, while an icon
// already given is kept. A style of 0 gains the icon but no wxOK.
TEST(MessageBoxStyle, IconAddedOnlyWhenNoneIsGiven) {
  const std::pair<int32_t, int32_t> cases[] = {
      {wxOK | wxICON_ERROR, wxOK | wxICON_ERROR},
      {wxICON_ERROR, wxICON_ERROR},
      {wxOK, wxOK | wxICON_INFORMATION},
      {0, wxICON_INFORMATION},
      {wxYES_NO, wxYES_NO | wxICON_QUESTION},
      {wxYES_NO | wxICON_WARNING, wxYES_NO | wxICON_WARNING},
  };
  for (const auto &[style, effective] : cases)
    EXPECT_EQ(EffectiveMessageBoxStyle(style), effective) << std::hex << style;
}

class MessageBoxes : public guitest::GuiTest {};

// A box requested by a worker appears while the worker waits and hands
// the pressed button back to it.
TEST_F(MessageBoxes, WorkerGetsThePressedButton) {
  struct Case {
    const char *shot;
    int32_t style;
    // Return presses the default button, which is Yes in a yes/no box; alt+n reaches No through
    // its mnemonic.
    const char *keys;
    int result;
  } cases[] = {
      {"box_error_ok", wxOK | wxICON_ERROR, "Return", wxID_OK},
      {"box_information", wxOK, "Return", wxID_OK},
      {"box_question_yes", wxYES_NO, "Return", wxID_YES},
      {"box_question_no", wxYES_NO, "alt+n", wxID_NO},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shot);
    // Each case has its own caption, so the lookup cannot find the box of the case before.
    const UString caption = L"Box " + UString(c.shot, c.shot + strlen(c.shot));
    std::atomic<bool> returned{false};
    int result = -1;
    std::thread worker([&] {
      result = ShowMessageBox(nullptr, L"Something to say.\nSecond line.", caption, c.style);
      returned = true;
    });
    std::thread person([&] {
      const std::string xWindow = guitest::XWindowOf(caption);
      ASSERT_FALSE(xWindow.empty());
      // The box is on screen and unanswered, so the worker must still be inside ShowMessageBox.
      EXPECT_FALSE(returned.load());
      guitest::TakeWindowShot(c.shot, xWindow);
      sfxtest::SendKeys(xWindow, c.keys);
    });
    // The GUI thread has to pump before it joins: the worker's box needs its event loop, and
    // joining first would block all three threads.
    guitest::PumpUntil([&] { return returned.load(); });
    person.join();
    worker.join();
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(MessageBoxes, StubErrorOnTheGuiThread) {
  std::thread person([] {
    const std::string xWindow = guitest::XWindowOf(L"7-Rod");
    ASSERT_FALSE(xWindow.empty());
    guitest::TakeWindowShot("stub_error", xWindow);
    sfxtest::SendKeys(xWindow, "Return");
  });
  // Blocks the GUI thread until the box is answered, so the person thread has to be started before
  // it.
  ShowStubError(L"Incorrect output directory path");
  person.join();
}

}  // namespace
