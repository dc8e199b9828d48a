/*
 * Starts wxWidgets once per process and lets a second thread watch and drive its windows. A timer
 * on the GUI thread copies the shown top-level windows and their controls into a snapshot guarded
 * by a mutex, and the waiting helpers poll copies of that snapshot, so they need no access to the
 * widgets themselves. Clicks and window lookups go through the X server instead, with coordinates
 * taken from the snapshot. ToolkitReady has to succeed first, and the snapshot moves on only while
 * an event loop runs on the GUI thread or RefreshProbe is called.
 */
#include "tests/gui/gui_test_env.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/init.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "gui/dialog_registry.h"
#include "gui/general_strings.h"
#include "gui/gui_thread.h"
#include "gui/request_channel.h"
#include "tests/support/test_support.h"

namespace guitest {
namespace {

// The program-wide strings, as the application registers them.
const bool kStringsRegistered = (AddDialogRegistration(&GeneralStringsRegistration), true);

// The waits add this step per round instead of reading a clock: 120000 / 20 allows about 6000
// rounds, and time spent in predicates or child processes comes on top.
constexpr int kWaitStepMs = 20;
constexpr int kGenerousMs = 120000;  // a bound against hangs, not a speed goal

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// The application's hidden frame, reduced to its one job.
std::atomic<int> g_frameRequests{0};

class RequestFrame : public wxFrame {
 public:
  RequestFrame() : wxFrame(nullptr, wxID_ANY, "request frame") {
    Bind(
        wxEVT_MENU,
        [](wxCommandEvent &e) {
          // Counted before the request is completed, so a thread that goes on after the completion
          // already sees the new count.
          g_frameRequests++;
          CompleteRequest(e.GetInt());
        },
        RequestCommandId);
  }
};

// Guards g_seen and g_looks, which the GUI thread writes and the waiting threads read.
std::mutex g_probeMutex;
std::vector<WindowInfo> g_seen;
uint64_t g_looks;  // how many looks the probe has taken

// Flattens the control tree depth first, each parent before its children. Touches live widgets, so
// it belongs on the GUI thread.
void CollectItems(wxWindow *window, WindowInfo &info) {
  for (wxWindow *child : window->GetChildren()) {
    ItemInfo item;
    item.Id = child->GetId();
    item.Class = wxString(child->GetClassInfo()->GetClassName()).ToStdString();
    item.Name = child->GetName().ToStdString();
    const wxRect r = child->GetScreenRect();
    item.X = r.x, item.Y = r.y, item.W = r.width, item.H = r.height;
    item.Label = child->GetLabel().ToStdWstring();
    item.Style = child->GetWindowStyleFlag();
    item.Shown = child->IsShown();
    item.Enabled = child->IsEnabled();
    item.Focused = wxWindow::FindFocus() == child;
    if (auto *text = dynamic_cast<wxTextCtrl *>(child))
      item.Value = text->GetValue().ToStdWstring();
    // Other controls keep the -1 defaults, which tells "no gauge" from a gauge at 0.
    if (auto *gauge = dynamic_cast<wxGauge *>(child)) {
      item.GaugeValue = gauge->GetValue();
      item.GaugeRange = gauge->GetRange();
    }
    if (auto *bitmap = dynamic_cast<wxStaticBitmap *>(child)) {
      const wxBitmap b = bitmap->GetBitmap();
      item.BitmapW = b.IsOk() ? b.GetWidth() : 0;
      item.BitmapH = b.IsOk() ? b.GetHeight() : 0;
    }
    // Here window is the direct parent of child, so the flag is set only for controls placed
    // straight on the top-level window, not inside a panel.
    if (auto *tlw = dynamic_cast<wxTopLevelWindow *>(window))
      item.IsDefault = tlw->GetDefaultItem() == child;
    info.Items.push_back(item);
    CollectItems(child, info);
  }
}

class Probe : public wxTimer {
 public:
  void Notify() override {
    // Built without the lock and swapped in at the end, so readers never see half a look and wait
    // only for the move.
    std::vector<WindowInfo> seen;
    for (wxWindow *window : wxTopLevelWindows) {
      if (!window->IsShownOnScreen())
        continue;
      WindowInfo info;
      info.Id = window->GetId();
      info.Title = window->GetLabel().ToStdWstring();
      const wxRect r = window->GetScreenRect();
      info.X = r.x, info.Y = r.y, info.W = r.width, info.H = r.height;
      auto *tlw = dynamic_cast<wxTopLevelWindow *>(window);
      info.HasIcon = tlw && tlw->GetIcons().GetIconCount() > 0;
      if (auto *dialog = dynamic_cast<wxDialog *>(window))
        info.Modal = dialog->IsModal();
      CollectItems(window, info);
      seen.push_back(std::move(info));
    }
    std::lock_guard<std::mutex> lock(g_probeMutex);
    g_seen = std::move(seen);
    g_looks++;
  }
};


Probe *g_probe;

// Puts a backslash before each regex character: "a.b (1)" becomes "a\.b \(1\)". Bytes of
// multi-byte UTF-8 characters are all above the ASCII range and pass unchanged.
std::string RegexEscaped(const std::wstring &title) {
  std::string out;
  for (char c : wxString(title).ToStdString(wxConvUTF8)) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      out += '\\';
    out += c;
  }
  return out;
}

// Records a non-fatal failure and returns, so a toolkit assertion fails the test without a dialog
// that would wait for an answer.
void FailOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond,
                  const wxString &msg) {
  ADD_FAILURE() << "toolkit assertion " << cond << " " << msg << " at " << file << ":" << line
                << " in " << func;
}

