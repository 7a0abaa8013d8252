// The chunked layout of the mobile app's project files. A chunk whose counts, strides or
// lengths pass its end is damaged and skipped whole.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "song/KwMobileBytes.h"
#include "song/KwMobileFile.h"

namespace kw {

namespace {

bool Tag(const uint8_t* at, const char* tag) { return std::memcmp(at, tag, 4) == 0; }

// The value bytes each effect type needs, and where its values lie.
constexpr size_t kEffectMinimum[kmeTypeCount] = {8, 14, 6, 20, 5, 15, 20, 5, 4, 20};

// The caller has checked the type's minimum from h on, so these reads stay inside the chunk. The
// minimum can exceed what is read: a filter needs 15 bytes, of which 9 are taken.
void ReadEffectValues(TKwMEffect& e, const TKwMBytes& b, size_t h) {
  switch (e.TypeCode()) {
    case kmeLimiter:
      e.P[0] = b.F32(h), e.P[1] = b.F32(h + 4);
      break;
    case kmeReverb:
      e.B1 = b.U8(h), e.B2 = b.U8(h + 1);
      e.P[0] = b.F32(h + 2), e.P[1] = b.F32(h + 6), e.P[2] = b.F32(h + 10);
      break;
    case kmeDelay:
      e.B1 = b.U8(h), e.B2 = b.U8(h + 1), e.P[0] = b.F32(h + 2);
      break;
    case kmeDistortion:
      e.B1 = b.U8(h), e.P[0] = b.F32(h + 1);
      break;
    case kmeFilter:
      e.B1 = b.U8(h), e.P[0] = b.F32(h + 1), e.P[1] = b.F32(h + 5);
      break;
    case kmeBitcrusher:
      e.P[0] = b.F32(h), e.B1 = b.U8(h + 4);
      break;
    case kmeStereoWidener:
      e.P[0] = b.F32(h);
      break;
    default:  // equalizer, compressor, phaser: p1..p5
      for (int i = 0; i < 5; ++i) e.P[i] = b.F32(h + 4 * static_cast<size_t>(i));
  }
}

}  // namespace

// Holds copies of one track's chunks until the track is complete, because its notes, pads and
// state come in chunks of their own and need the id and kind from Info to be decoded.
struct TKwMobileFileReader::TPending {
  bool HasInfo = false;
  std::vector<uint8_t> Info, Notes, Pads, State;
  void Clear() { *this = TPending(); }
};

// Expects 35 readable bytes, which the caller's zero-filled buffer provides. Version is set here,
// before the effects and tracks that choose their layout by it.
bool TKwMobileFileReader::ReadHead(const uint8_t* head) {
  const TKwMBytes h(head, 35);
  Version = h.U16(0);
  const uint16_t timeBase = h.U16(6);
  // A time base of 0, or one so large that a beat has no whole tick, has no position scale.
  if (timeBase == 0 || std::nearbyint(2304.0 / timeBase) == 0) return false;
  // A time base of 96 gives 0.5, so two file ticks make one song tick. In the check above, 4608 is
  // refused because 0.5 rounds to 0 in the default mode, while 4607 passes.
  TickScale = 48.0f / timeBase;
  Tempo = MobileTempo(h.F32(12));
  BeatsPerBar = h.U8(16);
  // A bar of no beats would give 0 ticks per bar, by which SetSongRange divides.
  if (BeatsPerBar == 0) return false;
  BeatUnit = h.U8(17);
  TicksPerBar = BeatsPerBar * 48;
  Flag = h.U8(18) != 0;
  CurrentTrack = h.U16(33);
  Single = 1.0f;
  return SetSongRange(h.U32(8), h.U32(23), h.U32(27));
}

bool TKwMobileFileReader::ReadChunks(const uint8_t* data, size_t size) {
  TPending pending;
  size_t pos = 0;
  bool first = true;
  // pos never passes size, so the subtraction cannot wrap; each round needs a full header of a
  // four-byte tag and a 32-bit length.
  while (size - pos >= 8) {
    const uint8_t* tag = data + pos;
    const uint32_t length = TKwMBytes(data + pos + 4, 4).U32(0);
    const size_t start = pos + 8;
    // A chunk that claims more than is left is still handed on with the bytes present; the check
    // after the branches then ends the loop.
    const size_t available = std::min<size_t>(length, size - start);
    const uint8_t* body = data + start;
    // HEAD must come first because the other chunks depend on the version it sets.
    if (first && !Tag(tag, "HEAD")) return false;
    first = false;
    if (Tag(tag, "HEAD") || Tag(tag, "METR")) {
      // Fixed chunks: a zeroed buffer of their size takes what the chunk holds.
      uint8_t fixed[35] = {};
      const size_t nominal = Tag(tag, "HEAD") ? 35 : 8;
      const size_t take = std::min<size_t>(length, nominal);
      // A chunk declared shorter than nominal leaves zeros behind its data. One cut off by the
      // file's end leaves the whole buffer zero, so a cut HEAD fails on its time base of 0.
      if (size - start >= take) std::memcpy(fixed, body, take);
      if (Tag(tag, "HEAD")) {
        if (!ReadHead(fixed)) return false;
      } else {
        const TKwMBytes m(fixed, 8);
        Metronome.Value = m.U32(0);
        Metronome.Byte1 = m.U8(4);
        Metronome.Byte2 = m.U8(7);
        Metronome.MetronomeOn = m.U8(5) != 0;
        Metronome.Flag = m.U8(6) != 0;
      }
    } else if (Tag(tag, "EFFX")) {
      AddEffect(body, available);
    } else if (Tag(tag, "TINF")) {
      // A new TINF ends the track before it, so that one is built before its data is replaced.
      AddTrack(pending);
      pending.HasInfo = true;
      pending.Info.assign(body, body + available);
    } else if (Tag(tag, "TNOT")) {
      // A second chunk of the same kind for one track replaces the first.
      pending.Notes.assign(body, body + available);
    } else if (Tag(tag, "TSTP")) {
      pending.Pads.assign(body, body + available);
    } else if (Tag(tag, "SYNT")) {
      pending.State.assign(body, body + available);
    } else if (Tag(tag, "ATRK")) {
      // An automation track also ends the pending track.
      AddTrack(pending);
      AddAutomationTrack(body, available);
    }
    if (length > size - start) {
      Damaged = true;
      break;
    }
    // Tags not known above are stepped over by their length.
    pos = start + length;
  }
  // Bytes left over that hold no whole chunk header: the file was cut.
  if (pos < size && size - pos < 8) Damaged = true;
  // No further chunk follows the last track to complete it, so that happens here.
  AddTrack(pending);
  // False when there was no chunk at all.
  return !first;
}

void TKwMobileFileReader::AddEffect(const uint8_t* data, size_t size) {
  const TKwMBytes b(data, size);
  // The common fields end at byte 15; versions above 2 add a 16-bit bus number there.
  if (!b.Has(0, Version > 2 ? 17 : 15)) {
    Damaged = true;
    return;
  }
  const size_t h = b.U16(0);
  std::unique_ptr<TKwMEffect> e = NewKwMEffect(b.U16(2));
  // An unknown effect type is dropped without marking the file damaged.
  if (!e) return;
  // h is the offset of the values within the chunk. Testing h > size first keeps size - h from
  // wrapping to a huge number.
  if (h > size || size - h < kEffectMinimum[e->TypeCode()]) {
    Damaged = true;
    return;
  }
  e->Enabled = b.U8(6) != 0;
  if (Version > 2) {
    const int32_t bus = b.I16(15);
    // The sign picks the kind and the rest is a number from 1: 3 becomes insert 2, -3 becomes send
    // 2, and 0 becomes kind 0 with no index.
    e->BusKind = bus == 0 ? 0 : (bus < 0 ? 3 : 4);
    e->BusIndex = bus == 0 ? -1 : (bus < 0 ? -bus - 1 : bus - 1);
  } else {
    const uint8_t kind = b.U8(4);
    e->BusKind = kind == 1 || kind == 2 ? 1 : (kind == 3 ? 2 : 0);
    e->BusIndex = -1;
  }
  e->Order = b.U8(5);
  e->Dry = b.F32(7);
  e->Wet = b.F32(11);
  ReadEffectValues(*e, b, h);
  // Order must be set by now, since it decides the place in the list.
  InsertEffect(std::move(e));
}

namespace {

// The notes of a TNOT chunk for a track; false when the chunk is damaged.
bool ReadNotes(const std::vector<uint8_t>& chunk, TKwMobileTrack& track) {
  const TKwMBytes b(chunk.data(), chunk.size());
  // Too short a chunk is damage, but a complete header with another track's id is not: it returns
  // true and leaves the track without notes.
  if (!b.Has(0, 8) || b.U16(0) != track.Id) return b.Has(0, 8);
  const uint32_t count = b.U32(4);
  std::vector<TKwMobileTrackNote> notes;
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    // The count comes from the file, so each record is checked before it is read; an inflated
    // count fails at the chunk's end instead of growing the list.
    if (!b.Has(at, 12)) return false;
    TKwMobileTrackNote n;
    n.Position = b.I32(at);
    n.Length = b.U16(at + 4);
    // The sum is cut to 8 bits: 48 becomes 60, but 250 wraps to 6.
    n.Key = track.Kind == kmtAudio ? 60 : static_cast<uint8_t>(b.U8(at + 8) + 12);
    n.Velocity = b.U8(at + 9);
    const size_t points = b.U16(at + 10);
    at += 12;
    if (!b.Has(at, points * 4)) return false;
    for (size_t p = 0; p < points; ++p, at += 4) n.Points.push_back({b.U16(at), b.U16(at + 2)});
    notes.push_back(std::move(n));
  }
  // Notes are handed over only when all were read, so a failure midway leaves the track's list as
  // it was.
  track.Notes = std::move(notes);
  return true;
}

bool ReadPads(const std::vector<uint8_t>& chunk, TKwMobileTrack& track) {
  const TKwMBytes b(chunk.data(), chunk.size());
  if (!b.Has(0, 14)) return false;
  if (b.U16(2) != track.Id) return true;
  // The stored offset counts from behind its own two bytes. An offset of 12 puts the first pad at
  // 14, and with a stride of 20 the third is at 54.
  const size_t stride = b.U16(10), count = b.U16(12), first = static_cast<size_t>(b.U16(0)) + 2;
  if (count && stride < 18) return false;  // entries that overlap
  std::vector<TKwMobilePad> pads;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = first + i * stride;
    // Each entry uses 18 bytes: key, one byte and four floats; a larger stride just skips the
    // rest.
    if (!b.Has(at, 18)) return false;
    TKwMobilePad pad;
    pad.Key = static_cast<uint8_t>(b.U8(at) + 12);
    pad.Byte = b.U8(at + 1);
    for (int v = 0; v < 4; ++v) pad.Values[v] = b.F32(at + 2 + 4 * static_cast<size_t>(v));
    pads.push_back(pad);
  }
  track.PadValue = b.U16(4);
  track.Pads = std::move(pads);
  return true;
}

