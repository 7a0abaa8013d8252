#include "engine/SongTransport.h"

#include <algorithm>

#include "core/HintBar.h"
#include "engine/ExPlugin.h"
#include "engine/MixThread.h"
#include "engine/OfflineRender.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"

namespace kw {

std::atomic<int32_t> PlayRangeStart{0};
std::atomic<int32_t> PlayRangeEnd{2147483647};
std::atomic<int32_t> NextStopTick{2147483647};
int32_t PendingJumpTick = -1;
bool MarkerActionsOn = false;
bool RenderingOffline = false;
int32_t RenderState = 0;
int32_t OfflineEndMode = 0;
double TempoNudgeFactor = 1.0;
int32_t TransportFXFlags = 0;
int32_t PausePosition = -1;
int32_t OfflineMarkerCount = 0;
int32_t OfflineSongEnds = 0;

int32_t WrapIntoRange(int32_t tick) {
  // One reading of each end, so a range changed meanwhile cannot mix old and new.
  const int32_t start = PlayRangeStart.load(std::memory_order_relaxed);
  const int32_t end = PlayRangeEnd.load(std::memory_order_relaxed);
  if (tick < end) return tick;
  if (SongMode == 1 && !MarkerActionsOn) return tick;
  const int64_t length = static_cast<int64_t>(end) - start;
  if (length <= 0) return end;
  const int64_t over = static_cast<int64_t>(tick) - start;
  return static_cast<int32_t>(start + over % length);
}

void UpdateNextStopTick() {
  int64_t next = PlayRangeEnd;
  if (PendingJumpTick >= 0 && TicksPerBar > 0) {
    // The next tick whose place in the bar is the queued jump's.
    const int32_t want = PendingJumpTick % TicksPerBar;
    int64_t t = SongPosition - SongPosition % TicksPerBar + want;
    if (t <= SongPosition) t += TicksPerBar;
    next = std::min<int64_t>(next, t);
  }
  int32_t selStart = -1, selEnd = -1;
  GetPlaylistTimeSelection(selStart, selEnd);
  if (SongMode == 1 && selStart < 0) {
    for (size_t i = 0; i < SongMarkers.size(); ++i) {
      const TTimeMarker& m = SongMarkers[i];
      if (m.Pos <= SongPosition) continue;
      const bool acts = m.Kind == 2 || m.Kind == 3 || (i > 0 && SongMarkers[i - 1].Kind == 1);
      if (acts && m.Pos < next) next = m.Pos;
    }
  }
  NextStopTick = static_cast<int32_t>(next);
}

int32_t SongRelativeTick(int32_t tick) { return SongMode == 1 ? tick - SongStartOffset : tick; }

void SetPlayState(int32_t state) {
  if (state == PlayState) return;
  if (state == 2) ShowHintBarText("Precounting...");
  else if (PlayState == 2) ShowHintBarText("");
  PlayState = state;
  AllPlayingChanged();
  TransportFXFlags = 0;
  MasterFadeFactor = 1.0f;
  if (TempoNudgeFactor != 1.0) {
    TempoNudgeFactor = 1.0;
    SetTempo(SongTempoMilli / 1000.0, false);  // samples per tick drop the nudge too
  }
}

void OfflineMarkerReached(const std::string& name) {
  ++OfflineMarkerCount;
  AddSliceMarker(name, "rgn ");
}

void OfflineSongEndReached() {
  ++OfflineSongEnds;
  SongEndReached();
}

}  // namespace kw
