// Runs its action when the scope ends, also when an ASSERT leaves the test early: tests put
// back the globals and hooks they changed with it.
#pragma once

#include <utility>

namespace kw::test {

template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F action) : Action(std::move(action)) {}
  ~TScopeExit() { Action(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F Action;
};

}  // namespace kw::test
