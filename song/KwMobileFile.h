// The project files of the mobile app ("Kw Mobile", ".kwm") read into plain objects: the song
// header, tracks with notes, drum pads and instrument states, automation tracks and effects.
// Two layouts exist: the current chunked one (a signature, then tagged chunks) and a legacy
// fixed one (format version 1.7). Numbers are little-endian, texts UTF-16. The reader never
// touches the song; every count and offset is checked against the data that holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace kw {

struct TKwMobilePoint {
  uint16_t Offset;  // file ticks from the note's start
  uint16_t Value;   // 8192 = no bend
};

struct TKwMobileTrackNote {
  int32_t Position = 0;  // file ticks
  uint16_t Length = 0;   // file ticks
  uint8_t Key = 0;       // file key + 12
  uint8_t Velocity = 0;
  std::vector<TKwMobilePoint> Points;
};

struct TKwMobilePad {
  float Values[4] = {};  // a velocity factor, a pan in -1..1, two more
  uint8_t Key = 0;       // file key + 12
  uint8_t Byte = 0;
};

struct TKwMobileTrackSendBus {
  int32_t Kind = 0;
  int32_t Index = 0;
  bool Enabled = false;
  float Level = 0;
};

struct TKwMobileFilterEvent {
  int32_t Position;  // file ticks
  int32_t Value1;
  int32_t Value2;
};

// Track kinds.
enum : uint8_t { kmtDrums = 1, kmtAudio = 2 };

class TKwMobileTrack {
 public:
  int32_t GetNoteCount() const { return static_cast<int32_t>(Notes.size()); }
  const TKwMobileTrackNote* GetNotes(int32_t index) const {
    return index >= 0 && index < GetNoteCount() ? &Notes[static_cast<size_t>(index)] : nullptr;
  }

  int32_t InstrumentID = 0;
  uint8_t Id = 0;    // matches the track's note and pad chunks
  uint8_t Kind = 0;  // 1 drums (with pads), 2 audio (Name is a file; notes use key 60), else an instrument
  bool Muted = false, Solo = false;
  float Red = 0, Green = 0, Blue = 0;  // 0..1
  std::vector<TKwMobileTrackSendBus> Sends;
  uint8_t Routing = 2;  // 0, 1 or 2: which mixer track
  float Volume = 0, Pan = 0, Attack = 0;
  int32_t Value = 0;
  float Release = 0;
  std::vector<TKwMobileTrackNote> Notes;
  std::vector<TKwMobilePad> Pads;
  uint16_t PadValue = 0;
  bool Flag = false;
  std::string Name;        // at most 260 characters
  TMemoryStream SynthState;  // the instrument's plugin state, maybe empty
};

class TKwMobileAutomationTrack {
 public:
  int32_t GetEventCount() const { return static_cast<int32_t>(Events.size()); }
  const TKwMobileFilterEvent* GetEvents(int32_t index) const {
    return index >= 0 && index < GetEventCount() ? &Events[static_cast<size_t>(index)] : nullptr;
  }

  int32_t Target = 0;
  bool Flag = false;
  std::vector<TKwMobileFilterEvent> Events;
  int32_t Value = -1;
};

// Effect type codes.
enum : int32_t {
  kmeLimiter = 0, kmeReverb, kmeDelay, kmeEqualizer, kmeDistortion, kmeFilter, kmeCompressor, kmeBitcrusher,
  kmeStereoWidener, kmePhaser, kmeTypeCount
};

// An effect of the mobile song; the subclasses set their defaults.
class TKwMEffect {
 public:
  virtual ~TKwMEffect() = default;
  int32_t TypeCode() const { return Type; }

  int32_t BusKind = 0;   // 0, 1, 2 fixed buses, 3 a send, 4 an insert
  int32_t BusIndex = -1;
  uint8_t Order = 0;
  bool Enabled = false;
  float Dry = 0.0f, Wet = 1.0f;
  float P[5] = {};           // p1..p5
  int32_t B1 = 0, B2 = 0;    // the byte values (the bit crusher's b1 is 32-bit)

 protected:
  explicit TKwMEffect(int32_t type) : Type(type) {}

 private:
  int32_t Type;
};

