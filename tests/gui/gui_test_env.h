// The toolkit for the GUI tests: initialised once on the main thread (the
// GUI thread) when a display exists, with a hidden request frame like the
// application's, a probe that records the shown windows for the test's
// "person" thread, and helpers that act on the screen through xdotool.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace guitest {

// Initialises the toolkit on first use; false when there is no display.
bool ToolkitReady();

// Skips a test when no display is available.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

// How many requests reached the hidden request frame so far.
int FrameRequestCount();

// Runs the GUI thread's event loop until done() holds. Fails the test and
// returns false when it does not happen within a generous bound.
bool PumpUntil(const std::function<bool()> &done);

// What the probe saw of one control.
struct ItemInfo {
  int Id = 0;
  std::string Class;  // toolkit class name
  std::string Name;   // window name
  int X = 0, Y = 0, W = 0, H = 0;  // on the screen
  std::wstring Label;
  std::wstring Value;  // text controls
  int GaugeValue = -1, GaugeRange = -1;
  int BitmapW = 0, BitmapH = 0;
  long Style = 0;
  bool Shown = false;
  bool Enabled = false;
  bool Focused = false;
  bool IsDefault = false;  // the dialog's default button
};

// What the probe saw of one shown top-level window.
struct WindowInfo {
  int Id = 0;
  std::wstring Title;
  int X = 0, Y = 0, W = 0, H = 0;
  bool Modal = false;
  bool HasIcon = false;
  std::vector<ItemInfo> Items;

  const ItemInfo *Item(int id) const;
  const ItemInfo *ItemNamed(const std::string &name) const;
};

// The password dialog: the wizard's title and the dialog's identifier.
inline bool IsPasswordWindow(const WindowInfo &w) { return w.Title == L"Tarvelle Wizard" && w.Id == 3800; }

// The shown top-level windows as of the probe's last look (every 50 ms,
// on the GUI thread, inside whatever event loop runs).
std::vector<WindowInfo> ProbeWindows();
// Takes a fresh look at once (GUI thread only).
void RefreshProbe();
// Waits (off the GUI thread) until a shown window matches; false after a
// generous bound.
bool WaitForProbe(const std::function<bool(const WindowInfo &)> &match, WindowInfo &out);
// As WaitForProbe, and the window is mapped on the X server; the result is
// a look taken after the mapping (positions are final).
bool WaitForShown(const std::function<bool(const WindowInfo &)> &match, WindowInfo &out);
bool WaitForTitle(const std::wstring &title, WindowInfo &out);
// Waits until no shown window has that title (off the GUI thread while
// the GUI thread runs an event loop, or on it after RefreshProbe).
bool WaitUntilGone(const std::wstring &title);

// Person actions through the X server's test extension (real input events).
void ClickAt(int x, int y);
void ClickItem(const ItemInfo &item);
// The X window id of a visible window whose name matches the pattern, or
// "" after a generous bound.
std::string FindXWindow(const std::string &namePattern);
// Screenshot of the whole screen under the build tree's test artefacts.
std::string TakeScreenshot(const std::string &name);
// Screenshot of one X window only.
std::string TakeWindowShot(const std::string &name, const std::string &xWindow);
// The X window id of the visible window with exactly that title.
std::string XWindowOf(const std::wstring &title);
// Waits until that X window is no longer visible (destroyed or hidden).
bool WaitXWindowGone(const std::string &xWindow);

}  // namespace guitest
