/*
 * Edits notes in their container, and moves control events and time markers for the commands that
 * shift or swap spans of time. Many note commands choose their notes by one rule: the selected
 * notes of an ID range, or the whole range when none is selected. Notes and events to be removed
 * get ID -1 during a walk and are compacted after it, so indexes hold while the loop runs. Walks
 * that change positions in a container end with SortByPos, because others, such as LegatoNotes,
 * rely on position order. New pieces are gathered in a separate container and added last.
 */
#include "song/NoteCommands.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "song/CtrlRecChannel.h"
#include "song/TimeMarkerChan.h"

namespace kw {

const double kLegatoFactors[3] = {1.0, 0.75, 0.2};

// The result is the value IsTakenNote compares the selection bit with. One selected note in the
// range gives kNoteSelected; otherwise 0 matches the unselected notes, which are then all the
// notes of the range.
uint8_t NoteSelectionMask(const TNoteRecChannel* notes, int32_t idLow, int32_t idHigh) {
  for (int i = 0; i < notes->Count; ++i) {
    const TNoteEvent* n = notes->Note(i);
    if (IsBetween(n->Id(), idLow, idHigh) && IsEventSelected(n)) return kNoteSelected;
  }
  return 0;
}

// ID -1 marks a note awaiting deletion, so it is refused even if the range would include it.
bool IsTakenNote(const TNoteEvent* n, int32_t idLow, int32_t idHigh, uint8_t mask) {
  return n->Id() != -1 && IsBetween(n->Id(), idLow, idHigh) && (n->FlagsByte & kNoteSelected) == mask;
}

namespace {

// Every taken note of the range, in container order.
template <typename F>
void ForTaken(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, F&& f) {
  // The mask is worked out once, before f changes anything, so the whole walk follows the same
  // choice.
  const uint8_t mask = NoteSelectionMask(notes, idLow, idHigh);
  for (int i = 0; i < notes->Count; ++i)
    if (IsTakenNote(notes->Note(i), idLow, idHigh, mask)) f(notes->Note(i));
}

}  // namespace

void TakeNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, TNoteRecChannel* destination, bool remove) {
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) {
    // Held notes are neither handed over nor removed. For the others AddEvent comes before the ID
    // is overwritten, so the destination receives the note under its real ID.
    if (IsHeldNote(n)) return;
    if (destination) destination->AddEvent(n);
    if (remove) n->SetId(-1);
  });
  if (remove) notes->TRecChannel::DeleteMarked();
}

// Stretches or shortens each taken note towards the next note of the same ID, whatever that note's
// key or selection. A note with no suitable follower keeps its length.
void LegatoNotes(TNoteRecChannel* notes, int32_t id, double factor, int32_t minLength) {
  const uint8_t mask = NoteSelectionMask(notes, id, id);
  for (int i = 0; i + 1 < notes->Count; ++i) {
    TNoteEvent* n = notes->Note(i);
    if (!IsTakenNote(n, id, id, mask) || IsHeldNote(n)) continue;
    const int64_t from = int64_t(n->Pos) + minLength;
    for (int j = i + 1; j < notes->Count; ++j) {
      const TNoteEvent* next = notes->Note(j);
      // Followers closer than minLength are passed over, which also steps past the other notes of
      // a chord when minLength is positive. For a note at 0 with minLength 24, one at 12 is
      // skipped and one at 96 is used; factor 0.75 then gives length 72.
      if (next->Id() != id || next->Pos < from) continue;
      const double span = (double(next->Pos) - n->Pos) * factor;
      n->Length = std::max<int32_t>(minLength, ClampToInt32(std::llround(std::nearbyint(span))));
      break;
    }
  }
}

void ChopNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t chop) {
  if (chop < 1) return;
  std::unique_ptr<TNoteRecChannel> pieces = notes->NewOfSameClass();
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) {
    if (IsHeldNote(n) || n->Length <= chop) return;
    const int32_t length = n->Length;
    // Counts the pieces after the first one. Subtracting 1 avoids an empty last piece: with chop
    // 24, length 96 gives k = 3, and length 100 gives k = 4 with a last piece of 4 ticks.
    const int32_t k = (length - 1) / chop;
    for (int32_t i = 1; i <= k; ++i) {
      TNoteEvent piece = *n;
      piece.Pos = ClampToInt32(int64_t(n->Pos) + int64_t(i) * chop);
      piece.Length = std::min(chop, length - i * chop);
      pieces->AppendItem(&piece);
    }
    n->Length = chop;
  });
  notes->AddEvents(pieces.get(), 0);
}

void GlueNotes(TNoteRecChannel* notes, int32_t id) {
  const uint8_t mask = NoteSelectionMask(notes, id, id);
  for (int r = 0; r + 1 < notes->Count; ++r) {
    TNoteEvent* a = notes->Note(r);
    if (!IsTakenNote(a, id, id, mask) || IsHeldNote(a)) continue;
    for (int s = r + 1; s < notes->Count; ++s) {
      TNoteEvent* b = notes->Note(s);
      if (!IsTakenNote(b, id, id, mask) || IsHeldNote(b) || b->Key != a->Key) continue;
      // A gap keeps the notes apart, but touching is enough to join. The test uses the length a
      // has already grown to, so a chain of notes collapses into the first: 0..48 and a note at 48
      // of length 24 become one of length 72.
      if (int64_t(a->Pos) + a->Length < b->Pos) continue;
      a->Length = ClampToInt32(std::max<int64_t>(a->Length, int64_t(b->Pos) + b->Length - a->Pos));
      // With ID -1 the absorbed note fails IsTakenNote when the outer loop reaches it.
      b->SetId(-1);
    }
  }
  // The base compaction: notes still held by recording stay.
  notes->TRecChannel::DeleteMarked();
}

void GroupNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, bool group) {
  // The number is drawn once so that all taken notes share it; 0 takes them out of their group.
  const uint16_t number = group ? static_cast<uint16_t>(notes->NewGroupNumber()) : 0;
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) { n->Group = number; });
}

void SetNotesMuted(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, bool muted) {
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) {
    n->FlagsByte = static_cast<uint8_t>(muted ? n->FlagsByte | kNoteMuted : n->FlagsByte & ~kNoteMuted);
  });
}

void SetNotesColour(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t colour) {
  // The colour occupies the low four bits and the other flags stay: 0x35 with colour 0x1A becomes
  // 0x3A.
  ForTaken(notes, idLow, idHigh,
           [&](TNoteEvent* n) { n->FlagsByte = static_cast<uint8_t>((n->FlagsByte & 0xF0) | (colour & 0x0F)); });
}

void SetNotesLength(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t length) {
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) {
    if (!IsHeldNote(n)) n->Length = length;
  });
}

void QuantizeNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, bool startsOnly,
                   const std::function<int32_t(int32_t)>& snap, int32_t snapSize) {
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) {
    // The old start and length are kept because the end is snapped from its original place, not
    // from the moved start. On a grid of 24, a note at 10 of length 30 becomes 0..48. Held notes
    // and notes of length 0 only have their start moved.
    const int32_t p = n->Pos, l = n->Length;
    n->Pos = snap(p);
    if (!startsOnly && l > 0 && !IsHeldNote(n))
      n->Length = std::max(snap(ClampToInt32(int64_t(p) + l)) - n->Pos, snapSize);
  });
  notes->SortByPos();
}

