/*
 * Connects mixer tracks to driver channels and renders when the driver asks for a buffer. Opening
 * reads the channels and builds the lists, a full mapping then creates buffers for the channels in
 * use, and starting chooses between a render thread and rendering inside the callback. For each
 * rendered buffer the tracks' positions are set to its start, and the track hooks move them on as
 * they convert. Buffer entries and their type records are parallel lists, and two events pass work
 * between the callback and the thread. Stopping has to come before the buffers, the driver and the
 * events are released.
 */
#include "engine/ASIOOutput.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/SoundProcs.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/RealtimeScope.h"
#include "core/SysTools.h"
#include "core/UserQuestions.h"
#include "engine/ASIOConvert.h"
#include "engine/EngineRest.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/MixerRouting.h"
#include "engine/MixerThread.h"
#include "engine/OutputSettings.h"
#include "engine/RenderStep.h"
#include "platform/EventHandle.h"
#include "platform/MessageBox.h"
#include "song/SongClock.h"

namespace kw {

std::vector<TValidAsioChannel> ValidASIOOutputs;
std::vector<TValidAsioChannel> ValidASIOInputs;
TAsioDetails ASIOChannelDetails;
// An index into this list is the entry number that tracks keep in OutputChannel and InputChannels.
// gProps runs parallel to it, so the two are filled and cleared together.
std::vector<TDriverBufferInfo> ASIOBufferInfos;
std::vector<TDriverClockSource> ASIOClockSources;
int32_t ASIOBufferFrames = -1;
int32_t ASIOPreferredFrames = 0;
int32_t ASIOTimeout = 0;
bool ASIOTripleBuffer = false;
int32_t ASIOInputLatency = 0;
std::atomic<int32_t> ASIOClipFlags{0};
std::vector<int32_t> ASIOOutputTracks;
std::vector<int32_t> ASIOInputTracks;

namespace {

// One streamed channel's type and, with triple buffering, the buffer of our own.
struct TAsioProp {
  int32_t Type = 0;
  int32_t Bytes = 0;
  std::vector<uint8_t> Own;
  bool IsInteger = true;
};

class TMixerThread_ASIO : public TMixerThread {
 protected:
  void Execute() override;
};

std::unique_ptr<TMultiChannelDriver> gDriver;
std::string gDriverName;
std::vector<TAsioProp> gProps;
// The buffer switch sets gRenderEvent to ask for a buffer; the render thread sets gDoneEvent once
// the samples are written.
TEventHandle gRenderEvent = kNoEvent, gDoneEvent = kNoEvent;
std::unique_ptr<TMixerThread_ASIO> gThread;
// Read and cleared under the mixer lock, so once StopASIO has cleared it no render inside the
// callback is under way or can begin.
std::atomic<bool> gCallbackRunning{false};
std::atomic<bool> gCallbackStop{false};  // the driver is being stopped: the switch gives up the lock
std::atomic<int32_t> gHalf{0};
bool gFirstIsInteger = false;
// Per track: the current write (or read) positions in the streamed buffers.
uint8_t* gOut[kMixerTrackCount][2] = {};
const uint8_t* gIn[kMixerTrackCount][2] = {};

// The rate passed to the second callback is ignored, because UpdateASIOTimeout asks the driver for
// its current rate.
const TDriverCallbacks kCallbacks = {&ASIOBufferSwitch, [](double) { UpdateASIOTimeout(); }, &ASIOMessage,
                                     &ASIOBufferSwitchTimeInfo, [] { CountUnderrun(); }};

// Direction is part of the key because outputs and inputs are both numbered from 0. The result is
// -1 when the channel has no buffer.
int32_t EntryIndex(bool input, int32_t channel) {
  for (size_t i = 0; i < ASIOBufferInfos.size(); ++i)
    if ((ASIOBufferInfos[i].IsInput != 0) == input && ASIOBufferInfos[i].Channel == channel) return static_cast<int32_t>(i);
  return -1;
}

// With triple buffering the half makes no difference: tracks work in our own memory, and
// CopyOwnBuffers deals with the driver's halves.
uint8_t* EntryMemory(int32_t entry, int32_t half) {
  if (entry < 0 || entry >= static_cast<int32_t>(ASIOBufferInfos.size())) return nullptr;
  if (ASIOTripleBuffer) return gProps[static_cast<size_t>(entry)].Own.data();
  return static_cast<uint8_t*>(ASIOBufferInfos[static_cast<size_t>(entry)].Buffers[half]);
}

// The tracks' positions at the start of this buffer.
void PointASIOTracks() {
  const int32_t half = gHalf.load();
  for (int32_t t : ASIOOutputTracks) {
    // MapOutputs appends the two channels of a pair one after the other, so the right side is the
    // entry after the left.
    gOut[t][0] = EntryMemory(FXTracks[t].OutputChannel, half);
    gOut[t][1] = EntryMemory(FXTracks[t].OutputChannel + 1, half);
  }
  for (int32_t t : ASIOInputTracks) {
    const std::vector<int32_t>& in = FXTracks[t].InputChannels;
    for (size_t i = 0; i < 2; ++i) gIn[t][i] = i < in.size() ? EntryMemory(in[i], half) : nullptr;
  }
}

// Set when the engine lay down, cleared by the first buffer rendered after: a stopped song's
// tick clock then starts on that buffer's first frame, as a resting stream's does.
std::atomic<bool> gRested{false};

// Steps 2 to 4 of a buffer: the counters, the tracks' positions, the render.
void RenderASIOBuffer() {
  if (gRested.exchange(false) && PlayState == 0) StartTickClockNow();
  // The end position moves before the render because RenderSongBlock is given the position where
  // this buffer ends.
  OutputEndPos += EngineBlockFrames;
  WrapRenderCounters();
  PointASIOTracks();
  ASIOClipFlags = 0;
  BeginRenderTiming();
  RenderSongBlock(OutputEndPos);
}

// Under the mixer lock, after a render: the meters, the rest count, and the rest itself once
// the engine has been quiet long enough (the driver's next buffers are then answered with
// silence without a render, see ASIOBufferSwitchTimeInfo).
void FinishASIOBuffer() {
  UpdateOutputMeters(EngineBlockFrames, ASIOClipFlags);
  const bool whole = MixBufferBase && EngineBlockFrames <= MasterBufferFrames();
  // The count is handed the rendered mix, so it must come before the buffer is zeroed. If there is
  // no mix buffer or it is shorter than the block, the count gets null and nothing is cleared.
  CountRestFrames(whole ? MixBufferBase : nullptr, EngineBlockFrames);
  if (whole) std::fill(MixBufferBase, MixBufferBase + 2 * EngineBlockFrames, 0.0f);
  MeasureRenderLoad();
  if (EngineMayRest() && LieDown()) gRested = true;
}

// While the engine rests: the half the driver takes now holds silence (the driver's own or,
// triple-buffered, the one copied into it).
void SilenceASIOHalf(int32_t half) {
  const size_t frames = static_cast<size_t>(std::max(ASIOBufferFrames, 0));
  for (size_t i = 0; i < ASIOBufferInfos.size() && i < gProps.size(); ++i)
    if (!ASIOBufferInfos[i].IsInput)
      if (void* memory = ASIOBufferInfos[i].Buffers[half])
        std::memset(memory, 0, static_cast<size_t>(gProps[i].Bytes) * frames);
}

void TMixerThread_ASIO::Execute() {
  while (!Terminated()) {
    // This wait has no timeout, so whoever terminates the thread must also set the event, as
    // StopASIO does.
    WaitForEvent(gRenderEvent, INFINITE);
    if (Terminated() || !LockMixerOrStop(StopRequest())) break;
    RenderASIOBuffer();
    // Signalled before the meters and the rest count, so the waiting buffer switch is held up by
    // the render alone. That later work still runs under the mixer lock.
    SetEventHandle(gDoneEvent);
    FinishASIOBuffer();
    UnlockMixer();
    AdaptPriority();
  }
}

// Triple buffering: the driver's half and our own buffers trade places.
void CopyOwnBuffers(int32_t half) {
  // Outputs copied here were rendered after the previous switch, and inputs copied here are read
  // by the next render. This is the extra buffer of delay that triple buffering adds.
  for (size_t i = 0; i < ASIOBufferInfos.size(); ++i) {
    auto* driver = static_cast<uint8_t*>(ASIOBufferInfos[i].Buffers[half]);
    TAsioProp& p = gProps[i];
    const size_t bytes = static_cast<size_t>(p.Bytes) * static_cast<size_t>(EngineBlockFrames);
    if (!driver || p.Own.size() < bytes) continue;
    if (ASIOBufferInfos[i].IsInput) std::memcpy(p.Own.data(), driver, bytes);
    else std::memcpy(driver, p.Own.data(), bytes);
  }
}

// ready says that the samples just rendered are in the driver's own half, so the driver can be
// told now. The triple-buffered path passes false, having told it before the render.
void RenderInCallback(bool ready) {
  if (!LockMixerOrStop(gCallbackStop)) return;
  if (gCallbackRunning) {
    RenderASIOBuffer();
    if (ready && gDriver) gDriver->OutputReady();
    FinishASIOBuffer();
  }
  UnlockMixer();
}

// Both halves are silenced, so the driver doesn't repeat old audio while the render is late.
void MissedBuffer() {
  ClearASIOOutputs();
  CountUnderrun();
}

void ReadChannelDetails() {
  // Cleared first, so that if the channel query fails the counts stay at 0 and OpenASIODevice
  // refuses the driver for having too few outputs.
  ASIOChannelDetails = TAsioDetails();
  int32_t inputs = 0, outputs = 0;
  if (gDriver->GetChannels(inputs, outputs) != dcOK) return;
  // Outputs are read before inputs, and FillASIOChannelLists depends on it: it uses the output
  // count as the index of the first input.
  for (int32_t input = 0; input < 2; ++input) {
    const int32_t n = input ? inputs : outputs;
    for (int32_t c = 0; c < n; ++c) {
      TDriverChannelInfo info;
      info.Channel = c;
      info.IsInput = input;
      // A channel whose query fails is missing from both the list and the count, which keeps that
      // index right.
      if (gDriver->GetChannelInfo(info) != dcOK) continue;
      ASIOChannelDetails.Channels.push_back(info);
      ++(input ? ASIOChannelDetails.Inputs : ASIOChannelDetails.Outputs);
    }
  }
}

const TDriverChannelInfo* ChannelDetail(bool input, int32_t channel) {
  for (const TDriverChannelInfo& c : ASIOChannelDetails.Channels)
    if ((c.IsInput != 0) == input && c.Channel == channel) return &c;
  return nullptr;
}

std::string ChannelHint(const TDriverChannelInfo& c) {
  return "^^" + SampleTypeName(c.Type) + " format^ASIO - Channel group " + std::to_string(c.Group);
}

// The item lists contain heading rows but the valid lists don't, so a track's OutputTarget or
// InputSource indexes the valid lists. Input pairs come before mono inputs in a single numbering:
// with four supported inputs, sources 0 and 1 are pairs and 2 to 5 are single channels.
void FillASIOChannelLists() {
  MixOutItems.clear();
  MixInItems.clear();
  ValidASIOOutputs.clear();
  ValidASIOInputs.clear();
  const auto& list = ASIOChannelDetails.Channels;
  // Pairs are taken within each direction (outputs 1-2, 3-4, ...; inputs likewise), so an
  // odd output leaves no pair and never shifts the inputs' pairs.
  for (int32_t input = 0; input < 2; ++input) {
    auto& items = input ? MixInItems : MixOutItems;
    auto& valid = input ? ValidASIOInputs : ValidASIOOutputs;
    const size_t from = input ? static_cast<size_t>(ASIOChannelDetails.Outputs) : 0;
    const size_t to = input ? list.size() : static_cast<size_t>(ASIOChannelDetails.Outputs);
    bool header = false;
    for (size_t i = from; i + 1 < to; i += 2) {
      const TDriverChannelInfo &a = list[i], &b = list[i + 1];
      const bool supported = input ? InputTypeSupported(a.Type) : OutputTypeSupported(a.Type);
      // Both sides of an output pair need the same type because WriteASIOOutput converts them with
      // the left entry's type. ReadASIOInput looks up the type per channel, so the sides of an
      // input pair may differ.
      if (!supported || (!input && a.Type != b.Type)) continue;
      if (!header) items.push_back({"-" + gDriverName + " - stereo", "Stereo channel pairs"});
      header = true;
      const std::string an = a.Name, bn = b.Name;
      items.push_back({an == bn ? an : an + " - " + bn, ChannelHint(a)});
      valid.push_back({static_cast<uint32_t>(a.Channel), 2});
    }
  }
  bool header = false;
  for (const TDriverChannelInfo& c : list) {
    if (!c.IsInput || !InputTypeSupported(c.Type)) continue;
    if (!header) MixInItems.push_back({"-" + gDriverName + " - mono", "Mono channels"});
    header = true;
    MixInItems.push_back({c.Name, ChannelHint(c)});
    ValidASIOInputs.push_back({static_cast<uint32_t>(c.Channel), 1});
  }
}

void FillASIOClockSources() {
  TDriverClockSource sources[16];
  int32_t count = 16;
  ASIOClockSources.clear();
  // count goes in as the capacity of the array and comes back as the driver's number, which is
  // clamped before it is used as a length.
  if (gDriver->GetClockSources(sources, count) == dcOK)
    ASIOClockSources.assign(sources, sources + std::clamp(count, 0, 16));
}

// Can be called at whatever stage opening has reached, since CloseASIODevice copes with a driver
// that was not created yet.
bool FailOpen(std::string& errorText, const std::string& text) {
  CloseASIODevice();
  errorText = text;
  return false;
}

void MapOutputs(bool full) {
  int32_t first[kMixerTrackCount];
  std::fill(first, first + kMixerTrackCount, -1);
  const int32_t pairs = static_cast<int32_t>(ValidASIOOutputs.size());
  for (int32_t t : ProcessingOrder) {
    TFXTrack& track = FXTracks[t];
    const int32_t p = track.OutputTarget;
    if (p < 0 || p >= pairs || p >= kMixerTrackCount) continue;
    const int32_t sharer = ShareDevicePair(t, first);
    const auto c = static_cast<int32_t>(ValidASIOOutputs[static_cast<size_t>(p)].First);
    if (sharer < 0) {
      // A negative sharer means this track brings in the pair's buffers. Tracks that share it add
      // no entries and keep the sharer as PostTarget, so two tracks on one pair make two entries,
      // not four.
      if (full) {
        for (int32_t k = 0; k < 2; ++k) {
          TDriverBufferInfo info;
          info.Channel = c + k;
          ASIOBufferInfos.push_back(info);
        }
      }
    }
    track.PostTarget = sharer;
    track.PostProcess = &WriteASIOOutput;
    // When remapping, a pair without buffers gives -1 here, and MapASIOChannels then leaves the
    // track out of ASIOOutputTracks.
    track.OutputChannel = EntryIndex(false, c);
  }
}

void MapInputs(bool full) {
  const int32_t sources = static_cast<int32_t>(ValidASIOInputs.size());
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TFXTrack& track = FXTracks[t];
    const int32_t s = track.InputSource;
    if (s < 0 || s >= sources) continue;
    const TValidAsioChannel& v = ValidASIOInputs[static_cast<size_t>(s)];
    bool shared = false;
    for (int32_t u = 0; u < t; ++u) shared = shared || FXTracks[u].InputSource == s;
    track.InputChannels.clear();
    for (int32_t k = 0; k < v.Count; ++k) {
      const int32_t c = static_cast<int32_t>(v.First) + k;
      // The entry lookup is needed besides the shared test because one channel can be reached
      // through two sources: a track on the pair of channels 0 and 1 and another on mono channel 0
      // must use the same entry.
      if (full && !shared && EntryIndex(true, c) < 0) {
        TDriverBufferInfo info;
        info.IsInput = 1;
        info.Channel = c;
        ASIOBufferInfos.push_back(info);
      }
      // A channel without a buffer is kept as -1, so the left and right places don't shift;
      // ReadASIOInput stops when it meets one.
      track.InputChannels.push_back(EntryIndex(true, c));
    }
  }
}

void LogBuffers() {
  double rate = MixingRate;
  std::string log = "Opening ASIO driver: " + gDriverName + " version " + std::to_string(gDriver->DriverVersion());
  log += "\rBuffer length: " + std::to_string(ASIOBufferFrames) + " frames";
  log += "\rIn/out latency: " + std::to_string(ASIOInputLatency) + "/" + std::to_string(DeviceOutputLatency.load()) +
         " frames";
  log += "\rTime out: " + std::to_string(ASIOTimeout) + "ms (" +
         std::to_string(static_cast<int64_t>(std::lround(ASIOTimeout * rate / 1000))) + " frames)\r---";
  AddDebugLogLine(log);
}

bool CreateDriverBuffers() {
  ASIOBufferFrames = ASIOPreferredFrames;
  // The engine's block takes the length of the driver's buffer, so one render fills one half.
  EngineBlockFrames = ASIOBufferFrames;
  ASIOTripleBuffer = OutputSettings.ASIOTripleBufferSetting;
  gProps.clear();
  for (const TDriverBufferInfo& b : ASIOBufferInfos) {
    TAsioProp p;
    const TDriverChannelInfo* c = ChannelDetail(b.IsInput != 0, b.Channel);
    p.Type = c ? c->Type : 0;
    p.Bytes = SampleTypeBytes(p.Type);
    p.IsInteger = SampleTypeIsInteger(p.Type);
    // Zeroed memory, because the first switch copies it to the driver before anything has been
    // rendered into it.
    if (ASIOTripleBuffer) p.Own.assign(static_cast<size_t>(p.Bytes) * static_cast<size_t>(ASIOBufferFrames), 0);
    gProps.push_back(std::move(p));
  }
  UpdateASIOTimeout();
  if (ASIOBufferInfos.empty()) return false;
  if (gDriver->CreateBuffers(ASIOBufferInfos.data(), static_cast<int32_t>(ASIOBufferInfos.size()), ASIOBufferFrames,
                             &kCallbacks) != dcOK)
    return false;
  // Latencies are asked for after the buffers exist, since they can depend on the buffer length.
  // Clearing the outputs also has to wait until the driver has filled in the buffer pointers.
  UpdateASIOLatencies();
  ClearASIOOutputs();
  gFirstIsInteger = gProps.front().IsInteger;
  return true;
}

}  // namespace

