// A program a test runs beside itself (a second JACK client, say) and ends when done.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kw::test {

class TBackgroundProgram {
 public:
  // Starts argv[0] (found on PATH) with its output sent to /dev/null.
  explicit TBackgroundProgram(const std::vector<std::string>& argv);
  // Stop().
  ~TBackgroundProgram();
  TBackgroundProgram(const TBackgroundProgram&) = delete;
  TBackgroundProgram& operator=(const TBackgroundProgram&) = delete;

  bool Started() const { return Pid > 0; }
  // Ends the program (SIGTERM, then SIGKILL after two seconds) and waits for it.
  void Stop();

 private:
  pid_t Pid = -1;
};

}  // namespace kw::test
