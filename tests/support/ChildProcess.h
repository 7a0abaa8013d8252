// Running test code in a child process: each start of the engine needs a process of its own,
// since an engine can start only once per process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kw::test {

// Runs fn in a forked child with its standard error captured: each start of the engine needs
// a process of its own, since an engine can start only once per process. fn returns an empty
// text on success or what went wrong.
struct TChildResult {
  bool Exited = false;
  int ExitCode = -1;
  std::string Failure;  // what fn reported
  std::string StdErr;
};
TChildResult RunInChild(const std::function<std::string()>& fn);

// Runs a program with arguments and extra environment entries ("NAME=value"), capturing its
// standard error; waits at most timeoutMs.
TChildResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        int timeoutMs = 20000);

// The full path of an executable of this name on PATH, or empty (outside tools a test makes
// its files with; RunProgram takes the path).
std::string FindProgram(const std::string& name);

}  // namespace kw::test