TMultiChannelDriver* ASIODriver() { return gDriver.get(); }

void ListASIODevices() {
  if (Hosted) return;
  const std::vector<std::string> names = ListMultiChannelDrivers();
  if (names.empty()) return;
  TOutputInfo header;
  header.Name = "-ASIO devices";
  OutputList.push_back(header);
  for (const std::string& name : names) {
    TOutputInfo info;
    info.Name = name;
    info.Kind = okMultiChannel;
    OutputList.push_back(info);
  }
}

// Opens the driver and fills the channel lists but creates no buffers. MapASIOChannels(false) and
// then StartASIO have to follow before sound flows.
bool OpenASIODevice(std::string& errorText) {
  gRenderEvent = CreateEventHandle();
  gDoneEvent = CreateEventHandle();
  if (gRenderEvent == kNoEvent || gDoneEvent == kNoEvent)
    return FailOpen(errorText, "Error while creating the notification events");
  ResetFPU();
  SetSSEFlushToZero();
  const bool valid = SelectedOutput >= 0 && SelectedOutput < static_cast<int32_t>(OutputList.size());
  gDriverName = valid ? OutputList[static_cast<size_t>(SelectedOutput)].Name : "";
  gDriver = CreateMultiChannelDriver(gDriverName);
  if (!gDriver) return FailOpen(errorText, "Couldn't open the ASIO driver.");
  // The floating-point state is set again after creating the driver and after Init, because driver
  // code runs in this process and may leave it changed.
  ResetFPU();
  const int32_t init = gDriver->Init();
  ResetFPU();
  if (init < 0) return FailOpen(errorText, "Couldn't init the ASIO driver.");
  ReadChannelDetails();
  if (ASIOChannelDetails.Outputs < 2)
    return FailOpen(errorText, "Not enough ASIO output channels available. At least 2 channels are needed.");
  FillASIOClockSources();
  int32_t r = gDriver->CanSampleRate(MixingRate);
  if (r == dcOK) r = gDriver->SetSampleRate(MixingRate);
  // A refused rate produces a warning but doesn't fail the open.
  if (r != dcOK && r != dcInvalidMode)
    HintMessageBox("Warning|The needed sample rate (" + std::to_string(MixingRate) +
                       "Hz) couldn't be set or is not supported by the ASIO driver.\rPlease try another sample rate.",
                   MB_ICONEXCLAMATION);
  int32_t minimum = 0, maximum = 0, granularity = 0;
  if (gDriver->GetBufferSize(minimum, maximum, ASIOPreferredFrames, granularity) != dcOK) ASIOPreferredFrames = 1024;
  FillASIOChannelLists();
  return true;
}

