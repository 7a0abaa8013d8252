#include "song/ModelHooks.h"

#include <atomic>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "engine/MIDIThread.h"
#include "engine/PLVoice.h"
#include "engine/RenderStep.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"

namespace kw {

namespace {
TModelHooks gDefaults;
std::atomic<TModelHooks*> gHooks{&gDefaults};
}  // namespace

void TModelHooks::SelectPattern(int pattern) { CurrentPattern = pattern; }

void TModelHooks::SetPlayMode(int32_t mode, int32_t) { SongMode = mode != 0 ? 1 : 0; }

void TModelHooks::SetSongPosition(int32_t, double ticks) {
  StoredSongPos = ticks;
  ResetMIDIClock(RoundClampInt32(ticks), 0);
  if (SongMode == 1) SendSongPositionPointer();
}

void TModelHooks::SetTransportState(int32_t state, int32_t) {
  // A stop while stopped gives the plain tempo back.
  if (state == 0 && PlayState == 0 && TempoNudgeFactor != 1.0) {
    TempoNudgeFactor = 1.0;
    SetTempo(SongTempoMilli / 1000.0, false);
  }
  if (state != 1 && PlayState != 0) StopMIDIThread();
  TMixerLockScope lock;
  if (state == 1 && PlayState == 0) {
    BeginSongPlayback(static_cast<int32_t>(StoredSongPos));
    PlayState = 1;
    ResetMIDIClock(static_cast<int32_t>(StoredSongPos), 0);
    StartMIDIThread();
  } else if (state != 1 && PlayState != 0) {
    StopPlayback();
    ClearPLVoices();
  }
}

int32_t TModelHooks::PlaylistSnapTicks() { return TicksPerStep; }

bool TModelHooks::PlayButtonDown() { return PlayState != 0; }

void TModelHooks::ShowSongPositionHint() { ShowHintBarText(FormatSongPosition(GetSongPos(), TicksPerBar, false)); }

void TModelHooks::ShowProgressHint(const std::string& text, int32_t, int32_t) { ShowHintBarText(text); }

int32_t TModelHooks::PianoRollSnapSizeTicks() { return TicksPerStep; }

TModelHooks& ModelHooks() { return *gHooks.load(); }

TModelHooks* SetModelHooks(TModelHooks* hooks) {
  TModelHooks* previous = gHooks.exchange(hooks ? hooks : &gDefaults);
  return previous == &gDefaults ? nullptr : previous;
}

int32_t QuantizeToMainSnap(int32_t tick) {
  const int32_t g = ModelHooks().MainSnapTicks();
  if (g <= 1) return tick;
  const int32_t r = ((tick % g) + g) % g;
  return r * 2 >= g ? tick - r + g : tick - r;
}

}  // namespace kw
