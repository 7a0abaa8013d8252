#include "engine/DSOutput.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/SysTools.h"
#include "core/MsgForm.h"
#include "core/RealtimeScope.h"
#include "engine/AudioOutput.h"
#include "engine/EngineRest.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/OutputSettings.h"
#include "engine/RenderStep.h"
#include "platform/AudioStream.h"
#include "platform/EventHandle.h"
#include "song/SongClock.h"

namespace kw {

int32_t DSHalfBytes = 0;
int32_t DSBufferBytes = 0;
int32_t DSNotifyOffset = 0;
int32_t DSWriteOffset = 0;
int32_t DSLastHalf = 0;
int32_t DSBlockAlign = 4;

namespace {

std::unique_ptr<TStreamDevice> gDevice;
std::unique_ptr<TStreamBuffer> gBuffer;
bool gDeviceStarted = false;
bool gPolling = false;  // the stream as it was set up
bool gPaused = false;   // stopped by the counted pause (under the mixer lock)
int32_t gNotify[2] = {-1, -1};
TEventHandle gEvents[2] = {kNoEvent, kNoEvent};
std::unique_ptr<TMixerThread_DS> gThread;
int32_t gStreamFrames = 0;

// Which half was signalled: 1 for event 0 (the first half plays, the second is free), 0 for
// event 1; -1 when woken to end.
int32_t WaitForHalf(const TMixerThread_DS& thread) {
  if (gPolling) {
    int32_t h = DSLastHalf;
    while (h == DSLastHalf && !thread.Terminated()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!LockMixerOrStop(thread.StopRequest())) return -1;
      int32_t play = 0, write = 0;
      if (gBuffer && DSBufferBytes > 0) gBuffer->GetCursors(play, write);
      UnlockMixer();
      h = DSBufferBytes > 0 && (play + DSNotifyOffset) % DSBufferBytes < DSHalfBytes ? 1 : 0;
    }
    return thread.Terminated() ? -1 : h;
  }
  const int32_t r = WaitForEventOrDescriptor(gEvents[0], EventDescriptor(gEvents[1]), INFINITE);
  if (r == WAIT_OBJECT_0 + 1) WaitForEvent(gEvents[1], 0);  // take the signal of event 1
  if (thread.Terminated()) return -1;
  return r == WAIT_OBJECT_0 ? 1 : 0;
}

}  // namespace

int32_t DSBufferFramesFor(int32_t requested) {
  const int32_t frames = static_cast<int32_t>(std::nearbyint(requested / 16.0)) * 16;
  return frames <= 112 ? 128 : frames;
}

int32_t DSNotifyPosition(int32_t i) { return i >= 0 && i < 2 ? gNotify[i] : -1; }

TMixerThread_DS* DSThread() { return gThread.get(); }

TStreamBuffer* DSStreamBuffer() { return gBuffer.get(); }

