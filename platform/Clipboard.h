// The clipboard: an in-process store of data blocks by format number, with formats
// registered by name. Headless and thread-safe; the data stay in this process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// Predefined format numbers, as the system numbers them.
constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_DIB = 8;
constexpr uint32_t CF_UNICODETEXT = 13;
constexpr uint32_t CF_HDROP = 15;

// Returns the number of a named format, registering it on first use (0xC000 upward). Names
// compare without regard to ASCII case; an empty name gives 0.
uint32_t RegisterClipboardFormat(const std::string& name);
// The registered name of a format number; empty for predefined or unknown numbers.
std::string GetClipboardFormatName(uint32_t format);

// The process clipboard. Setting data for a format keeps the other formats; EmptyClipboard
// drops them all.
void EmptyClipboard();
void SetClipboardData(uint32_t format, std::vector<uint8_t> data);
bool GetClipboardData(uint32_t format, std::vector<uint8_t>& data);
bool IsClipboardFormatAvailable(uint32_t format);

}  // namespace kw
