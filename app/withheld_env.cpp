/*
 * Holds withheld variables as whole entries in a process-wide list and adds them back when the
 * program's environment is put together.
 */
#include "app/withheld_env.h"

#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

AStringVector g_withheld;  // "NAME=value"

}  // namespace

void WithholdVariable(const char *name) {
  const char *value = std::getenv(name);
  if (!value)
    return;
  // Copied before unsetenv, because value points into the environment itself.
  g_withheld.push_back(AString(name) + "=" + value);
  unsetenv(name);
}

AStringVector ProgramEnvironment() {
  AStringVector entries;
  for (char **e = environ; e && *e; e++)
    entries.push_back(*e);
  for (const AString &entry : g_withheld) {
    const AString name = entry.substr(0, entry.find('='));
    if (!std::getenv(name.c_str()))
      entries.push_back(entry);
  }
  return entries;
}
