// Playlist clips and their sources: the part of a channel's sample or envelope, or of a
// pattern, a clip plays (in song ticks), the clip's length that follows from it, its source's
// name, and placing a new clip on the free track named most like it.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

struct TPLEvent;
class TPLRecChannel;

// Source kinds.
enum : int32_t { skAudioClip = 0, skAutomationClip = 1, skPatternClip = 2, skNoSource = -1 };
// The largest source offset in ticks.
constexpr double kMaxClipSourceTicks = 16777216.0;

// The clip's source range in ticks (a whole-source clip: 0 .. the source's length); the kind,
// skNoSource when the source is missing or cannot be measured (an empty sample).
int32_t GetClipSourceRange(const TPLEvent* clip, double& start, double& end);
// Stores a source range (start 0..2^24 ticks, end start..2^24); the whole source becomes the
// kind's whole-source value (-1.0 channel clips, -1 pattern clips).
void SetClipSourceRange(TPLEvent* clip, double end, double start);
void ShiftClipSourceRange(TPLEvent* clip, double deltaStart, double deltaEnd);
// Cuts every lane clip the tick crosses (after its first tick, before its end) into two pieces
// that split its source range there; each piece keeps the rest of the clip. Under the song lock.
void SliceClipsAt(TPLRecChannel& clips, int32_t tick);
// The ID range of the items the playlist's lanes show (pattern, audio and automation clips).
constexpr int32_t kLaneClipIdHigh = 0x5FFFFFFF;
// What the pattern has left after a pattern clip's start offset; 0 for other clips.
int32_t PatternClipRemaining(const TPLEvent* clip);
// The channel's name or the pattern's (without a leading "-").
std::string ClipSourceName(const TPLEvent* clip);
int32_t ClipTrack(const TPLEvent* clip);
// A clip the lanes show (pattern, audio and automation clips), not a pattern-list item.
bool IsLaneClip(const TPLEvent* item);
// Characters two texts share by longest common blocks, matched recursively either side.
int32_t MatchingCharacters(const std::string& a, const std::string& b);
// A pattern's length changed: its clips take their lengths from their sources again and its
// pattern-list items the pattern's loop length. Bit 1 of the answer: a clip changed, bit 0: a
// list item changed (the caller repaints what flags asks for: bit 1 the clips, bit 0 the list).
int32_t RefreshPatternClips(int32_t pattern, int32_t flags);
// A colour of the name's own hue (from its characters but the last) at lightness 0.75 and
// the saturation given (0x00BBGGRR).
uint32_t ColorFromName(const std::string& text, float saturation);
// Adds the clip on the free track (no clip overlaps it there) whose name matches the clip's
// source name best, the project's title left off the source name; track 1 when none is free.
// topRow is the row at the top of the playlist's view (198 unscrolled). Returns the index.
int32_t PlaceClipOnMatchingTrack(TPLRecChannel& container, TPLEvent& clip, int32_t topRow = 198);
// When the in-place envelope editor is attached to a channel, it is attached to it again, so
// that it edits the channel's current curve with the record's current scale and range (an undo
// or a pasted state may have changed them), and keeps its hot point; whether it is attached.
bool ReattachEnvelopeEditor();

}  // namespace kw
