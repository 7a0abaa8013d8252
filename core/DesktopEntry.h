// Desktop entry files (the freedesktop launcher and file-type handler format): values escaped
// so that no path adds an argument or reaches a shell, and simple key files read and written.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kw {

using TKeyValues = std::vector<std::pair<std::string, std::string>>;

// A string value: "\" "\n" "\t" "\r" escaped. Texts with other control characters cannot be
// written: false.
bool DesktopStringValue(const std::string& text, std::string& value);
// The Exec value of a program and its arguments: each argument quoted where it holds a
// reserved character (always with quote), "%" doubled; with fileArgument " %f" follows.
// False when an argument holds a control character.
bool DesktopExec(const std::vector<std::string>& argv, bool quote, bool fileArgument, std::string& exec);
// A command line of the other system's form split into its arguments: blanks separate,
// double quotes group; "%1" stands for the file and becomes "%f" in DesktopExecOfCommand.
std::vector<std::string> SplitCommandLine(const std::string& command);
bool DesktopExecOfCommand(const std::string& command, std::string& exec);

// Writes a "[Desktop Entry]" group (values already in their file form) with the mode.
bool WriteDesktopEntry(const std::string& path, const TKeyValues& values, int mode = 0644);
// A value of a group of a key file; empty when missing.
std::string ReadKeyFileValue(const std::string& path, const std::string& group, const std::string& key);
// A value of a section of an ini-style text ("[Section]", "Key=Value"), names compared without
// case and blanks trimmed, as other programs write these files loosely; empty when missing.
std::string IniTextValue(const std::string& text, const std::string& section, const std::string& key);
// Sets (or with an empty value removes) a key of a group, creating file and group as needed.
bool SetKeyFileValue(const std::string& path, const std::string& group, const std::string& key,
                     const std::string& value);

}  // namespace kw
