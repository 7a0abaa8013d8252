#include "engine/ClipChop.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/DSP_BeatDetection.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/ClipChannel.h"
#include "engine/PlaylistClips.h"
#include "engine/PublicChannel.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// Source advance and piece length in beats, used in turn.
using TShuffleStep = std::pair<double, double>;
const std::vector<TShuffleStep>& ShuffleTable(int32_t mode) {
  static const std::vector<TShuffleStep> stutter1 = {{0, 1},    {2, 1},    {0, 0.5},  {1, 0.5},
                                                     {0, 0.25}, {0, 0.25}, {0, 0.25}, {1, 0.25}};
  static const std::vector<TShuffleStep> stutter2 = [] {
    std::vector<TShuffleStep> t = {{1, 1}, {0, 0.5}, {1, 0.5}, {0, 0.25}, {0, 0.25}, {0, 0.25}, {1, 0.25}};
    for (int i = 0; i < 7; ++i) t.push_back({0, 0.125});
    t.push_back({1, 0.125});
    return t;
  }();
  static const std::vector<TShuffleStep> stutter3 = {{0, 0.25}, {0, 0.25}, {0, 0.25}, {1, 0.25}, {0, 0.5},
                                                     {1, 0.5},  {1, 1},    {0, 0.5},  {1, 0.5}};
  static const std::vector<TShuffleStep> none;
  switch (mode) {
    case cmStutter1: return stutter1;
    case cmStutter2: return stutter2;
    case cmStutter3: return stutter3;
    default: return none;
  }
}

// The onset detector's sharpness of the auto-slicing modes.
int32_t SliceSharpness(int32_t mode) {
  switch (mode) {
    case cmDullSlices: return 0;
    case cmSharpSlices: return 2;
    default: return 1;
  }
}

struct TChopper {
  TPLRecChannel& Container;
  TChannel* Channel;
  TChanWAVSample& Sample;
  TPLEvent Piece;  // the template: the clip, selected
  double R = 1;    // ticks per frame
  int32_t S0 = 0, S1 = 0;
  int32_t T0 = 0;  // the tick of source frame 0
  int32_t Count = 0;

  double Ms(double frame) const { return Sample.ScaledSamplesToMs(frame); }
  int32_t At(double frame) const { return static_cast<int32_t>(std::lround(frame * R)) + T0; }
  // Adds the piece playing frames first..last at pos when it plays anything.
  void Add(int32_t pos, double first, double last) {
    TPLEvent p = Piece;
    const float a = static_cast<float>(Ms(first)), b = static_cast<float>(Ms(last + 1));
    if (!(b > a)) return;
    p.Pos = std::max(0, pos);
    p.SetStartOffsetF(a);
    p.SetEndOffsetF(b);
    p.Length = GetClipLength(&p);
    Container.AddEvent(&p);
    ++Count;
  }
  int32_t Snap(double frame, int32_t low) const {
    return SnapToZeroCrossing(Channel, static_cast<int32_t>(std::lround(frame)), low, S1);
  }
};

// The audio clip channel a clip plays, when it has a sample to cut.
TPublicChannel* ChoppableChannel(const TPLEvent& clip) {
  const uint32_t ref = clip.Reference();
  if (!IsChannelClipRef(ref)) return nullptr;
  TPublicChannel* channel = ChanList().GetChannel(RefChannel(ref));
  if (!channel || channel->Kind != ckAudioClip || !channel->Sample || channel->Sample->IsEmpty()) return nullptr;
  return channel;
}

