// Notes of patterns, the notes being recorded and the history of played notes, kept sorted
// by position with keys, groups, selection and held (still sounding) notes.
#pragma once

#include <cstring>
#include <memory>

#include "song/TarloRecChannel.h"

namespace kw {

// A note as stored in memory and copied whole by the file formats (24 bytes).
struct TNoteEvent {
  int32_t Pos;
  uint16_t Flags;      // 0x4000 for every note; bit 3 = slide note; low 4 bits note flags
  uint16_t Channel;    // with Flags the note's ID word: holder ID + 0x4000
  int32_t Length;      // 0 = step note; kHeldLength + voice = still sounding
  int16_t Key;         // 0..131, 60 = C5
  uint16_t Group;      // 0 = not grouped
  uint8_t FinePitch;   // 0..240, 120 = no detune
  uint8_t Reserved;
  uint8_t Release;     // 0..128
  uint8_t FlagsByte;   // bits 0-3 colour, 4 porta, 5 muted, 6 mark, 7 selected
  uint8_t Pan;         // 0..128, 64 = centre
  uint8_t Velocity;    // 0..128
  uint8_t ModX;
  uint8_t ModY;

  int32_t Id() const {
    int32_t id;
    std::memcpy(&id, &Flags, 4);
    return id;
  }
  void SetId(int32_t id) { std::memcpy(&Flags, &id, 4); }
  // Bytes 16..19 and 20..23 as 32-bit words.
  uint32_t Bytes16() const {
    uint32_t w;
    std::memcpy(&w, &FinePitch, 4);
    return w;
  }
  void SetBytes16(uint32_t w) { std::memcpy(&FinePitch, &w, 4); }
  uint32_t Bytes20() const {
    uint32_t w;
    std::memcpy(&w, &Pan, 4);
    return w;
  }
  void SetBytes20(uint32_t w) { std::memcpy(&Pan, &w, 4); }
  uint8_t* ParamBytes() { return &FinePitch; }  // bytes 16..23
};
static_assert(sizeof(TNoteEvent) == 24);
static_assert(offsetof(TNoteEvent, Key) == 12 && offsetof(TNoteEvent, FinePitch) == 16 &&
              offsetof(TNoteEvent, Pan) == 20);

// Length of a note that live recording opened and has not closed: kHeldLength + voice.
constexpr int32_t kHeldLength = 0x7FFFFFF0;
// Pan 64, velocity 100, mod X 128, mod Y 128.
constexpr uint32_t DefaultNoteBytes = 0x80806440u;
constexpr uint32_t DefaultNoteTail(uint8_t velocity) {
  return (DefaultNoteBytes & 0xFFFF00FFu) | (static_cast<uint32_t>(velocity) << 8);
}
constexpr uint8_t kNoteSelected = 0x80;
constexpr uint8_t kNoteMark = 0x40;
constexpr uint8_t kNoteMuted = 0x20;
constexpr int32_t kAnyKey = 0x7FFFFFFF;

// Item accessors for notes and playlist items alike.
inline int GetNoteKey(const TNoteEvent* n) { return n->Key; }
inline void SetNoteKey(TNoteEvent* n, int key) { n->Key = static_cast<int16_t>(key); }
// Position + max(length, 1), held to the 32-bit range (held notes have huge lengths).
int32_t GetNoteEnd(const TNoteEvent* n);
inline bool IsEventSelected(const TNoteEvent* n) { return (n->FlagsByte & kNoteSelected) != 0; }
inline void SelectEvent(TNoteEvent* n) { n->FlagsByte |= kNoteSelected; }
inline bool IsEventMuted(const TNoteEvent* n) { return (n->FlagsByte & kNoteMuted) != 0; }
inline bool IsSlideNote(const TNoteEvent* n) { return n->Flags != 0x4000; }

class TNoteRecChannel : public TTarloRecChannel {
 public:
  TNoteRecChannel();

  int32_t GetLength() const override;
  // Inserted before notes already at its position.
  int AddEvent(const void* item) override;
  void InitEvent(void* item) const override;
  // Also frees held notes and notes at a negative position.
  void DeleteMarked() override;
  // Flag bit 0: grouped notes get fresh group numbers.
  void AddEvents(const TRecChannel* source, int flags) override;
  // Flag bit 0 regroups; bit 1 reads from the first note and holds ends to windowEnd.
  void AddEventsShifted(int32_t shift, const TRecChannel* source, int32_t windowStart,
                        int32_t windowEnd, int flags) override;
  // An empty container of the same class.
  virtual std::unique_ptr<TNoteRecChannel> NewOfSameClass() const;

  TNoteEvent* Note(int i) const { return reinterpret_cast<TNoteEvent*>(Head(i)); }

  int AddNoteFields(int32_t position, int32_t idWord, int32_t length, int key,
                    uint32_t bytes16to19, uint32_t bytes20to23);
  int AppendItem(const void* item);  // at the end, without sorting
  // Closes the newest held note of this voice, ID word and key (kAnyKey = any key).
  void CloseHeldNote(int32_t endTick, int32_t idWord, int voice, int32_t key, uint8_t release,
                     int32_t minLength);
  // Closes every held note of the ID word (kAnyId: of any ID) at endTick.
  static constexpr int32_t kAnyId = -1;
  void CloseHeldNotes(int32_t endTick, int32_t idWord, uint8_t release, int32_t minLength);
  void DeleteNote(int index, bool wholeGroup);
  int MoveNote(int index, int32_t newPosition);
  void CutBefore(int32_t tick, bool keepTails);

  int FindOverlap(const TNoteEvent* note, int32_t idLow, int32_t idHigh) const;
  int CountMatching(const TNoteRecChannel* other) const;

  int CountSelected();
  void DeselectAll();
  void ClearMarks();
  void SelectIdRange(int32_t a, int32_t b);
  void ToggleSelectionInIdRange(int32_t a, int32_t b);
  void SelectColourInIdRange(int32_t a, int32_t b, int colour);
  void SelectNotesAtTick(int32_t a, int32_t b, int32_t key, int32_t tick);
  void SelectGroup(int group);
  int SelectionMask();
  void CopySelection(int32_t idLow, int32_t idHigh, bool cut, TNoteRecChannel* destination);
  void DuplicateSelection(int32_t idLow, int32_t idHigh);
  int ForEachSelected(TEventProc routine, bool allWhenNone);
  int ApplyToSelection(TEventProc routine, bool allWhenNone);
  void RampNoteParam(int32_t fromTick, int32_t toTick, int32_t margin, int32_t id, int byteIndex,
                     int fromValue, int toValue, int selectedMask);

  int NewGroupNumber() const;
  int RenumberGroups(int base);

  int SelectedCount = 0;  // selected notes after the last count

 protected:
  // Adds one note, giving a grouped note the new number its source group maps to.
  int AddRegrouped(const uint8_t* item, bool regroup, uint16_t* groupMap);
};

}  // namespace kw
