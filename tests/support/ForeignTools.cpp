/*
 * Starts outside programs with their output on a pipe and collects it in one of two ways. The
 * blocking call reads to end of file and then reaps the child; the background object reads one
 * line and leaves the child running until its destructor. Both share one spawn helper and close
 * their own write end before reading.
 */
#include "ForeignTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace kw::test {

namespace {

// Starts argv (looked up in PATH) reading nothing, its output into outFd and its errors into
// outFd as well (withStderr), into logFile when one is named, else nowhere; the child's id or -1.
pid_t SpawnTool(const std::vector<std::string>& argv, int outFd, int closeFd, bool withStderr,
                const std::string& logFile) {
  std::vector<char*> args;
  // The pointers borrow argv's strings, so argv must stay unchanged until the spawn call returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (withStderr) posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  else posix_spawn_file_actions_addopen(&actions, 2, logFile.empty() ? "/dev/null" : logFile.c_str(),
                                        O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child drops its copy of the read end, which belongs to the parent.
  posix_spawn_file_actions_addclose(&actions, closeFd);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

}  // namespace

std::string ToolOutput(const std::vector<std::string>& argv, int* exitCode, bool withStderr) {
  // Set first, so that the early returns below report -1 too.
  if (exitCode) *exitCode = -1;
  int fds[2];
  if (argv.empty() || pipe(fds) != 0) return {};
  const pid_t pid = SpawnTool(argv, fds[1], fds[0], withStderr, std::string());
  // While the parent held a write end, read would never answer 0 and the loop would hang.
  close(fds[1]);
  std::string out;
  if (pid > 0) {
    char buffer[4096];
    // Drained before waitpid: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (pid < 0) return out;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and gives -1.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* exitCode) {
  std::vector<std::string> argv = {KW_PYTHON, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return ToolOutput(argv, exitCode);
}

bool PythonHasModule(const std::string& module) {
  int code = -1;
  // A failed import ends Python with a nonzero status.
  RunPython("import " + module, {}, &code);
  return code == 0;
}

TBackgroundTool::TBackgroundTool(const std::vector<std::string>& argv, const std::string& logFile) {
  int fds[2];
  if (argv.empty() || pipe(fds) != 0) return;
  const pid_t pid = SpawnTool(argv, fds[1], fds[0], false, logFile);
  close(fds[1]);
  if (pid > 0) {
    Pid = pid;
    char c;
    // Blocks until a newline or end of file; a last line without a newline is kept as well.
    for (ssize_t n; (n = read(fds[0], &c, 1)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (c == '\n') break;
      Line += c;
    }
  }
  // Nobody reads the pipe from here on, so the program should print nothing more to its standard
  // output.
  close(fds[0]);
}

// Waits until the program has really ended, however long it takes after the signal.
TBackgroundTool::~TBackgroundTool() {
  if (Pid <= 0) return;
  kill(Pid, SIGTERM);
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
  }
}

namespace {

// Port 0 lets the system choose a free port, which the script prints as its first line. The flush
// matters because Python buffers output to a pipe.
const char* kWebServer = R"(
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

}  // namespace

// Tool must be declared before Port, whose value is parsed from its first line; an empty line
// gives 0, and Running() is then false.
TLocalWebServer::TLocalWebServer(const std::string& folder, const std::string& logFile)
    : Tool({KW_PYTHON, "-c", kWebServer, folder}, logFile), Port(std::atoi(Tool.FirstLine().c_str())) {}

}  // namespace kw::test
