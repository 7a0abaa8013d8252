/*
 * Forks children, either to run a function of the test itself or to execute another program, and
 * collects their output through pipes. The parent reads a pipe until its end or a deadline, kills
 * a child that overruns, and then reaps it for its exit status. RunProgram and RunToolOutput share
 * one capturing routine and differ in the stream they capture; the tool runners look the program
 * up on PATH first.
 */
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
#include <cstring>

extern char** environ;

namespace kw::test {

namespace {

// Returns at the end of the pipe, which comes only when every copy of its write end is closed, or
// at the deadline. On timeout it kills the child but leaves the reaping to Finish, and the text
// read so far is still returned.
std::string ReadAllFrom(int fd, int timeoutMs, pid_t pid, bool& timedOut) {
  std::string out;
  char buf[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  timedOut = false;
  while (true) {
    // Worked out anew each round, so a child that keeps writing small pieces can't stretch the
    // total time.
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
    // A poll that timed out goes round again, and the check of the time left above ends the loop.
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
  // A signal shows as a negative code: a child ended by SIGKILL (9) gives -9, with Exited false.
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
  // Text still buffered at the fork would be copied into the child and written a second time by
  // its own flush.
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
    // Leaves without the exit handlers and static destructors copied from the parent.
    _exit(failure.empty() ? 0 : 1);
  }
  // The parent's own write ends must go first, or the reads below would never see the end of the
  // pipes.
  close(errPipe[1]);
  close(resultPipe[1]);
  bool timedOut = false, resultTimedOut = false;
  r.StdErr = ReadAllFrom(errPipe[0], 30000, pid, timedOut);
  // A child killed for its time has closed its result pipe: that read must not clear the mark.
  r.Failure = ReadAllFrom(resultPipe[0], 1000, pid, resultTimedOut);
  timedOut = timedOut || resultTimedOut;
  close(errPipe[0]);
  close(resultPipe[0]);
  Finish(r, pid);
  if (timedOut && r.Failure.empty()) r.Failure = "timed out";
  return r;
}

namespace {

// Runs the program with its descriptor `captured` (1 or 2) read into `text`, the other
// standard streams on /dev/null.
TChildResult RunCapturing(const std::vector<std::string>& argv, const std::vector<std::string>& env, int captured,
                          int timeoutMs, std::string& text) {
  int capture[2];
  TChildResult r;
  // The default result has Exited false, so RunTool and RunToolOutput count this as a failure.
  if (pipe(capture) != 0) return r;
  // Made before the fork: a child that allocates can wait forever on a lock another thread
  // held at the fork. The given "NAME=value" entries replace the inherited ones.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // The "=" is part of the compared name, so a given "PATH=/x" replaces "PATH=..." but leaves
    // "PATHEXT=..." alone.
    const size_t nameLength = eq ? size_t(eq - *e) + 1 : std::strlen(*e);
    bool replaced = false;
    for (auto& given : env) replaced = replaced || given.compare(0, nameLength, *e, nameLength) == 0;
    if (!replaced) envp.push_back(*e);
  }
  for (auto& given : env) envp.push_back(const_cast<char*>(given.c_str()));
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(capture[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    // 3 - captured is the other output stream: 1 when 2 is captured, 2 when 1 is.
    dup2(devnull, 3 - captured);
    dup2(capture[1], captured);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(capture[1]);
  bool timedOut = false;
  text = ReadAllFrom(capture[0], timeoutMs, pid, timedOut);
  close(capture[0]);
  Finish(r, pid);
  if (timedOut) r.Failure = "timed out";
  return r;
}

}  // namespace

// argv[0] must already be a path and argv must not be empty, since execve does no search on PATH.
TChildResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        int timeoutMs) {
  std::string err;
  TChildResult r = RunCapturing(argv, env, 2, timeoutMs, err);
  r.StdErr = err;
  return r;
}

bool RunToolOutput(const std::string& name, const std::vector<std::string>& args, std::string& output) {
  const std::string program = FindProgram(name);
  if (program.empty()) return false;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const TChildResult r = RunCapturing(argv, {}, 1, 60000, output);
  return r.Failure.empty() && r.Exited && r.ExitCode == 0;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // An empty entry, as in "/a::/b", has end equal to start and is skipped; otherwise it would
    // look in the root folder.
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
