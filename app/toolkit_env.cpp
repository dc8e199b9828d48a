#include "app/toolkit_env.h"

#include <cstdlib>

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

}  // namespace

void PrepareToolkitEnvironment() {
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
