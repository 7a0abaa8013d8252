#include "ui/main/MainFormServices.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundProcs.h"
#include "core/LFFIFO.h"
#include "song/Patterns.h"
#include "song/SongClock.h"

namespace kw {

std::recursive_mutex SongLock;
int32_t StepScrollVisibleSteps = 16;
bool ProjectLoading = false;
bool ProjectModified = false;

std::atomic<uint32_t> GUIUpdateFlags{(1u << 25) - 1};

void RequestGUIUpdate(int kind) {
  if (kind < 0 || kind > 24) return;
  uint32_t bit = 1u << kind;
  if (!(GUIUpdateFlags.fetch_and(~bit) & bit)) return;
  // Without a queue the request is not pending: the flag is set again.
  if (!PostMainThreadMsg(MainThreadMsg::GUIUpdate, kind, 0)) GUIUpdateFlags.fetch_or(bit);
}
void ChaseEventsAt(int32_t) {}
void ProcessMessageQueue() {}
void CommitPerformanceRecording() {}
void RepaintPatternSelector() {}
void SelectPattern(int pattern) { CurrentPattern = pattern; }
void PatSelectChange() {}
void UpdateStepScrollBar(int32_t visibleSteps) { StepScrollVisibleSteps = visibleSteps; }
void RepaintChannelRows() {}
void LayoutTimeDisplay() {}
void RepaintTimeLabel() {}
void UpdateSongPosSlider() {}
void RefreshSongPosSlider() {}

void SetTempo(double bpm, bool) {
  if (std::isnan(bpm)) return;
  SongTempo = std::clamp(bpm, kMinTempo, kMaxTempo);
  SongTempoMilli = static_cast<int32_t>(std::nearbyint(SongTempo * 1000));
  SamplesPerTick = MixingRate * 60.0 / (SongTempo * SongPPQ);
}

void ShowPPQInSettings(int32_t) {}
void SetTransportState(int state, int) { PlayState = state == 1 ? 1 : 0; }

bool IsPatternEmpty(int pattern, bool withName) {
  const TPatInfo& p = PatternTable[pattern];
  return p.Length <= 0 && p.Valid != 0 && (!withName || p.Name.empty());
}

void SetProjectModified(bool on) {
  ProjectModified = on;
  RequestGUIUpdate(7);
}

std::string UserDataFolder() { return std::string(); }
void WalkMainWindowEventIds(TEventProc) {}
void WalkMainAutomationView(TEventProc) {}
void RefreshMainWindow() {}

}  // namespace kw
