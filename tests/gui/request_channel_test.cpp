// The request channel on a real X server: requests from worker threads run
// on the GUI thread while the worker waits; requests on the GUI thread run
// in place; when all shared slots are taken a further requester waits.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/dialog.h"
#include "gui/dialog_registry.h"
#include "gui/request_channel.h"
#include "tests/gui/gui_test_env.h"

namespace {

using namespace NWindows::NControl;
using guitest::WindowInfo;

// Runs real dialogs and messages through the request channel, with the test body acting as the GUI
// thread. Worker threads make blocking requests, and the test thread must pump events before
// joining them, since the workers return only once it has served them. Where a dialog has to be
// closed, a further thread plays the user, waiting for the window and clicking a button. The
// dialog classes record which thread called them, and counters show how requests travelled and how
// many slots were taken.
constexpr int kProbeKind = 4242;
const wchar_t kProbeTitle[] = L"Request Probe";

// A small dialog kind of the tests: OK and Cancel end it with their ids.
class ProbeDialog : public CModalDialog {
 public:
  bool Initialize() override {
    // Compares with the thread that constructed the object, so tests must create the dialog on the
    // GUI thread, as they do in their bodies.
    initializedOnGuiThread = pthread_equal(pthread_self(), guiThread) != 0;
    return false;
  }
  void AcceptPressed() override { FinishDialog(wxID_OK); }
  void CancelPressed() override { FinishDialog(wxID_CANCEL); }

