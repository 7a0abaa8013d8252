/*
 * Keeps a container of notes sorted by start and edits it by position, ID word, key, group and
 * selection. New notes go through AddEvent, which finds their sorted place; AppendItem skips that
 * search, so its callers must keep the order themselves. Removal has two stages: a note is marked
 * by setting its ID word to -1, then DeleteMarked sweeps the marked ones. Held notes carry their
 * voice in the length until CloseHeldNote or CloseHeldNotes gives them a real one. InsertHint and
 * SelectedCount are state carried from one call to the next.
 */
#include "song/NoteRecChannel.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/AllTools.h"

namespace kw {

namespace {

// Group is a 16-bit field, so this is the highest number, shared by the groups that no longer fit.
constexpr int kMaxGroup = 0xFFFF;

// Computed in 64 bits because a held note's length is close to the 32-bit limit and adding its
// position would overflow. A step note counts as one tick long: position 96, length 0 ends at 97.
int64_t NoteEnd64(const TNoteEvent* n) {
  return static_cast<int64_t>(n->Pos) + std::max<int32_t>(n->Length, 1);
}

}  // namespace

int32_t GetNoteEnd(const TNoteEvent* n) { return ClampToInt32(NoteEnd64(n)); }

TNoteRecChannel::TNoteRecChannel() { ItemSize = sizeof(TNoteEvent); }

std::unique_ptr<TNoteRecChannel> TNoteRecChannel::NewOfSameClass() const {
  return std::make_unique<TNoteRecChannel>();
}

int32_t TNoteRecChannel::GetLength() const {
  int64_t len = 0;
  // The notes are sorted by start, not by end, so the last one need not end last and each has to
  // be looked at.
  for (int i = 0; i < Count; ++i) len = std::max(len, NoteEnd64(Note(i)));
  return ClampToInt32(len);
}

int TNoteRecChannel::AddEvent(const void* item) {
  MarkChanged();
  // The item may lie in this container, and InsertGap can move or overwrite it, so it is copied
  // out first.
  uint8_t copy[kMaxItemSize];
  std::memcpy(copy, item, static_cast<size_t>(ItemSize));
  // The search starts behind the last insert, which suits notes that arrive in ascending order.
  int i = InsertHint;
  FindPos(i, reinterpret_cast<const TEventHead*>(copy)->Pos);
  InsertGap(i, 1);
  std::memcpy(Head(i), copy, static_cast<size_t>(ItemSize));
  InsertHint = i + 1;
  return i;
}

// Position, ID word, length, key and group come out as 0, so the caller has to set the ID word
// before the note belongs to a holder.
void TNoteRecChannel::InitEvent(void* item) const {
  TNoteEvent n{};
  n.FinePitch = 120;
  n.Release = 64;
  n.SetBytes20(DefaultNoteBytes);
  std::memcpy(item, &n, sizeof(n));
}

// Held notes are marked here too, so during recording any call that ends here drops them; close
// those that must survive first.
void TNoteRecChannel::DeleteMarked() {
  MarkChanged();
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    if (n->Length > kHeldLength - 1 || n->Pos < 0) n->SetId(-1);
  }
  TRecChannel::DeleteMarked();
}

// groupMap is indexed by the source's group number, with 0 meaning not mapped yet, and needs
// 0x10000 entries when regroup is set. The note is added right after its number is chosen, so the
// next search sees that number as used. With groups 1 and 2 present, source groups 1, 1, 5 become
// 3, 3, 4.
int TNoteRecChannel::AddRegrouped(const uint8_t* item, bool regroup, uint16_t* groupMap) {
  uint8_t copy[kMaxItemSize];
  std::memcpy(copy, item, static_cast<size_t>(ItemSize));
  auto* n = reinterpret_cast<TNoteEvent*>(copy);
  if (regroup && n->Group != 0) {
    uint16_t& mapped = groupMap[n->Group];
    if (mapped == 0) mapped = static_cast<uint16_t>(NewGroupNumber());
    n->Group = mapped;
  }
  return AddEvent(copy);
}

void TNoteRecChannel::AddEvents(const TRecChannel* source, int flags) {
  MarkChanged();
  // Items are copied as raw bytes, so a source with another item size is ignored, as is a null
  // one.
  if (!source || source->ItemSize != ItemSize) return;
  bool regroup = (flags & 1) != 0;
  std::vector<uint16_t> groupMap(regroup ? 0x10000 : 0);
  // The source may be this container: take each note out before adding.
  uint8_t item[kMaxItemSize];
  int n = source->Count;
  for (int i = 0; i < n; ++i) {
    std::memcpy(item, source->Head(i), static_cast<size_t>(ItemSize));
    AddRegrouped(item, regroup, groupMap.data());
  }
}

