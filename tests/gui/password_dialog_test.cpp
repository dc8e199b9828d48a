// The password dialog on a real X server: as a person types, confirms and
// cancels it, run in place on the GUI thread and for a worker through the
// graphical callback.
#include <gtest/gtest.h>

#include <thread>

#include <wx/defs.h>
#include <wx/textctrl.h>

#include "common/alloc_string.h"
#include "gui/extract_callback_gui.h"
#include "gui/password_dialog.h"
#include "gui/progress_thread.h"
#include "tests/gui/gui_test_env.h"
#include "tests/support/test_support.h"

namespace {

using guitest::ItemInfo;
using guitest::WindowInfo;

const wchar_t kTitle[] = L"Tarvelle Wizard";
const wchar_t kPrompt[] =
    L"The installation is password protected.\nPlease enter the password to begin:";

using guitest::IsPasswordWindow;

class PasswordDialogTest : public guitest::GuiTest {};

TEST_F(PasswordDialogTest, TypedPasswordConfirmedWithEnter) {
  CPasswordDialog dialog;
  // Started before RunPasswordDialog, which holds the GUI thread until the dialog closes. The
  // checks in here work on the probe's copies, never on the dialog's widgets.
  std::thread person([] {
    WindowInfo w;
    ASSERT_TRUE(guitest::WaitForShown(IsPasswordWindow, w));
    EXPECT_TRUE(w.Modal);
    EXPECT_TRUE(w.HasIcon);
    const ItemInfo *logo = w.ItemNamed("staticBitmap");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->BitmapW, 48);
    EXPECT_EQ(logo->BitmapH, 48);
    // The prompt and the entry are both text controls named "text", so the id is what tells them
    // apart.
    const ItemInfo *prompt = nullptr;
    for (const ItemInfo &item : w.Items)
      if (item.Name == "text" && item.Id != kPasswordEditId)
        prompt = &item;
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->Value, kPrompt);
    EXPECT_TRUE(prompt->Style & wxTE_READONLY);
    const ItemInfo *entry = w.Item(kPasswordEditId);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->Style & wxTE_PASSWORD);
    EXPECT_TRUE(entry->Focused) << "typing goes straight into the field";
    const ItemInfo *ok = w.Item(wxID_OK);
    const ItemInfo *cancel = w.Item(wxID_CANCEL);
    ASSERT_TRUE(ok && cancel);
    EXPECT_TRUE(ok->IsDefault);
    EXPECT_GT(ok->Y, entry->Y);

    const std::string xWindow = guitest::XWindowOf(kTitle);
    sfxtest::TypeText(xWindow, "s3cret w0rd");
    WindowInfo typed;
    // Keys arrive asynchronously. Waiting until the probe has seen the whole text keeps the
    // screenshot and the Return key from overtaking the typing.
    ASSERT_TRUE(guitest::WaitForProbe(
        [](const WindowInfo &i) {
          return IsPasswordWindow(i) && i.Item(kPasswordEditId)->Value == L"s3cret w0rd";
        },
        typed));
    guitest::TakeWindowShot("password_dialog_typed", xWindow);
    sfxtest::SendKeys(xWindow, "Return");
  });
  const int result = RunPasswordDialog(dialog, nullptr);
  person.join();
  EXPECT_EQ(result, wxID_OK);
  // Read only after the dialog has ended and the person thread is joined, so nothing changes it
  // any more.
  EXPECT_EQ(dialog.Password, L"s3cret w0rd");
}

// Typing "zzz" alters the field but must not reach dialog.Password: both ways out have to leave
// "preset" there, which shows that the field is copied back on OK alone.
TEST_F(PasswordDialogTest, CancelAndEscapeLeaveThePasswordAlone) {
  for (const char *how : {"Escape", "click Cancel"}) {
    SCOPED_TRACE(how);
    CPasswordDialog dialog;
    dialog.Password = L"preset";
    std::thread person([how] {
      WindowInfo w;
      ASSERT_TRUE(guitest::WaitForShown(IsPasswordWindow, w));
      EXPECT_EQ(w.Item(kPasswordEditId)->Value, L"preset") << "the field opens with Password";
      const std::string xWindow = guitest::XWindowOf(kTitle);
      sfxtest::TypeText(xWindow, "zzz");
      if (std::string(how) == "Escape")
        sfxtest::SendKeys(xWindow, "Escape");
      else
        guitest::ClickItem(*w.Item(wxID_CANCEL));
    });
    const int result = RunPasswordDialog(dialog, nullptr);
    person.join();
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(dialog.Password, L"preset");
  }
}

