#include "support/RunningProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <cstdlib>

extern char** environ;

namespace kw::test {

TRunningProgram::~TRunningProgram() {
  if (Pid > 0) Stop(SIGKILL);
}

bool TRunningProgram::Start(const std::vector<std::string>& params) {
  return Launch(params) && WaitFor("is running", 120000);
}

bool TRunningProgram::Launch(const std::vector<std::string>& params, bool terminal) {
  std::string launcher = ProgramDir + "/veldane";
  int errPipe[2];
  if (terminal) {
    errPipe[0] = posix_openpt(O_RDWR | O_NOCTTY);
    if (errPipe[0] < 0 || grantpt(errPipe[0]) != 0 || unlockpt(errPipe[0]) != 0) return false;
    errPipe[1] = open(ptsname(errPipe[0]), O_RDWR | O_NOCTTY);
    if (errPipe[1] < 0) return false;
  } else if (pipe(errPipe) != 0) {
    return false;
  }
  Ended = false;
  WaitStatus = 0;
  // Everything the child needs is made before the fork: a child that allocates can wait
  // forever on a lock another thread of this process held at the fork.
  std::vector<char*> argv{launcher.data()};
  std::vector<std::string> copies(params);
  for (std::string& p : copies) argv.push_back(p.data());
  argv.push_back(nullptr);
  // The sound libraries' own leaks at exit (a MIDI client without a server) are not the
  // program's exit code; the test commands switch leak checks off the same way.
  std::string noLeakChecks = "ASAN_OPTIONS=detect_leaks=0";
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
  env.push_back(noLeakChecks.data());
  env.push_back(nullptr);
  Pid = fork();
  if (Pid == 0) {
    dup2(errPipe[1], 2);
    execve(launcher.c_str(), argv.data(), env.data());
    _exit(127);
  }
  close(errPipe[1]);
  Fd = errPipe[0];
  return Pid > 0;
}

bool TRunningProgram::WaitFor(const std::string& text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Seen.find(text) == std::string::npos) {
    if (!ReadSome(end)) return false;
  }
  return true;
}

int TRunningProgram::Stop(int sig) {
  Signal(sig);
  return Wait();
}

bool TRunningProgram::Signal(int sig) { return Alive() && kill(Pid, sig) == 0; }

bool TRunningProgram::Alive() {
  if (Pid <= 0 || Ended) return false;
  if (waitpid(Pid, &WaitStatus, WNOHANG) == Pid) Ended = true;
  return !Ended;
}

int TRunningProgram::Wait() {
  while (ReadSome(std::chrono::steady_clock::now() + std::chrono::seconds(120))) {
  }
  if (!Ended) waitpid(Pid, &WaitStatus, 0);
  Ended = false;
  Pid = -1;
  close(Fd);
  return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : -1;
}

bool TRunningProgram::ReadSome(std::chrono::steady_clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{Fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buf[4096];
  ssize_t n = read(Fd, buf, sizeof(buf));
  if (n <= 0) return false;
  Seen.append(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace kw::test
