// The debug log: the last 1000 lines in memory, shown on the Settings dialog's debug page.
// No log file is written.
#pragma once

#include <string>
#include <vector>

namespace kw {

constexpr size_t kDebugLogLines = 1000;

// Appends a line (the oldest is dropped beyond 1000) and asks for the debug page refresh.
void AddDebugLogLine(const std::string& text);
std::vector<std::string> DebugLogLines();
void ClearDebugLog();

}  // namespace kw
