/*
 * Starts child programs with posix_spawn and waits for them, either blocking, on a detached
 * thread, or while collecting output through a pipe under a deadline. The run functions check
 * argv, hand it to one shared spawn helper and reap the child through one shared wait helper, so a
 * started child leaves no zombie. A result of -1 covers both a failed start and a child ended by a
 * signal.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace kw {

namespace {

// Starts argv with no input and its output on our standard error (or on outFd when given), in
// workingFolder when given (looked up in PATH with searchPath); the child's id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workingFolder, bool searchPath, int outFd = -1) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Descriptor 1 becomes a duplicate without the close-on-exec flag, so it survives the exec even
  // when outFd itself is closed there.
  posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : 2, 1);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  pid_t pid = 0;
  // Both calls return an error number instead of setting errno, so any nonzero value means no
  // child to wait for.
  const int failed = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                                : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// Waits for the child; its exit status, or -1 when it did not exit normally.
int WaitForChild(pid_t pid) {
  int status = 0;
  int result = 0;
  while ((result = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (result < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunProcess(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty() || argv[0].empty()) return -1;
  const pid_t pid = Spawn(argv, std::string(), true);
  if (pid < 0) return -1;
  if (!wait) {
    // The thread only reaps the child; its exit status is dropped, so 0 here means started, not
    // succeeded.
    std::thread([pid] { WaitForChild(pid); }).detach();
    return 0;
  }
  return WaitForChild(pid);
}

int RunProcessIn(const std::vector<std::string>& argv, const std::string& workingFolder, std::atomic<int>* pid) {
  // A full path is required because PATH is not searched and a relative one would depend on the
  // folder change.
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return -1;
  const pid_t child = Spawn(argv, workingFolder, false);
  if (child < 0) return -1;
  if (pid) pid->store(child);
  const int status = WaitForChild(child);
  if (pid) pid->store(0);
  return status;
}

int RunProcessOutput(const std::vector<std::string>& argv, size_t maxBytes, int timeoutMs, std::string& output) {
  output.clear();
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return -1;
  int fds[2];
  // Close-on-exec keeps the write end out of other children started meanwhile, which would hold
  // back the end of file awaited below.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(argv, std::string(), false, fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  // The child's silence is timed from its start; output beyond maxBytes is read and dropped,
  // so a chatty child never blocks on a full pipe.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  char buffer[4096];
  for (;;) {
    // The deadline is fixed, so output does not extend it: with 1000 ms, a read at 400 leaves 600.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The inner min keeps the subtraction from wrapping. With maxBytes 5000 and 4096 stored, room
    // is 904 and the rest of the next read is dropped.
    const size_t room = maxBytes - std::min(maxBytes, output.size());
    output.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  ::close(fds[0]);
  if (timedOut) {
    ::kill(pid, SIGKILL);
    WaitForChild(pid);
    return -1;
  }
  return WaitForChild(pid);
}

// Zero or a negative pid would signal a whole group of processes; zero is also what RunProcessIn
// stores once its child ended.
bool TerminateProcess(int pid) { return pid > 0 && ::kill(pid, SIGTERM) == 0; }

bool ProgramAvailable(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream list(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace kw
