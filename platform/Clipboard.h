// The clipboard: blocks of bytes stored under numbered formats, with formats registered by
// name. The blocks are kept in the process; a bridge (the X11 backend) shares text, file
// lists, "Standard MIDI File" data (as audio/midi) and wave audio (CF_WAVE, as audio/wav) with
// other programs. Every call is thread-safe.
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
constexpr TClipboardFormat CF_HDROP = 15;

// The format registered under the name (case-insensitive), registering it on first use.
// Registered numbers start at 0xC000; 0 for an empty name.
TClipboardFormat RegisterClipboardFormat(const std::string& name);

// Replaces the whole clipboard with one block; false when the block is too large.
bool SetClipboardData(TClipboardFormat format, const void* data, size_t size);
// The same, taking the block itself (no copy); when too large, false and the block is left as
// it was.
bool SetClipboardData(TClipboardFormat format, std::vector<uint8_t>&& block);
// Adds or replaces one format and keeps the others (the second format of one copy).
bool AddClipboardData(TClipboardFormat format, const void* data, size_t size);
std::optional<std::vector<uint8_t>> GetClipboardData(TClipboardFormat format);
bool ClipboardHasFormat(TClipboardFormat format);
void EmptyClipboard();

// Text goes under CF_TEXT as UTF-8 bytes without a terminating zero.
bool SetClipboardText(const std::string& text);
std::optional<std::string> GetClipboardText();

// File lists go under CF_HDROP as full UTF-8 paths, each ended by a zero byte, and one more
// zero byte after the last.
bool SetClipboardFiles(const std::vector<std::string>& files);
std::optional<std::vector<std::string>> GetClipboardFiles();
std::vector<uint8_t> PackFileList(const std::vector<std::string>& files);
std::vector<std::string> UnpackFileList(const std::vector<uint8_t>& block);

// The largest block the clipboard takes (no limit by default); larger blocks are refused
// as a system clipboard refuses an allocation.
void SetClipboardSizeLimit(size_t bytes);

// The system clipboard the blocks are shared with (set by a display backend; none headless).
class TClipboardBridge {
 public:
  virtual ~TClipboardBridge() = default;
  // This process put something on the clipboard: take the system's clipboard over.
  virtual void Claimed() = 0;
  // False while this process holds the system clipboard (the blocks here are current).
  // Otherwise fills data with what the holder gives in that format (text, files, MIDI and
  // wave audio only; nullopt when it has none or does not answer) and answers true.
  virtual bool ReadForeign(TClipboardFormat format, std::optional<std::vector<uint8_t>>& data) = 0;
  // As ReadForeign, but only asks the holder whether it offers the format (its list of
  // formats, not the data itself) and sets has.
  virtual bool HasForeign(TClipboardFormat format, bool& has) = 0;
};
void SetClipboardBridge(TClipboardBridge* bridge);
// The blocks of this process, without asking the bridge: what a bridge serves to others.
std::optional<std::vector<uint8_t>> GetLocalClipboardData(TClipboardFormat format);

}  // namespace kw
