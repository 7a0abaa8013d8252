#include "platform/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace kw {

namespace {

constexpr uint32_t kFirstRegisteredFormat = 0xC000;

struct TClipboardState {
  std::mutex Lock;
  std::vector<std::string> Names;  // registered formats, index + 0xC000
  std::map<uint32_t, std::vector<uint8_t>> Data;
};

TClipboardState& State() {
  static TClipboardState state;
  return state;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

uint32_t RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  for (size_t i = 0; i < s.Names.size(); ++i)
    if (SameName(s.Names[i], name)) return kFirstRegisteredFormat + uint32_t(i);
  s.Names.push_back(name);
  return kFirstRegisteredFormat + uint32_t(s.Names.size() - 1);
}

std::string GetClipboardFormatName(uint32_t format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= s.Names.size()) return {};
  return s.Names[format - kFirstRegisteredFormat];
}

void EmptyClipboard() {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Data.clear();
}

void SetClipboardData(uint32_t format, std::vector<uint8_t> data) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Data[format] = std::move(data);
}

bool GetClipboardData(uint32_t format, std::vector<uint8_t>& data) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  auto it = s.Data.find(format);
  if (it == s.Data.end()) return false;
  data = it->second;
  return true;
}

bool IsClipboardFormatAvailable(uint32_t format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Data.count(format) != 0;
}

}  // namespace kw
