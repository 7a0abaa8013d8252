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
// The full path of a program found on PATH; empty when there is none.
std::string FindProgram(const std::string& name);
// Runs a program found on PATH with arguments; true when it exits with 0.
bool RunTool(const std::string& name, const std::vector<std::string>& args);
// The same, with what the program writes to its standard output.
bool RunToolOutput(const std::string& name, const std::vector<std::string>& args, std::string& output);

}  // namespace kw::test
