// Building the bytes of plugin states and preset files by hand, as another program would.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/vst/VstTestSupport.h"

namespace kw::test {

struct TBytes {
  std::vector<uint8_t> b;
  bool Big = false;  // preset files are big-endian, states little-endian
  TBytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (Big ? 24 - 8 * i : 8 * i)));
    return *this;
  }
  TBytes& I64(int64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return *this;
  }
  TBytes& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  TBytes& F(float v) {
    int32_t i;
    std::memcpy(&i, &v, 4);
    return I32(i);
  }
  TBytes& Text(const std::string& s, size_t field) {
    for (size_t i = 0; i < field; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
  }
  TBytes& Four(const char* s) { return Text(s, 4); }
};

// A host that keeps the log, the messages and the change notices in one sequence.
class TStateHost : public TRecordingHost {
 public:
  int32_t MessageBox(const std::string& text, int32_t) override {
    Messages.push_back(text);
    return 0;
  }
  void PluginChanged(int32_t what, int32_t) override { Lines.push_back("changed " + std::to_string(what)); }
  void ShowHint(const std::string& text, int32_t) override { Hints.push_back(text); }
  std::vector<std::string> Messages, Hints;
};

// A memory stream that refuses every byte beyond a limit.
class TLimitedStream : public TMemoryStream {
 public:
  explicit TLimitedStream(int64_t limit) : Limit(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (Position() + count > Limit) return 0;
    return TMemoryStream::Write(buffer, count);
  }
  int64_t Limit;
};

}  // namespace kw::test
