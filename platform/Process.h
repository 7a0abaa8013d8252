// Other programs started with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace kw {

// Starts argv[0] (looked up in PATH when it has no "/") with the arguments. With wait it
// returns the program's exit status (-1 when it could not start or did not exit normally);
// without, 0 once it started (it is reaped in the background) or -1.
int RunProcess(const std::vector<std::string>& argv, bool wait);
// Whether a program of that name is found in PATH (or exists, for a path).
bool ProgramAvailable(const std::string& name);

}  // namespace kw
