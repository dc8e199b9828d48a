#include "gui/dialog_registry.h"

namespace {
// Zero-initialised before any dynamic initialiser runs, so registrations
// from other units' static initialisers are safe in any order.
const CDialogRegistration *g_registrations[kMaxDialogRegistrations];
int g_count;
}  // namespace

void AddDialogRegistration(const CDialogRegistration *registration) {
  for (int i = 0; i < g_count; i++)
    if (g_registrations[i] == registration)
      return;  // already there: registering twice must not use up places
  if (g_count < kMaxDialogRegistrations)
    g_registrations[g_count++] = registration;
}

int DialogRegistrationCount() { return g_count; }

const CDialogRegistration *DialogRegistrationAt(int index) {
  return index >= 0 && index < g_count ? g_registrations[index] : nullptr;
}

const CDialogRegistration *FindDialogRegistration(int32_t kind) {
  for (int i = 0; i < g_count; i++)
    if (g_registrations[i]->Id == kind && g_registrations[i]->Create)
      return g_registrations[i];
  return nullptr;
}
