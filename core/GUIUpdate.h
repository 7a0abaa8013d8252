// Deferred refreshes of the GUI: any thread may ask for a refresh kind; at most one request
// per kind waits in the main thread's queue, and the GUI thread runs it. This is how the
// model and the engine ask the windows to show what changed: they never call a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace kw {

// The refresh kinds. 0 to 24 are the main window's deferred updates; the kinds from 25 on
// are the repaints the song model asks of the other windows, coalesced the same way.
enum class TRefresh : int32_t {
  None = 0,
  UnderrunLabel = 1,      // the Settings dialog's underrun count
  FormulaError = 2,       // hint: a mapping formula failed
  Unused3 = 3,
  RecentProjects = 4,     // the recent-projects menu
  BrowserPreview = 5,     // play or show the browser's current file
  AudioOutput = 6,        // re-open the audio output
  ProjectModified = 7,    // the song's modified state changed
  HostPosition = 8,       // apply the host's play state and position
  HostPlayState = 9,      // apply the host's play state
  HintText = 10,          // show the hint text set from another thread
  TimeDisplay = 11,       // the song-time display
  TempoLengths = 12,      // lengths that follow the tempo (playlist snaps, clips)
  Unused13 = 13,
  RecordingMerge = 14,    // merge what a recording pass recorded
  Browser = 15,           // the browser
  PlaylistMarker = 16,    // the playlist's position marker after a queued jump
  Multilink = 17,         // only coalesces the multilink message; never queued
  MixerRouting = 18,      // the mixer's effect slots, routing and latency
  PauseAtMarker = 19,     // the song paused at a marker
  BrowserPattern = 20,    // the browser shows the current pattern
  DelayedStart = 21,      // the transport's delayed start
  PlaylistTracks = 22,    // controller devices refresh playlist tracks
  ASIOLatencies = 23,     // re-read the multi-channel driver's latencies
  MixerNames = 24,        // the mixer's track list
  // Window repaints the song model asks for.
  PatternSelector = 25,   // the pattern selector
  ChannelRack = 26,       // the channel rack's rows, layout and step scroll bar
  SongPosSlider = 27,     // the song position slider's range and position
  MainWindow = 28,        // the main window as a whole
  EventEditors = 29,      // every event editor, the piano roll and the playlist
  ProjectBranch = 30,     // the browser's current-project branch
  BrowserHistory = 31,    // the browser's undo history branch
  MixerView = 32,         // the mixer window's strips
  SettingsPPQ = 33,       // the Settings dialog's PPQ selector
  QueuedQuestions = 34,   // message boxes asked from other threads (core/UserQuestions)
  RenderStatus = 35,      // a render to file began or ended: caption, task-bar progress, keep-awake
};
constexpr int32_t kGUIUpdateKinds = 36;

// Bit k set: no request of kind k is waiting.
extern std::atomic<uint64_t> GUIUpdateFlags;

// Queues kind for the GUI thread unless one is waiting already.
void RequestGUIUpdate(TRefresh kind);
// GUI thread only: runs the kind at once, through the same handler as a queued request.
void RequestGUIUpdateNow(TRefresh kind);
// On the GUI thread runs the kind at once; elsewhere requests it.
void RunOrRequestGUIUpdate(TRefresh kind);
// The GUI thread's handler of a kind (the main window's deferred update); runs it and re-arms
// the kind's flag. Without a handler the request is only re-armed.
using TDeferredUpdateHandler = void (*)(TRefresh kind);
void SetDeferredUpdateHandler(TDeferredUpdateHandler handler);
TDeferredUpdateHandler DeferredUpdateHandler();
// Runs a kind taken from the queue (out-of-range numbers are ignored).
void RunDeferredUpdate(int32_t kind);
// True when a request of kind is waiting.
bool GUIUpdatePending(TRefresh kind);

// While it lives, a request of the held kinds that this thread takes from the queue (a drain
// in the middle of a change) waits: it is asked again when the hold ends. A change made of many
// steps, each asking for the same refresh, then runs it once after the last step, not once
// per step over a model that is still changing.
class TGUIUpdateHold {
 public:
  explicit TGUIUpdateHold(std::initializer_list<TRefresh> kinds);
  ~TGUIUpdateHold();
  TGUIUpdateHold(const TGUIUpdateHold&) = delete;
  TGUIUpdateHold& operator=(const TGUIUpdateHold&) = delete;

 private:
  uint64_t fOuter;  // what the holds around this one hold
};

// The main window's refresh tick pauses while the engine rests and nothing waits for it; what
// gives it work again wakes it: a record posted to the main thread's queue, the engine
// leaving its rest, MIDI ports that came or went. The waker (installed by the main window)
// runs on the waking thread, once per pause, and only tells the GUI thread.
void SetRefreshTickWaker(void (*waker)());
bool RefreshTickWakerSet();
// GUI thread: the tick pauses (true) or runs again (false).
void SetRefreshTickPaused(bool paused);
bool RefreshTickPaused();
// Any thread: wakes a paused tick; one atomic read while it runs. Real-time code never calls
// the waker (the paused tick finds the work at its next slow run).
void WakeRefreshTick();

}  // namespace kw
