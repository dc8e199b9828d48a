/*
 * Holds the switch that GetTextPassword consults before opening its window.
 */
#include "gui/gui_flags.h"

bool PasswordDialogDisabled = false;
