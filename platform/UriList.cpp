/*
 * Converts between uri-list text and absolute paths. ParseUriList splits the text into lines and
 * hands the candidates to FilePath, which checks scheme and host and decodes the rest;
 * BuildUriList encodes in the other direction. An unusable entry is skipped and does not fail the
 * whole list.
 */
#include "platform/UriList.h"

#include <cctype>

namespace kw {

namespace {

// Gives -1 for a character that is no hex digit, which makes FilePath reject the line.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only s is folded to lower case, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The path of one file: address, empty when the line is not one of this machine.
std::string FilePath(const std::string& line, const std::string& hostName) {
  if (!StartsWithNoCase(line, "file:")) return {};
  std::string rest = line.substr(5);
  if (rest.rfind("//", 0) == 0) {
    const size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return {};
    // For //localhost/tmp/a the slash is at 11, the host is the 9 characters from 2, and rest
    // becomes /tmp/a.
    const std::string host = rest.substr(2, slash - 2);
    if (!host.empty() && !StartsWithNoCase(host, "localhost") && host != hostName) return {};
    // The prefix test also matches longer names such as localhost2, so the length must be exactly
    // 9.
    if (StartsWithNoCase(host, "localhost") && host.size() != 9) return {};
    rest = rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '%') {
      // Both digits must be present: a line ending in %4 is rejected, while %41 gives 4 * 16 + 1 =
      // 65, the letter A.
      if (i + 2 >= rest.size()) return {};
      const int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return {};
      const char byte = char(hi * 16 + lo);
      if (byte == '\0') return {};
      path += byte;
      // Skipping the digits keeps a decoded %23 in the path as #, whereas a bare # ends it.
      i += 2;
    } else if (c == '?' || c == '#') {
      break;  // a query or fragment is no part of a file's name
    } else {
      path += c;
    }
  }
  return path;
}

}  // namespace

std::vector<std::string> ParseUriList(const char* data, size_t size, const std::string& hostName) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    std::string line(data + start, end - start);
    // The whole run of line ends is skipped, so CR LF ends one line and blank lines vanish.
    start = end;
    while (start < size && (data[start] == '\r' || data[start] == '\n')) ++start;
    if (line.find('\0') != std::string::npos) continue;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string path = FilePath(line, hostName);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

std::string BuildUriList(const std::vector<std::string>& paths) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (const std::string& p : paths) {
    if (p.empty() || p[0] != '/') continue;
    out += "file://";
    for (unsigned char c : p) {
      if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
        out += char(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace kw
