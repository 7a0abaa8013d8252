// The events of a Standard MIDI File song as tracks hold them: channel messages, meta and
// system-exclusive events with their bytes, and markers. Times are absolute ticks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Stream.h"

namespace kw {

class TMidiEvent;

// Event kinds.
enum : int32_t { mekChannel = 0, mekMeta = 1, mekSysEx = 2, mekMarker = 4 };

// Called after an event's time changed, with the owner it was set with.
using TMidiTimeChanged = void (*)(void* owner, TMidiEvent* event);

class TMidiEvent {
 public:
  explicit TMidiEvent(int32_t kind) : Kind(kind) {}
  virtual ~TMidiEvent() = default;
  TMidiEvent(const TMidiEvent&) = delete;
  TMidiEvent& operator=(const TMidiEvent&) = delete;

  // Copies time and handler; a subclass copies its own data when the source has its kind.
  virtual void Assign(const TMidiEvent& source);
  // A new event of the same kind with the same data.
  std::unique_ptr<TMidiEvent> Clone() const;

  int32_t GetTime() const { return Time; }
  // Stores the time, then tells the change handler.
  void SetTime(int32_t time);
  void SetChangeHandler(TMidiTimeChanged handler, void* owner) {
    OnTimeChanged = handler;
    HandlerOwner = owner;
  }

  const int32_t Kind;
  int32_t Time = 0;  // absolute ticks

 private:
  TMidiTimeChanged OnTimeChanged = nullptr;
  void* HandlerOwner = nullptr;
};

class TChannelEvent : public TMidiEvent {
 public:
  TChannelEvent() : TMidiEvent(mekChannel) {}
  void Assign(const TMidiEvent& source) override;

  uint8_t Status = 0;   // the high nibble (0x80..0xE0), or a whole system byte
  uint8_t Channel = 0;  // 0..15
  uint8_t Data1 = 0, Data2 = 0;
  uint8_t DataCount = 1;
};

class TMidiFileEvent : public TMidiEvent {
 public:
  TMidiFileEvent() : TMidiEvent(mekMeta) {}
  void Assign(const TMidiEvent& source) override;

  TMemoryStream Data;
  uint8_t MetaType = 0;
};

class TSysExEvent : public TMidiEvent {
 public:
  TSysExEvent() : TMidiEvent(mekSysEx) {}
  void Assign(const TMidiEvent& source) override;

  TMemoryStream Data;  // the bytes after the status and length, as the file holds them
  // 0xF0 a system-exclusive message; 0xF7 an escape: a continuation packet of a message
  // sent in parts, or bytes sent as they stand.
  uint8_t Status = 0xF0;
};

class TMarkerEvent : public TMidiEvent {
 public:
  TMarkerEvent() : TMidiEvent(mekMarker) {}
  void Assign(const TMidiEvent& source) override;

  std::string Text;  // 8-bit text
};

// A new event of a kind (0, 1, 2 or 4); null for any other kind.
std::unique_ptr<TMidiEvent> NewMidiEvent(int32_t kind);
// Status := message & 0xF0, channel := message & 0x0F, data from bits 8..15 and 16..23, and
// the data count of the status (2 for 0x8_, 0x9_, 0xA_, 0xB_, 0xE_; 1 for 0xC_, 0xD_; else 0).
void SetChannelMessage(TChannelEvent& event, uint32_t message);

}  // namespace kw
