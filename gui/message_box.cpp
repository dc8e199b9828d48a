/*
 * Hands a message box from the calling thread to the GUI thread through a request slot, and builds
 * the toolkit box there.
 */
#include "gui/message_box.h"

#include <wx/msgdlg.h>

#include "gui/gui_thread.h"
#include "gui/request_channel.h"
#include "gui/wx_text.h"

int ShowMessageBox(wxWindow *parent, const UString &text, const UString &caption, int32_t style) {
  const int slot = AcquireRequestSlot();
  CGuiRequest &request = RequestSlot(slot);
  // Only addresses are stored, so both strings must stay alive until RunOnGuiThread returns.
  request.Text = &text;
  request.Caption = &caption;
  request.Style = style;
  return RunOnGuiThread(parent, slot, MessageBoxRequest, parent);
}

void ShowStubError(const UString &text) {
  ShowMessageBox(nullptr, text, L"7-Rod", wxOK | wxICON_ERROR);
}

int32_t EffectiveMessageBoxStyle(int32_t style) {
  constexpr int32_t kIconBits = 0xF00;
  // wxOK | wxICON_ERROR already has an icon bit and passes unchanged; plain wxOK gains
  // wxICON_INFORMATION.
  if ((style & kIconBits) == 0)
    style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
  return style;
}

int ExecuteMessageBox(wxWindow *parent, const UString &text, const UString &caption,
                      int32_t style) {
  VerifyGuiThread();
  wxMessageDialog box(parent, ToWx(text), ToWx(caption), EffectiveMessageBoxStyle(style),
                      wxDefaultPosition);
  return box.ShowModal();
}