// The cut of the clip at index, made in the container; onsets: the regions detected for
// the auto-slicing modes (the sample's own are left alone).
int32_t ChopInto(TPLRecChannel& container, int32_t index, int32_t mode, const TChopOptions& options,
                 const TWAVSample* onsets) {
  container.DeselectAll();
  const TPLEvent clip = *container.Item(index);
  TPublicChannel* channel = ChoppableChannel(clip);
  if (!channel) return 0;
  TChanWAVSample& sample = *channel->Sample;
  TChopper c{container, channel, sample, clip};
  c.Piece.FlagsByte |= 0x80;
  c.R = ClipTicksPerFrame(channel);
  if (!(c.R > 0)) return 0;
  c.S1 = sample.Length - 1;
  if (clip.StartOffsetF() >= 0) {
    c.S0 = std::clamp<int32_t>(static_cast<int32_t>(std::lround(sample.MsToScaledSamples(clip.StartOffsetF()))), 0,
                               c.S1);
    c.S1 = std::clamp<int32_t>(static_cast<int32_t>(std::lround(sample.MsToScaledSamples(clip.EndOffsetF()))) - 1,
                               c.S0, c.S1);
  }
  c.T0 = clip.Pos - static_cast<int32_t>(std::lround(c.S0 * c.R));
  const int32_t tEnd = clip.Pos + clip.Length - 1;
  // The clip goes once the pieces are in; kept when none could be cut.
  container.Item(index)->SetId(-1);

  if (mode < cmBeats) {
    // The onsets stand in for the regions while the clip is cut.
    const TWAVSample& regions = mode >= cmDullSlices && onsets ? *onsets : sample;
    int32_t previous = -1;
    for (int i = 0; i < static_cast<int>(regions.Regions.size()); ++i) {
      const int32_t start = std::max(regions.Regions[i].RegionStart, c.S0);
      if (start == previous) continue;
      const int32_t end = std::min(regions.GetRegionEnd(i), c.S1);
      if (end < start) continue;  // before the clip: it does not hide a region that reaches into it
      previous = start;
      c.Add(c.At(start), start, end);
    }
  } else if (mode < cmTrim) {
    const double slice = (mode == cmBars ? TicksPerBar : TicksPerBeat) / c.R;
    if (slice > 0) {
      const int32_t whole = static_cast<int32_t>((c.S1 - c.S0 + 1) / slice);
      if (mode == cmBeatShuffle && whole < 2) mode = cmBeats;
      const std::vector<TShuffleStep>& table = ShuffleTable(mode);
      double a = 0, d = 0;
      size_t k = 0;
      for (;;) {
        const double o = mode == cmBeatShuffle ? std::floor(NextRandom() * (whole - 1)) * slice : a;
        double p = c.S0 + o;
        if (options.ZeroCrossings && p <= c.S1) p = c.Snap(p, c.S0);
        const int32_t pos = mode < cmBeatShuffle ? c.At(p) : c.At(c.S0 + d);
        if (pos > tEnd) break;
        double advance = slice, length = slice;
        if (!table.empty()) {
          advance *= table[k].first;
          length *= table[k].second;
          k = (k + 1) % table.size();
        }
        a += advance;
        d += length;
        double e = std::min<double>(c.S1, c.S0 + o + length - 1);
        if (options.ZeroCrossings && e > p) e = c.Snap(e, static_cast<int32_t>(p) + 1);
        c.Add(pos, p, e);
      }
    }
  } else if (mode == cmTrim && options.SelEnd > options.SelStart) {
    const double first = std::max<double>(c.S0, c.S0 + (options.SelStart - clip.Pos) / c.R);
    const double last = std::min<double>(c.S1, c.S0 + (options.SelEnd - clip.Pos) / c.R);
    c.Add(c.At(first), first, last);
  }
  if (c.Count == 0) {
    // Nothing cut (no regions, nothing inside the range): the clip stays whole.
    container.Item(index)->SetId(clip.Id());
    return 0;
  }
  container.DeleteMarked();
  return c.Count;
}

// The onsets of an auto-slicing mode as regions of a sample that holds nothing else.
void DetectOnsets(TChanWAVSample& sample, int32_t mode, TWAVSample& onsets) {
  DoProgressText(nullptr, "Slicing: " + sample.FileName, 0, 0);
  TBeatDetector detector;
  detector.SetSliceSharpness(SliceSharpness(mode));
  detector.Analyze(&sample);
  detector.FindSlices();
  onsets.Length = sample.Length;
  detector.AddSlicesToSample(onsets);
}

}  // namespace

int32_t ChopClipItem(TPLRecChannel& container, int32_t index, int32_t mode, const TChopOptions& options) {
  if (index < 0 || index >= container.Count) return 0;
  // The onset analysis reads the sample only (the audio thread never changes it).
  TWAVSample onsets;
  if (mode >= cmDullSlices && mode < cmBeats)
    if (TPublicChannel* channel = ChoppableChannel(*container.Item(index))) DetectOnsets(*channel->Sample, mode, onsets);
  // The song plays the container: the pieces are cut on a copy outside the song lock, and
  // only the finished items are swapped in under it. A container edited meanwhile (by
  // another thread) sends the cut round again on a fresh copy, the last time under the lock.
  TPLRecChannel copy;
  for (int attempt = 0;; ++attempt) {
    std::unique_lock<std::recursive_mutex> lock(SongLock(), std::defer_lock);
    if (attempt == 3) lock.lock();
    const uint32_t stamp = container.Stamp();
    copy.Assign(&container);
    const int32_t pieces = ChopInto(copy, index, mode, options, &onsets);
    if (!lock.owns_lock()) lock.lock();
    if (container.Stamp() != stamp) continue;
    container.Exchange(&copy);  // the pieces, or the items only deselected
    return pieces;
  }
}

}  // namespace kw