// Copies the part of source inside the window, moved by shift. With bit 1 set and window 100..200,
// a note at 90 of length 50 becomes 100 with length 40, and one at 180 of length 50 is cut to 20.
// Without that bit, reading starts at the window and lengths are kept.
void TNoteRecChannel::AddEventsShifted(int32_t shift, const TRecChannel* source,
                                       int32_t windowStart, int32_t windowEnd, int flags) {
  MarkChanged();
  if (!source || source->ItemSize != ItemSize) return;
  bool regroup = (flags & 1) != 0;
  bool holdEnds = (flags & 2) != 0;
  std::vector<uint16_t> groupMap(regroup ? 0x10000 : 0);
  int i = 0;
  if (!holdEnds) source->FindPos(i, windowStart);
  uint8_t item[kMaxItemSize];
  for (int count = source->Count; i < count; ++i) {
    std::memcpy(item, source->Head(i), static_cast<size_t>(ItemSize));
    auto* n = reinterpret_cast<TNoteEvent*>(item);
    // The source is sorted by start, so nothing after this note can begin inside the window.
    if (n->Pos > windowEnd) break;
    bool stepNote = n->Length == 0;
    int64_t pos = n->Pos;
    int64_t length = n->Length;
    if (pos < windowStart) {
      length -= windowStart - pos;
      pos = windowStart;
    }
    if (holdEnds && pos + length > windowEnd) length = windowEnd - pos;
    // A step note inside the window passes with its length of 0, while a longer note trimmed to
    // nothing is dropped. Notes that ended before the window have a negative length here.
    if (length > 0 || (stepNote && length == 0)) {
      n->Pos = ClampToInt32(pos + shift);
      n->Length = static_cast<int32_t>(length);
      AddRegrouped(item, regroup, groupMap.data());
    }
  }
}

int TNoteRecChannel::AddNoteFields(int32_t position, int32_t idWord, int32_t length, int key,
                                   uint32_t bytes16to19, uint32_t bytes20to23) {
  MarkChanged();
  uint8_t item[kMaxItemSize];
  InitEvent(item);
  auto* n = reinterpret_cast<TNoteEvent*>(item);
  n->Pos = position;
  n->SetId(idWord);
  n->Length = length;
  n->Key = static_cast<int16_t>(key);
  n->SetBytes16(bytes16to19);
  n->SetBytes20(bytes20to23);
  return AddEvent(item);
}

// InsertHint is left alone and nothing is sorted: append in ascending position, or sort before
// calling anything that searches by position.
int TNoteRecChannel::AppendItem(const void* item) {
  MarkChanged();
  if (Count < Capacity) {
    // The new slot lies past every item, so even an item of this container is copied whole;
    // a note's copy compiles to plain moves, playlist items are longer.
    if (ItemSize == sizeof(TNoteEvent)) std::memcpy(Head(Count), item, sizeof(TNoteEvent));
    else std::memcpy(Head(Count), item, static_cast<size_t>(ItemSize));
    return Count++;
  }
  // Growing may move the storage an item of this container lies in: copy it out first.
  uint8_t copy[kMaxItemSize];
  std::memcpy(copy, item, static_cast<size_t>(ItemSize));
  GrowBy(1);
  std::memcpy(Head(Count - 1), copy, static_cast<size_t>(ItemSize));
  return Count - 1;
}

// The voice is matched through the length, so it must stay within 0..15 for the sum to fit 32
// bits. Searching from the back finds the latest start first when several notes match.
void TNoteRecChannel::CloseHeldNote(int32_t endTick, int32_t idWord, int voice, int32_t key,
                                    uint8_t release, int32_t minLength) {
  MarkChanged();
  int32_t held = kHeldLength + voice;
  for (int i = Count - 1; i >= 0; --i) {
    TNoteEvent* n = Note(i);
    if (n->Length != held || n->Id() != idWord) continue;
    if (key != kAnyKey && n->Key != key) continue;
    // An end before or just after the start gives minLength: a note at 480 with minLength 24 gets
    // 120 for endTick 600, but 24 for endTick 490.
    n->Length = ClampToInt32(std::max<int64_t>(static_cast<int64_t>(endTick) - n->Pos, minLength));
    n->Release = release;
    return;
  }
}

void TNoteRecChannel::CloseHeldNotes(int32_t endTick, int32_t idWord, uint8_t release, int32_t minLength) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    // kAnyId equals the deletion mark -1, so it does not collide with the ID word of a live note.
    if (n->Length < kHeldLength || (idWord != kAnyId && n->Id() != idWord)) continue;
    n->Length = ClampToInt32(std::max<int64_t>(static_cast<int64_t>(endTick) - n->Pos, minLength));
    n->Release = release;
  }
}

