// The program's own message box.
#pragma once

#include <string>

namespace kw {

// The settings key under which "Don't show this in the future" answers are kept.
extern std::string DontShowAgainKey;

}  // namespace kw
