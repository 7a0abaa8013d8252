// An environment value for the lifetime of an object: tests that point the program at folders
// of their own give the old values back, so no later test of the program finds a removed
// folder there.
#pragma once

#include <string>

namespace kw::test {

// The value while the object lives (null: unset); the old value, or its absence, after.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value);
  TScopedEnv(const char* name, const std::string& value) : TScopedEnv(name, value.c_str()) {}
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string Name, Old;
  bool Had = false;
};

}  // namespace kw::test
