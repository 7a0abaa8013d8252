#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kw::test {

namespace {

std::string ReadAllFrom(int fd, int timeoutMs, pid_t pid, bool& timedOut) {
  std::string out;
  char buf[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  timedOut = false;
  while (true) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd pfd{fd, POLLIN, 0};
    int r = poll(&pfd, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void Finish(TChildResult& r, pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  r.Exited = WIFEXITED(status);
  r.ExitCode = r.Exited ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

TChildResult RunInChild(const std::function<std::string()>& fn) {
  int errPipe[2], resultPipe[2];
  TChildResult r;
  if (pipe(errPipe) != 0 || pipe(resultPipe) != 0) {
    r.Failure = "pipe failed";
    return r;
  }
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(errPipe[0]);
    close(resultPipe[0]);
    dup2(errPipe[1], 2);
    std::string failure;
    try {
      failure = fn();
    } catch (const std::exception& e) {
      failure = std::string("exception: ") + e.what();
    }
    if (write(resultPipe[1], failure.data(), failure.size()) < 0) {
    }
    fflush(nullptr);
    _exit(failure.empty() ? 0 : 1);
  }
  close(errPipe[1]);
  close(resultPipe[1]);
  bool timedOut = false;
  r.StdErr = ReadAllFrom(errPipe[0], 30000, pid, timedOut);
  r.Failure = ReadAllFrom(resultPipe[0], 1000, pid, timedOut);
  close(errPipe[0]);
  close(resultPipe[0]);
  Finish(r, pid);
  if (timedOut && r.Failure.empty()) r.Failure = "timed out";
  return r;
}

TChildResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        int timeoutMs) {
  int errPipe[2];
  TChildResult r;
  if (pipe(errPipe) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(errPipe[0]);
    dup2(errPipe[1], 2);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    for (auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(errPipe[1]);
  bool timedOut = false;
  r.StdErr = ReadAllFrom(errPipe[0], timeoutMs, pid, timedOut);
  close(errPipe[0]);
  Finish(r, pid);
  if (timedOut) r.Failure = "timed out";
  return r;
}

bool RunToolOutput(const std::string& name, const std::vector<std::string>& args, std::string& output) {
  const std::string program = FindProgram(name);
  int outPipe[2];
  if (program.empty() || pipe(outPipe) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(outPipe[0]);
    dup2(outPipe[1], 1);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  bool timedOut = false;
  TChildResult r;
  output = ReadAllFrom(outPipe[0], 60000, pid, timedOut);
  close(outPipe[0]);
  Finish(r, pid);
  return !timedOut && r.Exited && r.ExitCode == 0;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool RunTool(const std::string& name, const std::vector<std::string>& args) {
  const std::string program = FindProgram(name);
  if (program.empty()) return false;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const TChildResult r = RunProgram(argv, {});
  if (!(r.Exited && r.ExitCode == 0)) std::fprintf(stderr, "%s failed: %s\n", name.c_str(), r.StdErr.c_str());
  return r.Exited && r.ExitCode == 0;
}

}  // namespace kw::test