// Moves the taken notes by one common step in time and key. When nothing moves it returns false,
// and first and last keep their INT32_MAX and INT32_MIN values.
bool ShiftNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t dt, int32_t dk, bool rotate,
                int32_t highestRow, int32_t ticksPerBar, int32_t& first, int32_t& last) {
  first = INT32_MAX;
  last = INT32_MIN;
  if (notes->Count == 0) return false;
  // Rotation wraps within the whole bars up to the one where the last note starts: with 384 ticks
  // per bar and a last start at 400, the span is 768.
  const int64_t span =
      rotate && ticksPerBar > 0 ? int64_t(ticksPerBar) * (notes->Note(notes->Count - 1)->Pos / ticksPerBar + 1) : 0;
  // This first pass only narrows dk and dt until every taken note fits, so the group keeps its
  // shape. Starts at 30 and 100 with dt = -48 both move by -30.
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) {
    dk = std::clamp(dk, -int32_t(n->Key), highestRow - n->Key);
    if (!rotate) dt = std::max(dt, -n->Pos);
  });
  if (dt == 0 && dk == 0) return false;
  bool moved = false;
  ForTaken(notes, idLow, idHigh, [&](TNoteEvent* n) {
    n->Key = static_cast<int16_t>(n->Key + dk);
    int64_t p = int64_t(n->Pos) + dt;
    if (span > 0) p = ((p % span) + span) % span;
    n->Pos = ClampToInt32(p);
    first = std::min(first, n->Pos);
    last = std::max(last, GetNoteEnd(n));
    moved = true;
  });
  notes->SortByPos();
  return moved;
}

void SliceNotesAt(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t tick) {
  std::unique_ptr<TNoteRecChannel> pieces = notes->NewOfSameClass();
  for (int i = 0; i < notes->Count; ++i) {
    TNoteEvent* n = notes->Note(i);
    if (!IsBetween(n->Id(), idLow, idHigh) || IsHeldNote(n)) continue;
    // A cut on the note's start or end would leave an empty part, so only ticks strictly inside
    // count. The selection plays no part here.
    if (tick <= n->Pos || int64_t(tick) >= int64_t(n->Pos) + n->Length) continue;
    TNoteEvent rest = *n;
    rest.Pos = tick;
    // Must be computed before n is shortened. A note at 0 of length 96 cut at 40 leaves 40 ticks
    // and a rest of 56.
    rest.Length = ClampToInt32(int64_t(n->Pos) + n->Length - tick);
    n->Length = tick - n->Pos;
    pieces->AppendItem(&rest);
  }
  notes->AddEvents(pieces.get(), 0);
}

// Opens or removes the span from start up to but not including end. With 96 and 192, inserting
// moves a note at 100 to 196; removing drops it and moves one at 200 to 104. Notes that begin
// before start stay untouched even when they reach into the span. The moved notes become selected.
void InsertDeleteSpanOfNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t start, int32_t end,
                             bool remove) {
  const int32_t delta = remove ? start - end : end - start;
  for (int i = 0; i < notes->Count; ++i) {
    TNoteEvent* n = notes->Note(i);
    if (!IsBetween(n->Id(), idLow, idHigh) || n->Pos < start) continue;
    if (remove && n->Pos < end) {
      n->SetId(-1);
    } else {
      n->Pos = ClampToInt32(int64_t(n->Pos) + delta);
      SelectEvent(n);
    }
  }
  notes->TRecChannel::DeleteMarked();
  notes->SortByPos();
}

void InsertDeleteSpanOfEvents(TCtrlRecChannel* events, int32_t id, int32_t start, int32_t end, bool remove) {
  const int32_t delta = remove ? start - end : end - start;
  for (int i = 0; i < events->Count; ++i) {
    TRecEvent* e = events->GetEventAtPos(i);
    if (e->Id != id || e->Pos < start) continue;
    if (remove && e->Pos < end) e->Id = -1;
    else e->Pos = ClampToInt32(int64_t(e->Pos) + delta);
  }
  events->TRecChannel::DeleteMarked();
  events->SortByPos();
}

void InsertDeleteSpanOfMarkers(std::vector<TTimeMarker>& markers, int32_t start, int32_t end, bool remove) {
  const int32_t delta = remove ? start - end : end - start;
  // Runs backwards because erase shifts the later markers down, and those have already been
  // handled.
  for (size_t i = markers.size(); i-- > 0;) {
    TTimeMarker& m = markers[i];
    if (m.Pos < start) continue;
    if (remove && m.Pos < end) markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(i));
    else m.Pos = ClampToInt32(int64_t(m.Pos) + delta);
  }
}