int32_t ConvertStreamBlock(float* master, void* out, int32_t frames, bool float32) {
  if (float32) {
    std::memcpy(out, master, static_cast<size_t>(frames) * 8);
    return 0;
  }
  int32_t flags = 0;
  auto* dst = static_cast<int16_t*>(out);
  for (int32_t i = 0; i < frames * 2; ++i) {
    float v = master[i];
    if (!(v <= 1.0f && v >= -1.0f)) {
      v = v > 0 || (std::isnan(v) && !std::signbit(v)) ? 1.0f : -1.0f;
      master[i] = v;
      flags |= 1 << (i & 1);
    }
    dst[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
  }
  return flags;
}

namespace {

// Under the mixer lock: the engine rendered into half h (1: the second half) of the stream.
void RenderStreamHalf(int32_t h) {
  DSLastHalf = h;
  if (TrackingMode == 1) OutputTimeStamp = TOutputStamp{OutputEndPos, TimeGetTime()};
  const int32_t frames = gStreamFrames;
  DSWriteOffset = h < 1 ? 0 : DSHalfBytes;
  OutputEndPos += frames;
  if (SampleCounter > kRenderWrapFrames - 1) WrapRenderCounters();
  BeginRenderTiming();
  RenderSongBlock(OutputEndPos);
  float* master = MixBufferBase;
  const bool whole = master && frames <= MasterBufferFrames();
  int32_t clip = 0;
  if (gBuffer && whole) clip = ConvertStreamBlock(master, gBuffer->Memory() + DSWriteOffset, frames, DSBlockAlign == 8);
  UpdateOutputMeters(frames, clip);
  CountRestFrames(whole ? master : nullptr, frames);
  if (whole) std::fill(master, master + 2 * frames, 0.0f);
  int32_t play = 0, write = 0;
  if (gBuffer) gBuffer->GetCursors(play, write);
  if (write >= DSWriteOffset && write < DSWriteOffset + DSHalfBytes) CountUnderrun();
  MeasureRenderLoad();
}

// Under the mixer lock, after a rest: the stream goes on as if the first half had just begun
// to play (the cursor where notification 0 lies, or where polling reads the first half as
// playing), with the second half rendered now, so what woke the engine plays after the one
// silent half. A stopped song's tick clock starts on the first frame, so a note queued during
// the rest starts there rather than up to a tick later.
void ResumeStreamAfterRest() {
  KW_REALTIME_SCOPE();
  if (!gBuffer || DSBufferBytes <= 0) return;
  gBuffer->SetPlayCursor(gPolling ? DSBufferBytes - DSNotifyOffset % DSBufferBytes : gNotify[0]);
  if (PlayState == 0) StartTickClockNow();
  // A device's callback that ran into the stop may have signalled one more half.
  for (TEventHandle e : gEvents) WaitForEvent(e, 0);
  RenderStreamHalf(1);
  gBuffer->Play();
}

}  // namespace

void TMixerThread_DS::Execute() {
  while (!Terminated()) {
    const int32_t h = WaitForHalf(*this);
    if (h < 0) break;
    if (!LockMixerOrStop(StopRequest())) break;
    RenderStreamHalf(h);
    // Both halves now hold silence: the device plays the stopped buffer as silence (the null
    // device's clock sleeps) until something asks the engine to play again.
    const bool rest = gBuffer && gBuffer->IsPlaying() && EngineMayRest();
    if (rest) {
      KW_REALTIME_SCOPE();
      gBuffer->Stop();
    }
    UnlockMixer();
    AdaptPriority();
    if (!rest) continue;
    if (!RestUntilWoken(StopRequest()) || !LockMixerOrStop(StopRequest())) break;
    // A pause that came meanwhile keeps the buffer stopped; its resume starts it.
    if (gBuffer && !gBuffer->IsPlaying() && !gPaused) ResumeStreamAfterRest();
    UnlockMixer();
  }
}

void BuildDSDeviceList() {
  if (Hosted) return;
  const size_t first = OutputList.size();
  for (const TStreamDeviceInfo& d : ListStreamDevices()) {
    TOutputInfo info;
    info.Name = d.Name;
    info.Kind = okOwnDevice;
    info.Data[0] = static_cast<uint8_t>(d.Backend);
    std::memcpy(info.Data + 4, &d.Id, 4);
    OutputList.push_back(info);
  }
  if (OutputList.size() > first) {
    TOutputInfo header;
    header.Name = "-DirectSound devices";
    OutputList.insert(OutputList.begin() + static_cast<ptrdiff_t>(first), header);
  }
}

bool DSOpen(std::string& errorText) {
  TOutputInfo info;
  if (SelectedOutput >= 0 && SelectedOutput < static_cast<int32_t>(OutputList.size()))
    info = OutputList[static_cast<size_t>(SelectedOutput)];
  int32_t id = 0;
  std::memcpy(&id, info.Data + 4, 4);
  const bool float32 = OutputSettings.DSFloat;
  std::string error;
  gDevice = OpenStreamDevice(info.Data[0], id, MixingRate, float32, error);
  // A device that fails gives way to the default device once.
  if (!gDevice && info.Data[0] != sbDefault) gDevice = OpenStreamDevice(sbDefault, 0, MixingRate, float32, error);
  if (!gDevice) {
    errorText = "Couldn't open the audio output device.";
    return false;
  }
  DSBlockAlign = float32 ? 8 : 4;
  gEvents[0] = CreateEventHandle();
  gEvents[1] = CreateEventHandle();
  if (gEvents[0] == kNoEvent || gEvents[1] == kNoEvent) {
    DSClose();
    errorText = "Error while creating the notification events";
    return false;
  }
  MixOutItems.assign(1, TSelectorItem{gDevice->Name(), "^^External^DirectSound"});
  return true;
}

void DSSetupStream(bool keep) {
  if (keep || !gDevice) return;
  DSStopThread();
  gDevice->Stop();
  gDeviceStarted = false;
  gStreamFrames = DSBufferFramesFor(OutputSettings.BufferFrames);
  EngineBlockFrames = gStreamFrames;
  DSHalfBytes = gStreamFrames * DSBlockAlign;
  DSBufferBytes = 2 * DSHalfBytes;
  DSNotifyOffset = static_cast<int32_t>(std::lround(OutputSettings.BufLOfsSlider * DSBufferBytes * 0.01));
  gPolling = OutputSettings.DSPolling;
  gBuffer = std::make_unique<TStreamBuffer>(DSBufferBytes, DSBlockAlign);
  gNotify[0] = gNotify[1] = -1;
  if (gPolling) return;
  int32_t offsets[2];
  TEventHandle events[2];
  for (int32_t i = 0; i < 2; ++i) {
    gNotify[i] = (i * DSHalfBytes + DSNotifyOffset) % DSBufferBytes;
    offsets[i] = gNotify[i];
    events[i] = gEvents[i];
  }
  // Listed in ascending order of position.
  if (offsets[1] < offsets[0]) {
    std::swap(offsets[0], offsets[1]);
    std::swap(events[0], events[1]);
  }
  if (!gBuffer->SetNotifications(offsets, events, 2)) {
    gBuffer.reset();
    MsgBox("Error|Couldn't set the DirectSound notifications\rBe sure you're using at least DirectX 5.", MB_ICONHAND);
  }
}

void DSStart() {
  if (!gBuffer) return;
  if (!gThread) {
    gThread = std::make_unique<TMixerThread_DS>();
    gThread->Start();
  }
  gPaused = false;
  DSWriteOffset = 0;
  DSLastHalf = 0;  // the second half plays first: polling waits for the first
  gBuffer->SetPlayCursor(DSHalfBytes);
  gBuffer->Play();
  if (!gDeviceStarted) gDeviceStarted = gDevice->Start(gBuffer.get());
  // A stream thread resting from before goes back to following the stream.
  WakeEngine();
}

void DSClearBuffer() {
  if (gBuffer) gBuffer->Clear();
}

void DSStopThread() {
  if (gBuffer) gBuffer->Stop();
  if (!gThread) return;
  gThread->Terminate();
  if (!gPolling) SetEventHandle(gEvents[0]);
  InterruptRest();
  gThread->WaitFor();
  gThread.reset();
}

void DSClose() {
  DSStopThread();
  if (gDevice) gDevice->Stop();
  gDeviceStarted = false;
  gDevice.reset();
  gBuffer.reset();
  gNotify[0] = gNotify[1] = -1;
  DSHalfBytes = DSBufferBytes = 0;
  CloseHandleNil(gEvents[0]);
  CloseHandleNil(gEvents[1]);
}

void DSPause() {
  gPaused = true;
  if (gBuffer) gBuffer->Stop();
}

void DSResume() {
  DSClearBuffer();
  DSStart();
}

}  // namespace kw
