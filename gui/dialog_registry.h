// The static registry of dialog kinds: each kind has a number, a function
// that builds its window, and an optional string table searched by
// MyLoadString. Records are added during static initialisation.
#pragma once

#include <cstdint>

class wxWindow;

namespace NWindows {
namespace NControl {
class CDialog;
class CModalDialogImpl;
}  // namespace NControl
}  // namespace NWindows

struct CStringTableEntry {
  int32_t Id;
  const wchar_t *Text;  // null ends the table
};

struct CDialogRegistration {
  int32_t Id;  // -1 for a record that only carries strings
  // Builds the window and its controls, sets DialogWindow and calls
  // Initialize; null when the window cannot be built.
  NWindows::NControl::CModalDialogImpl *(*Create)(NWindows::NControl::CDialog *logic,
                                                  wxWindow *parent);
  const CStringTableEntry *Strings;
};

constexpr int kMaxDialogRegistrations = 32;

// Appends while fewer than kMaxDialogRegistrations are registered; a
// further record, or one already registered, is ignored.
void AddDialogRegistration(const CDialogRegistration *registration);
int DialogRegistrationCount();
const CDialogRegistration *DialogRegistrationAt(int index);
// First record with that kind number that has a create function.
const CDialogRegistration *FindDialogRegistration(int32_t kind);
