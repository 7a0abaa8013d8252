/*
 * Carries out the default hook calls through the transport, the playlist and the hint bar, and
 * keeps the one pointer by which the hooks are reached. That pointer starts at a static default
 * object and is swapped atomically, so ModelHooks() has an object to return before anything is
 * installed. Some defaults call other virtual members, such as AskSaveChanges and
 * PlaceClipOnMatchingTrack, so a subclass can replace that step alone and keep the rest of the
 * flow.
 */
#include "song/ModelHooks.h"

#include <atomic>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "engine/MIDIThread.h"
#include "engine/MixThread.h"
#include "engine/PLVoice.h"
#include "engine/PerformanceMode.h"
#include "engine/PublicChannel.h"
#include "engine/RecordedClip.h"
#include "engine/RenderStep.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "engine/TempoTapper.h"
#include "song/PLRecChannel.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"

namespace kw {

namespace {
TModelHooks gDefaults;
std::atomic<TModelHooks*> gHooks{&gDefaults};
}  // namespace

void TModelHooks::SelectPattern(int pattern) { SetCurrentPattern(pattern); }


// The kw:: prefix is needed: inside the class the bare name finds this method and would recurse.
bool TModelHooks::DisarmRecording() { return kw::DisarmRecording(); }

void TModelHooks::CreateRecordedClip(int32_t track, const std::string& fileName, int32_t position, bool muted) {
  TPublicChannel* channel = AddRecordedClipChannel(track, fileName);
  if (!channel) return;
  const int32_t reference = channel->HolderID() + static_cast<int32_t>(kClipRefLow);
  const int32_t index = PlaceClipOnMatchingTrack(reference, position);
  if (index < 0 || !muted || !SongPlaylist) return;
  TSongLockScope song;
  // The clip was placed before the lock was taken, so its index and reference are checked again
  // before the mute flag is set.
  if (index >= SongPlaylist->Count) return;
  auto* clip = reinterpret_cast<TPLEvent*>(SongPlaylist->GetEventAtPos(index));
  if (clip->Id() == reference) clip->FlagsByte |= kNoteMuted;
}

bool TModelHooks::OpenNewProjectForImport() {
  if (AskSaveChanges() == 2) return false;
  TPauseOutputScope paused;
  return LoadEmptyProject();
}

void TModelHooks::SetMetronome(bool on) { MetronomeOn = on; }

void TModelHooks::TempoTap() { TapTempo(PlayState != 0 ? ttApply | ttHint | ttResync | ttMute : ttClick | ttApply | ttHint | ttResync | ttMute); }

int32_t TModelHooks::PlaylistSnapTicks() { return TicksPerStep; }

bool TModelHooks::PlayButtonDown() { return PlayState != 0; }

void TModelHooks::ShowSongPositionHint() { ShowHintBarText(FormatSongPosition(GetSongPos(), TicksPerBar, false)); }

void TModelHooks::ShowProgressHint(const std::string& text, int32_t, int32_t) { ShowHintBarText(text); }

int32_t TModelHooks::PianoRollSnapSizeTicks() { return TicksPerStep; }

TModelHooks& ModelHooks() { return *gHooks.load(); }

TModelHooks* SetModelHooks(TModelHooks* hooks) {
  // Null stands for the defaults in both directions, so passing the returned value back restores
  // the previous hooks.
  TModelHooks* previous = gHooks.exchange(hooks ? hooks : &gDefaults);
  return previous == &gDefaults ? nullptr : previous;
}

int32_t QuantizeToMainSnap(int32_t tick) {
  const int32_t g = ModelHooks().MainSnapTicks();
  if (g <= 1) return tick;
  // The second modulo keeps the remainder in 0..g-1 for negative ticks too. With g = 24, tick 36
  // has r = 12 and goes up to 48, while -5 has r = 19 and goes to 0.
  const int32_t r = ((tick % g) + g) % g;
  return r * 2 >= g ? tick - r + g : tick - r;
}

void TModelHooks::TriggerLiveClip(int32_t track, int32_t clip, int32_t flags, double value) {
  kw::TriggerLiveClip(track, clip, flags, value);
}

}  // namespace kw
