// The program-wide string table (a record without a dialog kind). The
// application registers it at start-up with AddDialogRegistration.
#pragma once

#include "gui/dialog_registry.h"

extern const CDialogRegistration GeneralStringsRegistration;
