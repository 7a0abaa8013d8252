// Hand-made files of the project format for tests, and a plain walk over the events of a
// written one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kw::test {

class TKwPBuilder {
 public:
  // The header chunk (header length 6 unless given) and the data chunk's header.
  explicit TKwPBuilder(uint16_t kind, uint16_t ppq = 96, uint32_t headerLength = 6) {
    Bytes = {'K', 'w', 'h', 'd'};
    U32(headerLength);
    U16(kind);
    U16(0);
    U16(ppq);
    for (uint32_t i = 6; i < headerLength; ++i) Bytes.push_back(0);
    Bytes.insert(Bytes.end(), {'K', 'w', 'd', 't'});
    ChunkAt = Bytes.size();
    U32(0);
  }
  TKwPBuilder& Byte(uint8_t id, uint8_t v) { return Raw({id, v}); }
  TKwPBuilder& Word(uint8_t id, uint16_t v) {
    Bytes.push_back(id);
    U16(v);
    return *this;
  }
  TKwPBuilder& DWord(uint8_t id, uint32_t v) {
    Bytes.push_back(id);
    U32(v);
    return *this;
  }
  TKwPBuilder& Data(uint8_t id, const void* data, size_t n) {
    Bytes.push_back(id);
    uint64_t len = n;
    do {
      uint8_t b = len & 0x7F;
      len >>= 7;
      if (len) b |= 0x80;
      Bytes.push_back(b);
    } while (len);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + n);
    return *this;
  }
  TKwPBuilder& Ansi(uint8_t id, const std::string& text) { return Data(id, text.c_str(), text.size() + 1); }
  TKwPBuilder& Utf16(uint8_t id, const std::string& ascii) {
    std::vector<uint8_t> b;
    for (char c : ascii) b.insert(b.end(), {static_cast<uint8_t>(c), 0});
    b.insert(b.end(), {0, 0});
    return Data(id, b.data(), b.size());
  }
  TKwPBuilder& Version(const std::string& v) { return Ansi(199, v); }
  TKwPBuilder& Raw(std::initializer_list<uint8_t> b) {
    Bytes.insert(Bytes.end(), b);
    return *this;
  }
  std::vector<uint8_t> Done() {
    uint32_t n = static_cast<uint32_t>(Bytes.size() - ChunkAt - 4);
    std::memcpy(&Bytes[ChunkAt], &n, 4);
    return Bytes;
  }

  std::vector<uint8_t> Bytes;

 private:
  void U16(uint16_t v) { Bytes.insert(Bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  size_t ChunkAt = 0;
};

// A project with one sampler channel on the sample file and pattern 1 (the current one) of
// `bars` bars at 120 BPM and 96 PPQ: in each bar a beat at the sample's root key and, a beat
// later, one an octave above.
inline std::vector<uint8_t> SamplerProject(const std::string& sample, int bars) {
  std::vector<uint8_t> notes;
  auto put = [&notes](const void* p, size_t n) {
    notes.insert(notes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  for (int bar = 0; bar < bars; ++bar)
    for (int k = 0; k < 2; ++k) {
      const int32_t pos = bar * 384 + k * 192, length = 96;
      const uint16_t flags = 0x4000, channel = 0, group = 0;
      const int16_t key = static_cast<int16_t>(60 + 12 * k);
      const uint8_t rest[8] = {120, 0, 64, 0, 64, 100, 128, 128};  // fine pitch, release, pan, velocity, mods
      put(&pos, 4), put(&flags, 2), put(&channel, 2), put(&length, 4), put(&key, 2), put(&group, 2), put(rest, 8);
    }
  return TKwPBuilder(0)
      .Version("12.0.0")
      .DWord(156, 120000)  // tempo
      .Word(64, 0)         // a new sampler channel
      .Utf16(196, sample)  // its sample file
      .Word(65, 1)         // pattern 1
      .Data(224, notes.data(), notes.size())
      .Word(67, 1)  // the current pattern
      .Done();
}

struct TKwPEvent {
  uint8_t ID;
  uint32_t Value;        // fixed-size ids
  std::vector<uint8_t> Payload;  // ids from 192 on
};

// The events after the two chunk headers, whatever the header's length.
inline std::vector<TKwPEvent> KwPEvents(const std::vector<uint8_t>& file) {
  std::vector<TKwPEvent> out;
  uint32_t headerLength = 6;
  if (file.size() >= 8) std::memcpy(&headerLength, file.data() + 4, 4);
  size_t pos = 16 + size_t{headerLength};
  while (pos < file.size()) {
    TKwPEvent e{file[pos++], 0, {}};
    if (e.ID < 192) {
      const size_t n = e.ID < 64 ? 1 : e.ID < 128 ? 2 : 4;
      for (size_t i = 0; i < n && pos + i < file.size(); ++i) e.Value |= uint32_t(file[pos + i]) << (8 * i);
      pos += n;
    } else {
      uint64_t len = 0;
      int shift = 0;
      uint8_t b;
      do {
        b = file[pos++];
        len |= uint64_t(b & 0x7F) << shift;
        shift += 7;
      } while (b & 0x80);
      e.Payload.assign(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos + len));
      pos += len;
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kw::test
