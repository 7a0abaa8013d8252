/*
 * Builds and edits line-based key files and converts command lines to the Exec form. A command is
 * split into arguments, "%1" is taken out, and DesktopExec quotes the rest and applies the string
 * escape last. The readers scan line by line and return the first match; SetKeyFileValue loads the
 * whole file, changes one line and writes everything back through the same replacing write as
 * WriteDesktopEntry.
 */
#include "core/DesktopEntry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "platform/FileReplace.h"

namespace kw {

namespace {

bool HasControl(const std::string& text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return true;
  return false;
}

// A file that cannot be opened gives no lines, which lets SetKeyFileValue create it.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool WriteText(const std::string& path, const std::string& text, int mode) {
  ForceDirs(std::filesystem::path(path).parent_path().string());
  return WriteFileReplacing(path, text.data(), text.size(), mode);
}

}  // namespace

// On false, value holds the part converted so far and must not be used.
bool DesktopStringValue(const std::string& text, std::string& value) {
  value.clear();
  for (char c : text) {
    if (c == '\\') value += "\\\\";
    else if (c == '\n') value += "\\n";
    else if (c == '\t') value += "\\t";
    else if (c == '\r') value += "\\r";
    else if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    else value += c;
  }
  return true;
}

bool DesktopExec(const std::vector<std::string>& argv, bool quote, bool fileArgument, std::string& exec) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string line;
  for (const std::string& arg : argv) {
    // An empty argument also fails, even with quote set.
    if (HasControl(arg) || arg.empty()) return false;
    std::string a;
    for (char c : arg) {
      if (c == '%') a += "%%";
      else a += c;
    }
    if (quote || a.find_first_of(kReserved) != std::string::npos) {
      std::string q = "\"";
      for (char c : a) {
        // These four characters stay special inside double quotes. The argument a$b becomes "a\$b"
        // here and "a\\$b" after the string escape.
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        q += c;
      }
      a = q + "\"";
    }
    if (!line.empty()) line += ' ';
    line += a;
  }
  if (line.empty()) return false;
  // Added after the percent doubling, so it stays a field code and not literal text.
  if (fileArgument) line += " %f";
  // The string escape comes on top of the quoting: a backslash is written twice.
  return DesktopStringValue(line, exec);
}

std::vector<std::string> SplitCommandLine(const std::string& command) {
  std::vector<std::string> args;
  std::string current;
  // any marks that an argument has begun, even an empty one: a "" b gives three arguments, while a
  // run of blanks gives none. Backslashes are ordinary characters, and an unclosed quote runs to
  // the end.
  bool inQuotes = false, any = false;
  for (char c : command) {
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

bool DesktopExecOfCommand(const std::string& command, std::string& exec) {
  std::vector<std::string> args = SplitCommandLine(command);
  if (args.empty()) return false;
  bool file = false;
  std::vector<std::string> fixed;
  for (const std::string& a : args) {
    // Only a whole "%1" argument counts, and "%f" goes last wherever it stood. In --in=%1 the
    // percent sign is doubled and stays literal.
    if (a == "%1") file = true;  // the file the entry opens
    else fixed.push_back(a);
  }
  return DesktopExec(fixed, true, file, exec);
}

bool WriteDesktopEntry(const std::string& path, const TKeyValues& values, int mode) {
  std::string text = "[Desktop Entry]\n";
  for (const auto& [key, value] : values) text += key + "=" + value + "\n";
  return WriteText(path, text, mode);
}

std::string ReadKeyFileValue(const std::string& path, const std::string& group, const std::string& key) {
  bool inGroup = false;
  for (const std::string& line : ReadLines(path)) {
    if (!line.empty() && line[0] == '[') {
      inGroup = line == "[" + group + "]";
      continue;
    }
    // Including "=" in the comparison keeps Name from matching Name[de]=. Blanks around "=" are
    // not accepted here, unlike in IniTextValue.
    if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return {};
}

std::string IniTextValue(const std::string& text, const std::string& section, const std::string& key) {
  const std::string wantedSection = LowerCaseAscii(section), wantedKey = LowerCaseAscii(key);
  std::istringstream lines(text);
  bool inSection = false;
  for (std::string line; std::getline(lines, line);) {
    line = TrimBlanksAndControls(line);
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      // A header without "]" is read to the end of the line.
      inSection = LowerCaseAscii(TrimBlanksAndControls(
                      line.substr(1, close == std::string::npos ? std::string::npos : close - 1))) == wantedSection;
      continue;
    }
    // Splits at the first "=", so the value may contain more of them.
    const size_t eq = line.find('=');
    if (inSection && eq != std::string::npos && LowerCaseAscii(TrimBlanksAndControls(line.substr(0, eq))) == wantedKey)
      return TrimBlanksAndControls(line.substr(eq + 1));
  }
  return {};
}

bool SetKeyFileValue(const std::string& path, const std::string& group, const std::string& key,
                     const std::string& value) {
  std::vector<std::string> lines = ReadLines(path);
  const std::string header = "[" + group + "]";
  auto start = std::find(lines.begin(), lines.end(), header);
  if (start == lines.end()) {
    // Removing a key from a missing group succeeds without touching the file.
    if (value.empty()) return true;
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back(header);
    // The push_back calls invalidate iterators, so start is taken again from the end.
    start = lines.end() - 1;
  }
  // The search stops at the next header, so the same key in a later group is left alone.
  auto end = std::find_if(start + 1, lines.end(), [](const std::string& l) { return !l.empty() && l[0] == '['; });
  auto it = std::find_if(start + 1, end, [&](const std::string& l) { return l.compare(0, key.size() + 1, key + "=") == 0; });
  if (it != end) {
    if (value.empty()) lines.erase(it);
    else *it = key + "=" + value;
  } else if (!value.empty()) {
    // A new key goes directly before the next header, after any blank line there, or at the end of
    // the file.
    lines.insert(end, key + "=" + value);
  }
  std::ostringstream text;
  for (const std::string& l : lines) text << l << "\n";
  return WriteText(path, text.str(), 0644);
}

}  // namespace kw