// Deleting a whole group goes through DeleteMarked and so sweeps held notes as well; the single
// delete touches just this index. An index out of range does nothing.
void TNoteRecChannel::DeleteNote(int index, bool wholeGroup) {
  MarkChanged();
  if (index < 0 || index >= Count) return;
  uint16_t group = Note(index)->Group;
  if (wholeGroup && group != 0) {
    for (int i = 0; i < Count; ++i)
      if (Note(i)->Group == group) Note(i)->SetId(-1);
    DeleteMarked();
  } else {
    DeleteAt(index, 1);
  }
}

int TNoteRecChannel::MoveNote(int index, int32_t newPosition) {
  MarkChanged();
  return MoveEvents(index, newPosition, 1);
}

// Only marks the notes to drop, so DeleteMarked has to follow. Until then the order can be broken,
// as shortened tails already sit at tick among marked notes with earlier positions. With tick 100
// and keepTails, a note at 80 of length 50 becomes 100 with length 30.
void TNoteRecChannel::CutBefore(int32_t tick, bool keepTails) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    if (n->Pos >= tick) continue;
    int64_t end = NoteEnd64(n);
    if (keepTails && end > tick) {
      n->Length = ClampToInt32(end - tick);
      n->Pos = tick;
    } else {
      n->SetId(-1);
    }
  }
}

int TNoteRecChannel::FindOverlap(const TNoteEvent* note, int32_t idLow, int32_t idHigh) const {
  int64_t start = note->Pos, end = NoteEnd64(note);
  for (int i = 0; i < Count; ++i) {
    const TNoteEvent* n = Note(i);
    int32_t id = n->Id();
    if (id < idLow || id > idHigh || n->Key != note->Key) continue;
    // Ends are exclusive: notes at 0..96 and 96..192 only touch and do not overlap.
    if (n->Pos < end && start < NoteEnd64(n)) return i;
  }
  return -1;
}

int TNoteRecChannel::CountMatching(const TNoteRecChannel* other) const {
  int matching = 0;
  for (int i = 0; i < Count; ++i) {
    const TNoteEvent* n = Note(i);
    if (other && other->FindOverlap(n, n->Id(), n->Id()) >= 0) ++matching;
  }
  // A full match is reported as the largest int, whatever the number of notes; an empty container
  // counts as a full match too.
  return matching == Count ? 2147483647 : matching;
}

int TNoteRecChannel::CountSelected() {
  int c = 0;
  for (int i = 0; i < Count; ++i)
    if (IsEventSelected(Note(i))) ++c;
  // Code that sets the selected bit directly does not update this count, so recount before relying
  // on it.
  SelectedCount = c;
  return c;
}

void TNoteRecChannel::DeselectAll() {
  MarkChanged();
  for (int i = 0; i < Count; ++i) Note(i)->FlagsByte &= ~(kNoteSelected | kNoteMark);
  SelectedCount = 0;
}

void TNoteRecChannel::ClearMarks() {
  MarkChanged();
  for (int i = 0; i < Count; ++i) Note(i)->FlagsByte &= ~kNoteMark;
}

void TNoteRecChannel::SelectIdRange(int32_t a, int32_t b) {
  MarkChanged();
  for (int i = 0; i < Count; ++i)
    if (IsBetween(Note(i)->Id(), a, b)) SelectEvent(Note(i));
  CountSelected();
}

void TNoteRecChannel::ToggleSelectionInIdRange(int32_t a, int32_t b) {
  MarkChanged();
  for (int i = 0; i < Count; ++i)
    if (IsBetween(Note(i)->Id(), a, b)) Note(i)->FlagsByte ^= kNoteSelected;
  CountSelected();
}

void TNoteRecChannel::SelectColourInIdRange(int32_t a, int32_t b, int colour) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    if (IsBetween(n->Id(), a, b) && (n->FlagsByte & 0x0F) == colour) SelectEvent(n);
  }
  CountSelected();
}

void TNoteRecChannel::SelectNotesAtTick(int32_t a, int32_t b, int32_t key, int32_t tick) {
  MarkChanged();
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    if (!IsBetween(n->Id(), a, b)) continue;
    if (key != kAnyKey && n->Key != key) continue;
    // The end is the tick after the note, so a step note at 96 is found at both 96 and 97.
    if (n->Pos == tick || NoteEnd64(n) == tick) SelectEvent(n);
  }
  CountSelected();
}

// Group 0 would select the ungrouped notes.
void TNoteRecChannel::SelectGroup(int group) {
  MarkChanged();
  for (int i = 0; i < Count; ++i)
    if (Note(i)->Group == group) SelectEvent(Note(i));
  CountSelected();
}

int TNoteRecChannel::SelectionMask() { return CountSelected() > 0 ? kNoteSelected : 0; }

