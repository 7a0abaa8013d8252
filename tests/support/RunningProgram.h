// The standalone program started by its launcher as a user starts it, running until a test
// stops it with a signal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kw::test {

class TRunningProgram {
 public:
  TRunningProgram() = default;
  ~TRunningProgram();
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  // Starts the launcher with its parameters and waits until the program says it runs (its
  // command-line work, a render say, is done by then).
  bool Start(const std::vector<std::string>& params = {});
  // Sends the signal and returns the exit code (-1 when it did not exit normally).
  int Stop(int sig);
  // What the program wrote to its standard error (after Stop: all of it).
  std::string Seen;

 private:
  pid_t Pid = -1;
  int Fd = -1;
};

}  // namespace kw::test
