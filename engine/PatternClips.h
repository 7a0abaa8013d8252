// Pattern clips rebuilt with their patterns: several pattern clips merged into one new
// pattern, one clip made to play a copy of its pattern of its own, and the older songs'
// pattern instances turned into pattern clips on tracks.
#pragma once

#include <cstdint>

namespace kw {

struct TPLEvent;

// An older song's pattern instance: its pattern is 999 - its key.
bool IsPatternInstance(const TPLEvent* item);

// The unmuted pattern clips and instances of the selection (every clip when none is
// selected) become one new pattern after the smallest of theirs, played by one clip where
// the first was; with similar, every other place where the same clips lie at the same
// distances gets a clip of it too. The undo history is cleared. False, after telling the
// user, with fewer than two clips to merge.
bool MergePatternClips(bool similar);
// The pattern clip at index of the playlist plays a copy of its pattern cut to the part it
// played (the copy is the next pattern). Patterns 1..998; the undo history is cleared.
// Call under the mixer lock. False when the clip is not such a pattern clip.
bool MakePatternClipUnique(int32_t index);
// Pattern instances of pattern (> 0), or of every pattern (-1) or the current one without a
// selection (-2), in the selection state in use, become clips (of channel when >= 0) on track
// (-1: the first track from the top where they fit), moved by offset ticks, deleting the
// instances with deleteInstances. Returns the number of clips placed.
int32_t PatternInstancesIntoClips(int32_t pattern, bool deleteInstances, int32_t channel, bool select, int32_t track,
                                  int32_t offset);
// An older song's instances: each pattern's on the next free track (locked to its content),
// from track 1 down; the rest wherever they fit. No undo step.
void ConvertSongInstancesToClips();

}  // namespace kw
