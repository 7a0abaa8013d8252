// The name dialog of the control library as the song model calls it. The control
// library's work fills it in; until then it is cancelled at once.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The name dialog at a screen point with colour choice and name presets read from a file;
// true on OK.
bool EditNameColor(int x, int y, const std::string& caption, const std::string& presetsFile,
                   uint32_t& colour, std::string& name);

// The same with an icon choice.
bool EditNameColorIcon(int x, int y, const std::string& caption, const std::string& presetsFile,
                       uint32_t& colour, int32_t& icon, std::string& name);

// A one-line text dialog titled caption, preset with text; true on OK.
bool EditText(const std::string& caption, std::string& text);

}  // namespace kw
