// The graphical part of the stub: the toolkit, its windows and a copy of
// the run sequence that uses them. It is a shared object carried inside
// the stub's own image and loaded only when a window may be shown, so a
// silent or terminal run never loads the toolkit's libraries (some 80 of
// them: tens of milliseconds at every start) and runs where they are not
// installed at all.
//
// The part is linked without the configuration start marker (the stub's
// image must hold it once); the stub reads the block and hands it over.
#pragma once

#include "app/run_sequence.h"

// Whether a display is named in the environment (DISPLAY or
// WAYLAND_DISPLAY): without one no window can be shown, and the part is
// not even loaded.
bool DisplayNamed();

// Runs the graphical mode when a display is named, the part loads and the
// toolkit can show a window: true, with the run's exit code. False, with
// nothing printed and start untouched, when it cannot (no display, or the
// toolkit's libraries are missing); the caller then uses the terminal.
// The toolkit is given argument 0 only: its own options (which can load
// modules) are never taken from the installer's command line, and every
// argument reaches the program.
bool RunGraphicalPart(CStubStart &start, int &exitCode);
