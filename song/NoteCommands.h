// The one-shot commands on a channel's notes (legato, chop, glue, group, quantize, shift and
// rotate, insert and delete space) as edits of a note container over an ID range. They take
// no lock and save no undo step: the editor window does both around them. Notes still held by
// recording (length kHeldLength + voice) have no end yet and are left out of every command that
// measures or cuts lengths.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "song/NoteRecChannel.h"

namespace kw {

class TCtrlRecChannel;
struct TTimeMarker;  // song/TimeMarkerChan.h

inline bool IsHeldNote(const TNoteEvent* n) { return n->Length >= kHeldLength; }

// 128 when a note of idLow..idHigh is selected, else 0: commands then take the selected notes,
// or every note of the range when none is.
uint8_t NoteSelectionMask(const TNoteRecChannel* notes, int32_t idLow, int32_t idHigh);
// Whether the note lies in the range and has the selection state of the mask.
bool IsTakenNote(const TNoteEvent* n, int32_t idLow, int32_t idHigh, uint8_t mask);

// Copies the taken notes (not those still held) to destination (when given) and, with remove,
// removes them; other notes stay, held ones too.
void TakeNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, TNoteRecChannel* destination, bool remove);

// Legato factors by variant.
extern const double kLegatoFactors[3];
// Each taken note of exactly id reaches to the first later note of id that starts at least
// minLength after it (times factor, at least minLength).
void LegatoNotes(TNoteRecChannel* notes, int32_t id, double factor, int32_t minLength);
// Taken notes longer than chop are cut into pieces of chop ticks (the last one shorter).
void ChopNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t chop);
// Taken notes of exactly id that touch or overlap a later taken note of the same key take it in.
void GlueNotes(TNoteRecChannel* notes, int32_t id);
// The taken notes join the lowest free group (group true) or leave their groups.
void GroupNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, bool group);
// Taken notes: muted bit, colour bits, or a fixed length.
void SetNotesMuted(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, bool muted);
void SetNotesColour(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t colour);
void SetNotesLength(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t length);
// Taken notes onto the snap (startsOnly keeps the lengths); the container is sorted again.
void QuantizeNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, bool startsOnly,
                   const std::function<int32_t(int32_t)>& snap, int32_t snapSize);

// Moves the taken notes by dt ticks and dk keys, clamped so that keys stay in 0..highestRow and
// (unless rotating) no note moves before 0. Rotation wraps positions into whole bars up to the
// bar after the container's last note. Returns whether a note moved; first/last: the moved range.
bool ShiftNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t dt, int32_t dk, bool rotate,
                int32_t highestRow, int32_t ticksPerBar, int32_t& first, int32_t& last);

// Cuts every note of the range that spans tick (strictly inside) into two at tick.
void SliceNotesAt(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t tick);
// Insert (remove false) or delete (remove true) the span start..end: with remove the notes,
// events and markers starting inside go; everything at or after start moves by the span
// (notes that move become selected).
void InsertDeleteSpanOfNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t start, int32_t end,
                             bool remove);
void InsertDeleteSpanOfEvents(TCtrlRecChannel* events, int32_t id, int32_t start, int32_t end, bool remove);
void InsertDeleteSpanOfMarkers(std::vector<TTimeMarker>& markers, int32_t start, int32_t end, bool remove);

// Where a position goes when the span a..b and the next span b..c trade places (a < b < c):
// the first moves right by c - b, the second left by b - a, positions elsewhere stay.
int32_t SwappedSegmentPos(int32_t pos, int32_t a, int32_t b, int32_t c);
// The notes of the range, the events of id and the markers swapped that way (sorted again).
void SwapSegmentsOfNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t a, int32_t b, int32_t c);
void SwapSegmentsOfEvents(TCtrlRecChannel* events, int32_t id, int32_t a, int32_t b, int32_t c);
void SwapSegmentsOfMarkers(std::vector<TTimeMarker>& markers, int32_t a, int32_t b, int32_t c);

// ---- the note grid's drags (each move step of a drag is one call)
// The note at index moved by dt ticks and dk keys (edge 0), or one of its edges moved by dt:
// edge -1 the start (the end stays), edge 1 the end. Answers the note's index after it moved
// to its sorted place.
int MoveNoteBy(TNoteRecChannel* notes, int index, int32_t dt, int32_t dk, int32_t edge);
// The selected notes of the range with one edge moved by dt: edge -1 their starts (the ends
// stay), edge 1 their ends (lengths not below 0). Sorted again.
void MoveSelectedEdges(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t edge, int32_t dt);
// The boundary at split moved by dt: selected notes of the range that start before it change
// their length, the others move their start and keep their end. Sorted again.
void MoveSplitBoundary(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t split, int32_t dt);
// The selected notes of the range with their starts and ends scaled by factor from origin
// (rounded to ticks, lengths at least 1). Sorted again.
void ScaleSelectedNotes(TNoteRecChannel* notes, int32_t idLow, int32_t idHigh, int32_t origin, double factor);
// One note onto the snap: its start with the end kept (edge -1), its end (edge 1) or its place
// with the length kept (edge 0); never before 0 nor shorter than minLength. Sorted again.
void QuantizeNote(TNoteRecChannel* notes, int index, int32_t edge, const std::function<int32_t(int32_t)>& snap,
                  int32_t minLength);
// A note's glide one step on: plain, slide, portamento, plain again.
void CycleNoteGlide(TNoteEvent* note);

// The notes the note at index would glue with at one edge (leftEdge: the tick before it,
// else its end): other notes of its ID word and key covering that tick. None for a slide
// note or a note still held by recording.
std::vector<int> GlueNeighboursOf(const TNoteRecChannel* notes, int index, bool leftEdge);
// The note at index takes in those neighbours (which go): it spans from the earliest start to
// the latest end, and is selected when its ID word is selectId. The container is sorted again.
void GlueNeighbourNotes(TNoteRecChannel* notes, int index, const std::vector<int>& neighbours, int32_t selectId);

}  // namespace kw
