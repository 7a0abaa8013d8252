// The main window's refresh tick on the animation timer, its deferred updates and the drain
// of the main thread's queue.
#include "ui/main/TarlomixMainForm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "core/SysTools.h"
#include "engine/DSPPlugin.h"
#include "engine/DelayCompensation.h"
#include "engine/ASIOOutput.h"
#include "engine/AudioOutput.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineRest.h"
#include "engine/EngineServices.h"
#include "engine/GlobalTransport.h"
#include "engine/MixVoice.h"
#include "engine/OfflineRender.h"
#include "engine/PerformanceMode.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/WinTools.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIInDevice.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "platform/MemoryStatus.h"
#include "song/EventIDs.h"
#include "song/LiveRec.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "ui/browser/SampleListForm.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/KwHintBarForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/TimePanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/settings/SettingsForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/StepSeqForm.h"
#include "ui/rack/PluginForm.h"

namespace kw {

namespace {

// The song position of a resynchronization the host asked for, shown with the next host
// position refresh; kNoResyncHint when none waits.
constexpr int32_t kNoResyncHint = INT32_MIN;
std::atomic<int32_t> gResyncHintTicks{kNoResyncHint};
}  // namespace

void RequestResyncHint(int32_t ticks) { gResyncHintTicks = ticks == kNoResyncHint ? ticks + 1 : ticks; }

void TTarlomixMainForm::DoDeferredUpdate(TRefresh kind) {
  switch (kind) {
    case TRefresh::AudioOutput: {
      // A render to a file holds the output closed and reopens it when it ends.
      if (RenderingToFile) break;
      // Re-opened in one hold of the lock: no host block finds the device closed.
      TMixerLockScope lock;
      CloseAudioOutput();
      OpenAudioOutput();
      break;
    }
    case TRefresh::ASIOLatencies:
      UpdateASIOLatencies();
      break;
    case TRefresh::HostPosition: {
      TMixerLockScope lock;
      bool wasStopped = PlayState == 0;
      StoredSongPos = HostPosTicks;  // where a start from a stop begins
      bool changed = ApplyHostPlayState(HostValue);
      // A start from a stop already began there. Otherwise the song moves as any position
      // change moves it: on a whole tick the next tick plays that tick, the patterns under it
      // start again and the tick clock follows the host's timeline, with no notes cut.
      if (!(changed && wasStopped && PlayState != 0)) SetSongPosition(7, HostPosTicks);
      const int32_t resync = gResyncHintTicks.exchange(kNoResyncHint);
      if (resync != kNoResyncHint) ShowHintText("Resynchronizing to " + FormatSongPosition(resync, 384, false));
      break;
    }
    case TRefresh::HostPlayState:
      ApplyHostPlayState(HostValue);
      break;
    case TRefresh::RenderStatus:
      ShowRenderStatus();
      break;
    case TRefresh::HintText: {
      std::string text;
      if (TakeHintBarText(text)) ShowHintText(text);
      break;
    }
    case TRefresh::ProjectModified:
      // The controllers show the state again; the autosave timer runs while modified.
      MarkTransportStateDirty();
      RearmAutoSaveTimer();
      break;
    case TRefresh::FormulaError:
      ShowHintText("^hError while executing a mapping formula");
      break;
    case TRefresh::TempoLengths:
      // The tempo wheel shows the tempo; the channel clips' lengths follow the tempo.
      ShowTempoSelector();
      RefreshChannelClipLengths();
      break;
    case TRefresh::RecordingMerge:
      // The record buttons' state follows with the transport's recording controls.
      MergeRecordedEvents();
      break;
    case TRefresh::PauseAtMarker:
      // Paused where the marker stopped the song; the position request is that place.
      SetTransportState(2, 2);
      if (PausePosition >= 0) SetSongPosition(8, PausePosition);
      break;
    case TRefresh::DelayedStart:
      // Another thread's input ended a wait for input: the song starts here, on this thread.
      StartOnInputTriggered();
      break;
    case TRefresh::PlaylistTracks:
      BroadcastTracksChanged(1, kPlaylistTracks - 1);
      break;
    case TRefresh::SongPosSlider:
      UpdateSongPosSlider();
      ShowSongPosOnSlider();
      break;
    case TRefresh::RecentProjects:
      RebuildRecentProjectsMenu();
      break;
    case TRefresh::EventEditors:
      RefreshEditorsFromSong();
      break;
    case TRefresh::PatternSelector:
      ShowPatSelect();
      break;
    case TRefresh::TimeDisplay:
      RefreshTimeLabel();
      break;
    case TRefresh::SettingsPPQ:
      if (MIDIForm) MIDIForm->ShowProjectValues();
      break;
    case TRefresh::BrowserPreview:
      if (SampleListForm) SampleListForm->PreviewFocused();
      break;
    case TRefresh::Browser:
      if (SampleListForm && SampleListForm->TreeBuilt) SampleListForm->Reread();
      // The favourite plugin lists follow the plugin database on disk.
      if (PluginMenus) PluginMenus->RebuildPluginDatabaseMenus();
      break;
    case TRefresh::MixerRouting:
      // Automatic compensation follows every change of plugins, slots and routes.
      SetupDelayCompensation(false, false);
      RefreshMixerWindow(kind);
      break;
    case TRefresh::MixerNames:
    case TRefresh::MixerView:
      RefreshMixerWindow(kind);
      break;
    case TRefresh::ChannelRack:
      RefreshChannelRack();
      break;
    case TRefresh::UnderrunLabel:
      if (MIDIForm) MIDIForm->UpdateUnderrunLabel();
      break;
    case TRefresh::BrowserPattern:
      ShowInProjectBrowser(-1);
      break;
    case TRefresh::ProjectBranch:
      if (SampleListForm) SampleListForm->RefreshProjectBranch();
      break;
    case TRefresh::BrowserHistory:
      if (SampleListForm) SampleListForm->RefreshHistoryNode();
      break;
    // Kinds whose windows do not exist yet; each names the window that performs it:
    // MainWindow the main window's tool bars; PlaylistMarker the playlist's clip lanes;
    // Until then a request of theirs only re-arms its kind.
    default:
      break;
  }
}

void TTarlomixMainForm::ProcessMessageQueue() {
  DrainMainThreadQueue([this](const TLFFIFOMsg& m) { HandleQueueRecord(m.Msg, m.Param1, m.Param2); });
}

void TTarlomixMainForm::HandleQueueRecord(int32_t type, int32_t param1, int32_t param2) {
  auto markActive = [](std::vector<TActivity>& list, int32_t number) {
    for (auto& a : list)
      if (a.Number == number) {
        a.Level = 1.0f;
        return;
      }
    list.push_back({number, 1.0f});
  };
  switch (type) {
    case MainThreadMsg::GUIUpdate: RunDeferredUpdate(param1); break;
    case MainThreadMsg::NoteOnOff: ShowKeyboardNote(param1, param2); break;
    case MainThreadMsg::SampleRate: ApplyHostSampleRate(param2); break;
    case MainThreadMsg::LinkNotice: ShowMultilinkNotice(param1, param2); break;
    case MainThreadMsg::DebugLog:
      ++DebugPageRefreshes;
      if (MIDIForm) MIDIForm->RefreshDebugPage();
      break;
    case MainThreadMsg::EventValue: ProcessEventValue(param1, 0, REC_ReadBack | REC_PassOn | REC_SetControl); break;
    case MainThreadMsg::PatternActive: markActive(PatternActivity, param1); break;
    case MainThreadMsg::TrackActive: markActive(TrackActivity, param1); break;
    case MainThreadMsg::TransportCommand: RunPostedTransportCommand(param1, param2); break;
    case MainThreadMsg::PatternNode:
      // A whole rebuild that waits covers the pattern too.
      if (SampleListForm && !GUIUpdatePending(TRefresh::ProjectBranch)) SampleListForm->RefreshPatternNode(param1);
      break;
    default: break;  // type 3 is not used; unknown types are skipped
  }
}

void TTarlomixMainForm::ShowKeyboardNote(int32_t channel, int32_t note) {
  // The channel's plugin window and the piano roll show it on their keyboards once they
  // exist; until then the main window keeps the last one.
  KeyboardNoteChannel = channel;
  KeyboardNote = note;
}

void TTarlomixMainForm::ApplyHostSampleRate(int32_t rate) {
  if (rate <= 0 || rate == MixingRate) return;
  TMixerLockScope lock;
  SetMixingRate(rate);
  // The tempo again, so that the samples per tick (and the timings counted in them) follow
  // the new rate; the song keeps its place in the current tick.
  SetTempo(SongTempo, true);
  // The host's rate is shown; the project stays (the host changed the rate, not the user).
  if (MIDIForm) MIDIForm->ShowCurrentSampleRate();
}

namespace {

// The step the animation timer calls.
void RunMainFormTick(void* form) { static_cast<TTarlomixMainForm*>(form)->GUITick(); }

// The main window whose paused tick a wake-up reaches, and the wake-up: a timer message of
// the tick's timer, posted from whichever thread woke it.
std::atomic<HWND> gTickWindow{0};
void PostRefreshTickWake() {
  if (HWND wnd = gTickWindow.load()) PostMessage(wnd, WM_TIMER, kRefreshTickTimerId, 0);
}

int32_t TickNearestInt(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

// Lets each light fall towards its target, the target follow the voices, and a light that
// went out leave the list; from the last entry to the first, so removing keeps the order.
template <class TPlaying>
void FallActivityLights(std::vector<TTarlomixMainForm::TActivity>& list, float step, TPlaying playing) {
  for (size_t i = list.size(); i-- > 0;) {
    TTarlomixMainForm::TActivity& a = list[i];
    // Whether it still plays first: a tick that makes up many late steps must not let a
    // light of a playing track fall past its half and vanish.
    a.Target = playing(a.Number) ? 0.5f : 0.0f;
    a.Level = std::max(a.Target, a.Level - step);
    if (a.Level <= 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

void TGUITickState::SetInterval(int32_t ms) {
  ms = std::max(std::abs(ms), 1);
  if (ms == IntervalMs) return;
  IntervalMs = ms;
  PumpPeriod = std::max(TickNearestInt(48.0 / ms), 1);
  FallStep = static_cast<float>(ms * 0.005);
}

void TTarlomixMainForm::GUITick() {
  // Ticks that came while the GUI thread was busy are made up in the lights and the fade.
  const int32_t steps = std::max(AnimTimerPendingSteps(), 1);
  Tick.SetInterval(GetAnimTimerInterval());
  // Paints and the controllers' output are due every 48 ms of ticks.
  if (++Tick.TickCount >= Tick.PumpPeriod) Tick.PumpDue = true;
  // The song position while playing: the time display's numbers and the song position
  // slider follow it (the label repaints with the refresh kind the update asks for), and so do
  // the editors' play lines. The channel rack's step indicator follows it once that window exists.
  if (PlayState == 1) {
    const double position = GetSongPosF();
    Tick.PlayPosition = TickNearestInt(position);
    ShowSongPosOnSlider();
    UpdateTimeDisplay();
    SetPlayPositionInEditors(position);
  } else if (Tick.LinesPlayState != PlayState) {
    // Once stopped, the editors' lines take the stopped look where the song now stands.
    SetPlayPositionInEditors(GetSongPosF());
  }
  Tick.LinesPlayState = PlayState;
  // The mixer's meters read what the audio thread stored.
  if (FXForm) FXForm->RefreshView();
  // The channel windows' controls show what automation and controllers set.
  SyncPluginFormControls();
  // The queue, after the host's MIDI queued from its threads reached its device.
  if (PluginInDevice) PluginInDevice->DeliverQueued();
  ProcessMessageQueue();
  // Performance mode: the launched clips show their progress, and what the player recorded
  // of the launches goes into the playlist.
  if (PerformanceMode) {
    if (UpdateLiveProgress() && PlaylistForm && PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->Invalidate();
    CommitLiveRecording();
  }
  // Every tick: a new project or the scrub switches the mode off without the mode switch.
  UpdateLiveTools();
  // The master scope shows the monitor's data once the main window's tool bars exist.
  // The channel rack's activity lights are its own: it lets them fall when it exists.
  // The pattern and playlist track lights: held at half while voices play.
  const float fall = Tick.FallStep * static_cast<float>(steps);
  FallActivityLights(PatternActivity, fall, [](int32_t n) {
    return n >= 0 && n < kPatternSlots && PatternTable[n].Play.PlayCount.load(std::memory_order_relaxed) > 0;
  });
  FallActivityLights(TrackActivity, fall, [](int32_t n) {
    return n >= 0 && n < kPlaylistTracks && PlaylistTrackPlay[n].PlayCount.load(std::memory_order_relaxed) > 0;
  });
  // The MIDI input light goes out when its countdown ends.
  if (MIDIInLED.Countdown > 0 && --MIDIInLED.Countdown == 0) {
    MIDIInLED.Tag = 0;
    ModelHooks().RepaintMIDIInLED();
  }
  // The MIDI sync mode comes with the MIDI clock output's sync.
  ShowMIDISyncBeat();
  // The meters, every meter period.
  if (Tick.MeterCountdown >= 0) {
    if (Tick.MeterCountdown > 0) {
      --Tick.MeterCountdown;
    } else {
      UpdateMeters(Tick);
      ShowMeters();
      Tick.MeterCountdown = std::max(0, MainSwitches.CPUMeterSpeed * 48 / Tick.IntervalMs - 1);
    }
  }
  // The floating hint bar's fade.
  HintBarTick(Tick.IntervalMs * steps);
  // Plugins that asked for idle calls (their editors' own animation and housekeeping) get them here.
  IdleAllPlugins();
  // Plugins release their interfaces where they are: none defers it to this thread. The
  // MIDI device lists are checked again when ports came or went.
  MIDIRefreshTimerPoll(TimeGetTime());
  // Nothing left to do: the tick pauses until something wakes it.
  if (GUITickIdle()) PauseGUITick();
  // Every 48 ms: the controllers' periodic output and the waiting paints.
  // The pump comes last and nothing of the window is touched after it: a call sent from
  // another thread runs inside it, and a host's release ends the window there.
  const bool pump = Tick.PumpDue;
  Tick.PumpDue = false;
  if (IdleRedrawCounter >= 0) IdleRedrawCounter = ForceRefreshes ? 1 : 0;
  if (pump) {
    Tick.TickCount = 0;
    ControllerTimerPass();
    ProcessPaintMessages(64);
  }
}

void TTarlomixMainForm::EnableGUITick(bool on) {
  // Once the program is closing, asking for the tick removes it: nothing may tick a window
  // that is going away.
  const TObjectProc step{RunMainFormTick, this};
  if (Tick.Paused) {
    KillTimer(Handle(), kRefreshTickTimerId);
    Tick.Paused = false;
    SetRefreshTickPaused(false);
  }
  if (on && !ShuttingDown) {
    gTickWindow = Handle();
    SetRefreshTickWaker(&PostRefreshTickWake);
    if (!Tick.Registered) Tick.Registered = AnimTimerAdd(false, step);
  } else if (Tick.Registered) {
    AnimTimerRemove(step);
    Tick.Registered = false;
  }
}

bool TTarlomixMainForm::GUITickIdle() const {
  // Hosted the host's blocks drive the engine, which never rests.
  return !Hosted && PlayState == 0 && EngineResting() && !MainThreadQueueHasUnread() && PatternActivity.empty() &&
         TrackActivity.empty() && MIDIInLED.Countdown <= 0 && !(KwHintBarForm && KwHintBarForm->Visible()) &&
         !MIDIRefreshTimerEnabled() && FeedbackInDevices.empty() && IdleHolders.empty();
}

void TTarlomixMainForm::PauseGUITick() {
  // Paused first, then looked at again: work posted between the two finds the pause and
  // wakes it, work posted before is seen here.
  SetRefreshTickPaused(true);
  if (!GUITickIdle()) {
    SetRefreshTickPaused(false);
    return;
  }
  if (Tick.Paused) return;
  AnimTimerRemove(TObjectProc{RunMainFormTick, this});
  Tick.Registered = false;
  Tick.Paused = true;
  // The meters keep their period; without them a slow look now and then.
  const int32_t period = Tick.MeterCountdown >= 0 ? std::max(MainSwitches.CPUMeterSpeed * 48, 100) : 1000;
  SetTimer(Handle(), kRefreshTickTimerId, static_cast<uint32_t>(period), nullptr);
}

void TTarlomixMainForm::RefreshTickTimer() {
  if (!Tick.Paused) return;
  if (RefreshTickPaused()) {
    // The meters' period: they refresh, and the tick looks once whether it stays paused.
    if (Tick.MeterCountdown > 0) Tick.MeterCountdown = 0;
    GUITick();
    if (GUITickIdle()) return;
  }
  // Woken: back on the animation timer, and one tick at once (which may pause again when
  // what woke it is done with).
  KillTimer(Handle(), kRefreshTickTimerId);
  Tick.Paused = false;
  SetRefreshTickPaused(false);
  Tick.Registered = AnimTimerAdd(false, TObjectProc{RunMainFormTick, this});
  GUITick();
}

void UpdateMeters(TGUITickState& tick) {
  // The load of this period from the engine's running totals.
  int64_t wall = 0, busy = 0;
  ReadRenderTotals(wall, busy);
  const int64_t elapsed = wall - tick.LastWall, worked = busy - tick.LastBusy;
  tick.LastWall = wall;
  tick.LastBusy = busy;
  tick.Load = elapsed > 0 ? float(double(worked) / double(elapsed)) : 0.0f;
  {
    // The voices change under the mixer lock while a block renders.
    TMixerLockScope lock;
    tick.PlayingVoices = ActiveVoiceCount;
  }
  TMemoryStatus memory;
  if (!ReadMemoryStatus(memory)) return;
  if (memory.TotalMB == tick.MemTotalMB && memory.UsedMB == tick.MemUsedMB) return;
  tick.MemTotalMB = memory.TotalMB;
  tick.MemUsedMB = memory.UsedMB;
  tick.MemText = std::to_string(MainSwitches.ShowAvailMem ? memory.AvailableMB() : memory.UsedMB) + " MB";
}

}  // namespace kw
