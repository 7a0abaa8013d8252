// Outside programs the tests check files against: run with an argument vector (no shell),
// their standard output (and error) returned. Python scripts run under Debian's python3,
// which the build names (KW_PYTHON).
#pragma once

#include <string>
#include <vector>

namespace kw::test {

// Runs argv[0] (a path, or a name looked up in PATH) and returns what it printed; exitCode
// gets its status (-1 when it did not start or end normally).
std::string RunTool(const std::vector<std::string>& argv, int* exitCode = nullptr, bool withStderr = true);
// Runs a Python script text with the arguments under KW_PYTHON.
std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* exitCode = nullptr);
// Whether Debian's python3 can import the module.
bool PythonHasModule(const std::string& module);

}  // namespace kw::test