void CloseASIODevice() {
  // The order matters: the render thread must have ended before the buffers it writes to are
  // cleared, and the events go last because StopASIO still sets one of them to wake that thread.
  StopASIO();
  DisposeASIOBuffers();
  ASIOChannelDetails = TAsioDetails();
  gDriver.reset();
  CloseHandleNil(gRenderEvent);
  CloseHandleNil(gDoneEvent);
}

void MapASIOChannels(bool remapOnly) {
  // Held for the whole mapping, so a render doesn't meet tracks that are assigned to entries not
  // yet made. A full mapping also leaves the driver stopped until StartASIO.
  TMixerLockScope lock;
  const bool full = !remapOnly;
  if (full) {
    bool any = false;
    for (const TFXTrack& t : FXTracks) any = any || t.OutputTarget >= 0;
    // With no target on any track there would be no output entries, so track 0 gets the first
    // pair.
    if (!any) FXTracks[0].OutputTarget = 0;
    DisposeASIOBuffers();
  }
  for (int32_t t = 0; t < kMixerTrackCount; ++t) ResetTrackOutputMapping(t);
  MapOutputs(full);
  MapInputs(full);
  ASIOOutputTracks.clear();
  ASIOInputTracks.clear();
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    if (FXTracks[t].OutputChannel >= 0) ASIOOutputTracks.push_back(t);
    if (!FXTracks[t].InputChannels.empty()) ASIOInputTracks.push_back(t);
  }
  if (!full || !gDriver) return;
  if (!CreateDriverBuffers()) {
    ShowHintBarText("Couldn't create the streaming ASIO buffer.");
    DisposeASIOBuffers();
    RebuildInputRoutingMap();
  }
  LogBuffers();
  ResetFPU();
}

