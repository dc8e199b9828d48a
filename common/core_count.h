// How many processors this process may run on.
#pragma once

// The processors in the affinity mask (what taskset or a container's CPU
// set allows), else the online ones; at least 1.
unsigned UsableCores();
