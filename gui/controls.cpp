#include "gui/controls.h"

#include <wx/gauge.h>
#include <wx/textctrl.h>

#include "gui/gui_thread.h"
#include "gui/wx_text.h"

namespace NWindows {

void CWindow::SetContent(const wchar_t *text) {
  VerifyGuiThread();
  if (_window)
    _window->SetLabel(ToWx(text));
}

bool CWindow::GetContent(UString &out) {
  VerifyGuiThread();
  out = _window ? FromWx(_window->GetLabel()) : UString();
  return true;
}

namespace NControl {

void CEdit::SetContent(const wchar_t *text) {
  VerifyGuiThread();
  if (auto *edit = dynamic_cast<wxTextCtrl *>(_window))
    edit->SetValue(ToWx(text));
}

bool CEdit::GetContent(UString &out) {
  VerifyGuiThread();
  auto *edit = dynamic_cast<wxTextCtrl *>(_window);
  out = edit ? FromWx(edit->GetValue()) : UString();
  return true;
}

void CEdit::SetMasked(wchar_t ch) {
  VerifyGuiThread();
  if (!_window)
    return;
  long style = _window->GetWindowStyleFlag();
  if (ch != 0)
    style |= wxTE_PASSWORD;
  else
    style &= ~static_cast<long>(wxTE_PASSWORD);
  _window->SetWindowStyleFlag(style);
  _window->Refresh();
}

void CProgressBar::Attach(wxGauge *gauge) {
  VerifyGuiThread();
  _gauge = gauge;
  _window = gauge;
  Min = 0;
  Range = 0;
}

void CProgressBar::SetBounds(int32_t min, int32_t max) {
  VerifyGuiThread();
  const int64_t range = static_cast<int64_t>(max) - min;
  if (range <= 0 || range > INT32_MAX)
    return;
  Min = min;
  Range = static_cast<int32_t>(range);
  if (_gauge)
    _gauge->SetRange(Range);
}

void CProgressBar::SetPosition(int32_t pos) {
  VerifyGuiThread();
  const int64_t offset = static_cast<int64_t>(pos) - Min;
  if (Range <= 0 || offset < 0 || offset > Range)
    return;
  if (_gauge)
    _gauge->SetValue(static_cast<int>(offset));
}

}  // namespace NControl
}  // namespace NWindows
