/*
 * Saves a variable's old value before setting or unsetting it and restores that on destruction, so
 * overlapping objects for one name must end in reverse order.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>

namespace kw::test {

TScopedEnv::TScopedEnv(const char* name, const char* value) : Name(name) {
  if (const char* old = std::getenv(name)) {
    Had = true;
    Old = old;
  }
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

TScopedEnv::~TScopedEnv() {
  if (Had) setenv(Name.c_str(), Old.c_str(), 1);
  else unsetenv(Name.c_str());
}

}  // namespace kw::test