void DisposeASIOBuffers() {
  if (gDriver) {
    // The driver's Stop may wait for a callback that is itself waiting for the mixer lock, which
    // MapASIOChannels holds during this call. The flag makes that callback give up the lock, so
    // neither waits for the other.
    gCallbackStop = true;
    gDriver->Stop();
    gDriver->DisposeBuffers();
    gCallbackStop = false;
  }
  gProps.clear();
  ASIOBufferInfos.clear();
  ASIOOutputTracks.clear();
  ASIOInputTracks.clear();
}

void StartASIO() {
  if (gThread || OutputSettings.ASIOMixInBufferSwitch) {
    gCallbackRunning = true;
  } else {
    gThread = std::make_unique<TMixerThread_ASIO>();
    gThread->Start();
    // One silent buffer is ready for the first switch.
    if (ASIOTripleBuffer) SetEventHandle(gDoneEvent);
  }
  // The driver starts last because its first switch may come at once and picks its path by whether
  // gThread exists.
  if (gDriver && !ASIOBufferInfos.empty()) gDriver->Start();
  // A start counts as a wake: the quiet an earlier output saw starts over.
  WakeEngine();
}

void StopASIO() {
  if (gDriver) {
    gCallbackStop = true;
    gDriver->Stop();
    gCallbackStop = false;
  }
  // A stopped driver rests no more: its next start renders from the first buffer.
  if (gRested.exchange(false)) EndRest();
  if (gThread) {
    // Terminate comes before the event, so that the thread finds the stop request when it wakes
    // instead of rendering another buffer.
    gThread->Terminate();
    SetEventHandle(gRenderEvent);
    gThread->WaitFor();
    gThread.reset();
  } else {
    // Taking the lock waits for a render that is still running inside the callback.
    TMixerLockScope lock;
    gCallbackRunning = false;
  }
}

