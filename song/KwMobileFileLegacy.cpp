// The legacy fixed layout (format version 1.7) of the mobile app's project files. A read past
// the end of the file fails the read.
#include <algorithm>
#include <cmath>

#include "song/KwMobileBytes.h"
#include "song/KwMobileFile.h"

namespace kw {

namespace {

// Highest note or event count accepted from a file; a larger one fails the read before any of its
// items is stored.
constexpr uint32_t kMaxLegacyItems = 1048576;

// Limits v to 0..1: -0.2 gives 0, 1.5 gives 1, and a NaN gives 0 because its comparison is false.
float Unit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

// A legacy effect block: values, a mix value m and the enabled and bus kind bytes.
struct TLegacyBlock {
  size_t Size;
  int32_t Type;
  int MixAt;  // -1: m is 1
  size_t EnabledAt, BusAt;
};
constexpr TLegacyBlock kReverb{20, kmeReverb, 5, 18, 19};
constexpr TLegacyBlock kEqualizer{22, kmeEqualizer, -1, 20, 21};
constexpr TLegacyBlock kDelay{12, kmeDelay, 2, 10, 11};
constexpr TLegacyBlock kDistortion{7, kmeDistortion, -1, 5, 6};
constexpr TLegacyBlock kFilter{18, kmeFilter, -1, 0, 1};

// Builds one effect from the bytes of its block. The offsets used here must stay below the Size of
// that block, because ReadLegacy passes a view of exactly that many bytes.
std::unique_ptr<TKwMEffect> LegacyEffect(const TLegacyBlock& block, const TKwMBytes& b) {
  std::unique_ptr<TKwMEffect> e = NewKwMEffect(block.Type);
  switch (block.Type) {
    case kmeReverb:
      e->B1 = b.U8(0), e->P[0] = b.F32(1), e->P[1] = b.F32(9), e->P[2] = b.F32(13), e->B2 = b.U8(17);
      break;
    case kmeDelay:
      e->B1 = b.U8(0), e->B2 = b.U8(1), e->P[0] = b.F32(6);
      break;
    case kmeEqualizer:
      for (int i = 0; i < 5; ++i) e->P[i] = b.F32(4 * static_cast<size_t>(i));
      break;
    case kmeDistortion:
      e->B1 = b.U8(0), e->P[0] = b.F32(1);
      break;
    default:  // filter
      e->B1 = b.U8(2), e->P[0] = b.F32(3), e->P[1] = b.F32(7);
  }
  const float m = block.MixAt < 0 ? 1.0f : b.F32(static_cast<size_t>(block.MixAt));
  // One mix value becomes two levels: 0.25 gives Dry 1 and Wet 0.5, 0.5 gives 1 for both, and 0.75
  // gives Dry 0.5 and Wet 1. Blocks without a mix value use m = 1, so Dry is 0 and Wet is 1.
  e->Dry = m > 0.5f ? (1.0f - m) * 2.0f : 1.0f;
  e->Wet = m >= 0.5f ? 1.0f : m * 2.0f;
  e->Enabled = b.U8(block.EnabledAt) != 0;
  const uint8_t kind = b.U8(block.BusAt);
  e->BusKind = kind == 1 || kind == 2 ? 1 : (kind == 3 ? 2 : 0);
  e->BusIndex = -1;
  e->Order = 0;
  return e;
}

// Reads one track strictly in file order, so no read may be moved or dropped. A false return
// leaves t partly filled; ReadLegacy then discards it.
bool ReadLegacyTrack(TKwMCursor& c, TKwMobileTrack& t) {
  t.Id = c.U8();
  t.Kind = c.U8();
  if (t.Kind == kmtDrums) {
    t.PadValue = c.U16();
    const size_t pads = c.U8();
    for (size_t i = 0; i < pads && c.Ok; ++i) {
      TKwMobilePad pad;
      for (float& v : pad.Values) v = c.F32();
      pad.Key = static_cast<uint8_t>(c.U8() + 12);
      pad.Byte = c.U8();
      t.Pads.push_back(pad);
    }
  }
  t.Flag = c.U8() != 0;
  t.InstrumentID = static_cast<int32_t>(c.U32());
  t.Red = Unit(c.F32());
  t.Green = Unit(c.F32());
  t.Blue = Unit(c.F32());
  t.Muted = c.U8() != 0;
  t.Solo = c.U8() != 0;
  const uint8_t mode = c.U8();
  t.Sends.push_back(SendBusFromMode(mode));
  t.Routing = mode != 3 ? 1 : 0;
  t.Volume = c.F32();
  t.Pan = c.F32();
  t.Attack = c.F32();
  t.Release = c.F32();
  const uint32_t count = c.U32();
  // A note record takes 12 bytes, so a count that the rest of the file cannot hold is refused
  // before resize allocates for it: with 120 bytes left, 10 notes pass and 11 fail.
  if (!c.Ok || count > kMaxLegacyItems || count > c.Left() / 12) return false;
  t.Notes.resize(count);
  std::vector<uint16_t> points(count);
  for (uint32_t i = 0; i < count; ++i) {
    TKwMobileTrackNote& n = t.Notes[i];
    n.Position = static_cast<int32_t>(c.U32());
    n.Length = c.U16();
    const uint8_t key = c.U8();
    // Notes of an audio track get the fixed key 60; their key byte is still read to keep the
    // cursor in step.
    n.Key = t.Kind == kmtAudio ? 60 : static_cast<uint8_t>(key + 12);
    n.Velocity = c.U8();
    points[i] = c.U16();
    c.Take(2);
  }
  // The point lists follow after all the note records, in note order, which is why the first loop
  // keeps their lengths in points. A point takes 4 bytes.
  for (uint32_t i = 0; i < count && c.Ok; ++i) {
    if (points[i] > c.Left() / 4) return false;
    for (uint16_t p = 0; p < points[i]; ++p) {
      const uint16_t offset = c.U16();
      t.Notes[i].Points.push_back({offset, c.U16()});
    }
  }
  return c.Ok;
}

}  // namespace

bool TKwMobileFileReader::ReadLegacy(const uint8_t* data, size_t size, float version) {
  if (!std::isfinite(version)) return false;
  // Accepts the version as 1.7 or as 1700. The float nearest to 1.7 lies slightly above it, so
  // 1000 times that truncates to 1700 and not to 1699.
  const double v = version >= 2.0f ? std::nearbyint(version) : std::trunc(static_cast<double>(version) * 1000.0);
  if (v != 1700.0) return false;
  Version = 0;
  TKwMCursor c(data, size);
  c.Take(2);
  const uint16_t timeBase = c.U16();
  if (timeBase < 16 || timeBase > 192) return false;
  // A time base of 96 gives 0.5 and one of 48 gives 1. The range check above also rules out a
  // division by zero.
  TickScale = 48.0f / timeBase;
  Tempo = static_cast<uint16_t>(std::clamp<int>(c.U16(), 40, 240));
  BeatsPerBar = static_cast<uint16_t>(std::clamp<int>(c.U8(), 2, 7));
  BeatUnit = 4;
  TicksPerBar = BeatsPerBar * 48;
  const uint32_t length = c.U32(), loopStart = c.U32(), loopEnd = c.U32();
  SetSongRange(length, loopStart, loopEnd);
  Flag = c.U8() != 0;
  CurrentTrack = c.U8();
  const int32_t count = c.U8();
  if (!c.Ok || count == 0) return false;
  // An index past the end falls back to the last track; count is at least 1 here, so the result
  // cannot be negative.
  CurrentTrack = std::min(CurrentTrack, count - 1);
  for (int32_t i = 0; i < count; ++i) {
    auto track = std::make_unique<TKwMobileTrack>();
    if (!ReadLegacyTrack(c, *track)) return false;
    Tracks.push_back(std::move(track));
  }
  auto automation = std::make_unique<TKwMobileAutomationTrack>();
  automation->Flag = c.U8() != 0;
  const uint32_t events = c.U32();
  if (!c.Ok || events > kMaxLegacyItems || events > c.Left() / 12) return false;
  for (uint32_t i = 0; i < events; ++i) {
    const int32_t pos = static_cast<int32_t>(c.U32()), v1 = static_cast<int32_t>(c.U32());
    automation->Events.push_back({pos, v1, static_cast<int32_t>(c.U32())});
  }
  AutomationTracks.push_back(std::move(automation));
  for (uint8_t& b : LegacyBytes16) b = c.U8();
  Metronome.Value = c.U32();
  Metronome.Byte1 = c.U8();
  Metronome.Byte2 = c.U8();
  Metronome.MetronomeOn = c.U8() != 0;
  Metronome.Flag = c.U8() != 0;
  Single = c.F32();
  // The blocks lie as reverb, equalizer, delay, distortion, a value, filter; the effects are
  // made as reverb, delay, equalizer, distortion, filter.
  const TLegacyBlock* order[] = {&kReverb, &kEqualizer, &kDelay, &kDistortion, nullptr, &kFilter};
  std::unique_ptr<TKwMEffect> made[kmeTypeCount];
  for (const TLegacyBlock* block : order) {
    if (!block) {
      LegacyValue = static_cast<int32_t>(c.U32());
      continue;
    }
    // The start is kept before Take moves the cursor past the block, and the view is made after
    // Take has confirmed that the whole block is in the file.
    const size_t at = c.Pos;
    if (!c.Take(block->Size)) return false;
    made[block->Type] = LegacyEffect(*block, TKwMBytes(data + at, block->Size));
  }
  for (uint8_t& b : LegacyBytes13) b = c.U8();
  LegacyByte = c.U8();
  if (!c.Ok) return false;
  for (int32_t type : {kmeReverb, kmeDelay, kmeEqualizer, kmeDistortion, kmeFilter})
    Effects.push_back(std::move(made[type]));
  return true;
}

}  // namespace kw
