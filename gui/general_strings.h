// The program-wide string table (a record without a dialog kind). The
// application registers it at start-up with AddDialogRegistration; this
// unit registers it too, so string lookups always find it.
#pragma once

#include "gui/dialog_registry.h"

extern const CDialogRegistration GeneralStringsRegistration;

// Keeps this unit linked wherever strings are looked up.
bool GeneralStringsRegistered();
