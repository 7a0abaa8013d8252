// The text/uri-list format of file drops and copied files: one address per line, lines
// ended by CR LF, "#" lines are comments. Only file: addresses of this machine are taken,
// percent-decoded into full UTF-8 paths (no length limit, no code page).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kw {

// The absolute paths of the list's file: addresses ("file:///p", "file://localhost/p",
// "file:/p"; another host only when it is this machine's name); every other line is left
// out, as are paths that decode to a zero byte or are not absolute.
std::vector<std::string> ParseUriList(const char* data, size_t size, const std::string& hostName = "");
// The list of file: addresses of the paths (bytes outside the unreserved set percent-encoded).
std::string BuildUriList(const std::vector<std::string>& paths);

}  // namespace kw
