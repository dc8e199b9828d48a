// Thin wrappers over toolkit controls, used by dialog logic code. Every
// operation runs on the GUI thread only.
#pragma once

#include <cstdint>

#include "common/strings.h"

class wxWindow;
class wxGauge;

namespace NWindows {

// Wraps one toolkit window without owning it.
class CWindow {
 public:
  explicit CWindow(wxWindow *window = nullptr) : window_(window) {}
  virtual ~CWindow() = default;

  void Attach(wxWindow *window) { window_ = window; }
  wxWindow *Window() const { return window_; }

  // The window's label; a null text counts as empty. Nothing happens when
  // no window is wrapped.
  virtual void SetContent(const wchar_t *text);
  virtual bool GetContent(UString &out);

 protected:
  wxWindow *window_;
};

namespace NControl {

// A text-entry control: the content is its value, not its label.
class CEdit : public CWindow {
 public:
  using CWindow::CWindow;
  void SetContent(const wchar_t *text) override;
  bool GetContent(UString &out) override;
  // A non-zero character turns the password style on, zero turns it off.
  // The toolkit's own mask character is shown, not ch.
  void SetMasked(wchar_t ch);
};

// A gauge seen through a window of counts [Min, Min + Range].
class CProgressBar : public CWindow {
 public:
  void Attach(wxGauge *gauge);
  // Takes the bounds only when max - min is positive.
  void SetBounds(int32_t min, int32_t max);
  // Ignores positions outside [Min, Min + Range] and any position while
  // no positive range is set.
  void SetPosition(int32_t pos);

  int32_t Min = 0;
  int32_t Range = 0;

 private:
  wxGauge *gauge_ = nullptr;
};

}  // namespace NControl
}  // namespace NWindows
