// The pattern table's editing operations: insert, delete, swap, clone and split patterns, and
// turn a channel's steps into notes. Each one moves the slots, the channels' step lines and the
// containers' owner numbers together and rewrites every pattern reference of the song (pattern
// clips by number, pattern blocks by key) so the playlist keeps pointing at the same music.
// They run on the GUI thread under the mixer lock, because the engine reads all of it.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// A new blank pattern takes number n; n..998 move up by one and 999 is lost (its clips go).
void InsertPatternAt(int n);
// Pattern n goes; n+1..999 move down and 999 becomes blank. Its clips are deleted.
void DeletePatternAt(int n);
// Patterns a and b trade places (both 1..999, else nothing happens).
void SwapPatterns(int a, int b);
// A copy of n is inserted at n + 1 under n's name made unique (" #2", " #3", ...) and
// selected. Nothing for n of 999 or more.
void ClonePattern(int n);
// Each channel used in n gets its own pattern after n; true when at least two were used.
bool SplitPatternByChannel(int n);
// n keeps what lies before position, a clone at n + 1 what lies from there on.
void SplitPatternAt(int n, int32_t position);
// The channel's step line of the pattern becomes notes of length 0 in the pattern; then the
// step line is freed. Nothing when the line holds no steps.
void StepsToNotes(int channel, int pattern);
// After a table change: play data rebuilt, views refreshed, the project modified.
void PatternTableChanged();
// Selects the first empty pattern without a name: flags bit 0 searches from pattern 1, else
// after the current one (wrapping, the current one last and never tried); unless bit 1 is set
// the name dialog opens for it at (x, y) (-1: the default place). True when one was found.
bool FindEmptyPattern(int32_t flags, int x, int y);

// The commands on the range first..last of patterns.
// Asks first; true when the patterns were deleted.
bool DeletePatternRange(int first, int last);
// direction -1 up, +1 down; nothing when the range would leave 1..999.
void MovePatternRange(int first, int last, int direction);
void ClonePatternRange(int first, int last);
// Warns when a pattern of the range uses fewer than two channels.
void SplitPatternRangeByChannel(int first, int last);
// Each pattern of the range takes its steps as notes and what its pattern instances (the
// blocks named by key) played, laid out at their distances from the first one, which alone
// stays; with merge the range then becomes its first pattern, the others laid in at their
// first instances' distances and deleted, played by one instance at the earliest place.
// The undo history is cleared.
void FlattenPatternRange(int first, int last, bool merge);
// Random colours of the pattern range (hue, saturation and lightness from three uniform draws).
void RandomPatternColours(int first, int last);
// The blend from colour a to colour b over the range (both softened first).
void GradientPatternColours(int first, int last, uint32_t a, uint32_t b);
// The display name: the name without a leading "-", or "Pattern n".
std::string PatternDisplayName(int n);

}  // namespace kw
