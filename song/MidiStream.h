// A Standard MIDI File song in memory: tracks of events, a tempo list and a time-signature
// list. Tempo and time-signature events live only in the two lists; the writer puts them
// into a tempo track it adds (format 1) or into the first track (other formats, and a
// format-1 song read from a file, whose first track is its tempo track). Songs also travel
// through the clipboard under the registered format "Standard MIDI File". One thread uses a
// song at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "platform/Clipboard.h"
#include "song/MidList.h"
#include "song/MidiEvents.h"
#include "song/MidiParser.h"

namespace kw {

class TMidiStream;

class TMidiTrack {
 public:
  explicit TMidiTrack(TMidiStream* song) : Song(song) {}
  TMidiTrack(const TMidiTrack&) = delete;
  TMidiTrack& operator=(const TMidiTrack&) = delete;

  // A new event of a kind (0, 1, 2 or 4; else null), at the time of the last event (0 for
  // the first), with the track's change handler, appended.
  TMidiEvent* AddEvent(int32_t kind);
  TMidiEvent* GetEvents(int32_t index) const {
    return index >= 0 && index < GetEventCount() ? Events[static_cast<size_t>(index)].get() : nullptr;
  }
  int32_t GetEventCount() const { return static_cast<int32_t>(Events.size()); }
  void Clear() { Events.clear(); }
  // Names, a copy of every event and the tag.
  void Assign(const TMidiTrack& source);
  // Stable: equal times keep their order.
  void SortByTime();

  TMidiStream* Song;
  uint32_t ChunkLength = 0;    // as the file gave it
  std::string Name;            // meta type 3
  std::string InstrumentName;  // meta type 4
  int32_t Tag = 0;             // the user's value, copied by Assign
  std::vector<std::unique_ptr<TMidiEvent>> Events;
};

class TMidiStream {
 public:
  // No tracks, no tempo, one time signature 4/4 at 0 (24 clocks, 8 thirty-seconds).
  TMidiStream();
  virtual ~TMidiStream() = default;
  TMidiStream(const TMidiStream&) = delete;
  TMidiStream& operator=(const TMidiStream&) = delete;

  // The file is read into memory, then parsed; false when it cannot be read.
  bool LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  // The tracks are freed; then the clipboard's "Standard MIDI File" block, when there is one,
  // is parsed. False when the clipboard holds none.
  bool LoadFromClipboard();
  // Written to a file beside the target and renamed over it. The writer's exceptions
  // (EMidiWriterException) and a failed write (EStreamError) pass to the caller.
  void SaveToFile(const std::string& fileName, bool sort);
  void SaveToStream(TStream& stream, bool sort);

  TMidiTrack* AddTrack();
  // Frees the tracks; the tempo and time-signature lists stay.
  void ClearTracks() {
    Tracks.clear();
    FirstTrackIsTempoTrack = false;
  }
  TMidiTrack* GetTracks(int32_t index) const {
    return index >= 0 && index < GetTrackCount() ? Tracks[static_cast<size_t>(index)].get() : nullptr;
  }
  int32_t GetTrackCount() const { return static_cast<int32_t>(Tracks.size()); }
  // The entry at that time, made when missing.
  TMidTempo* TempoAt(int32_t time) { return TempoList.FindOrAdd(time); }
  TMidTimeSig* TimeSigAt(int32_t time) { return TimeSigList.FindOrAdd(time); }
  // A track holding the tempo and time-signature events, in time order: a copy of source,
  // or, without one, a new track named "Tempo".
  std::unique_ptr<TMidiTrack> BuildTempoTrack(const TMidiTrack* source);

  uint16_t Format = 1;
  uint16_t Division = 96;  // ticks per quarter note
  std::vector<std::unique_ptr<TMidiTrack>> Tracks;
  TMidTempoList TempoList;
  TMidTimeSigList TimeSigList;
  std::mutex Lock;
  int32_t CurrentTime = 0;  // while reading
  // Set by reading a format-1 file: its first track is the tempo track, and a save puts the
  // tempo map there instead of adding a track of its own.
  bool FirstTrackIsTempoTrack = false;

 protected:
  virtual void HandleParserEvent(const TMidiParserEvent& event);
  virtual void HandleMetaEvent(TMidiTrack& track, const TMidiParserEvent& event);

 private:
  static void ParserHandler(void* owner, TMidiParser& parser, const TMidiParserEvent& event);
};

// The format registered at load (row 26).
extern TClipboardFormat MidiClipboardFormat;
void InitMidiFileParser();

// round(60000000 / the big-endian value of the bytes); 0 for no bytes or a value of 0.
int32_t DecodeTempo(const uint8_t* data, size_t count);
// round(2^exponent), kept to a byte.
uint8_t TimeSigDenominator(uint8_t exponent);
// The smallest d from 1 up with 2^d >= denominator.
uint8_t TimeSigExponent(uint8_t denominator);

}  // namespace kw
