/*
 * Keeps at most one audio output open and routes device-specific work to the code of its kind.
 * gKind holds that kind; opening, closing, pausing and buffer or channel mapping branch on it.
 * OpenOutputDevice closes what is open, opens the selected list entry, sets the block length and
 * then starts the device. An offline render only covers gKind with okOffline in what OutputKind
 * reports. BeginRenderTiming and MeasureRenderLoad bracket one rendered buffer and must be called
 * in that order, since they share the start times.
 */
#include "engine/AudioOutput.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "audio/AudioMeter.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/SysTools.h"
#include "core/UserQuestions.h"
#include "engine/ASIOOutput.h"
#include "engine/DSOutput.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/HostDevice.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/MixerRouting.h"
#include "engine/OutputSettings.h"
#include "engine/RenderStep.h"
#include "engine/WAVMonitor.h"
#include "platform/AudioStream.h"
#include "core/MsgForm.h"

namespace kw {

TOutputSettings OutputSettings;
std::vector<TOutputInfo> OutputList;
int32_t SelectedOutput = -1;
std::vector<TSelectorItem> MixOutItems;
std::vector<TSelectorItem> MixInItems;
int32_t OutputEndPos = 0;
std::atomic<int32_t> UnderrunCount{0};
std::atomic<bool> MetersOn{false};
std::atomic<bool> ScopeRefreshDue{false};
std::atomic<int32_t> MasterClipFlags{0};
TAudioMeter OutputMeter;
int32_t TrackingMode = -1;
TOutputStamp OutputTimeStamp;
int32_t LoadMeasureOn = 0;
float RenderLoad = 0;
float OverloadThreshold = 0.95f;
int32_t ConfiguredAudioPriority = tpTimeCritical;
std::atomic<int32_t> AudioThreadPriority{tpTimeCritical};

namespace {

int32_t gKind = okClosed;
bool gOffline = false;

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Never null: SetRenderTimingCounter turns a null argument into SteadyNanos, so the timing code
// calls it unchecked.
std::atomic<TPerfCounter> gCounter{&SteadyNanos};
int64_t gPreviousStart = 0, gStart = 0;
// Guards the two totals below and not the start times above.
std::mutex gCPUStatsLock;
int64_t gWallTotal = 0, gBusyTotal = 0;

// The counted pause: the stream device stops its buffer, the multi-channel driver silences
// its outputs, the host device needs nothing (its blocks wait at the mixer lock).
void PauseOutput() {
  if (gKind == okOwnDevice) DSPause();
  else if (gKind == okMultiChannel) PauseASIO();
}

// Only the stream device has to be told to go on; the other kinds need no call here.
void ResumeOutput() {
  if (gKind == okOwnDevice) DSResume();
}

// A "(none)" entry, after a "-" when the list holds entries.
void AddNoneItem(std::vector<TSelectorItem>& items) {
  if (!items.empty()) items.push_back({"-", ""});
  items.push_back({"(none)", ""});
}

}  // namespace

void BuildOutputDeviceList() {
  OutputList.clear();
  BuildDSDeviceList();
  ListASIODevices();
  ListPluginDevice();
  // Returning here leaves out the two closing entries. OpenAudioOutput relies on that when hosted:
  // it takes the list's last entry for the host device.
  if (Hosted) return;
  TOutputInfo dash;
  dash.Name = "-";
  OutputList.push_back(dash);
  TOutputInfo none;
  none.Name = "(none)";
  OutputList.push_back(none);
}

int32_t FindOutput(int32_t kind, const std::string& name) {
  for (size_t i = 0; i < OutputList.size(); ++i)
    if (OutputList[i].Kind == kind && OutputList[i].Name == name) return static_cast<int32_t>(i);
  return -1;
}

// Entry 3 named "Speakers" gives "3Speakers", so two devices with the same name stay apart. An
// index of -1 clamps to 0 and gives the first entry's text.
std::string OutputDeviceName(int32_t index) {
  if (OutputList.empty()) return std::string();
  index = std::clamp(index, 0, static_cast<int32_t>(OutputList.size()) - 1);
  return std::to_string(index) + OutputList[static_cast<size_t>(index)].Name;
}

// The whole text must match, index included: a device stored as "3Speakers" that is now entry 4 is
// not found, and the first real device is taken instead.
int32_t ChooseOutput(const std::string& deviceName) {
  // "(none)" is a choice too: a user who wants no output keeps that across runs.
  for (size_t i = 0; i < OutputList.size(); ++i)
    if (!IsOutputHeading(OutputList[i]) && OutputDeviceName(static_cast<int32_t>(i)) == deviceName)
      return static_cast<int32_t>(i);
  // The header items and "(none)" are no device: the first device is the default one.
  for (size_t i = 0; i < OutputList.size(); ++i)
    if (OutputList[i].Kind != okClosed) return static_cast<int32_t>(i);
  return -1;
}

// The kind is closed before the box appears, so whatever asks for the output while the box is up
// finds none.
void ShowOutputError(const std::string& text) {
  gKind = okClosed;
  MsgBox("Error|" + text, MB_ICONHAND);
}

void OpenOutputDevice() {
  CloseOutputDevice();
  SetOutputPauseHandlers(&PauseOutput, &ResumeOutput);
  // A heavy load under the previous device may have left tpNormal here.
  AudioThreadPriority = ConfiguredAudioPriority;
  // Emptied before the device opens, so that the entries it offers come first and AddNoneItem
  // below can tell whether there are any.
  MixOutItems.clear();
  MixInItems.clear();
  OutputEndPos = SampleCounter;
  OutputTimeStamp = TOutputStamp{OutputEndPos, TimeGetTime()};
  const bool valid = SelectedOutput >= 0 && SelectedOutput < static_cast<int32_t>(OutputList.size());
  // Headings and "(none)" carry okClosed themselves, so choosing one ends in the default case just
  // as an index out of range does.
  gKind = valid ? OutputList[static_cast<size_t>(SelectedOutput)].Kind : okClosed;
  std::string error;
  switch (gKind) {
    case okOwnDevice:
      if (DSOpen(error)) {
        // The device has not been started yet, so no pause is asked for; reopen is true so that
        // its buffers are set up for the 1024 frames before the start.
        SetBufferLength(1024, true, false);
        DSStart();
      } else {
        ShowOutputError(error);
      }
      break;
    case okMultiChannel: {
      TWaitCursorScope wait;
      if (OpenASIODevice(error)) {
        SetBufferLength(1024, true, false);
        StartASIO();
      } else {
        ShowOutputError(error);
      }
      break;
    }
    case okHostDevice:
      if (OpenPluginDevice(error)) {
        SetBufferLength(1024, true, false);
        StartPluginDevice();
      } else {
        ShowOutputError(error);
      }
      break;
    default:
      gKind = okClosed;
  }
  // Placed after the switch because a failed open has set gKind back to okClosed, which makes the
  // mode -1.
  UpdateTrackingMode();
  AddNoneItem(MixInItems);
  AddNoneItem(MixOutItems);
  RequestGUIUpdate(TRefresh::MixerRouting);
}

void CloseOutputDevice() {
  SetupMonitor();
  switch (gKind) {
    case okOwnDevice:
      DSClose();
      break;
    case okMultiChannel:
      CloseASIODevice();
      break;
    case okHostDevice:
      ClosePluginDevice();
      break;
    default:
      break;
  }
  // Cleared only after the switch, which needs it to find the device to close; the tracking mode
  // is then derived from the closed state.
  gKind = okClosed;
  UpdateTrackingMode();
  TMixerLockScope lock;
  RebuildInputRoutingMap();
}

void OpenAudioOutput() {
  if (gKind != okClosed || !OutputSettings.AudioEnabled) return;
  // Inside a host the host's device is the one output there is.
  if (Hosted) {
    BuildOutputDeviceList();
    // Searching by kind as well as name means a last entry that is no host device gives -1, and
    // OpenOutputDevice then leaves the output closed.
    SelectedOutput = FindOutput(okHostDevice, OutputList.empty() ? "" : OutputList.back().Name);
  }
  OpenOutputDevice();
  // The plugins learn the new device's latency.
  if (gKind != okClosed) AllLatencyChanged();
  RequestGUIUpdate(TRefresh::MainWindow);
}

// A search from position 0 can match only the first character, so a dash further on in a device
// name does not make it a heading.
bool IsOutputHeading(const TOutputInfo& entry) { return entry.Name.rfind('-', 0) == 0; }

// Headings share the kind okClosed with "(none)", hence the extra heading test.
bool NoOutputChosen() {
  return SelectedOutput >= 0 && SelectedOutput < static_cast<int32_t>(OutputList.size()) &&
         OutputList[static_cast<size_t>(SelectedOutput)].Kind == okClosed &&
         !IsOutputHeading(OutputList[static_cast<size_t>(SelectedOutput)]);
}

void OpenAudioOutputOrNull() {
  OpenAudioOutput();
  if (gKind != okClosed || gOffline || Hosted || !OutputSettings.AudioEnabled || NoOutputChosen()) return;
  const int32_t chosen = SelectedOutput;
  for (size_t i = 0; i < OutputList.size(); ++i)
    if (OutputList[i].Kind == okOwnDevice && OutputList[i].Data[0] == sbNull) SelectedOutput = static_cast<int32_t>(i);
  // An unchanged selection means the null device itself failed or the list has none. No second
  // attempt is made then, and gKind stays closed, so no hint appears.
  if (SelectedOutput != chosen) OpenAudioOutput();
  if (gKind != okClosed)
    ShowHintBarText("The audio output could not be opened: the null device plays instead (no sound)");
}

void CloseAudioOutput() {
  if (gKind == okClosed || !OutputSettings.AudioEnabled) return;
  CloseOutputDevice();
  RequestGUIUpdate(TRefresh::MainWindow);
}

bool AudioOutputOpen() { return gKind != okClosed; }

// gKind keeps the real device's kind during an offline render, so pausing and closing still reach
// that device.
int32_t OutputKind() { return gOffline ? okOffline : gKind; }

// Negative latencies count as 0. A driver reporting 256 in and 512 out gives 768; during an
// offline render the answer is 0.
int32_t DeviceRoundTripLatency() {
  switch (OutputKind()) {
    case okMultiChannel:
      // A JACK graph may have changed its latencies since the driver last told of them.
      UpdateASIOLatencies();
      return std::max(ASIOInputLatency, 0) + std::max(DeviceOutputLatency.load(), 0);
    case okOwnDevice:
      return std::max(OutputSettings.BufferFrames, 0);
    default:
      return 0;
  }
}

void BeginOfflineOutput() { gOffline = true; }
void EndOfflineOutput() { gOffline = false; }

void ReopenOutputBuffers(bool keep) {
  switch (gKind) {
    case okOwnDevice:
      DSSetupStream(keep);
      break;
    case okMultiChannel:
      MapASIOChannels(false);
      break;
    case okHostDevice:
      MapPluginOutputs();
      break;
    default:
      break;
  }
  RebuildTrackSourceLists();
}

void RemapOutputTracks() {
  if (gKind == okMultiChannel) MapASIOChannels(true);
  else if (gKind == okHostDevice) MapPluginTracks();
}

// Call it for the tracks in ProcessingOrder, with first[] filled with -1 beforehand and each
// OutputTarget a valid index into it. With tracks 4, 7 and 9 on one pair, 4 is recorded and gets
// -1. The call for 7 makes 4 copy and returns 4; the call for 9 makes 4 copy, makes 7 add into 4,
// and returns 4. The hook of the track passed in is left to the caller.
int32_t ShareDevicePair(int32_t track, int32_t* first) {
  const int32_t p = FXTracks[track].OutputTarget;
  const int32_t sharer = first[p];
  if (sharer < 0) {
    first[p] = track;
    return -1;
  }
  for (int32_t u : ProcessingOrder) {
    if (u == track) break;
    if (FXTracks[u].OutputTarget != p) continue;
    FXTracks[u].PostProcess = u == sharer ? &CopyToOutputBuffer : &AddToOutputTrack;
    FXTracks[u].PostTarget = u == sharer ? -1 : sharer;
  }
  return sharer;
}

// With pause false the caller must see to it that nothing renders meanwhile, since the buffers are
// replaced here. A running multi-channel driver is stopped before the lock is taken and started
// again before it is released.
void SetBufferLength(int32_t frames, bool reopen, bool pause) {
  bool restart = false;
  if (pause) {
    if (reopen && gKind == okMultiChannel) {
      StopASIO();
      restart = true;
    }
    PauseOutputAndLock();
  }
  // Set first, because the buffers set up below are sized for the engine's current length.
  EngineBlockFrames = frames;
  if (reopen) ReopenOutputBuffers(false);
  ResizeEngineBuffers();
  SetupMonitor();
  // The plugins and the host object's scratch buffers follow, still under the pause.
  PluginsBufferLengthChanged(frames);
  if (pause) {
    if (restart) StartASIO();
    ResumeOutputAndUnlock();
  }
}

void CountUnderrun() {
  // Relaxed order is enough, since the count stands alone and publishes no other data.
  UnderrunCount.fetch_add(1, std::memory_order_relaxed);
  RequestGUIUpdate(TRefresh::UnderrunLabel);
}

void ResetUnderruns() {
  UnderrunCount.store(0, std::memory_order_relaxed);
  RequestGUIUpdate(TRefresh::UnderrunLabel);
}

// Must run after each change of gKind. For a stream device a setting of 0 becomes mode 3; other
// settings pass through unchanged.
void UpdateTrackingMode() {
  if (gKind == okClosed) TrackingMode = -1;
  else if (gKind == okOwnDevice) TrackingMode = OutputSettings.PBTrackingMode == 0 ? 3 : OutputSettings.PBTrackingMode;
  else TrackingMode = OutputSettings.PBTrackingMode;
}

void SetRenderTimingCounter(TPerfCounter counter) { gCounter = counter ? counter : &SteadyNanos; }

void BeginRenderTiming() {
  if (LoadMeasureOn < 0) return;
  gPreviousStart = gStart;
  gStart = gCounter.load()();
}

void MeasureRenderLoad() {
  if (LoadMeasureOn < 0) return;
  const int64_t end = gCounter.load()();
  const int64_t period = gStart - gPreviousStart;
  const int64_t busy = end - gStart;
  // With starts 10 ms apart and 9.6 ms of rendering the load is 0.96, above the 0.95 threshold, so
  // the priority drops to tpNormal; at 9 ms it is 0.9 and the configured priority returns. A
  // period of zero or less counts as a full load of 1.
  RenderLoad = period > 0 ? static_cast<float>(static_cast<double>(busy) / static_cast<double>(period)) : 1.0f;
  AudioThreadPriority = RenderLoad > OverloadThreshold ? tpNormal : ConfiguredAudioPriority;
  std::lock_guard<std::mutex> lock(gCPUStatsLock);
  gWallTotal += period;
  gBusyTotal += busy;
}

void ReadRenderTotals(int64_t& wall, int64_t& busy) {
  // Both totals are read under one lock, so they belong to the same set of measured buffers.
  std::lock_guard<std::mutex> lock(gCPUStatsLock);
  wall = gWallTotal;
  busy = gBusyTotal;
}

void UpdateOutputMeters(int32_t frames, int32_t clipFlags) {
  if (!MetersOn.load(std::memory_order_relaxed) || !MixBufferBase) return;
  // A block longer than the master buffer is cut, so the meter and the monitor do not read past
  // its end.
  frames = std::min(frames, MasterBufferFrames());
  ProcessAudioMeter(OutputMeter, MixBufferBase, frames);
  // Marks add up: bit 0 from one block and bit 1 from a later one leave 3 until they are cleared.
  if (clipFlags) MasterClipFlags.fetch_or(clipFlags, std::memory_order_relaxed);
  if (Monitor && Monitor->Add(MixBufferBase, frames)) ScopeRefreshDue.store(true, std::memory_order_relaxed);
}

// The limit lies 5760000 frames below the int32 maximum, two minutes at 48 kHz, so this has to be
// called well within that time. All positions move by the same amount, which keeps the distances
// between them: 2141724000 and 2141725024 become 353 and 1377, still 1024 apart. A position that
// was still below the limit turns negative.
void WrapRenderCounters() {
  if (SampleCounter < kRenderWrapFrames) return;
  // Counters wrap round as unsigned numbers elsewhere too: folding never overflows.
  auto fold = [](int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(kRenderWrapFrames)); };
  fold(SampleCounter);
  fold(OutputEndPos);
  fold(OutputTimeStamp.Frames);
  fold(NextTickFrame);
  fold(BlockStartPos);
  TickSampleOrigin -= kRenderWrapFrames;
  NextTickPos -= kRenderWrapFrames;
  PrevTickPos -= kRenderWrapFrames;
}

}  // namespace kw
