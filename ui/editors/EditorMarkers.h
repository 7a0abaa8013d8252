// The time markers as an editor edits them: a pattern's list (event editor and piano roll) or
// the song's (playlist), kept sorted by position. Adding, naming, deleting and finding
// markers, and where the pattern an editor shows is placed on the playlist. Every change of a
// list is made under the mixer lock (the engine reads the song's markers while it plays);
// the editor window adds the undo steps, the refreshes and the modified mark.
#pragma once

#include <cstdint>
#include <string>

#include "song/TimeMarkerChan.h"

namespace kw {

class TPLRecChannel;

// The first glyph of the marker kinds in the glyph font: kind k shows kMarkerGlyphBase + k.
constexpr uint32_t kMarkerGlyphBase = 0xF035;

class TEditorMarkers {
 public:
  explicit TEditorMarkers(TTimeMarkerChan* list = nullptr) : List(list) {}
  TTimeMarkerChan* List;
  int32_t Selected = -1;  // the marker under the pointer or being dragged; follows the sort

  int32_t Count() const { return List ? static_cast<int32_t>(List->size()) : 0; }
  const TTimeMarker& At(int32_t i) const { return (*List)[static_cast<size_t>(i)]; }
  // Adjacent swaps until ordered by position (equal positions keep their order); Selected
  // follows its marker. True when something moved.
  bool Sort();
  // The last marker whose position is not after tick; -1 when none.
  int32_t IndexAt(int32_t tick) const;
  // The marker exactly at pos; -1 when none.
  int32_t IndexExactlyAt(int32_t pos) const;
  // The next marker's position (the last one's own for the last) minus this one's: 0 for the last.
  int32_t Length(int32_t index) const;
  // The name itself when no marker has it, else name + " #2", " #3", ...
  std::string UniqueName(const std::string& name) const;
  // Moves the marker at index by delta ticks into its place (MoveMarker); Selected follows
  // its marker. Answers the moved marker's new index.
  int32_t Move(int32_t index, int32_t delta);
  // Appends a marker (the caller sorts).
  void Add(int32_t pos, const std::string& name, int32_t kind);
  // The last marker copied over the index and the list shortened (the caller sorts).
  void Delete(int32_t index);
  // Markers named name + "#" + n every step from start while below end; a place that holds a
  // marker already is skipped, its number not used again. The name gets a trailing blank
  // unless empty. Answers how many were added.
  int32_t AddEvery(std::string name, int32_t start, int32_t step, int32_t end);
  // The position of the last marker of the kind (-1 when none); every such marker deleted, or
  // without del made normal.
  int32_t TakeOfKind(bool del, int32_t kind);
  // The position of the last marker of the kind, none: fallback.
  int32_t LastOfKind(int32_t kind, int32_t fallback) const;
  // The marker's text (GetMarkerName).
  std::string Text(int32_t index, bool withKind) const;
};

// The playlist item nearest to tick that places the pattern (a pattern clip, or an old-style
// pattern item): its start, less a clip's source start; 0x7FFFFFFF when none places it.
int32_t FindNearestPatternPlacement(const TPLRecChannel* playlist, int32_t pattern, int32_t tick);

}  // namespace kw