bool ReadState(const std::vector<uint8_t>& chunk, TKwMobileTrack& track) {
  const TKwMBytes b(chunk.data(), chunk.size());
  const size_t h = b.U16(0);
  // h was read before this check, which works because a read outside the block gives 0.
  if (!b.Has(0, 2) || !b.Has(h, 4)) return false;
  const size_t count = b.U32(h);
  if (!b.Has(h + 4, count)) return false;
  track.SynthState.Clear();
  if (count) track.SynthState.Write(chunk.data() + h + 4, static_cast<int64_t>(count));
  // Rewound so that the next reader of the state starts at its first byte.
  track.SynthState.SetPosition(0);
  return true;
}

}  // namespace

void TKwMobileFileReader::AddTrack(TPending& pending) {
  if (!pending.HasInfo) return;
  TPending p = std::move(pending);
  // The move leaves HasInfo set in pending, so without this the next call would take the track for
  // a new one.
  pending.Clear();
  const TKwMBytes b(p.Info.data(), p.Info.size());
  // The fixed part ends at 38 with the name's length. Damage up to the routing bytes drops the
  // whole track, along with its notes and pads.
  if (!b.Has(0, 38)) return MarkDamaged();
  auto track = std::make_unique<TKwMobileTrack>();
  TKwMobileTrack& t = *track;
  t.Id = b.U8(0);
  t.Kind = b.U8(2);
  t.Flag = b.U8(3) == 1;
  t.InstrumentID = b.I32(4);
  const uint32_t colour = b.U32(8);
  // The colour is laid out as 0xRRGGBB: 0xFF8000 gives red 1, green about 0.502 and blue 0.
  t.Red = ((colour >> 16) & 255) / 255.0f;
  t.Green = ((colour >> 8) & 255) / 255.0f;
  t.Blue = (colour & 255) / 255.0f;
  t.Muted = b.U8(12) != 0;
  t.Solo = b.U8(13) != 0;
  t.Volume = b.F32(16);
  t.Pan = b.F32(20);
  t.Attack = b.F32(24);
  t.Release = b.F32(28);
  t.Value = b.I32(32);
  const size_t nameLength = b.U16(36);
  if (!b.Has(38, nameLength * 2)) return MarkDamaged();
  t.Name = b.Utf16(38, std::min<size_t>(nameLength, 260));
  // The full stored length is skipped even when the name was shortened: 300 characters keep 260,
  // but the next field is at 638.
  size_t at = 38 + nameLength * 2;
  if (Version >= 3) {
    if (!b.Has(at, 1)) return MarkDamaged();
    const size_t sends = b.U8(at++);
    // A send takes seven bytes: a 16-bit index, an on byte and a float level.
    if (!b.Has(at, sends * 7)) return MarkDamaged();
    for (size_t i = 0; i < sends; ++i, at += 7)
      t.Sends.push_back({3, b.I16(at), b.U8(at + 2) != 0, b.F32(at + 3)});
  } else {
    const uint8_t mode = b.U8(14);
    t.Sends.push_back(SendBusFromMode(mode));
    t.Routing = mode != 3 ? 1 : 0;
  }
  if (Version >= 4) {
    if (!b.Has(at, 2)) return MarkDamaged();
    // The first byte wins over the second. Version 3 has neither and keeps the default 2.
    t.Routing = b.U8(at) ? 0 : (b.U8(at + 1) ? 1 : 2);
  }
  // Damaged note, pad or state chunks are left out; the track stays.
  if (!p.Notes.empty() && !ReadNotes(p.Notes, t)) {
    t.Notes.clear();
    Damaged = true;
  }
  // Pad data of a track that is not drums is ignored and does not count as damage.
  if (!p.Pads.empty() && t.Kind == kmtDrums && !ReadPads(p.Pads, t)) {
    t.Pads.clear();
    Damaged = true;
  }
  if (!p.State.empty() && !ReadState(p.State, t)) {
    t.SynthState.Clear();
    Damaged = true;
  }
  Tracks.push_back(std::move(track));
}

// Unlike a track's notes, a damaged event list drops the whole automation track.
void TKwMobileFileReader::AddAutomationTrack(const uint8_t* data, size_t size) {
  const TKwMBytes b(data, size);
  if (!b.Has(0, 8)) return MarkDamaged();
  auto track = std::make_unique<TKwMobileAutomationTrack>();
  track->Flag = b.U8(5) != 0;
  // With another value in this byte the track is kept without events.
  if (b.U8(2) == 0) {
    const size_t h = b.U16(0), stride = b.U16(6);
    if (!b.Has(h, 4)) return MarkDamaged();
    const size_t count = b.U32(h);
    if (count && stride < 12) return MarkDamaged();  // records that overlap
    for (size_t i = 0; i < count; ++i) {
      // The records follow the 32-bit count at h: with h 8 and stride 12, the second one starts at
      // 24.
      const size_t at = h + 4 + i * stride;
      if (!b.Has(at, 12)) return MarkDamaged();
      track->Events.push_back({b.I32(at), b.I32(at + 4), b.I32(at + 8)});
    }
  }
  AutomationTracks.push_back(std::move(track));
}

}  // namespace kw
