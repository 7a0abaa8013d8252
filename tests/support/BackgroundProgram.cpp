/*
 * Forks a program with its output discarded and keeps its process id, which stays -1 when nothing
 * was started and is set back to -1 once the program has been waited for.
 */
#include "support/BackgroundProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/ChildProcess.h"

namespace kw::test {

TBackgroundProgram::TBackgroundProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  const std::string path = FindProgram(argv[0]);
  if (path.empty()) return;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Pid = fork();
  if (Pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execv(path.c_str(), args.data());
    _exit(127);
  }
}

TBackgroundProgram::~TBackgroundProgram() { Stop(); }

void TBackgroundProgram::Stop() {
  // Needed before the kill: a pid of -1 would signal every process the user may signal.
  if (Pid <= 0) return;
  kill(Pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int status;
  while (waitpid(Pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(Pid, SIGKILL);
      waitpid(Pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Lets the destructor follow an explicit Stop() without signalling an id the system may have
  // reused.
  Pid = -1;
}

}  // namespace kw::test
