// Environment variables that only concern the toolkit's own start-up. The
// stub sets one before the toolkit starts and the toolkit sets another
// while starting; both are taken away once it is up, so the started
// program sees the environment the stub was given.
#pragma once

// Before the toolkit starts: when the installer runs as root or with
// changed privileges, withholds the variables that make the toolkit load
// modules (app/withheld_env.h); notes which of those variables the user has
// set, and keeps GTK from loading the OpenGL driver to choose its window
// visuals. The stub draws nothing with OpenGL, and with a software
// renderer that set-up alone costs about 100 ms. A value the user has set
// is left as it is.
void PrepareToolkitEnvironment();

// After the toolkit has started: removes those variables again unless the
// user had set them.
void RestoreToolkitEnvironment();