void ClearASIOOutputs() {
  const size_t frames = static_cast<size_t>(std::max(ASIOBufferFrames, 0));
  for (size_t i = 0; i < ASIOBufferInfos.size() && i < gProps.size(); ++i) {
    if (ASIOBufferInfos[i].IsInput) continue;
    for (void* half : ASIOBufferInfos[i].Buffers)
      if (half) std::memset(half, 0, static_cast<size_t>(gProps[i].Bytes) * frames);
  }
}

void PauseASIO() {
  // With a render thread, a lock held too long ends in a timeout and MissedBuffer silences the
  // outputs. Rendering inside the switch has no such timeout, so the pause does it here.
  if (gDriver && OutputSettings.ASIOMixInBufferSwitch) ClearASIOOutputs();
}

void UpdateASIOLatencies() {
  int32_t in = 0, out = 0;
  if (!gDriver || gDriver->GetLatencies(in, out) != dcOK) in = out = 0;
  // A triple-buffered render is heard one buffer later: a driver latency of 600 frames with
  // buffers of 512 gives 1112.
  if (ASIOTripleBuffer) out += ASIOBufferFrames;
  ASIOInputLatency = in;
  DeviceOutputLatency = out;
}

void UpdateASIOTimeout() {
  double rate = 0;
  if (!gDriver || gDriver->GetSampleRate(rate) != dcOK || rate <= 0) rate = MixingRate;
  // The factors are 2 and 1.75 buffer lengths, in milliseconds. 512 frames at 44100 Hz give 20.3,
  // rounded to 20, plus 1: 21 ms, or 24 ms with triple buffering. The added 1 keeps very short
  // buffers from getting a timeout of 0.
  const double f = ASIOTripleBuffer ? 2000 : 1750;
  ASIOTimeout = static_cast<int32_t>(std::lround(ASIOBufferFrames * f / rate)) + 1;
}

