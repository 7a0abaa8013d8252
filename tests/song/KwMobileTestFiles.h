// Builders of the mobile app's files for tests: chunked project files chunk by chunk, and the
// legacy layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kw::test {

class TKwmBytes {
 public:
  TKwmBytes& U8(uint32_t v) { return Raw(&v, 1); }
  TKwmBytes& U16(uint32_t v) { return Raw(&v, 2); }
  TKwmBytes& U32(uint32_t v) { return Raw(&v, 4); }
  TKwmBytes& F32(float v) { return Raw(&v, 4); }
  TKwmBytes& Utf16(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    return *this;
  }
  TKwmBytes& Zeros(size_t n) {
    Bytes.insert(Bytes.end(), n, 0);
    return *this;
  }
  TKwmBytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    Bytes.insert(Bytes.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> Bytes;
};

// A chunked project file: the signature, four bytes, then chunks.
class TKwmFile {
 public:
  TKwmFile() { Out.U8(0x99).Raw("KwM", 3).U32(0); }
  TKwmFile& Chunk(const char* tag, const std::vector<uint8_t>& data) {
    Out.Raw(tag, 4).U32(static_cast<uint32_t>(data.size())).Raw(data.data(), data.size());
    return *this;
  }
  // A song header: version, time base, length in file ticks, tempo, beats per bar.
  TKwmFile& Head(uint16_t version, uint16_t timeBase, uint32_t length, float tempo, uint8_t beats,
                 uint32_t loopStart = 0, uint32_t loopEnd = 0) {
    TKwmBytes h;
    h.U16(version).Zeros(4).U16(timeBase).U32(length).F32(tempo).U8(beats).U8(4).U8(1).Zeros(4);
    h.U32(loopStart).U32(loopEnd).Zeros(2).U16(0);
    return Chunk("HEAD", h.Bytes);
  }
  // An effect of version 3 and above: header size 17, bus number, then values.
  TKwmFile& Effect(uint16_t type, uint8_t order, int16_t bus, const std::vector<uint8_t>& values,
                   float dry = 0.25f, float wet = 0.75f) {
    TKwmBytes e;
    e.U16(17).U16(type).U8(0).U8(order).U8(1).F32(dry).F32(wet).U16(static_cast<uint16_t>(bus));
    e.Raw(values.data(), values.size());
    return Chunk("EFFX", e.Bytes);
  }
  // A track of version 4: id, kind, instrument, colour, volume, pan, name, no sends, routing.
  TKwmFile& Track(uint8_t id, uint8_t kind, int32_t instrument, const std::u16string& name, float volume = 0.8f,
                  float pan = 0.0f, uint8_t routing0 = 1, uint8_t routing1 = 0, uint32_t colour = 0xFF8000) {
    TKwmBytes t;
    t.U8(id).U8(0).U8(kind).U8(1).U32(static_cast<uint32_t>(instrument)).U32(colour).U8(0).U8(0).U8(0).U8(0);
    t.F32(volume).F32(pan).F32(0.1f).F32(0.2f).U32(0).U16(static_cast<uint32_t>(name.size())).Utf16(name);
    t.U8(0).U8(routing0).U8(routing1);
    return Chunk("TINF", t.Bytes);
  }
  struct TNote {
    uint32_t Pos;
    uint16_t Length;
    uint8_t Key, Velocity;
    std::vector<std::pair<uint16_t, uint16_t>> Points;
  };
  TKwmFile& Notes(uint16_t track, const std::vector<TNote>& notes) {
    TKwmBytes n;
    n.U16(track).U16(0).U32(static_cast<uint32_t>(notes.size()));
    for (const TNote& note : notes) {
      n.U32(note.Pos).U16(note.Length).Zeros(2).U8(note.Key).U8(note.Velocity).U16(static_cast<uint32_t>(note.Points.size()));
      for (const auto& p : note.Points) n.U16(p.first).U16(p.second);
    }
    return Chunk("TNOT", n.Bytes);
  }
  // Drum pads: key and the velocity factor and pan of each.
  TKwmFile& Pads(uint16_t track, const std::vector<std::pair<uint8_t, std::pair<float, float>>>& pads) {
    TKwmBytes p;
    p.U16(14).U16(track).U16(7).Zeros(4).U16(18).U16(static_cast<uint32_t>(pads.size())).Zeros(2);
    for (const auto& pad : pads) p.U8(pad.first).U8(0).F32(pad.second.first).F32(pad.second.second).F32(0).F32(0);
    return Chunk("TSTP", p.Bytes);
  }
  TKwmFile& Automation(uint8_t kind, const std::vector<std::vector<int32_t>>& events) {
    TKwmBytes a;
    a.U16(8).U8(kind).Zeros(2).U8(1).U16(12).U32(static_cast<uint32_t>(events.size()));
    for (const auto& e : events) a.U32(static_cast<uint32_t>(e[0])).U32(static_cast<uint32_t>(e[1])).U32(static_cast<uint32_t>(e[2]));
    return Chunk("ATRK", a.Bytes);
  }
  TKwmBytes Out;
};

// Float value bytes of an effect.
inline std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  TKwmBytes b;
  for (float v : values) b.F32(v);
  return b.Bytes;
}

}  // namespace kw::test
