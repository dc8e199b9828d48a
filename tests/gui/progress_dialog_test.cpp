// The progress dialog on a real X server with an artificial piece of work:
// the window as laid out, the moving bar, Cancel, the final boxes, and the
// way out when the window cannot be built.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <wx/defs.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "gui/extract_callback_gui.h"
#include "gui/progress_thread.h"
#include "tests/gui/gui_test_env.h"
#include "tests/support/test_support.h"

namespace {

using guitest::ItemInfo;
using guitest::WindowInfo;

// The leading space sets the progress window apart from the boxes titled "Tarvelle Wizard", as
// both are looked up by exact title.
const wchar_t kProgressTitle[] = L" Tarvelle Wizard";
const wchar_t kMessage[] =
    L"Tarvelle is preparing the Tarvelle Wizard\nwhich will install this application. Please wait.";

class ArtificialWork : public CProgressThreadVirt {
 public:
  // Must be set before the work is started; RunWork calls it on the worker thread.
  std::function<HRESULT(CProgressState &)> Body;

 protected:
  HRESULT RunWork() override { return Body(Progress.State); }
};

// Reports progress over a long run until stopped.
HRESULT LongWork(CProgressState &state) {
  // At 7000 bytes every 2 ms the 400000 rounds take over 800 seconds, far beyond the 120-second
  // bound of the waits, so the work ends by being stopped, not by running out.
  constexpr uint64_t kTotal = 10000000;
  state.SetBytesTotal(kTotal);
  uint64_t done = 0;
  for (int i = 0; i < 400000; i++) {
    const std::wstring name = L"folder/file_" + std::to_wstring(i) + L".bin";
    // RINOK returns on any result but S_OK, so an abort reported by the state ends the loop here
    // or at SetBytesDone.
    RINOK(state.SetCurrentItem(name.c_str(), false));
    // Wraps to stay below the total: after 1428 rounds it is 9,996,000, and the next gives 3,000.
    // The bar can therefore jump back.
    done = (done + 7000) % kTotal;
    RINOK(state.SetBytesDone(&done));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return S_OK;
}

class ProgressDialogTest : public guitest::GuiTest {
 protected:
  // Runs the work with its dialog on the GUI thread while `person` acts.
  void Run(ArtificialWork &work, const std::function<void()> &person) {
    // StartWithDialog holds the GUI thread until the dialog is over, so the person has to be
    // running before it.
    std::thread personThread(person);
    EXPECT_EQ(work.StartWithDialog(L"Tarvelle Wizard", nullptr), 0);
    personThread.join();
  }
};

// True when the two do not overlap vertically: the lower one starts at or past the upper one's
// bottom edge.
bool IsBelow(const ItemInfo &lower, const ItemInfo &upper) { return lower.Y >= upper.Y + upper.H; }

TEST_F(ProgressDialogTest, WindowAsLaidOutBarMovesAndCancelStopsTheWork) {
  ArtificialWork work;
  work.Body = LongWork;
  Run(work, [] {
    WindowInfo w;
    ASSERT_TRUE(guitest::WaitForShown(
        [](const WindowInfo &i) {
          // The probe looks at every shown window, so the gauge may be missing and is checked
          // before use. A value above 0 means the work's progress has reached the window.
          const ItemInfo *gauge = i.Item(100);
          return i.Title == kProgressTitle && gauge && gauge->GaugeValue > 0;
        },
        w));
    EXPECT_EQ(w.Id, 97);
    EXPECT_TRUE(w.Modal);
    EXPECT_TRUE(w.HasIcon);
    EXPECT_GE(w.W, 369);
    EXPECT_GE(w.H, 250);

    const ItemInfo *logo = w.ItemNamed("staticBitmap");
    const ItemInfo *text = w.ItemNamed("text");
    const ItemInfo *gauge = w.Item(100);
    const ItemInfo *cancel = w.Item(wxID_CANCEL);
    ASSERT_TRUE(logo && text && gauge && cancel);
    EXPECT_TRUE(logo->Shown);
    EXPECT_EQ(logo->BitmapW, 48);
    EXPECT_EQ(logo->BitmapH, 48);
    EXPECT_EQ(text->Value, kMessage);
    EXPECT_TRUE(text->Shown);
    EXPECT_EQ(text->H, 40);
    EXPECT_TRUE((text->Style & wxTE_READONLY) && (text->Style & wxTE_MULTILINE));
    EXPECT_LE(logo->X + logo->W, text->X) << "logo left of the message";
    EXPECT_TRUE(gauge->Shown);
    EXPECT_EQ(gauge->GaugeRange, 19532) << "10,000,000 bytes scaled by 2^9, plus one";
    EXPECT_GE(gauge->W, 400);
    EXPECT_TRUE(IsBelow(*gauge, *text));
    EXPECT_TRUE(IsBelow(*cancel, *gauge));
    EXPECT_TRUE(cancel->Shown && cancel->Enabled && cancel->Focused);
    EXPECT_EQ(cancel->Label, L"&Cancel");
    // Two pixels of slack allow for the halves being cut to whole numbers.
    EXPECT_LE(std::abs((cancel->X + cancel->W / 2) - (w.X + w.W / 2)), 2) << "Cancel is centred";
    // These controls exist but stay hidden, so each must be found first and then be not shown.
    for (int id : {446, 120, 111, 122, 124, 3900, 1032, 3902, 3904, 102}) {
      const ItemInfo *item = w.Item(id);
      ASSERT_NE(item, nullptr) << id;
      EXPECT_FALSE(item->Shown) << id;
    }
    EXPECT_FALSE(w.ItemNamed("staticLine")->Shown);
    // The hidden statistics are kept up to date all the same.
    EXPECT_EQ(w.Item(122)->Label, L"9765 K");
    // 10,000,000 bytes are 9765.6 units of 1024, hence "9765 K" above. The current name changes
    // about every 2 ms, so only its fixed start is compared.
    EXPECT_EQ(w.Item(102)->Label.rfind(L"folder/file_", 0), 0u);

    const std::string xWindow = guitest::XWindowOf(kProgressTitle);
    guitest::TakeWindowShot("progress_window", xWindow);
    // The bar keeps moving: the window stays responsive during the work.
    const int first = gauge->GaugeValue;
    WindowInfo later;
    // Compares for a different value, not a larger one, because the byte count wraps.
    EXPECT_TRUE(guitest::WaitForProbe(
        [&](const WindowInfo &i) {
          return i.Title == kProgressTitle && i.Item(100) && i.Item(100)->GaugeValue != first;
        },
        later));
    guitest::ClickItem(*later.Item(wxID_CANCEL));
  });
  EXPECT_EQ(work.Result, E_ABORT);
  EXPECT_TRUE(work.FinishedNormally);
  EXPECT_TRUE(work.Progress.ResultsShown) << "a cancelled run ends without any box";
  EXPECT_TRUE(work.Progress.State.FinalError().empty());
}

TEST_F(ProgressDialogTest, CollectedErrorsEndInOneBox) {
  ArtificialWork work;
  work.Body = [](CProgressState &state) {
    // The work itself returns S_OK; the collected messages alone bring up the error box.
    state.AddErrorMessage(L"/inst/setup.bin");
    state.AddErrorMessage(L"CRC failed : docs/readme.txt");
    return S_OK;
  };
  Run(work, [] {
    const std::string box = guitest::XWindowOf(L"Tarvelle Wizard - Error");
    ASSERT_FALSE(box.empty());
    WindowInfo w;
    ASSERT_TRUE(guitest::WaitForProbe(
        [](const WindowInfo &i) {
          // Once the work has ended, Cancel reads "&Close" and the pause button is disabled, while
          // the box is still open above the window.
          return i.Title == kProgressTitle && i.Item(wxID_CANCEL)->Label == L"&Close";
        },
        w));
    EXPECT_FALSE(w.Item(446)->Enabled);
    guitest::TakeWindowShot("progress_error_box", box);
    guitest::TakeScreenshot("progress_error_box_screen");
    sfxtest::SendKeys(box, "Return");
  });
  EXPECT_EQ(work.Result, S_OK);
  EXPECT_TRUE(work.Progress.ResultsShown);
}

TEST_F(ProgressDialogTest, FinalErrorBoxThenTheListWithItFirst) {
  ArtificialWork work;
  work.Body = [](CProgressState &state) -> HRESULT {
    state.AddErrorMessage(L"Data error : a.bin");
    // A thrown string becomes the final error and the result E_FAIL. It gets a box of its own
    // before the one for the collected messages.
    throw "there is no such archive";
  };
  Run(work, [] {
    // The exact title keeps this from matching the "- Error" box, so the order of the two boxes is
    // tested as well.
    const std::string first = guitest::XWindowOf(L"Tarvelle Wizard");
    ASSERT_FALSE(first.empty());
    guitest::TakeWindowShot("progress_final_error_box", first);
    sfxtest::SendKeys(first, "Return");
    const std::string second = guitest::XWindowOf(L"Tarvelle Wizard - Error");
    ASSERT_FALSE(second.empty());
    guitest::TakeWindowShot("progress_final_error_list_box", second);
    sfxtest::SendKeys(second, "Return");
  });
  EXPECT_EQ(work.Result, E_FAIL);
  EXPECT_EQ(work.Progress.State.FinalError(), L"there is no such archive");
  EXPECT_TRUE(work.Progress.ResultsShown);
}

TEST_F(ProgressDialogTest, WorkExceptionAloneShowsOneBox) {
  ArtificialWork work;
  // A thrown number is turned into the text "Error #" followed by its digits.
  work.Body = [](CProgressState &) -> HRESULT { throw 20121118; };
  Run(work, [] {
    const std::string box = guitest::XWindowOf(L"Tarvelle Wizard");
    ASSERT_FALSE(box.empty());
    // Only one key is sent: a second box would stay unanswered and StartWithDialog would not
    // return.
    sfxtest::SendKeys(box, "Return");
  });
  EXPECT_EQ(work.Result, E_FAIL);
  EXPECT_EQ(work.Progress.State.FinalError(), L"Error #20121118");
}

// Runs a function on the GUI thread every 50 ms, inside whatever event
// loop runs there; stands in for the hidden Pause button's clicks.
class GuiThreadTicker : public wxTimer {
 public:
  // Has to be created on the GUI thread with the toolkit running. The function is stored before
  // the timer starts.
  explicit GuiThreadTicker(std::function<void()> tick) : tick_(std::move(tick)) { Start(50); }
  void Notify() override { tick_(); }

 private:
  std::function<void()> tick_;
};

bool EndsWith(const std::wstring &text, const std::wstring &end) {
  // The size is compared first, as the subtraction would wrap around for a text shorter than the
  // ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(ProgressDialogTest, PauseHoldsTheWorkAndShowsInTheTitle) {
  ArtificialWork work;
  work.Body = LongWork;
  std::atomic<int> presses{0};
  // The person raises wanted and the ticker catches up: with wanted 1 and presses 0 it presses
  // once, then idles until wanted is 2. Both are atomic because two threads use them.
  std::atomic<int> wanted{0};
  // ButtonPressed has to run on the GUI thread, hence the timer. Declared after the work and the
  // counters, it is destroyed before them and cannot tick on dead objects.
  GuiThreadTicker pauseButton([&] {
    if (work.Progress.DialogWindow && presses < wanted) {
      presses++;
      work.Progress.ButtonPressed(446, nullptr);
    }
  });
  Run(work, [&] {
    WindowInfo w;
    ASSERT_TRUE(guitest::WaitForShown(
        [](const WindowInfo &i) { return i.Title == kProgressTitle && i.Item(100)->GaugeValue > 0; },
        w));
    wanted = 1;
    ASSERT_TRUE(guitest::WaitForProbe(
        [](const WindowInfo &i) {
          return i.Id == 97 && i.Title.rfind(L"Paused ", 0) == 0 &&
                 EndsWith(i.Title, L"% Tarvelle Wizard") && i.Item(446)->Label == L"&Continue";
        },
        w));
    const uint64_t held = work.Progress.State.Snapshot().BytesDone;
    // A running worker would do up to 200 rounds of 2 ms in this time, at most 1,400,000 bytes.
    // That is less than a full wrap, so an equal count does mean it stood still.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(work.Progress.State.Snapshot().BytesDone, held) << "the worker waits while paused";
    wanted = 2;
    ASSERT_TRUE(guitest::WaitForProbe(
        [](const WindowInfo &i) {
          return i.Id == 97 && i.Title.rfind(L"Paused", 0) != 0 &&
                 EndsWith(i.Title, L"% Tarvelle Wizard") && i.Item(446)->Label == L"&Pause";
        },
        w));
    // The title alone would not prove that the worker resumed; the byte count has to leave the
    // held value.
    ASSERT_TRUE(guitest::WaitForProbe(
        [&](const WindowInfo &i) {
          return i.Id == 97 && work.Progress.State.Snapshot().BytesDone != held;
        },
        w));
    guitest::ClickItem(*w.Item(wxID_CANCEL));
  });
  EXPECT_EQ(work.Result, E_ABORT);
}

// Without its window nobody can watch or cancel the work and the GUI
// thread serves no requests: the work is stopped, a password request is
// refused, and "Progress Error" is shown once the worker has ended.
TEST_F(ProgressDialogTest, WindowThatCannotBeBuiltStopsTheWorkAndSaysSo) {
  ArtificialWork work;
  work.Progress.WindowKind = 4299;  // no such dialog kind
  // Starts as S_OK so that the E_ABORT expected below can only come from the callback's answer.
  HRESULT passwordResult = S_OK;
  work.Body = [&](CProgressState &state) {
    CExtractCallbackImp callback;
    callback.Progress = &work.Progress;
    BSTR password = nullptr;
    passwordResult = callback.GetTextPassword(&password);
    return LongWork(state);
  };
  // Capturing starts before the run, because the message is printed when the window fails to be
  // built.
  testing::internal::CaptureStdout();
  Run(work, [] {
    const std::string box = guitest::XWindowOf(L"Tarvelle Wizard");
    ASSERT_FALSE(box.empty());
    guitest::TakeWindowShot("progress_error_no_window", box);
    sfxtest::SendKeys(box, "Return");
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INTERNAL ERROR : cannot find dialog 4299\n");
  EXPECT_EQ(passwordResult, E_ABORT);
  EXPECT_EQ(work.Result, E_ABORT);
  EXPECT_TRUE(work.Progress.WindowFailed);
  EXPECT_FALSE(work.Progress.ResultsShown);
}

}  // namespace
