// The window of the progress dialog (dialog kind 97).
#pragma once

#include "gui/dialog.h"

// Builds the window, sets the logic dialog's DialogWindow and calls its
// Initialize; null when the window cannot be created.
NWindows::NControl::CModalDialogImpl *CreateProgressWindow(NWindows::NControl::CDialog *logic,
                                                           wxWindow *parent);
