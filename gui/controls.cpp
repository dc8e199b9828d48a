/*
 * Carries text and progress between dialog logic and toolkit widgets, checking the thread before
 * touching a widget. With no suitable widget attached, setters leave the screen alone and getters
 * give an empty text yet still return true.
 */
#include "gui/controls.h"

#include <wx/gauge.h>
#include <wx/textctrl.h>

#include "gui/gui_thread.h"
#include "gui/wx_text.h"

namespace NWindows {

void CWindow::SetContent(const wchar_t *text) {
  VerifyGuiThread();
  if (window_)
    window_->SetLabel(ToWx(text));
}

bool CWindow::GetContent(UString &out) {
  VerifyGuiThread();
  out = window_ ? FromWx(window_->GetLabel()) : UString();
  return true;
}

namespace NControl {

void CEdit::SetContent(const wchar_t *text) {
  VerifyGuiThread();
  if (auto *edit = dynamic_cast<wxTextCtrl *>(window_))
    edit->SetValue(ToWx(text));
}

bool CEdit::GetContent(UString &out) {
  VerifyGuiThread();
  auto *edit = dynamic_cast<wxTextCtrl *>(window_);
  out = edit ? FromWx(edit->GetValue()) : UString();
  return true;
}

void CEdit::SetMasked(wchar_t ch) {
  VerifyGuiThread();
  if (!window_)
    return;
  long style = window_->GetWindowStyleFlag();
  if (ch != 0)
    style |= wxTE_PASSWORD;
  else
    style &= ~static_cast<long>(wxTE_PASSWORD);
  window_->SetWindowStyleFlag(style);
  window_->Refresh();
}

void CProgressBar::Attach(wxGauge *gauge) {
  VerifyGuiThread();
  gauge_ = gauge;
  window_ = gauge;
  Min = 0;
  // A zero range makes SetPosition ignore every position until SetBounds accepts new bounds.
  Range = 0;
}

void CProgressBar::SetBounds(int32_t min, int32_t max) {
  VerifyGuiThread();
  // Widened first: from -2000000000 to 2000000000 is 4000000000, too big for 32 bits, so such
  // bounds are refused and the old ones stay.
  const int64_t range = static_cast<int64_t>(max) - min;
  if (range <= 0 || range > INT32_MAX)
    return;
  Min = min;
  Range = static_cast<int32_t>(range);
  if (gauge_)
    gauge_->SetRange(Range);
}

void CProgressBar::SetPosition(int32_t pos) {
  VerifyGuiThread();
  // The gauge counts from zero: with Min 100 and Range 50, position 120 is shown as 20.
  const int64_t offset = static_cast<int64_t>(pos) - Min;
  if (Range <= 0 || offset < 0 || offset > Range)
    return;
  if (gauge_)
    gauge_->SetValue(static_cast<int>(offset));
}

}  // namespace NControl
}  // namespace NWindows
