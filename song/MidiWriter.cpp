/*
 * Serialises a MIDI file piece by piece into a stream that must allow seeking, since a track's
 * length is known only at its end. BeginTrack leaves a zero length field and notes its place,
 * WriteEvent appends events while CurrentTime carries the running time, and EndTrack goes back to
 * fill the field in. Header, track and event calls check State before they write, so one made out
 * of order leaves the stream untouched.
 */
#include "song/MidiWriter.h"

namespace kw {

void TMidiWriter::PutBE(uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) PutByte(static_cast<uint8_t>(value >> shift));
}

void TMidiWriter::PutStream(const TMemoryStream& data) {
  WriteVarLen(static_cast<uint32_t>(data.Bytes().size()));
  if (!data.Bytes().empty()) Put(data.Memory(), static_cast<int64_t>(data.Bytes().size()));
}

void TMidiWriter::WriteVarLen(uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  // The groups come out least significant first and are written backwards: 200 gives 0x48 and
  // 0x01, written as 0x81 0x48. The loop runs once even for 0, which must still yield a byte.
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value && n < 5);
  while (n > 1) PutByte(groups[--n] | 0x80);
  PutByte(groups[0]);
}

void TMidiWriter::WriteHeader(uint16_t format, uint16_t tracks, uint16_t division) {
  if (State != mwsNew) throw EMidiWriterWrongState();
  Put("MThd", 4);
  PutBE(6, 4);
  PutBE(format, 2);
  PutBE(tracks, 2);
  PutBE(division, 2);
  Format = format;
  TrackCount = tracks;
  State = mwsHeader;
}

void TMidiWriter::BeginTrack() {
  if (State != mwsHeader && State != mwsTrackEnded) throw EMidiWriterWrongState();
  Put("MTrk", 4);
  LengthPos = Stream->Position();
  PutBE(0, 4);
  DataStart = Stream->Position();
  State = mwsInTrack;
  CurrentTime = 0;
}

void TMidiWriter::WriteEvent(const TMidiEvent& event) {
  if (State != mwsInTrack) throw EMidiWriterWrongState();
  const bool known = event.Kind == mekChannel || event.Kind == mekMeta || event.Kind == mekSysEx ||
                     event.Kind == mekMarker;
  if (!known) throw EMidiWriterUnknownEvent();
  const int64_t delta = static_cast<int64_t>(event.Time) - CurrentTime;
  // An event earlier than CurrentTime gets delta 0 and leaves the clock alone: at 96, an event for
  // 90 sounds at 96, and one for 100 follows with delta 4.
  const uint32_t d = delta > 0 ? static_cast<uint32_t>(delta) : 0;
  WriteVarLen(d);
  if (d > 0) CurrentTime = event.Time;
  switch (event.Kind) {
    case mekChannel: {
      const auto& e = static_cast<const TChannelEvent&>(event);
      PutByte(static_cast<uint8_t>(e.Status | e.Channel));
      if (e.DataCount >= 1) PutByte(e.Data1);
      if (e.DataCount > 1) PutByte(e.Data2);
      break;
    }
    case mekMeta: {
      const auto& e = static_cast<const TMidiFileEvent&>(event);
      PutByte(0xFF);
      PutByte(e.MetaType);
      PutStream(e.Data);
      break;
    }
    case mekSysEx: {
      const auto& e = static_cast<const TSysExEvent&>(event);
      PutByte(e.Status == 0xF7 ? 0xF7 : 0xF0);
      PutStream(e.Data);
      break;
    }
    default: {
      const auto& e = static_cast<const TMarkerEvent&>(event);
      PutByte(0xFF);
      PutByte(0x06);
      WriteVarLen(static_cast<uint32_t>(e.Text.size()));
      if (!e.Text.empty()) Put(e.Text.data(), static_cast<int64_t>(e.Text.size()));
    }
  }
}

void TMidiWriter::EndTrack() {
  if (State != mwsInTrack) throw EMidiWriterWrongState();
  const uint8_t end[4] = {0x00, 0xFF, 0x2F, 0x00};
  Put(end, 4);
  // Taken after the end-of-track event, so the length counts those four bytes too.
  const int64_t dataEnd = Stream->Position();
  Stream->Seek(LengthPos, soBeginning);
  PutBE(static_cast<uint32_t>(dataEnd - DataStart), 4);
  Stream->Seek(dataEnd, soBeginning);
  State = mwsTrackEnded;
}

}  // namespace kw