bool InitToolkit() {
  (void)kStringsRegistered;
  if (!std::getenv("DISPLAY"))
    return false;
  wxApp::SetInstance(new TestApp);
  // wxEntryStart takes argc by reference, and static storage keeps the arguments valid for the
  // life of the process.
  static int argc = 1;
  static char arg0[] = "gui_tests";
  static char *argv[] = {arg0, nullptr};
  if (!wxEntryStart(argc, argv))
    return false;
  // wxEntry is not used here, so OnInit has to be called by hand.
  wxTheApp->CallOnInit();
  wxSetAssertHandler(FailOnAssert);
  RecordGuiThread();
  auto *frame = new RequestFrame;
  SetDefaultRequestWindow(frame);
  wxTheApp->SetTopWindow(frame);
  g_probe = new Probe;
  g_probe->Start(50);
  return true;
}

}  // namespace

bool ToolkitReady() {
  // The static runs InitToolkit once and keeps a failure too, so later tests skip without another
  // try.
  static const bool ready = InitToolkit();
  return ready;
}

void GuiTest::SetUp() {
  if (!ToolkitReady())
    GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  // No loop need have run since the last test, so the snapshot could still show its windows; a
  // look now replaces it.
  RefreshProbe();
}

void RefreshProbe() {
  if (g_probe)
    g_probe->Notify();
}

int FrameRequestCount() { return g_frameRequests.load(); }

// Runs on the GUI thread with a loop of its own, active until return. The condition is checked
// before each round, so one that already holds returns at once.
bool PumpUntil(const std::function<bool()> &done) {
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  for (int waited = 0; !done(); waited += kWaitStepMs) {
    if (waited > kGenerousMs) {
      ADD_FAILURE() << "the awaited condition never came";
      return false;
    }
    while (loop.Pending())
      loop.Dispatch();
    if (wxTheApp)
      wxTheApp->ProcessPendingEvents();
    loop.ProcessIdle();
    usleep(kWaitStepMs * 1000);
  }
  return true;
}

const ItemInfo *WindowInfo::Item(int id) const {
  for (const ItemInfo &item : Items)
    if (item.Id == id)
      return &item;
  return nullptr;
}

// Names can repeat, since text controls share a default one; the first in tree order wins. The
// pointer is good only while Items stays unchanged.
const ItemInfo *WindowInfo::ItemNamed(const std::string &name) const {
  for (const ItemInfo &item : Items)
    if (item.Name == name)
      return &item;
  return nullptr;
}

