// Process-wide switches of the graphical interface.
#pragma once

// False at start; set for silent mode. When set, a password request made
// while no password is held fails with E_ABORT instead of opening the
// password dialog.
extern bool PasswordDialogDisabled;
