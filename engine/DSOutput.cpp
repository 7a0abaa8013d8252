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
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/OutputSettings.h"
#include "platform/AudioStream.h"
#include "platform/EventHandle.h"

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

void TMixerThread_DS::Execute() {
  while (!Terminated()) {
    const int32_t h = WaitForHalf(*this);
    if (h < 0) break;
    DSLastHalf = h;
    if (TrackingMode == 1) OutputTimeStamp = TOutputStamp{OutputEndPos, TimeGetTime()};
    if (!LockMixerOrStop(StopRequest())) break;
    const int32_t frames = gStreamFrames;
    DSWriteOffset = h < 1 ? 0 : DSHalfBytes;
    OutputEndPos += frames;
    if (SampleCounter > kRenderWrapFrames - 1) WrapRenderCounters();
    BeginRenderTiming();
    RenderSongBlock(OutputEndPos);
    float* master = MixBufferBase;
    int32_t clip = 0;
    if (gBuffer && master && frames <= MasterBufferFrames())
      clip = ConvertStreamBlock(master, gBuffer->Memory() + DSWriteOffset, frames, DSBlockAlign == 8);
    UpdateOutputMeters(frames, clip);
    if (master && frames <= MasterBufferFrames()) std::fill(master, master + 2 * frames, 0.0f);
    int32_t play = 0, write = 0;
    if (gBuffer) gBuffer->GetCursors(play, write);
    if (write >= DSWriteOffset && write < DSWriteOffset + DSHalfBytes) CountUnderrun();
    MeasureRenderLoad();
    UnlockMixer();
    AdaptPriority();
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
  DSWriteOffset = 0;
  DSLastHalf = 0;  // the second half plays first: polling waits for the first
  gBuffer->SetPlayCursor(DSHalfBytes);
  gBuffer->Play();
  if (!gDeviceStarted) gDeviceStarted = gDevice->Start(gBuffer.get());
}

void DSClearBuffer() {
  if (gBuffer) gBuffer->Clear();
}

void DSStopThread() {
  if (gBuffer) gBuffer->Stop();
  if (!gThread) return;
  gThread->Terminate();
  if (!gPolling) SetEventHandle(gEvents[0]);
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
  if (gBuffer) gBuffer->Stop();
}

void DSResume() {
  DSClearBuffer();
  DSStart();
}

}  // namespace kw
