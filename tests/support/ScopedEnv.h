// An environment value for the lifetime of an object (null: unset): tests that point the program
// at folders of their own give the old values back, so no later test of the program finds a
// removed folder there.
#pragma once

#include <stdlib.h>

#include <string>

namespace kw::test {

class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : TScopedEnv(name, value.c_str()) {}
  TScopedEnv(const char* name, const char* value) : Name(name) {
    const char* old = std::getenv(name);
    Had = old != nullptr;
    if (Had) Old = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~TScopedEnv() {
    if (Had) setenv(Name.c_str(), Old.c_str(), 1);
    else unsetenv(Name.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string Name, Old;
  bool Had = false;
};

}  // namespace kw::test
