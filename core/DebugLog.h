// The debug log: the last 1000 lines in memory, shown on the Settings dialog's debug page.
// No log file is written.
#pragma once

#include <string>
#include <vector>

namespace kw {

constexpr size_t kDebugLogLines = 1000;

// Appends a line from any thread (the oldest is dropped beyond 1000). While the debug page
// shows, the first line after a refresh posts one queue record (type 5) that runs the next.
void AddDebugLogLine(const std::string& text);
std::vector<std::string> DebugLogLines();
void ClearDebugLog();

// The debug page's side: whether it shows (lines then ask for a refresh), re-arming the one
// pending refresh, and the pending lines taken out of the list.
void SetDebugPageShowing(bool on);
bool DebugPageShowing();
void ArmDebugLogRefresh();
std::vector<std::string> TakeDebugLogLines();

}  // namespace kw