std::vector<WindowInfo> ProbeWindows() {
  std::lock_guard<std::mutex> lock(g_probeMutex);
  return g_seen;
}

// The predicate runs on the caller's thread over a copy, without the lock. The output is written
// only on a match.
bool WaitForProbe(const std::function<bool(const WindowInfo &)> &match, WindowInfo &out) {
  for (int waited = 0; waited <= kGenerousMs; waited += kWaitStepMs) {
    for (const WindowInfo &info : ProbeWindows())
      if (match(info)) {
        out = info;
        return true;
      }
    usleep(kWaitStepMs * 1000);
  }
  return false;
}

namespace {
uint64_t Looks() {
  std::lock_guard<std::mutex> lock(g_probeMutex);
  return g_looks;
}
}  // namespace

bool WaitForShown(const std::function<bool(const WindowInfo &)> &match, WindowInfo &out) {
  if (!WaitForProbe(match, out))
    return false;
  // Mapped on the X server too, so that input reaches it; then a fresh
  // look, so that positions are those of the mapped window.
  if (FindXWindow("^" + RegexEscaped(out.Title) + "$").empty())
    return false;
  // Two looks, because one may be under way already: from a count of 10, look 11 may have begun
  // before the mapping, but look 12 began after 11 ended.
  const uint64_t after = Looks() + 2;
  for (int waited = 0; Looks() < after; waited += kWaitStepMs) {
    if (waited > kGenerousMs)
      return false;
    usleep(kWaitStepMs * 1000);
  }
  return WaitForProbe(match, out);
}

bool WaitForTitle(const std::wstring &title, WindowInfo &out) {
  return WaitForShown([&](const WindowInfo &w) { return w.Title == title; }, out);
}

bool WaitUntilGone(const std::wstring &title) {
  for (int waited = 0; waited <= kGenerousMs; waited += kWaitStepMs) {
    bool present = false;
    for (const WindowInfo &info : ProbeWindows())
      present = present || info.Title == title;
    if (!present)
      return true;
    usleep(kWaitStepMs * 1000);
  }
  return false;
}

void ClickAt(int x, int y) {
  // With --sync the command returns after the pointer has moved, so the click lands on the new
  // spot.
  sfxtest::Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  sfxtest::Run({"xdotool", "click", "1"});
}

void ClickItem(const ItemInfo &item) { ClickAt(item.X + item.W / 2, item.Y + item.H / 2); }

std::string FindXWindow(const std::string &namePattern) {
  return sfxtest::WaitForWindow(namePattern, kGenerousMs);
}

std::string TakeScreenshot(const std::string &name) { return sfxtest::Screenshot("gui_" + name); }

std::string TakeWindowShot(const std::string &name, const std::string &xWindow) {
  const std::string dir = sfxtest::BinaryDir() + "/test-artifacts";
  sfxtest::MakeDirs(dir);
  const std::string path = dir + "/gui_" + name + ".png";
  // Without a window id import would wait for a click on the screen.
  if (xWindow.empty())
    return "";
  sfxtest::Run({"import", "-window", xWindow, path});
  return path;
}

// Anchored at both ends: "Tarvelle Wizard" finds neither "Tarvelle Wizard - Error" nor a title
// with a leading space.
std::string XWindowOf(const std::wstring &title) {
  return FindXWindow("^" + RegexEscaped(title) + "$");
}

bool WaitXWindowGone(const std::string &xWindow) {
  for (int waited = 0; waited <= kGenerousMs; waited += kWaitStepMs) {
    const sfxtest::ProcessResult r =
        sfxtest::Run({"xdotool", "search", "--onlyvisible", "--name", "."});
    // The line breaks around both strings make it a whole-line match, so id 123 is not found
    // inside 41234. Empty output counts as gone.
    if (("\n" + r.output).find("\n" + xWindow + "\n") == std::string::npos)
      return true;
    usleep(kWaitStepMs * 1000);
  }
  return false;
}

}  // namespace guitest
