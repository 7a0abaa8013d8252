#include "support/RunningProgram.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace kw::test {

TRunningProgram::~TRunningProgram() {
  if (Pid > 0) Stop(SIGKILL);
}

bool TRunningProgram::Start(const std::vector<std::string>& params) {
  std::string launcher = std::string(KW_PROGRAM_DIR) + "/veldane";
  int errPipe[2];
  if (pipe(errPipe) != 0) return false;
  Pid = fork();
  if (Pid == 0) {
    dup2(errPipe[1], 2);
    // The sound libraries' own leaks at exit (a MIDI client without a server) are not the
    // program's exit code; the test commands switch leak checks off the same way.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv{launcher.data()};
    std::vector<std::string> copies(params);
    for (std::string& p : copies) argv.push_back(p.data());
    argv.push_back(nullptr);
    execv(launcher.c_str(), argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  Fd = errPipe[0];
  char buf[256];
  while (Seen.find("is running") == std::string::npos) {
    ssize_t n = read(Fd, buf, sizeof(buf));
    if (n <= 0) return false;
    Seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

int TRunningProgram::Stop(int sig) {
  kill(Pid, sig);
  int status = 0;
  waitpid(Pid, &status, 0);
  Pid = -1;
  // What it said until it ended, for the test's messages.
  char buf[256];
  for (ssize_t n; (n = read(Fd, buf, sizeof(buf))) > 0;) Seen.append(buf, static_cast<size_t>(n));
  close(Fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kw::test