class TKwMLimiter : public TKwMEffect { public: TKwMLimiter(); };
class TKwMReverb : public TKwMEffect { public: TKwMReverb(); };
class TKwMDelay : public TKwMEffect { public: TKwMDelay(); };
class TKwMEqualizer : public TKwMEffect { public: TKwMEqualizer(); };
class TKwMDistortion : public TKwMEffect { public: TKwMDistortion(); };
class TKwMFilter : public TKwMEffect { public: TKwMFilter(); };
class TKwMCompressor : public TKwMEffect { public: TKwMCompressor(); };
class TKwMBitcrusher : public TKwMEffect { public: TKwMBitcrusher(); };
class TKwMStereoWidener : public TKwMEffect { public: TKwMStereoWidener(); };
class TKwMPhaser : public TKwMEffect { public: TKwMPhaser(); };

// A new effect of a type code with its defaults; null for an undefined code.
std::unique_ptr<TKwMEffect> NewKwMEffect(int32_t type);

// The eight bytes of the metronome settings.
struct TKwMobileMetronome {
  uint32_t Value = 0;
  uint8_t Byte1 = 0, Byte2 = 0;
  bool MetronomeOn = false;
  bool Flag = false;
};

class TKwMobileFileReader {
 public:
  // Loaded := false; a file that exists is read whole and parsed.
  void LoadFromFile(const std::string& fileName);
  // The signature 0x99 "KwM" selects the chunked layout, anything else the legacy one.
  void LoadFromStream(TStream& stream);

  int32_t GetTrackCount() const { return static_cast<int32_t>(Tracks.size()); }
  const TKwMobileTrack* GetTracks(int32_t index) const;
  int32_t GetAutomationTrackCount() const { return static_cast<int32_t>(AutomationTracks.size()); }
  const TKwMobileAutomationTrack* GetAutomationTracks(int32_t index) const;
  int32_t GetEffectCount() const { return static_cast<int32_t>(Effects.size()); }
  // In their order (sorted by Order, equal orders in file order).
  const TKwMEffect* GetEffects(int32_t index) const;

  bool Loaded = false;
  // A chunk was cut short by the file's end, or its counts or lengths passed its end: what
  // could be read is kept, but the file is not whole.
  bool Damaged = false;
  uint16_t Version = 0;  // 0 for the legacy layout
  std::vector<std::unique_ptr<TKwMEffect>> Effects;
  uint8_t LegacyBytes16[16] = {};
  TKwMobileMetronome Metronome;
  float Single = 1.0f;
  int32_t LegacyValue = 0;
  uint8_t LegacyBytes13[13] = {};
  uint8_t LegacyByte = 0;
  std::vector<std::unique_ptr<TKwMobileTrack>> Tracks;
  std::vector<std::unique_ptr<TKwMobileAutomationTrack>> AutomationTracks;
  float TickScale = 1.0f;  // 48 / the file's time base
  uint16_t Tempo = 120;    // 40..240
  uint16_t BeatsPerBar = 4, BeatUnit = 4;
  int32_t TicksPerBar = 192;  // BeatsPerBar x 48
  int32_t SongLength = 0;     // ticks at 48 per beat, whole bars, at least one
  float LoopStart = 0, LoopEnd = 0;
  bool Flag = false;
  int32_t CurrentTrack = 0;

 private:
  struct TPending;
  bool ReadChunks(const uint8_t* data, size_t size);
  bool ReadLegacy(const uint8_t* data, size_t size, float version);
  bool ReadHead(const uint8_t* head);
  void AddEffect(const uint8_t* data, size_t size);
  void AddTrack(TPending& pending);
  void AddAutomationTrack(const uint8_t* data, size_t size);
  void MarkDamaged() { Damaged = true; }
  // The song header's length and loop in file ticks, scaled by TickScale.
  bool SetSongRange(uint32_t length, uint32_t loopStart, uint32_t loopEnd);
  void InsertEffect(std::unique_ptr<TKwMEffect> effect);
};

// The send of a legacy output mode: 0 kind 0, 1 and 2 kind 1, 3 kind 2 (others 0); index 0,
// on unless the mode is 3, level 1.
TKwMobileTrackSendBus SendBusFromMode(uint8_t mode);
// A tempo value rounded and held to 40..240 (not a number gives 40).
uint16_t MobileTempo(double tempo);

}  // namespace kw