// The mask is taken from the whole container, not from the ID range: if only notes outside the
// range are selected, nothing is copied or cut. The destination is emptied first, so it must be a
// different container.
void TNoteRecChannel::CopySelection(int32_t idLow, int32_t idHigh, bool cut,
                                    TNoteRecChannel* destination) {
  MarkChanged();
  int mask = SelectionMask();
  if (destination) destination->Clear();
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    int32_t id = n->Id();
    if (id < idLow || id > idHigh || (n->FlagsByte & kNoteSelected) != mask) continue;
    if (destination) destination->AddEvent(n);
    if (cut) n->SetId(-1);
  }
  if (cut) DeleteMarked();
}

// The copies are collected in a second container, so they are not read back while being added.
// They go in deselected and with fresh group numbers; the originals keep their selection.
void TNoteRecChannel::DuplicateSelection(int32_t idLow, int32_t idHigh) {
  MarkChanged();
  std::unique_ptr<TNoteRecChannel> copy = NewOfSameClass();
  CopySelection(idLow, idHigh, false, copy.get());
  copy->DeselectAll();
  AddEvents(copy.get(), 1);
}

// Answers the number of selected notes, hence 0 even when allWhenNone ran the routine on every
// note. The routine gets a pointer into the storage, so it must not add or remove notes.
int TNoteRecChannel::ForEachSelected(TEventProc routine, bool allWhenNone) {
  MarkChanged();
  CurrentRecChannel = this;
  int count = CountSelected();
  if (count == 0 && !allWhenNone) return 0;
  uint8_t mask = count > 0 ? kNoteSelected : 0;
  for (int i = 0; i < Count; ++i)
    if ((Note(i)->FlagsByte & kNoteSelected) == mask) routine(Head(i));
  return count;
}

int TNoteRecChannel::ApplyToSelection(TEventProc routine, bool allWhenNone) {
  MarkChanged();
  int count = ForEachSelected(routine, allWhenNone);
  if (count > 0) DeleteMarked();
  return count;
}

// Writes a linear ramp into one of the bytes 16..23. From tick 0 to 96 and value 0 to 100, a note
// at 24 gets 24 * 100 / 96 = 25. The low four bits of a note's ID word are ignored, so id must
// have them clear; selectedMask is 0 or kNoteSelected.
void TNoteRecChannel::RampNoteParam(int32_t fromTick, int32_t toTick, int32_t margin, int32_t id,
                                    int byteIndex, int fromValue, int toValue, int selectedMask) {
  MarkChanged();
  if (id < 0) return;
  assert(byteIndex >= 0 && byteIndex < 8);
  if (fromTick >= toTick) {
    std::swap(fromTick, toTick);
    std::swap(fromValue, toValue);
  }
  // At least 1, so that a ramp with both ends on one tick does not divide by zero.
  int64_t span = std::max<int64_t>(static_cast<int64_t>(toTick) - fromTick, 1);
  int64_t low = static_cast<int64_t>(fromTick) - margin, high = static_cast<int64_t>(toTick) + margin;
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    if ((n->Id() & ~0xF) != id) continue;
    if ((n->FlagsByte & kNoteSelected) != selectedMask) continue;
    if (n->Pos < low || n->Pos > high) continue;
    // Notes in the margin outside the ramp take the value of the nearer end.
    int64_t d = std::clamp<int64_t>(static_cast<int64_t>(n->Pos) - fromTick, 0, span);
    n->ParamBytes()[byteIndex] =
        static_cast<uint8_t>(fromValue + d * (static_cast<int64_t>(toValue) - fromValue) / span);
  }
}

// Finds the lowest unused number from 1, as 0 means ungrouped. Once 1..0xFFFE are taken it answers
// 0xFFFF, even if that is in use.
int TNoteRecChannel::NewGroupNumber() const {
  std::vector<bool> used(0x10000, false);
  for (int i = 0; i < Count; ++i) used[Note(i)->Group] = true;
  for (int g = 1; g < kMaxGroup; ++g)
    if (!used[static_cast<size_t>(g)]) return g;
  return kMaxGroup;
}

// Numbers groups in order of first appearance and answers the next free base, so containers can be
// numbered one after another. With base 10, groups 7, 3, 7 become 10, 11, 10 and the answer is 12.
// Base must be at least 1, since 0 would ungroup notes.
int TNoteRecChannel::RenumberGroups(int base) {
  MarkChanged();
  std::vector<int32_t> newNumber(0x10000, -1);
  int groups = 0;
  for (int i = 0; i < Count; ++i) {
    TNoteEvent* n = Note(i);
    if (n->Group == 0) continue;
    int32_t& m = newNumber[n->Group];
    if (m < 0) {
      int64_t v = static_cast<int64_t>(base) + groups++;
      m = v >= 0x10000 ? kMaxGroup : static_cast<int32_t>(v);
    }
    n->Group = static_cast<uint16_t>(m);
  }
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(base) + groups, kMaxGroup));
}

}  // namespace kw
