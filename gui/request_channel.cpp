/*
 * Hands work that must touch the GUI to the GUI thread through a fixed array of slots and brings
 * the result back. A caller takes a slot, fills its fields and calls RunOnGuiThread, which either
 * executes in place or queues an event carrying the slot index and blocks on a semaphore of its
 * own. CompleteRequest answers that event: it executes the request, stores the result and posts
 * the semaphore. RunOnGuiThread also frees the slot, so a slot that was acquired but never passed
 * to it stays taken.
 */
#include "gui/request_channel.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <wx/event.h>
#include <wx/thread.h>
#include <wx/window.h>

#include "gui/dialog.h"
#include "gui/dialog_registry.h"
#include "gui/gui_thread.h"
#include "gui/message_box.h"

namespace {

constexpr int kAllSlots = kSharedRequestSlots + kGuiRequestSlots;

std::mutex g_slotMutex;
std::condition_variable g_slotFreed;
CGuiRequest g_slots[kAllSlots];
// Counts taken shared slots only; slots of the GUI thread are left out of the statistics.
int g_sharedInUse;
int g_waiting;
int g_maxSharedInUse;
bool g_closed;
wxWindow *g_defaultWindow;

[[noreturn]] void InternalError(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  std::abort();
}

// Searches indices first to end - 1; the caller must hold g_slotMutex, or two threads could take
// the same slot.
int TakeFree(int first, int end) {
  for (int i = first; i < end; i++)
    if (!g_slots[i].InUse) {
      // Freeing a slot clears only InUse, so the reset here keeps pointers of the previous request
      // from leaking into the new one.
      g_slots[i] = CGuiRequest();
      g_slots[i].InUse = true;
      return i;
    }
  return -1;
}

void FreeSlot(int slot) {
  {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_slots[slot].InUse = false;
    if (slot < kSharedRequestSlots)
      g_sharedInUse--;
  }
  g_slotFreed.notify_all();
}

int RunDialogRequest(CGuiRequest &request) {
  const CDialogRegistration *registration = FindDialogRegistration(request.Kind);
  std::unique_ptr<NWindows::NControl::CModalDialogImpl> window(
      registration ? registration->Create(request.Dialog, request.Parent) : nullptr);
  if (!window) {
    std::printf("INTERNAL ERROR : cannot find dialog %d\n", request.Kind);
    std::fflush(stdout);
    return 0;
  }
  // Deleted here, not with Destroy(): no idle time would ever delete it.
  const int result = window->ShowModal();
  window->LogicDialog = nullptr;
  return result;
}

}  // namespace

int AcquireRequestSlot() {
  std::unique_lock<std::mutex> lock(g_slotMutex);
  if (IsGuiThread()) {
    // Indices 16 to 31 belong to the GUI thread. Nested dialogs hold one each until they close,
    // and a 17th request aborts, since waiting here would block the thread that has to free them.
    const int slot = TakeFree(kSharedRequestSlots, kAllSlots);
    if (slot < 0)
      InternalError("INTERNAL ERROR : no free request slot on the GUI thread\n");
    return slot;
  }
  g_waiting++;
  int slot;
  // The predicate itself takes the slot while the lock is held, so a wakeup that finds none free
  // just sleeps again.
  g_slotFreed.wait(lock, [&] { return (slot = TakeFree(0, kSharedRequestSlots)) >= 0; });
  g_waiting--;
  g_sharedInUse++;
  if (g_sharedInUse > g_maxSharedInUse)
    g_maxSharedInUse = g_sharedInUse;
  return slot;
}

CGuiRequest &RequestSlot(int slot) { return g_slots[slot]; }

int RunOnGuiThread(wxWindow *target, int slot, int32_t kind, wxWindow *parent) {
  CGuiRequest &request = g_slots[slot];
  request.Kind = kind;
  request.Parent = parent;
  request.Result = 0;
  // The slot is freed however the request ends, also by an exception.
  struct CFreeSlotAtEnd {
    int Slot;
    ~CFreeSlotAtEnd() { FreeSlot(Slot); }
  } freeAtEnd{slot};
  int result;
  if (IsGuiThread()) {
    result = ExecuteRequest(slot);
  } else {
    if (!target)
      target = g_defaultWindow;
    if (!target)
      InternalError("INTERNAL ERROR : g_window and destWindow == NULL\n");
    wxSemaphore done(0);
    {
      // Checking g_closed and publishing Done under one lock leaves no gap: either the closing
      // call sees Done and posts it, or this thread sees the channel closed and never waits.
      std::lock_guard<std::mutex> lock(g_slotMutex);
      if (g_closed)
        return 0;
      request.Done = &done;
    }
    wxCommandEvent event(wxEVT_MENU, RequestCommandId);
    event.SetInt(slot);
    // wxQueueEvent takes ownership of its event, hence the heap clone of the local one.
    wxQueueEvent(target->GetEventHandler(), event.Clone());
    done.Wait();
    // Done must be cleared before the semaphore goes out of scope. This lock ends with the block,
    // before freeAtEnd locks the same mutex again.
    std::lock_guard<std::mutex> lock(g_slotMutex);
    request.Done = nullptr;
    result = request.Result;
  }
  return result;
}

void CompleteRequest(int slot) {
  // A null Done means that no requester waits any more, for instance because the channel was
  // closed while the event was still queued.
  if (slot < 0 || slot >= kAllSlots || !g_slots[slot].InUse || !g_slots[slot].Done)
    return;
  CGuiRequest &request = g_slots[slot];
  try {
    request.Result = ExecuteRequest(slot);
  } catch (...) {
    // The waiting worker is released before the exception goes on.
    request.Result = 0;
    request.Done->Post();
    throw;
  }
  // Nothing may touch the request after this post, because the requester can free the slot at
  // once.
  request.Done->Post();
}

int ExecuteRequest(int slot) {
  VerifyGuiThread();
  CGuiRequest &request = g_slots[slot];
  switch (request.Kind) {
    case EndDialogRequest: {
      NWindows::NControl::CModalDialogImpl *window = request.Window;
      if (window) {
        if (window->IsModal())
          window->EndModal(request.Value);
        else
          window->SetReturnCode(request.Value);
      }
      return 0;
    }
    case DialogMessageRequest:
      if (request.Dialog)
        request.Dialog->MessageReceived(request.Value, 0, 0);
      return 0;
    case MessageBoxRequest:
      return ExecuteMessageBox(request.Parent, request.Text ? *request.Text : UString(),
                               request.Caption ? *request.Caption : UString(), request.Style);
    default:
      return RunDialogRequest(request);
  }
}

void CloseRequestChannel() {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  g_closed = true;
  for (CGuiRequest &request : g_slots)
    if (request.InUse && request.Done) {
      request.Result = 0;
      request.Done->Post();
      request.Done = nullptr;  // posted once: the requester returns now
    }
}

void SetDefaultRequestWindow(wxWindow *window) { g_defaultWindow = window; }

CRequestChannelStats RequestChannelStats() {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  CRequestChannelStats stats;
  stats.SharedInUse = g_sharedInUse;
  stats.WaitingForSlot = g_waiting;
  stats.MaxSharedInUse = g_maxSharedInUse;
  return stats;
}
