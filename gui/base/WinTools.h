// Small window-system services used before and beside the windows: new GUID texts and the
// temporary folder. The hint-style box and the wait cursor are the user questions of
// core/UserQuestions.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// A new random GUID as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGUIDString();

// The run's private temporary folder, with a trailing "/".
std::string GetTempFolder();

}  // namespace kw
