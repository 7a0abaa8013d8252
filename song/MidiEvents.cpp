/*
 * Creates events by kind and copies them through the base class. Clone makes an empty event of the
 * same kind, then calls the virtual Assign, where each subclass first lets the base copy time and
 * handler and then copies its own data. SetChannelMessage fills a channel event from one packed
 * integer.
 */
#include "song/MidiEvents.h"

namespace kw {

namespace {

void CopyStream(const TMemoryStream& source, TMemoryStream& dest) {
  dest.Clear();
  if (!source.Bytes().empty()) dest.Write(source.Memory(), static_cast<int64_t>(source.Bytes().size()));
  // Rewinds the copy so that reading it starts at the first byte.
  dest.SetPosition(0);
}

}  // namespace

void TMidiEvent::Assign(const TMidiEvent& source) {
  // The field is set directly, so copying a time does not call the change handler; only SetTime
  // does.
  Time = source.Time;
  OnTimeChanged = source.OnTimeChanged;
  HandlerOwner = source.HandlerOwner;
}

std::unique_ptr<TMidiEvent> TMidiEvent::Clone() const {
  std::unique_ptr<TMidiEvent> copy = NewMidiEvent(Kind);
  // Both kinds are equal here, so the kind test in the subclass passes and its data is copied too.
  if (copy) copy->Assign(*this);
  return copy;
}

void TMidiEvent::SetTime(int32_t time) {
  Time = time;
  if (OnTimeChanged) OnTimeChanged(HandlerOwner, this);
}

void TChannelEvent::Assign(const TMidiEvent& source) {
  TMidiEvent::Assign(source);
  // The kind stands in for a type check: the cast below is valid only when it matches. From
  // another kind just the time and handler are taken.
  if (source.Kind != Kind) return;
  const auto& s = static_cast<const TChannelEvent&>(source);
  Status = s.Status;
  Channel = s.Channel;
  Data1 = s.Data1;
  Data2 = s.Data2;
  DataCount = s.DataCount;
}

void TMidiFileEvent::Assign(const TMidiEvent& source) {
  TMidiEvent::Assign(source);
  if (source.Kind != Kind) return;
  const auto& s = static_cast<const TMidiFileEvent&>(source);
  CopyStream(s.Data, Data);
  MetaType = s.MetaType;
}

void TSysExEvent::Assign(const TMidiEvent& source) {
  TMidiEvent::Assign(source);
  if (source.Kind != Kind) return;
  CopyStream(static_cast<const TSysExEvent&>(source).Data, Data);
  Status = static_cast<const TSysExEvent&>(source).Status;
}

void TMarkerEvent::Assign(const TMidiEvent& source) {
  TMidiEvent::Assign(source);
  if (source.Kind == Kind) Text = static_cast<const TMarkerEvent&>(source).Text;
}

std::unique_ptr<TMidiEvent> NewMidiEvent(int32_t kind) {
  switch (kind) {
    case mekChannel: return std::make_unique<TChannelEvent>();
    case mekMeta: return std::make_unique<TMidiFileEvent>();
    case mekSysEx: return std::make_unique<TSysExEvent>();
    case mekMarker: return std::make_unique<TMarkerEvent>();
    default: return nullptr;
  }
}

void SetChannelMessage(TChannelEvent& event, uint32_t message) {
  event.Status = static_cast<uint8_t>(message & 0xF0);
  event.Channel = static_cast<uint8_t>(message & 0x0F);
  // The casts keep the low byte of each shift. Message 0x403C91 gives status 0x90, channel 1, data
  // 0x3C and 0x40, and a count of 2.
  event.Data1 = static_cast<uint8_t>(message >> 8);
  event.Data2 = static_cast<uint8_t>(message >> 16);
  switch (event.Status >> 4) {
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xE: event.DataCount = 2; break;
    case 0xC: case 0xD: event.DataCount = 1; break;
    default: event.DataCount = 0;
  }
}

}  // namespace kw
