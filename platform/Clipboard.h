// The clipboard: blocks of bytes stored under numbered formats, with formats registered by
// name. This form keeps the clipboard in the process (the headless form); every call is
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

using TClipboardFormat = uint32_t;

// The predefined formats, numbered as the system numbers them.
constexpr TClipboardFormat CF_TEXT = 1;
constexpr TClipboardFormat CF_DIB = 8;
constexpr TClipboardFormat CF_WAVE = 12;
constexpr TClipboardFormat CF_UNICODETEXT = 13;

// The format registered under the name (case-insensitive), registering it on first use.
// Registered numbers start at 0xC000; 0 for an empty name.
TClipboardFormat RegisterClipboardFormat(const std::string& name);

// Replaces the whole clipboard with one block; false when the block is too large.
bool SetClipboardData(TClipboardFormat format, const void* data, size_t size);
// Adds or replaces one format and keeps the others (the second format of one copy).
bool AddClipboardData(TClipboardFormat format, const void* data, size_t size);
std::optional<std::vector<uint8_t>> GetClipboardData(TClipboardFormat format);
bool ClipboardHasFormat(TClipboardFormat format);
void EmptyClipboard();

// Text goes under CF_TEXT as UTF-8 bytes without a terminating zero.
bool SetClipboardText(const std::string& text);
std::optional<std::string> GetClipboardText();

// The largest block the clipboard takes (no limit by default); larger blocks are refused
// as a system clipboard refuses an allocation.
void SetClipboardSizeLimit(size_t bytes);

}  // namespace kw