// Exchanges the neighbouring stretches a..b and b..c, each without its end tick; other positions
// are unchanged. With 0, 96 and 288, position 10 goes to 202 and 100 goes to 4.
int32_t SwappedSegmentPos(int32_t pos, int32_t a, int32_t b, int32_t c) {
  if (pos >= a && pos < b) return ClampToInt32(int64_t(pos) + (int64_t(c) - b));
  if (pos >= b && pos < c) return ClampToInt32(int64_t(pos) - (int64_t(b) - a));
  return pos;
}

void SwapSegmentsOfNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t a, int32_t b, int32_t c) {
  for (int i = 0; i < notes->Count; ++i) {
    TNoteEvent* n = notes->Note(i);
    if (IsBetween(n->Id(), idLow, idHigh)) n->Pos = SwappedSegmentPos(n->Pos, a, b, c);
  }
  notes->SortByPos();
}

void SwapSegmentsOfEvents(TCtrlRecChannel* events, int32_t id, int32_t a, int32_t b, int32_t c) {
  for (int i = 0; i < events->Count; ++i) {
    TRecEvent* e = events->GetEventAtPos(i);
    if (e->Id == id) e->Pos = SwappedSegmentPos(e->Pos, a, b, c);
  }
  events->SortByPos();
}

void SwapSegmentsOfMarkers(std::vector<TTimeMarker>& markers, int32_t a, int32_t b, int32_t c) {
  for (TTimeMarker& m : markers) m.Pos = SwappedSegmentPos(m.Pos, a, b, c);
}

std::vector<int> GlueNeighboursOf(const TNoteRecChannel* notes, int index, bool leftEdge) {
  std::vector<int> found;
  if (index < 0 || index >= notes->Count) return found;
  const TNoteEvent* q = notes->Note(index);
  if (IsSlideNote(q) || IsHeldNote(q)) return found;
  // The probe is the last tick before the note or the first tick after it: for a note at 96 of
  // length 48, 95 or 144. A neighbour must cover that tick, so a note of length 0 is never found.
  const int64_t probe = leftEdge ? int64_t(q->Pos) - 1 : int64_t(q->Pos) + q->Length;
  for (int i = 0; i < notes->Count; ++i) {
    const TNoteEvent* r = notes->Note(i);
    if (i == index || r->Id() != q->Id() || r->Key != q->Key || IsHeldNote(r)) continue;
    if (r->Pos <= probe && probe <= int64_t(r->Pos) + r->Length - 1) found.push_back(i);
  }
  return found;
}

void GlueNeighbourNotes(TNoteRecChannel* notes, int index, const std::vector<int>& neighbours, int32_t selectId) {
  if (neighbours.empty() || index < 0 || index >= notes->Count) return;
  TNoteEvent* q = notes->Note(index);
  // The neighbours are indexes into the container as it stands, so sorting and compaction have to
  // wait until the loop has used them all. The kept note grows to span itself and each neighbour.
  for (int i : neighbours) {
    TNoteEvent* r = notes->Note(i);
    const int32_t start = std::min(q->Pos, r->Pos);
    const int64_t end = std::max(int64_t(q->Pos) + q->Length, int64_t(r->Pos) + r->Length);
    q->Pos = start;
    q->Length = ClampToInt32(end - start);
    r->SetId(-1);
  }
  if (q->Id() == selectId) SelectEvent(q);
  notes->SortByPos();
  notes->TRecChannel::DeleteMarked();
}


// ---- the note grid's drags ------------------------------------------------------------------

namespace {

// Every selected note of the range, in container order.
template <typename F>
void ForSelected(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, F&& f) {
  // The mask is fixed here, so with nothing selected no note is touched, unlike in ForTaken.
  for (int i = 0; i < notes->Count; ++i)
    if (IsTakenNote(notes->Note(i), idLow, idHigh, kNoteSelected)) f(notes->Note(i));
}

}  // namespace

