// Other programs started with an argument vector, never through a shell.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace kw {

// Starts argv[0] (looked up in PATH when it has no "/") with the arguments. With wait it
// returns the program's exit status (-1 when it could not start or did not exit normally);
// without, 0 once it started (it is reaped in the background) or -1.
int RunProcess(const std::vector<std::string>& argv, bool wait);
// Starts argv[0] (an absolute path) in workingFolder (empty: ours) and waits for it. While it
// runs its process id is in *pid (0 before and after), so another thread may end it with
// TerminateProcess. Returns the exit status, or -1 when it could not start or was ended.
int RunProcessIn(const std::vector<std::string>& argv, const std::string& workingFolder, std::atomic<int>* pid);
// Starts argv[0] (an absolute path) with its standard output on a pipe and waits for it,
// keeping at most maxBytes of that output. A child still running after timeoutMs is killed.
// Returns the exit status; -1 when it could not start, ended by a signal or was killed.
int RunProcessOutput(const std::vector<std::string>& argv, size_t maxBytes, int timeoutMs, std::string& output);
// Asks a process started here to end (SIGTERM); false when there is none.
bool TerminateProcess(int pid);
// Whether a program of that name is found in PATH (or exists, for a path).
bool ProgramAvailable(const std::string& name);

}  // namespace kw