  pthread_t guiThread = pthread_self();
  bool initializedOnGuiThread = false;
};

// Called through the registration when a request for this kind is served, with the logic object
// supplied by the requester. A failed Build frees the window here and returns null, so no
// half-built window is handed on.
CModalDialogImpl *CreateProbeWindow(CDialog *logic, wxWindow *parent) {
  auto *window = new CModalDialogImpl(logic);
  if (!window->Build(parent, kProbeKind, kProbeTitle)) {
    delete window;
    return nullptr;
  }
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(window, wxID_ANY, "A dialog run through the request channel"), 0,
             wxALL, 10);
  sizer->Add(window->CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
  window->SetSizerAndFit(sizer);
  // The link is set before Initialize, so that an Initialize using its window would find it.
  logic->DialogWindow = window;
  logic->Initialize();
  return window;
}

const CDialogRegistration kProbeRegistration = {kProbeKind, CreateProbeWindow, nullptr};
// Registration is a side effect of initializing this constant, so the kind is known before the
// tests run. The comma operator discards the call and leaves true.
const bool kRegistered = (AddDialogRegistration(&kProbeRegistration), true);

class RequestChannel : public guitest::GuiTest {};

TEST_F(RequestChannel, WorkerBlocksUntilTheGuiThreadHasRunTheDialog) {
  ASSERT_TRUE(kRegistered);
  ProbeDialog logic;
  std::atomic<bool> returned{false};
  int result = -1;
  // The counter is shared by the whole program, so the tests compare differences and not absolute
  // values.
  const int frameRequestsBefore = guitest::FrameRequestCount();
  std::thread worker([&] {
    result = RunDialog(&logic, kProbeKind, nullptr);
    // Set after result, so the pump below cannot stop before the dialog's answer is stored.
    returned = true;
  });
  std::thread person([&] {
    WindowInfo window;
    ASSERT_TRUE(guitest::WaitForTitle(kProbeTitle, window));
    EXPECT_FALSE(returned.load()) << "the worker must wait while the dialog is open";
    guitest::TakeScreenshot("request_probe_dialog");
    const guitest::ItemInfo *ok = window.Item(wxID_OK);
    ASSERT_NE(ok, nullptr);
    guitest::ClickItem(*ok);
  });
  // Pumping has to come before the joins: the worker waits for this thread to run the dialog, and
  // joining first would block both.
  guitest::PumpUntil([&] { return returned.load(); });
  person.join();
  worker.join();
  EXPECT_EQ(result, wxID_OK);
  EXPECT_TRUE(logic.initializedOnGuiThread);
  EXPECT_EQ(guitest::FrameRequestCount(), frameRequestsBefore + 1)
      << "a request naming no window goes to the default window";
  guitest::RefreshProbe();
  EXPECT_TRUE(guitest::WaitUntilGone(kProbeTitle)) << "the window is destroyed after its run";
}

TEST_F(RequestChannel, OnTheGuiThreadTheSameCallRunsInPlace) {
  ProbeDialog logic;
  const int frameRequestsBefore = guitest::FrameRequestCount();
  // Must start before RunDialog, which keeps this thread busy until the dialog is closed.
  std::thread person([&] {
    WindowInfo window;
    ASSERT_TRUE(guitest::WaitForTitle(kProbeTitle, window));
    const guitest::ItemInfo *cancel = window.Item(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    guitest::ClickItem(*cancel);
  });
  const int result = RunDialog(&logic, kProbeKind, nullptr);
  person.join();
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(logic.initializedOnGuiThread);
  EXPECT_EQ(guitest::FrameRequestCount(), frameRequestsBefore) << "no event was posted";
}

// A dialog kind whose window cannot be built: its creation throws.
constexpr int kThrowingKind = 4244;
// The exception leaves during window creation and has to reach the caller of RunDialog.
CModalDialogImpl *CreateThrowingWindow(CDialog *, wxWindow *) { throw std::runtime_error("no window"); }
const CDialogRegistration kThrowingRegistration = {kThrowingKind, CreateThrowingWindow, nullptr};
const bool kThrowingRegistered = (AddDialogRegistration(&kThrowingRegistration), true);

// A request that ends with an exception gives its slot back: more failing
// requests than there are slots leave the channel usable.
TEST_F(RequestChannel, RequestEndingInAnExceptionFreesItsSlot) {
  ASSERT_TRUE(kThrowingRegistered);
  ProbeDialog logic;
  // Two rounds more than there are slots, so a slot lost in each round would run out before the
  // loop ends.
  for (int i = 0; i < kGuiRequestSlots + 2; i++)
    EXPECT_THROW(RunDialog(&logic, kThrowingKind, nullptr), std::runtime_error);
  testing::internal::CaptureStdout();
  // Kind 4243 is not registered, so the request needs no window, yet its report shows that
  // requests are still being served.
  EXPECT_EQ(RunDialog(&logic, 4243, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INTERNAL ERROR : cannot find dialog 4243\n");
}

TEST_F(RequestChannel, UnknownKindReportsAndGivesZero) {
  ProbeDialog logic;
  testing::internal::CaptureStdout();
  const int result = RunDialog(&logic, 4243, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INTERNAL ERROR : cannot find dialog 4243\n");
  EXPECT_EQ(result, 0);
}

// Records the dialog messages it receives, on which thread.
class CountingDialog : public CModalDialog {
 public:
  bool Initialize() override { return false; }
  void AcceptPressed() override {}
  void CancelPressed() override {}
  bool MessageReceived(int message, long, long) override {
    std::lock_guard<std::mutex> lock(mutex);
    received.insert(message);
    // Once false it stays false, so a single message on another thread is enough to fail the check
    // at the end.
    allOnGuiThread = allOnGuiThread && pthread_equal(pthread_self(), guiThread) != 0;
    return true;
  }
  std::mutex mutex;
  std::set<int> received;
  bool allOnGuiThread = true;
  pthread_t guiThread = pthread_self();
};

TEST_F(RequestChannel, SeventeenthRequesterWaitsForAFreeSlot) {
  CountingDialog logic;
  // The window is built but never shown; it only gives the messages a target.
  auto *window = new CModalDialogImpl(&logic);
  ASSERT_TRUE(window->Build(nullptr, wxID_ANY, "hidden target"));
  logic.DialogWindow = window;

  constexpr int kRequesters = kSharedRequestSlots + 1;
  std::atomic<int> returned{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kRequesters; i++)
    workers.emplace_back([&, i] {
      // Each worker sends its own number, 1000 to 1016 with 16 slots, so a lost message can be
      // identified afterwards.
      SendDialogMessage(&logic, 1000 + i);
      returned++;
    });
  // The GUI thread does not serve requests yet: 16 wait in their slots and
  // the 17th waits for a slot.
  for (int i = 0; i < 6000; i++) {
    const CRequestChannelStats stats = RequestChannelStats();
    if (stats.SharedInUse == kSharedRequestSlots && stats.WaitingForSlot == 1)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const CRequestChannelStats stats = RequestChannelStats();
  EXPECT_EQ(stats.SharedInUse, kSharedRequestSlots);
  EXPECT_EQ(stats.WaitingForSlot, 1);
  EXPECT_EQ(returned.load(), 0);

  // Serving the first requests frees slots, which lets the waiting worker in, so all of them
  // finish within this one pump.
  guitest::PumpUntil([&] { return returned.load() == kRequesters; });
  for (std::thread &t : workers)
    t.join();
  std::set<int> expected;
  for (int i = 0; i < kRequesters; i++)
    expected.insert(1000 + i);
  EXPECT_EQ(logic.received, expected);
  EXPECT_TRUE(logic.allOnGuiThread);
  // The peak stays at the number of slots, so the extra requester never held one beyond the limit.
  EXPECT_EQ(RequestChannelStats().MaxSharedInUse, kSharedRequestSlots);
  EXPECT_EQ(RequestChannelStats().SharedInUse, 0);
  // The test made this window itself and so deletes it, after cutting its link to the logic
  // object.
  window->LogicDialog = nullptr;
  delete window;
}

}  // namespace
