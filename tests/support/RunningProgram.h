// The standalone program started by its launcher as a user starts it, running until a test
// stops it with a signal.
#pragma once

#include <sys/types.h>

#include <chrono>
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
  // Starts the launcher without waiting; with terminal, its standard error is a
  // pseudo-terminal rather than a pipe.
  bool Launch(const std::vector<std::string>& params, bool terminal = false);
  // Reads its standard error until text appears; false when it ended or the time ran out.
  bool WaitFor(const std::string& text, int timeoutMs);
  // Sends the signal and returns the exit code (-1 when it did not exit normally).
  int Stop(int sig);
  // Sends the signal without waiting; false when the program has ended.
  bool Signal(int sig);
  // Whether the program still runs (an ended one is reaped; Wait then gives its exit code).
  bool Alive();
  // Waits for the end, reading what is left of its standard error; the exit code as Stop's.
  int Wait();
  // What the program wrote to its standard error (after Stop or Wait: all of it).
  std::string Seen;
  // The program folder whose launcher starts (the build's own unless a test copied it).
  std::string ProgramDir = KW_PROGRAM_DIR;
  // The process while it runs (-1 before the launch).
  pid_t Id() const { return Pid; }

 private:
  bool ReadSome(std::chrono::steady_clock::time_point end);
  pid_t Pid = -1;
  int Fd = -1;
  bool Ended = false;
  int WaitStatus = 0;
};

}  // namespace kw::test
