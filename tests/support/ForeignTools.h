// Outside programs the tests check files against: run with an argument vector (no shell),
// their standard output (and error) returned. Python scripts run under Debian's python3,
// which the build names (KW_PYTHON).
#pragma once

#include <string>
#include <vector>

namespace kw::test {

// Runs argv[0] (a path, or a name looked up in PATH) and returns what it printed; exitCode
// gets its status (-1 when it did not start or end normally).
std::string ToolOutput(const std::vector<std::string>& argv, int* exitCode = nullptr, bool withStderr = true);
// Runs a Python script text with the arguments under KW_PYTHON.
std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* exitCode = nullptr);
// Whether Debian's python3 can import the module.
bool PythonHasModule(const std::string& module);

// A program that runs beside a test (a local server): started with its standard error in a
// log file, its first output line read back, ended (SIGTERM) with the object.
class TBackgroundTool {
 public:
  TBackgroundTool(const std::vector<std::string>& argv, const std::string& logFile);
  ~TBackgroundTool();
  TBackgroundTool(const TBackgroundTool&) = delete;
  TBackgroundTool& operator=(const TBackgroundTool&) = delete;
  bool Running() const { return Pid > 0; }
  // The first line the program printed (without its end); empty when it printed none.
  const std::string& FirstLine() const { return Line; }

 private:
  int Pid = -1;
  std::string Line;
};

// Python's own web server on 127.0.0.1 at a free port, serving a folder.
class TLocalWebServer {
 public:
  TLocalWebServer(const std::string& folder, const std::string& logFile);
  bool Running() const { return Tool.Running() && Port > 0; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(Port) + "/" + path; }

 private:
  TBackgroundTool Tool;
  int Port = 0;
};

}  // namespace kw::test
