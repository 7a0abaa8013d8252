#include "platform/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

namespace kw {

namespace {

struct TClipboardState {
  std::mutex Lock;
  std::map<std::string, TClipboardFormat> Registered;  // by lower-case name
  TClipboardFormat NextFormat = 0xC000;
  std::map<TClipboardFormat, std::vector<uint8_t>> Blocks;
  size_t SizeLimit = SIZE_MAX;
};

TClipboardState& State() {
  static TClipboardState state;
  return state;
}

std::string Lower(const std::string& text) {
  std::string result = text;
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool StoreBlock(TClipboardFormat format, const void* data, size_t size, bool replaceAll) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (size > s.SizeLimit) return false;
  std::vector<uint8_t> block;
  try {
    const auto* bytes = static_cast<const uint8_t*>(data);
    block.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (replaceAll) s.Blocks.clear();
  s.Blocks[format] = std::move(block);
  return true;
}

}  // namespace

TClipboardFormat RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::string key = Lower(name);
  auto it = s.Registered.find(key);
  if (it != s.Registered.end()) return it->second;
  TClipboardFormat format = s.NextFormat++;
  s.Registered.emplace(key, format);
  return format;
}

bool SetClipboardData(TClipboardFormat format, const void* data, size_t size) {
  return StoreBlock(format, data, size, true);
}

bool AddClipboardData(TClipboardFormat format, const void* data, size_t size) {
  return StoreBlock(format, data, size, false);
}

std::optional<std::vector<uint8_t>> GetClipboardData(TClipboardFormat format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  auto it = s.Blocks.find(format);
  if (it == s.Blocks.end()) return std::nullopt;
  return it->second;
}

bool ClipboardHasFormat(TClipboardFormat format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Blocks.count(format) != 0;
}

void EmptyClipboard() {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Blocks.clear();
}

bool SetClipboardText(const std::string& text) {
  return SetClipboardData(CF_TEXT, text.data(), text.size());
}

std::optional<std::string> GetClipboardText() {
  auto block = GetClipboardData(CF_TEXT);
  if (!block) return std::nullopt;
  std::string text(block->begin(), block->end());
  // A zero byte ends the text, as it does for text blocks from elsewhere.
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void SetClipboardSizeLimit(size_t bytes) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.SizeLimit = bytes;
}

}  // namespace kw
