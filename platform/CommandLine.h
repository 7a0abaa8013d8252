// The process command line, read once from /proc/self/cmdline. Element 0 is the program's
// own path; the parameters are the elements after it.
#pragma once

#include <string>
#include <vector>

namespace kw {

// Number of parameters after the program path.
int ParamCount();
// Element i: 0 is the program's absolute path, 1..ParamCount() the parameters; "" otherwise.
std::string ParamStr(int index);

// Tests replace the command line with their own elements (element 0 the program path);
// ResetCommandLine goes back to the process's real one.
void SetCommandLineForTest(const std::vector<std::string>& elements);
void ResetCommandLine();

}  // namespace kw