void WriteASIOOutput(int32_t track) {
  TFXTrack& t = FXTracks[track];
  float* source = t.Buffer;
  if (t.PostTarget >= 0 && t.PostTarget < kMixerTrackCount) {
    TFXTrack& first = FXTracks[t.PostTarget];
    // A sharing track adds its signal to the OutBuffer of its PostTarget and converts that buffer
    // to the pair again, over the earlier write. Without a signal the sum is skipped but the write
    // still takes place.
    if (t.HasSignal)
      for (int32_t i = 0; i < 2 * BlockFrames; ++i) first.OutBuffer[i] += t.Buffer[i];
    source = first.OutBuffer;
  }
  MasterPostProcessBuffer(source);
  const int32_t entry = t.OutputChannel;
  if (entry < 0 || entry >= static_cast<int32_t>(gProps.size())) return;
  const TAsioProp& p = gProps[static_cast<size_t>(entry)];
  // Integer conversion needs samples within 1.0, so they are limited in place here. Float types
  // pass larger values on to the driver.
  if (p.IsInteger) {
    const int32_t flags = ClipInterleaved(source, BlockFrames);
    if (track == 0 && gFirstIsInteger) ASIOClipFlags.fetch_or(flags, std::memory_order_relaxed);
  }
  if (!gOut[track][0] || !gOut[track][1]) return;
  WriteSampleType(source, gOut[track][0], gOut[track][1], BlockFrames, p.Type);
  // Moving the positions on lets several smaller blocks fill one driver buffer: at 3 bytes a
  // sample, four blocks of 128 frames advance 384 bytes each and cover 512 frames.
  const ptrdiff_t step = static_cast<ptrdiff_t>(p.Bytes) * BlockFrames;
  gOut[track][0] += step;
  gOut[track][1] += step;
}

