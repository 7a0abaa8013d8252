/*
 * Turns parser events into tracks and lists, and writes them back as a MIDI file. While loading,
 * HandleParserEvent adds up delta times into CurrentTime and appends events to the newest track;
 * HandleMetaEvent diverts names to the track, and tempo and time signatures to lists shared by the
 * whole song. Saving reverses this: BuildTempoTrack turns the lists into events again, and
 * SaveToStream writes the names ahead of each track's events. Loading adds to what the song
 * already holds.
 */
#include "song/MidiStream.h"

#include <cmath>

#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "song/MidiWriter.h"

namespace kw {

TClipboardFormat MidiClipboardFormat = 0;

// Must run before the clipboard is used: until the format is registered its value is 0 and
// LoadFromClipboard returns false.
void InitMidiFileParser() { MidiClipboardFormat = RegisterClipboardFormat("Standard MIDI File"); }

namespace {

// Events of a track are told of time changes through the track's handler, which does nothing.
void TrackTimeChanged(void*, TMidiEvent*) {}

}  // namespace

int32_t DecodeTempo(const uint8_t* data, size_t count) {
  uint64_t value = 0;
  // The bytes 07 A1 20 make 500000 microseconds per beat, which gives 120 beats per minute. At
  // most eight bytes are taken, as many as the 64-bit value holds.
  for (size_t i = 0; i < count && i < 8; ++i) value = value << 8 | data[i];
  if (value == 0) return 0;
  return static_cast<int32_t>(std::nearbyint(60000000.0 / static_cast<double>(value)));
}

uint8_t TimeSigDenominator(uint8_t exponent) {
  // The file stores a power of two: exponent 3 means 8. From 8 up the result would not fit a byte,
  // and 0 is returned.
  return exponent >= 8 ? 0 : static_cast<uint8_t>(1u << exponent);
}

uint8_t TimeSigExponent(uint8_t denominator) {
  // For 8 the loop passes 2 and 4 and stops at d = 3. The bound of 8 ends it for denominators
  // above 128.
  uint8_t d = 1;
  while (d < 8 && (1u << d) < denominator) ++d;
  return d;
}

// ---- TMidiTrack

TMidiEvent* TMidiTrack::AddEvent(int32_t kind) {
  std::unique_ptr<TMidiEvent> event = NewMidiEvent(kind);
  if (!event) return nullptr;
  // Starting at the last event's time keeps the track in order until the caller sets another. The
  // field is written directly, so no handler is called.
  event->Time = Events.empty() ? 0 : Events.back()->Time;
  event->SetChangeHandler(TrackTimeChanged, this);
  Events.push_back(std::move(event));
  return Events.back().get();
}

void TMidiTrack::Assign(const TMidiTrack& source) {
  // Without this test, clearing the events below would destroy the very ones to be copied.
  if (&source == this) return;
  Name = source.Name;
  InstrumentName = source.InstrumentName;
  Events.clear();
  // Cloning gives each track events of its own, so clearing or editing one leaves the other as it
  // was.
  for (const auto& e : source.Events) Events.push_back(e->Clone());
  Tag = source.Tag;
}

void TMidiTrack::SortByTime() {
  for (size_t i = 1; i < Events.size(); ++i) {
    size_t j = i;
    // An insertion sort: each event moves back past those with a strictly later time, so equal
    // times are not swapped. Only the owning pointers move, and raw pointers to the events stay
    // valid.
    while (j > 0 && Events[j - 1]->Time > Events[j]->Time) {
      std::swap(Events[j - 1], Events[j]);
      --j;
    }
  }
}

// ---- TMidiStream

TMidiStream::TMidiStream() { *TimeSigAt(0) = {0, 4, 4, 24, 8}; }

TMidiTrack* TMidiStream::AddTrack() {
  Tracks.push_back(std::make_unique<TMidiTrack>(this));
  return Tracks.back().get();
}

bool TMidiStream::LoadFromFile(const std::string& fileName) {
  TMemoryStream memory;
  // A file that cannot be read returns here, before the song is changed.
  if (!memory.LoadFromFile(fileName)) return false;
  LoadFromStream(memory);
  return true;
}

// Existing tracks are not cleared; new ones go behind them. List entries also stay, and one at the
// same time as a loaded event is overwritten.
void TMidiStream::LoadFromStream(TStream& stream) {
  TMidiParser parser(&stream);
  parser.SetHandler(ParserHandler, this);
  CurrentTime = 0;
  parser.Parse();
}

bool TMidiStream::LoadFromClipboard() {
  ClearTracks();
  if (!MidiClipboardFormat) return false;
  std::optional<std::vector<uint8_t>> block = GetClipboardData(MidiClipboardFormat);
  if (!block) return false;
  TMemoryStream memory(std::move(*block));
  LoadFromStream(memory);
  return true;
}

void TMidiStream::ParserHandler(void* owner, TMidiParser&, const TMidiParserEvent& event) {
  static_cast<TMidiStream*>(owner)->HandleParserEvent(event);
}

void TMidiStream::HandleParserEvent(const TMidiParserEvent& event) {
  const std::vector<uint8_t>& d = event.Data;
  if (event.Type == mpeHeader) {
    if (d.size() >= 6) {
      Format = static_cast<uint16_t>(d[0] << 8 | d[1]);
      Division = static_cast<uint16_t>(d[4] << 8 | d[5]);
      // Decided from the header, before a track exists; SaveToStream uses it to choose where the
      // tempo map goes.
      FirstTrackIsTempoTrack = Format == 1;
    }
    return;
  }
  if (event.Type == mpeTrackFound) {
    TMidiTrack* track = AddTrack();
    if (d.size() >= 4) track->ChunkLength = static_cast<uint32_t>(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
    // Delta times count from the start of their own track, so the sum starts again at 0.
    CurrentTime = 0;
    return;
  }
  // Track events add their delta below, including the track end, which stores nothing. Events that
  // arrive before the first track have nowhere to go and are dropped.
  if (event.Type < mpeTrackEnd || Tracks.empty()) return;
  // Deltas of a damaged file may pass the 32-bit range; times wrap as the counter does.
  CurrentTime = static_cast<int32_t>(static_cast<uint32_t>(CurrentTime) + static_cast<uint32_t>(event.DeltaTime));
  TMidiTrack& track = *Tracks.back();
  switch (event.Type) {
    case mpeSysEx: {
      auto* e = static_cast<TSysExEvent*>(track.AddEvent(mekSysEx));
      e->Status = event.Status == 0xF7 ? 0xF7 : 0xF0;
      if (!d.empty()) e->Data.Write(d.data(), static_cast<int64_t>(d.size()));
      e->Data.SetPosition(0);
      e->Time = CurrentTime;
      break;
    }
    case mpeChannel:
    case mpeRealTime: {
      auto* e = static_cast<TChannelEvent*>(track.AddEvent(mekChannel));
      // A channel status splits in two: 0x93 becomes status 0x90 and channel 3. A real-time byte
      // has no channel part and is kept whole.
      if (event.Type == mpeChannel) {
        e->Status = event.Status & 0xF0;
        e->Channel = event.Status & 0x0F;
      } else {
        e->Status = event.Status;
      }
      e->Data1 = d.size() > 0 ? d[0] : 0;
      e->Data2 = d.size() > 1 ? d[1] : 0;
      // The count comes from the bytes that were read, so a message cut off by the end of the file
      // has a smaller one.
      e->DataCount = static_cast<uint8_t>(d.size());
      e->Time = CurrentTime;
      break;
    }
    case mpeMeta: HandleMetaEvent(track, event); break;
    default: break;
  }
}

void TMidiStream::HandleMetaEvent(TMidiTrack& track, const TMidiParserEvent& event) {
  const std::vector<uint8_t>& d = event.Data;
  switch (event.Status) {
    // Names are Windows-1252 in the file, UTF-8 in the program.
    case 0x03: track.Name = AnsiToUtf8(reinterpret_cast<const char*>(d.data()), d.size()); break;
    case 0x04: track.InstrumentName = AnsiToUtf8(reinterpret_cast<const char*>(d.data()), d.size()); break;
    case 0x06: {
      auto* e = static_cast<TMarkerEvent*>(track.AddEvent(mekMarker));
      // Marker text keeps the file's bytes, unlike the names above, which are converted to UTF-8.
      e->Text.assign(d.begin(), d.end());
      e->Time = CurrentTime;
      break;
    }
    case 0x51: {
      // A tempo of 0 has no meaning (and no beats per minute): the event is ignored.
      const int32_t bpm = DecodeTempo(d.data(), d.size());
      // Tempo events from all tracks share one list. A second one at the same time replaces the
      // first.
      if (bpm > 0) TempoAt(CurrentTime)->Tempo = bpm;
      break;
    }
    case 0x58:
      // A time signature needs all four bytes; a shorter one is ignored rather than half applied.
      if (d.size() >= 4) {
        TMidTimeSig* sig = TimeSigAt(CurrentTime);
        sig->Numerator = d[0];
        sig->Denominator = TimeSigDenominator(d[1]);
        sig->Clocks = d[2];
        sig->ThirtySeconds = d[3];
      }
      break;
    default: {
      auto* e = static_cast<TMidiFileEvent*>(track.AddEvent(mekMeta));
      e->MetaType = event.Status;
      if (!d.empty()) e->Data.Write(d.data(), static_cast<int64_t>(d.size()));
      e->Data.SetPosition(0);
      e->Time = CurrentTime;
    }
  }
}

std::unique_ptr<TMidiTrack> TMidiStream::BuildTempoTrack(const TMidiTrack* source) {
  auto track = std::make_unique<TMidiTrack>(this);
  // Working on a copy keeps the generated events out of the song's own track, so repeated saves do
  // not pile them up.
  if (source) track->Assign(*source);
  else track->Name = "Tempo";
  for (TMIDNode* n = TempoList.First(); n; n = TempoList.NextOf(n)) {
    const TMidTempo* t = TMidTempoList::Entry(n);
    // A tempo of 0 beats per minute cannot be written as microseconds per beat.
    if (t->Tempo <= 0) continue;
    // The inverse of DecodeTempo: 120 beats per minute give 500000, written below as the three
    // bytes 07 A1 20.
    const uint32_t micro = static_cast<uint32_t>(std::nearbyint(60000000.0 / t->Tempo));
    auto* e = static_cast<TMidiFileEvent*>(track->AddEvent(mekMeta));
    e->MetaType = 0x51;
    const uint8_t bytes[3] = {static_cast<uint8_t>(micro >> 16), static_cast<uint8_t>(micro >> 8),
                              static_cast<uint8_t>(micro)};
    e->Data.Write(bytes, 3);
    // AddEvent gave the event the time of the one before it, so its real time must be set before
    // the sort.
    e->Time = t->Time;
  }
  for (TMIDNode* n = TimeSigList.First(); n; n = TimeSigList.NextOf(n)) {
    const TMidTimeSig* s = TMidTimeSigList::Entry(n);
    auto* e = static_cast<TMidiFileEvent*>(track->AddEvent(mekMeta));
    e->MetaType = 0x58;
    const uint8_t bytes[4] = {s->Numerator, TimeSigExponent(s->Denominator), s->Clocks, s->ThirtySeconds};
    e->Data.Write(bytes, 4);
    e->Time = s->Time;
  }
  // The added events follow the copied ones; in time order each lands where it belongs.
  track->SortByTime();
  return track;
}

void TMidiStream::SaveToStream(TStream& stream, bool sort) {
  TMidiWriter writer(&stream);
  // A format-1 song of our own making gets a tempo track in front; one read from a file has
  // it as its first track already, which takes the tempo map again.
  const bool ownTempoTrack = FirstTrackIsTempoTrack && !Tracks.empty();
  const bool addTempoTrack = Format == 1 && !ownTempoTrack;
  // The header comes first and must already count the added track. A format-1 song with 3 tracks
  // made in the program announces 4; the same song read from a file announces 3.
  const int32_t count = GetTrackCount() + (addTempoTrack ? 1 : 0);
  writer.WriteHeader(Format, static_cast<uint16_t>(count), Division);
  std::unique_ptr<TMidiTrack> tempoTrack;
  if (addTempoTrack) tempoTrack = BuildTempoTrack(nullptr);
  auto writeTrack = [&](TMidiTrack& track) {
    writer.BeginTrack();
    // This sorts the track it is given. For tracks written directly from the song, the new order
    // remains after the save.
    if (sort) track.SortByTime();
    for (int kind : {0x03, 0x04}) {
      const std::string text = Utf8ToAnsi(kind == 0x03 ? track.Name : track.InstrumentName);
      if (text.empty()) continue;
      // A fresh event has time 0, so the names can stand before the track's events without
      // breaking time order.
      TMidiFileEvent e;
      e.MetaType = static_cast<uint8_t>(kind);
      e.Data.Write(text.data(), static_cast<int64_t>(text.size()));
      writer.WriteEvent(e);
    }
    for (const auto& e : track.Events) writer.WriteEvent(*e);
    writer.EndTrack();
  };
  if (tempoTrack) writeTrack(*tempoTrack);
  for (int32_t i = 0; i < GetTrackCount(); ++i) {
    // With no added track, the first one carries the tempo map. It is written from a copy that
    // BuildTempoTrack has put in time order, even when sort is false.
    if (i == 0 && !addTempoTrack) {
      std::unique_ptr<TMidiTrack> first = BuildTempoTrack(Tracks[0].get());
      writeTrack(*first);
    } else {
      writeTrack(*Tracks[static_cast<size_t>(i)]);
    }
  }
}

void TMidiStream::SaveToFile(const std::string& fileName, bool sort) {
  TMemoryStream memory;
  // The whole song is built in memory first, so an exception from the writer leaves before the
  // target file is touched.
  SaveToStream(memory, sort);
  if (!WriteFileReplacing(fileName, memory.Memory(), memory.Bytes().size()))
    throw EStreamError("Cannot create file \"" + fileName + "\"");
}

}  // namespace kw
