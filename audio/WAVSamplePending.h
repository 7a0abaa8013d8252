// Stand-ins for services of other modules that the sample code calls and that are not in
// the tree yet. Each goes away when its module lands; callers then use the real one.
#pragma once

#include <string>

namespace kw::pending {

// The calling thread's progress caption (the general utilities' ThreadProgress).
void SetProgressCaption(const std::string& caption);
// The file name without folder and extension.
std::string ExtractFileTitle(const std::string& path);
// Seconds as "s:mmm" or "m:ss:mmm".
std::string FormatSecondsMS(double seconds);
// The floating-point state every engine thread sets at its start.
void ResetFPU();
void SetSSEFlushToZero();
// The wait cursor around long work on the GUI thread.
void BeginWaitCursor();
void EndWaitCursor();

}  // namespace kw::pending

namespace kw::pending {

// Windows-1252 text of a file to UTF-8, and back ('?' for characters it lacks).
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

}  // namespace kw::pending
