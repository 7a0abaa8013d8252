/*
 * Converts between the source offsets a playlist clip stores and song ticks, and builds slicing,
 * clip lengths and track placement on top. GetClipSourceRange and SetClipSourceRange are the pair
 * the range code relies on: pattern clips store whole ticks, audio clips milliseconds and
 * automation clips envelope time, the last two as floats. A negative start stands for the whole
 * source. The clip's Reference decides which kind it is, and a source that cannot be measured
 * leaves the stored range alone.
 */
#include "engine/PlaylistClips.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/ClipChannel.h"
#include "engine/FileLocator.h"
#include "engine/PublicChannel.h"
#include "song/PLTrackInfo.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongContainers.h"

namespace kw {

namespace {

TPublicChannel* ClipChannelOf(const TPLEvent* clip) {
  const uint32_t ref = clip->Reference();
  // Pattern references and those from 0x60000000 up name no channel, so they give null before a
  // channel is looked up.
  if (IsPatternItemRef(ref) || ref >= 0x60000000u) return nullptr;
  return ChanList().GetChannel(RefChannel(ref));
}

// -1 covers both a clip of another kind and a pattern number out of range, so any result from 0 up
// can index PatternTable directly.
int32_t ClipPattern(const TPLEvent* clip) {
  const uint32_t ref = clip->Reference();
  if (!IsPatternItemRef(ref)) return -1;
  const int32_t p = RefPattern(ref);
  return p >= 0 && p < kPatternSlots ? p : -1;
}

// The whole source in its stored units (milliseconds, envelope time or ticks); false when
// there is nothing to measure.
bool WholeClipSource(const TChannel* c, double& end) {
  if (c->Kind == ckAutomation) {
    if (!c->Articulator) return false;
    end = c->Articulator->GetLength();
    return true;
  }
  if (!c->Sample || c->Sample->Length <= 0) return false;
  end = c->Sample->ScaledSamplesToMs(c->Sample->Length);
  return true;
}

std::string UpperCaseText(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can be.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Finds the longest common run, then does the same left and right of it, so matches keep their
// order. "BASS LINE" and "BASSLINE" share "BASS" (4), then "LINE" (4) on the right, which makes 8.
int32_t MatchBlocks(const std::string& a, size_t alo, size_t ahi, const std::string& b, size_t blo, size_t bhi) {
  if (alo >= ahi || blo >= bhi) return 0;
  // The longest common block; among equals the one first in a, then first in b.
  std::vector<int32_t> prev(bhi - blo + 1, 0), cur(bhi - blo + 1, 0);
  size_t bestI = alo, bestJ = blo;
  int32_t best = 0;
  for (size_t i = alo; i < ahi; ++i) {
    for (size_t j = blo; j < bhi; ++j) {
      const size_t k = j - blo + 1;
      cur[k] = a[i] == b[j] ? prev[k - 1] + 1 : 0;
      if (cur[k] > best) {
        best = cur[k];
        bestI = i + 1 - static_cast<size_t>(best);
        bestJ = j + 1 - static_cast<size_t>(best);
      }
    }
    // Two rows are enough, since a run ending here only extends the one ending a character earlier
    // in both texts. Column 0 stays 0 in both rows, and the others are overwritten on each pass.
    std::swap(prev, cur);
  }
  if (best == 0) return 0;
  const size_t n = static_cast<size_t>(best);
  return best + MatchBlocks(a, alo, bestI, b, blo, bestJ) + MatchBlocks(a, bestI + n, ahi, b, bestJ + n, bhi);
}

}  // namespace

int32_t GetClipSourceRange(const TPLEvent* clip, double& start, double& end) {
  start = end = 0;
  if (const int32_t p = ClipPattern(clip); p >= 0) {
    // A whole-pattern clip reads its end from the pattern table, so it follows the pattern when
    // its length changes.
    if (clip->StartOffset < 0) {
      end = PatternTable[p].Length;
    } else {
      start = clip->StartOffset;
      end = clip->EndOffset;
    }
    return skPatternClip;
  }
  const TPublicChannel* c = ClipChannelOf(clip);
  if (!c) return skNoSource;
  const double r = ClipTicksPerFrame(c);
  double whole;
  // A zero or negative tick rate would make the range meaningless here and a bad divisor in
  // SetClipSourceRange, so both give up on it.
  if (r <= 0 || !WholeClipSource(c, whole)) return skNoSource;
  const float s = clip->StartOffsetF(), e = clip->EndOffsetF();
  if (c->Kind == ckAutomation) {
    start = s < 0 ? 0 : s;
    end = s < 0 ? whole : e;
    start *= r;
    end *= r;
    return skAutomationClip;
  }
  if (s < 0) {
    end = c->Sample->Length * r;
  } else {
    // Audio offsets go from milliseconds to samples and then to ticks; SetClipSourceRange takes
    // the same way back.
    start = c->Sample->MsToScaledSamples(s) * r;
    end = c->Sample->MsToScaledSamples(e) * r;
  }
  return skAudioClip;
}

// The end comes before the start in the arguments. The start is clamped first and the end against
// it, so a reversed range becomes an empty one.
void SetClipSourceRange(TPLEvent* clip, double end, double start) {
  start = std::clamp(start, 0.0, kMaxClipSourceTicks);
  end = std::clamp(end, start, kMaxClipSourceTicks);
  if (const int32_t p = ClipPattern(clip); p >= 0) {
    const int32_t s = static_cast<int32_t>(std::lround(start)), e = static_cast<int32_t>(std::lround(end));
    // In a pattern of 384 ticks, 0..384 is stored as -1 and -1, while 96..384 is stored as it is
    // and no longer follows the pattern's length.
    const bool whole = s <= 0 && e == PatternTable[p].Length;
    clip->StartOffset = whole ? -1 : s;
    clip->EndOffset = whole ? -1 : e;
    return;
  }
  const TPublicChannel* c = ClipChannelOf(clip);
  if (!c) return;
  const double r = ClipTicksPerFrame(c);
  double wholeEnd;
  if (r <= 0 || !WholeClipSource(c, wholeEnd)) return;
  double s = start / r, e = end / r;
  if (c->Kind != ckAutomation) {
    s = c->Sample->ScaledSamplesToMs(s);
    e = c->Sample->ScaledSamplesToMs(e);
  }
  const float fs = static_cast<float>(s), fe = static_cast<float>(e);
  // Stored as floats: the whole source is recognised within the float's own precision.
  const bool whole = fs <= 0 && std::abs(double(fe) - wholeEnd) <= 1e-6 * std::max(1.0, std::abs(wholeEnd));
  clip->SetStartOffsetF(whole ? -1.0f : fs);
  clip->SetEndOffsetF(whole ? -1.0f : fe);
}

void ShiftClipSourceRange(TPLEvent* clip, double deltaStart, double deltaEnd) {
  double start, end;
  if (GetClipSourceRange(clip, start, end) == skNoSource) return;
  SetClipSourceRange(clip, end + deltaEnd, start + deltaStart);
}

void SliceClipsAt(TPLRecChannel& clips, int32_t tick) {
  // The right-hand pieces are gathered apart and added after the loop, so the container does not
  // change while it is walked.
  std::unique_ptr<TNoteRecChannel> pieces = clips.NewOfSameClass();
  for (int i = 0; i < clips.Count; ++i) {
    TPLEvent* clip = clips.Item(i);
    // The sum is taken in 64 bits because position plus length could overflow 32.
    if (!IsLaneClip(clip) || tick <= clip->Pos || int64_t(tick) >= int64_t(clip->Pos) + clip->Length) continue;
    const int32_t left = tick - clip->Pos;
    TPLEvent rest = *clip;
    rest.Pos = tick;
    rest.Length = clip->Length - left;
    double start, end;
    if (GetClipSourceRange(clip, start, end) != skNoSource) {
      // A clip at 1000 of length 500 with source 200..700, cut at 1300, gives 200..500 and
      // 500..700. If the clip outlasts its source, the cut stops at the source's end and the right
      // piece gets an empty range.
      const double cut = std::min(start + left, end);
      SetClipSourceRange(clip, cut, start);
      SetClipSourceRange(&rest, end, cut);
    }
    clip->Length = left;
    pieces->AppendItem(&rest);
  }
  if (pieces->Count > 0) clips.AddEvents(pieces.get(), 0);
}

int32_t GetClipLength(const TPLEvent* item) {
  double start, end;
  // A source that cannot be measured (a sample not loaded) keeps the clip's own length.
  if (GetClipSourceRange(item, start, end) == skNoSource) return std::max(item->Length, 1);
  // Each end is rounded by itself, so two pieces that share a cut add up to the length of the
  // whole; rounding the difference could be a tick off.
  return std::max(static_cast<int32_t>(std::lround(end) - std::lround(start)), 1);
}

int32_t PatternClipRemaining(const TPLEvent* clip) {
  const int32_t p = ClipPattern(clip);
  if (p < 0) return 0;
  // A whole-pattern clip has offset -1 and counts as starting at 0; with 384 ticks and offset 96,
  // 288 remain.
  return PatternTable[p].Length - (clip->StartOffset >= 1 ? clip->StartOffset : 0);
}

std::string ClipSourceName(const TPLEvent* clip) {
  std::string name;
  if (const int32_t p = ClipPattern(clip); p >= 0) GetPatternName(p, name, true);
  else if (const TPublicChannel* c = ClipChannelOf(clip)) name = c->GetName(0);
  return name;
}

// Keys run against track numbers: key 198 is track 1 and key 0 is track 199.
int32_t ClipTrack(const TPLEvent* clip) { return 199 - clip->Key; }

bool IsLaneClip(const TPLEvent* item) { return item->Reference() <= 0x5FFFFFFFu; }

int32_t RefreshPatternClips(int32_t pattern, int32_t flags) {
  if (!SongPlaylist || pattern < 1 || pattern >= kPatternSlots) return 0;
  int32_t changed = 0;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    TPLEvent* item = SongPlaylist->Item(i);
    const uint32_t ref = item->Reference();
    int32_t length = item->Length, bit = 0;
    if (IsPatternItemRef(ref) && ClipPattern(item) == pattern) {
      length = GetClipLength(item);
      bit = 2;
    } else if (ref == kPatternBlockRef && 999 - item->Key == pattern) {
      length = PatternTable[pattern].LoopLength;
      bit = 1;
    }
    if (bit && length != item->Length) {
      item->Length = length;
      changed |= bit;
    }
  }
  // Lengths are updated whatever flags says; it only filters which changes are reported.
  return changed & flags;
}

uint32_t ColorFromName(const std::string& text, float saturation) {
  int64_t sum = 0;
  // The last character is left out, so "Kick 1" and "Kick 2" get the same hue. "AB" sums to 65,
  // and 65 * 7 % 360 gives hue 95; a text of one character gives 0.
  for (size_t i = 0; i + 1 < text.size(); ++i) sum += static_cast<unsigned char>(text[i]);
  const int32_t hue = static_cast<int32_t>(sum * 7 % 360);
  return HSLToColor(static_cast<float>(hue) / 360.0f, 0.75f, saturation);
}

int32_t MatchingCharacters(const std::string& a, const std::string& b) {
  return MatchBlocks(a, 0, a.size(), b, 0, b.size());
}

int32_t PlaceClipOnMatchingTrack(TPLRecChannel& container, TPLEvent& clip, int32_t topRow) {
  std::string caption = UpperCaseText(ClipSourceName(&clip));
  std::string prefix = ProjectSettings.Title;
  if (prefix.empty()) {
    // Without a title the project's file name stands in, less folder and extension:
    // "songs/demo.abc" gives "demo".
    const size_t slash = ProjectFilePath.find_last_of('/');
    prefix = slash == std::string::npos ? ProjectFilePath : ProjectFilePath.substr(slash + 1);
    const size_t dot = prefix.find_last_of('.');
    if (dot != std::string::npos) prefix.erase(dot);
  }
  prefix = UpperCaseText(prefix);
  if (!prefix.empty() && caption.compare(0, prefix.size(), prefix) == 0) caption.erase(0, prefix.size());
  int32_t best = -1, bestKey = 198;
  for (int32_t n = 199; n >= 1; --n) {
    // With topRow 198 the keys run 198, 197 down to 0; another row starts at its own key and wraps
    // round, so all 199 are tried once. As only a higher score replaces the best, equal names go
    // to the first free track in this order.
    const int32_t key = topRow < 0 ? n % 199 : (n + topRow) % 199;
    clip.Key = static_cast<int16_t>(key);
    if (container.FindOverlap(&clip, 0, 0x5FFFFFFF) >= 0) continue;
    const int32_t score = MatchingCharacters(caption, UpperCaseText(PlaylistTrackTable[199 - key].Name));
    if (score > best) {
      best = score;
      bestKey = key;
    }
  }
  clip.Key = static_cast<int16_t>(bestKey);
  return container.AddEvent(&clip);
}

bool ReattachEnvelopeEditor() {
  TModelHooks& hooks = ModelHooks();
  // The mark is read before attaching so that it can be put back afterwards. A negative channel
  // means the editor is attached to none.
  const TModelHooks::TEnvelopeEditorMark saved = hooks.EnvelopeEditorMark();
  if (saved.Channel < 0 || !hooks.AttachEnvelopeEditor(saved.Channel)) return false;
  hooks.RestoreEnvelopeEditorMark(saved);
  return true;
}

}  // namespace kw