void ReadASIOInput(int32_t track) {
  TFXTrack& t = FXTracks[track];
  t.Activity = 2;
  const std::vector<int32_t>& in = t.InputChannels;
  const size_t n = std::min<size_t>(in.size(), 2);
  float* scratch[2] = {MainRenderer().Buffer(0), MainRenderer().Buffer(1)};
  for (size_t i = 0; i < n; ++i) {
    const int32_t entry = in[i];
    // A channel without memory ends the read here and leaves the track's Buffer as it was.
    if (!gIn[track][i] || entry < 0 || entry >= static_cast<int32_t>(gProps.size())) return;
    const TAsioProp& p = gProps[static_cast<size_t>(entry)];
    ReadSampleType(gIn[track][i], scratch[i], BlockFrames, p.Type);
    gIn[track][i] += static_cast<ptrdiff_t>(p.Bytes) * BlockFrames;
  }
  const float* right = n == 2 ? scratch[1] : scratch[0];  // a mono input feeds both sides
  for (int32_t f = 0; f < BlockFrames; ++f) {
    t.Buffer[2 * f] = scratch[0][f];
    t.Buffer[2 * f + 1] = right[f];
  }
}

void ASIOBufferSwitch(int32_t half, bool direct) {
  if (!gDriver) return;
  TDriverTimeInfo info;
  // Bit 0 of Flags is what ASIOBufferSwitchTimeInfo tests before it uses SystemTimeNs. If the
  // driver can't give a position, that function keeps TimeGetTime.
  if (gDriver->GetSamplePosition(info.SamplePosition, info.SystemTimeNs) == dcOK) info.Flags = 3;
  ASIOBufferSwitchTimeInfo(&info, half, direct);
}