int MoveNoteBy(TNoteRecChannel* notes, int index, int32_t dt, int32_t dk, int32_t edge) {
  if (index < 0 || index >= notes->Count) return index;
  TNoteEvent* n = notes->Note(index);
  // Dragging the start takes dt off the length, and the move below adds it to the position, so the
  // end stays: 96 with length 48 and dt = 12 becomes 108 with length 36.
  if (edge != 0) n->Length += edge > 0 ? dt : -dt;
  n->Key = static_cast<int16_t>(n->Key + dk);
  // The end's edge keeps the start: the note stays where it is in the container.
  if (edge > 0) {
    notes->MarkChanged();
    return index;
  }
  return notes->MoveNote(index, n->Pos + dt);
}

void MoveSelectedEdges(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t edge, int32_t dt) {
  ForSelected(notes, idLow, idHigh, [&](TNoteEvent* n) {
    if (edge > 0) {
      n->Length = std::max(n->Length + dt, 0);
    } else {
      n->Length -= dt;
      n->Pos += dt;
    }
  });
  // Moving the ends leaves the starts in order, so that case needs no sort.
  if (edge > 0) notes->MarkChanged();
  else notes->SortByPos();
}

void MoveSplitBoundary(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t split, int32_t dt) {
  ForSelected(notes, idLow, idHigh, [&](TNoteEvent* n) {
    // Notes before the split get a later end and the others a later start, so the shared boundary
    // moves. With split 96 and dt 12, 0..96 becomes 0..108 and 96..192 becomes 108..192.
    if (n->Pos < split) {
      n->Length += dt;
    } else {
      n->Pos += dt;
      n->Length -= dt;
    }
  });
  notes->SortByPos();
}

void ScaleSelectedNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t origin, double factor) {
  ForSelected(notes, idLow, idHigh, [&](TNoteEvent* n) {
    const int64_t st = origin + std::llround((n->Pos - origin) * factor);
    // Both ends are scaled and rounded from their own positions, not the length, so notes that
    // touched still touch. At factor 0.5 from origin 0, an end and a start at 25 both land on 13.
    // A length of at least 1 tick is kept.
    const int64_t en = origin + std::llround((double(n->Pos) + n->Length - origin) * factor);
    n->Pos = ClampToInt32(st);
    n->Length = ClampToInt32(std::max<int64_t>(en - st, 1));
  });
  notes->SortByPos();
}

void QuantizeNote(TNoteRecChannel* notes, int index, int32_t edge, const std::function<int32_t(int32_t)>& snap,
                  int32_t minLength) {
  if (index < 0 || index >= notes->Count) return;
  TNoteEvent* n = notes->Note(index);
  // The end is taken first because the start's edge case below moves the start and measures the
  // length back from this end.
  const int64_t end = int64_t(n->Pos) + n->Length;
  if (edge > 0) {
    n->Length = std::max<int32_t>(snap(ClampToInt32(end)) - n->Pos, minLength);
  } else if (edge < 0) {
    const int32_t start = std::max(snap(n->Pos), 0);
    n->Length = ClampToInt32(std::max<int64_t>(end - start, minLength));
    n->Pos = start;
  } else {
    n->Pos = std::max(snap(n->Pos), 0);
  }
  // Matters for edge 0, where only the start was snapped; the other cases have already applied the
  // minimum.
  n->Length = std::max(n->Length, minLength);
  notes->SortByPos();
}

// Steps through three states: neither bit, bit 8 of Flags, bit 0x10 of FlagsByte, then neither
// again. The 0x10 test comes first, so a note with both bits loses that one and keeps the other.
void CycleNoteGlide(TNoteEvent* note) {
  if (note->FlagsByte & 0x10) {
    note->FlagsByte &= uint8_t(~0x10);
  } else if (note->Flags & 8) {
    note->Flags &= uint16_t(~8);
    note->FlagsByte |= 0x10;
  } else {
    note->Flags |= 8;
  }
}

}  // namespace kw