TEST_F(PasswordDialogTest, OkWithAnEmptyFieldGivesAnEmptyPassword) {
  CPasswordDialog dialog;
  std::thread person([] {
    WindowInfo w;
    ASSERT_TRUE(guitest::WaitForShown(IsPasswordWindow, w));
    guitest::TakeWindowShot("password_dialog_empty", guitest::XWindowOf(kTitle));
    // The click uses the position from WaitForShown, taken after the window was mapped; an earlier
    // look could hold coordinates from before its final placement.
    guitest::ClickItem(*w.Item(wxID_OK));
  });
  const int result = RunPasswordDialog(dialog, nullptr);
  person.join();
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog.Password, L"");
}

// The callback asks on the worker thread; the dialog runs over the
// progress window on the GUI thread.
class AskingWork : public CProgressThreadVirt {
 public:
  CExtractCallbackImp Callback;
  // Filled on the worker thread and read by the test once StartWithDialog has returned.
  std::vector<std::pair<HRESULT, UString>> Answers;

 protected:
  HRESULT RunWork() override {
    // Set before the first request, as the callback reaches the progress window through this
    // pointer.
    Callback.Progress = &Progress;
    // Three requests cover the three paths: cancelled, answered by typing, and served from the
    // stored answer.
    for (int i = 0; i < 3; i++) {
      BSTR password = nullptr;
      const HRESULT result = Callback.GetTextPassword(&password);
      Answers.emplace_back(result, password ? UString(password) : UString(L"<none>"));
      // The caller owns the returned string, so it is copied into Answers first and then freed in
      // each round.
      FreeAllocString(password);
    }
    // The work succeeds even though its first request was aborted, which is why work.Result is
    // S_OK at the end.
    return S_OK;
  }
};

TEST_F(PasswordDialogTest, CallbackAsksUntilAnsweredThenReusesTheAnswer) {
  AskingWork work;
  std::thread person([] {
    // First request: cancelled.
    WindowInfo w;
    ASSERT_TRUE(guitest::WaitForShown(IsPasswordWindow, w));
    // The id is kept so that the end of this very window can be awaited: the second dialog has the
    // same title and identifier, and matching on those alone could find the first one again.
    std::string xWindow = guitest::XWindowOf(kTitle);
    guitest::TakeScreenshot("password_over_progress");
    guitest::ClickItem(*w.Item(wxID_CANCEL));
    // Second request: a new dialog comes and is answered.
    ASSERT_TRUE(guitest::WaitXWindowGone(xWindow));
    // The snapshot may still hold the first dialog for a moment. WaitForShown copes with that: it
    // finds the new X window, then lets two more looks pass before it matches again.
    ASSERT_TRUE(guitest::WaitForShown(IsPasswordWindow, w));
    xWindow = guitest::XWindowOf(kTitle);
    sfxtest::TypeText(xWindow, "open sesame");
    sfxtest::SendKeys(xWindow, "Return");
  });
  EXPECT_EQ(work.StartWithDialog(L"Tarvelle Wizard", nullptr), 0);
  person.join();
  ASSERT_EQ(work.Answers.size(), 3u);
  EXPECT_EQ(work.Answers[0], std::make_pair(E_ABORT, UString(L"<none>")));
  EXPECT_EQ(work.Answers[1], std::make_pair(S_OK, UString(L"open sesame")));
  // No third dialog is answered by the person thread, so a third question would leave the work
  // waiting instead of reaching this check.
  EXPECT_EQ(work.Answers[2], std::make_pair(S_OK, UString(L"open sesame"))) << "asked only once";
  EXPECT_TRUE(work.Callback.HasPassword);
  EXPECT_EQ(work.Callback.Password, L"open sesame");
  EXPECT_EQ(work.Result, S_OK);
}

}  // namespace