void ASIOBufferSwitchTimeInfo(TDriverTimeInfo* info, int32_t half, bool) {
  // At rest nothing is rendered: no render thread woken, no batch, no lock; the driver hears
  // silence until a wake request.
  if (EngineResting() && gRested.load()) {
    KW_REALTIME_SCOPE();
    SilenceASIOHalf(half);
    if (gDriver) gDriver->OutputReady();
    return;
  }
  uint32_t time = TimeGetTime();
  // Nanoseconds become milliseconds to match TimeGetTime: 5000000000 ns gives 5000. The cast to 32
  // bits makes the value wrap as that clock does.
  if (OutputSettings.PBTrackingMode != 1 && info && (info->Flags & 1))
    time = static_cast<uint32_t>(info->SystemTimeNs / 1000000);
  OutputTimeStamp = TOutputStamp{OutputEndPos, time};
  gHalf = half;
  const bool thread = gThread != nullptr;
  if (ASIOTripleBuffer) {
    // Waits for the render requested by the previous switch. On a timeout no new one is requested,
    // and the late render's signal then serves the next switch.
    if (thread && WaitForEvent(gDoneEvent, static_cast<uint32_t>(ASIOTimeout)) != WAIT_OBJECT_0) return MissedBuffer();
    CopyOwnBuffers(half);
    if (thread) {
      SetEventHandle(gRenderEvent);
      if (gDriver) gDriver->OutputReady();
    } else {
      // The driver's half is already complete after the copy, so it is told before the render,
      // which fills our own buffers for the next switch.
      if (gDriver) gDriver->OutputReady();
      RenderInCallback(false);
    }
    return;
  }
  if (thread) {
    WaitForEvent(gDoneEvent, 0);  // a late render's signal is not this buffer's
    SetEventHandle(gRenderEvent);
    if (WaitForEvent(gDoneEvent, static_cast<uint32_t>(ASIOTimeout)) != WAIT_OBJECT_0) return MissedBuffer();
    if (gDriver) gDriver->OutputReady();
    return;
  }
  RenderInCallback(true);
}

int32_t ASIOMessage(int32_t selector, int32_t value) {
  switch (selector) {
    case dmSelectorSupported:
      // A range test, so it relies on the selectors between these two being numbered in sequence.
      // dmSupportsTimeCode passes it, yet asking for that feature itself gets 0 from the default
      // case.
      return value >= dmEngineVersion && value <= dmSupportsTimeCode ? 1 : 0;
    case dmEngineVersion:
      return 2;
    case dmResetRequest:
    case dmBufferSizeChange:
    case dmResyncRequest:
      // The device is reopened on the GUI thread, never inside the driver's callback.
      RequestGUIUpdate(TRefresh::AudioOutput);
      return 1;
    case dmLatenciesChanged:
      // Changed latencies need only be read again, so this asks for a lighter refresh than
      // reopening the device.
      RequestGUIUpdate(TRefresh::ASIOLatencies);
      return 1;
    case dmSupportsTimeInfo:
      return 1;
    default:
      return 0;
  }
}

}  // namespace kw
