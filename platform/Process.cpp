#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace kw {

namespace {

// Starts argv with no input and its output on our standard error, in workingFolder when given
// (looked up in PATH with searchPath); the child's id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workingFolder, bool searchPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  pid_t pid = 0;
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
    std::thread([pid] { WaitForChild(pid); }).detach();
    return 0;
  }
  return WaitForChild(pid);
}

int RunProcessIn(const std::vector<std::string>& argv, const std::string& workingFolder, std::atomic<int>* pid) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return -1;
  const pid_t child = Spawn(argv, workingFolder, false);
  if (child < 0) return -1;
  if (pid) pid->store(child);
  const int status = WaitForChild(child);
  if (pid) pid->store(0);
  return status;
}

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
