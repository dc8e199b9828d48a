// The request channel: dialogs, dialog ends, dialog messages and message
// boxes run on the GUI thread on behalf of any thread. A request from
// another thread is queued in a slot, announced by a menu-command event
// (RequestCommandId, payload = slot index) posted to a window, and the
// requester blocks until the GUI thread has run it. A request made on the
// GUI thread runs in place.
#pragma once

#include <cstdint>

#include "common/strings.h"

class wxWindow;
class wxSemaphore;

namespace NWindows {
namespace NControl {
class CDialog;
class CModalDialogImpl;
}  // namespace NControl
}  // namespace NWindows

constexpr int RequestCommandId = 100;

constexpr int32_t EndDialogRequest = 8199;
constexpr int32_t DialogMessageRequest = 8190;
constexpr int32_t MessageBoxRequest = 8100;

// Slots for threads other than the GUI thread; when all are taken a
// requester waits for one to become free.
constexpr int kSharedRequestSlots = 16;
// The GUI thread has slots of its own: it must never wait for a slot held
// by a worker that is itself waiting for the GUI thread.
constexpr int kGuiRequestSlots = 16;

struct CGuiRequest {
  bool InUse = false;
  int32_t Kind = 0;  // a dialog kind or one of the *Request values
  wxWindow *Parent = nullptr;
  NWindows::NControl::CDialog *Dialog = nullptr;
  int32_t Value = 0;  // end code or message number
  NWindows::NControl::CModalDialogImpl *Window = nullptr;
  const UString *Text = nullptr;     // borrowed for the call
  const UString *Caption = nullptr;  // borrowed for the call
  int32_t Style = 0;
  wxSemaphore *Done = nullptr;  // only while a requester on another thread waits
  int32_t Result = 0;
};

// Takes a free slot for the calling thread (waits when none is free) and
// returns its index; the caller fills the kind-specific fields.
int AcquireRequestSlot();
CGuiRequest &RequestSlot(int slot);
// Runs the request in slot on the GUI thread, frees the slot and returns
// the result. target: window whose event handler receives the request
// event; null means the default request window.
int RunOnGuiThread(wxWindow *target, int slot, int32_t kind, wxWindow *parent);
// Bound to the request event by every window that receives requests: runs
// the request and releases its requester.
void CompleteRequest(int slot);
// Runs the request on the GUI thread and returns its result.
int ExecuteRequest(int slot);

// Once the toolkit can no longer be used (the display is gone): every
// request from another thread, waiting or new, returns 0 at once without
// running. A request of the GUI thread still runs in place.
void CloseRequestChannel();

// The window that receives requests that name no target (the hidden
// application frame).
void SetDefaultRequestWindow(wxWindow *window);

// What the channel is doing now, for tests and diagnostics.
struct CRequestChannelStats {
  int SharedInUse = 0;
  int WaitingForSlot = 0;
  int MaxSharedInUse = 0;  // highest SharedInUse seen so far
};
CRequestChannelStats RequestChannelStats();
