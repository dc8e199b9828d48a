#include "app/toolkit_env.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>

#include "app/withheld_env.h"

namespace {

struct CToolkitVariable {
  const char *Name;
  const char *StartValue;  // set before the toolkit starts; null: the toolkit sets it
  bool UserSet;
};

CToolkitVariable g_Variables[] = {
    {"GDK_GL", "disable", false},
    // The toolkit sets it to UTF-8 to choose its file-name conversion, which
    // is also what the system libraries assume when it is missing.
    {"G_FILENAME_ENCODING", nullptr, false},
};

// Each names modules or module lists the toolkit and its libraries load
// code from, at start-up or later (an input method, an image loader).
const char *const kModuleVariables[] = {
    "GTK_MODULES",       "GTK3_MODULES",           "GTK_PATH",
    "GIO_EXTRA_MODULES", "GDK_PIXBUF_MODULE_FILE", "GTK_IM_MODULE_FILE",
};

// Run as root, or started with changed privileges (set-user-ID and the like).
bool RunningPrivileged() { return geteuid() == 0 || getauxval(AT_SECURE) != 0; }

}  // namespace

void PrepareToolkitEnvironment() {
  // A privileged installer loads no module that its caller's environment
  // names. The variables stay out of this process for the whole run: some
  // are read only when a module is first needed.
  if (RunningPrivileged())
    for (const char *name : kModuleVariables)
      WithholdVariable(name);
  for (CToolkitVariable &v : g_Variables) {
    v.UserSet = std::getenv(v.Name) != nullptr;
    if (!v.UserSet && v.StartValue)
      setenv(v.Name, v.StartValue, 0);
  }
}

void RestoreToolkitEnvironment() {
  for (CToolkitVariable &v : g_Variables)
    if (!v.UserSet)
      unsetenv(v.Name);
}
