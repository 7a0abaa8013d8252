#include "engine/MIDIThread.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineState.h"
#include "core/SysTools.h"
#include "engine/MixThread.h"
#include "midi/MIDIDevices.h"
#include "platform/PreciseSleep.h"
#include "platform/ThreadTask.h"
#include "song/SongClock.h"

namespace kw {

TLFFIFO_MW* MIDIOutQueue = nullptr;
int32_t SyncType = stMIDIClock;
int32_t MTCOffset = 0;
std::atomic<int32_t> MIDITickCounter{0};
std::atomic<int32_t> LastClockTick{-1};
std::atomic<int32_t> ClockDivisor{4};
std::atomic<int32_t> HalfBeatTicks{48};
std::atomic<int32_t> SyncBeatPhase{1};
std::atomic<int32_t> SyncLedState{-1};
bool MIDIThreadStepped = false;

namespace {

// Frame rates and rate codes of the time code kinds 1..6; the 29.97 kinds count 30 frames.
constexpr float kMTCRates[7] = {0, 24, 25, 30, 30, 29.97f, 29.97f};
constexpr int32_t kMTCRateCodes[7] = {0, 0, 1, 2, 3, 2, 3};
constexpr int32_t kNoQuarter = static_cast<int32_t>(0x80000001u);
constexpr int64_t kPassNanos = 1000000;

// The time code state of a run.
struct TMTCState {
  float Rate = 25;
  int32_t RateBits = 0;
  int32_t Piece = 0;
  int32_t LastQuarter = kNoQuarter;
  uint8_t Time[4] = {};  // frames, seconds, minutes, hours with the rate bits
};

class TMIDIThread {
 public:
  explicit TMIDIThread(const TMTCState& mtc) : MTC(mtc) {
    if (!MIDIThreadStepped) Thread = std::thread([this] { Execute(); });
  }
  ~TMIDIThread() {
    Terminated = true;
    if (Thread.joinable()) Thread.join();
  }
  // What one wake-up does: the song position first, then the wait for the precount, then
  // continue (clock mode), then the passes.
  void Step(double playTicks, double playSamples);

  TMTCState MTC;

 private:
  void Execute();
  void Pass(double playTicks, double playSamples);
  void SendQuarterFrame(double playSamples);

  enum class TPhase { Begin, Precount, Running };
  TPhase Phase = TPhase::Begin;
  std::atomic<bool> Terminated{false};
  std::thread Thread;
};

std::unique_ptr<TMIDIThread> gThread;
std::mutex gThreadLock;  // start and stop

bool ClockSync() { return SyncType == stMIDIClock; }

// The sync outputs (clock or time code) get one short message.
void SendToSyncOutputs(uint32_t message) {
  std::shared_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
  for (TMIDIOutDevice* out : SyncOutDevices) out->SendShortMsg(message);
}

void TMIDIThread::Execute() {
  ResetFPU();
  SetSSEFlushToZero();
  void* task = ThreadTaskJoin("Pro Audio", nullptr);
  if (task) ThreadTaskSetPriority(task, AVRT_PRIORITY_HIGH);
  int64_t due = MonotonicNanos();
  while (!Terminated) {
    // The play position is read whole under the song-clock lock: a tempo change or a jump
    // on the audio thread never shows half done.
    double samples, ticks;
    {
      std::lock_guard<std::mutex> clock(SongClockLock);
      samples = TempoSegmentSamplesLocked() - SampleOrigin;
      ticks = samples / SamplesPerTick;
    }
    Step(ticks, samples);
    due += kPassNanos;
    const int64_t now = MonotonicNanos();
    if (due < now) due = now;  // after a stall the passes go on from now, not in a rush
    SleepUntilNanos(due);
  }
  if (task) ThreadTaskLeave(task);
}

void TMIDIThread::Step(double playTicks, double playSamples) {
  if (Phase == TPhase::Begin) {
    SendSongPositionPointer();
    Phase = TPhase::Precount;
  }
  if (Phase == TPhase::Precount) {
    if (playTicks < 0) return;
    if (ClockSync()) SendToSyncOutputs(0xFB);
    Phase = TPhase::Running;
  }
  Pass(playTicks, playSamples);
}

void TMIDIThread::Pass(double playTicks, double playSamples) {
  const int32_t now = RoundClampInt32(playTicks);
  int32_t last;
  {
    std::lock_guard<std::mutex> clock(SongClockLock);
    last = LastClockTick.load();
    if (now > last) LastClockTick = now;
  }
  const bool clockMode = ClockSync();
  const int32_t divisor = std::max(ClockDivisor.load(), 1);
  for (int64_t t = int64_t(last) + 1; t <= now; ++t) {
    if (clockMode && t % divisor == 0) SendToSyncOutputs(0xF8);
    if (MIDIOutputOn) {
      std::shared_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
      // The counter is the engine tick heard at song tick t: what was made then goes out now.
      FlushMIDIOutQueue(MIDITickCounter.fetch_add(1));
    }
  }
  if (now > last) {
    // In song mode the bars count from where the song proper begins.
    const int32_t p = SongMode == 1 && PlayState != 0 ? now - SongStartOffset : now;
    const int32_t half = std::max(HalfBeatTicks.load(), 1);
    const int32_t halfBeats = 2 * std::max(BeatsPerBar, 1);
    const int32_t phase = ((p / half) % halfBeats + halfBeats) % halfBeats;
    SyncBeatPhase = phase;
    if (clockMode) SyncLedState = phase;
  }
  if (!clockMode) SendQuarterFrame(playSamples);
}

void TMIDIThread::SendQuarterFrame(double playSamples) {
  const double seconds = std::max(playSamples, 0.0) / std::max(MixingRate, 1) + MTCOffset;
  const auto whole = static_cast<int64_t>(seconds);
  const double rate = std::round(MTC.Rate);
  const auto quarter = static_cast<int32_t>(static_cast<int64_t>(rate * seconds * 4));
  if (quarter == MTC.LastQuarter) return;
  if (MTC.Piece == 0) {
    MTC.Time[0] = static_cast<uint8_t>(rate * (seconds - static_cast<double>(whole)));
    MTC.Time[1] = static_cast<uint8_t>(whole % 60);
    MTC.Time[2] = static_cast<uint8_t>((whole / 60) % 60);
    MTC.Time[3] = static_cast<uint8_t>((whole / 3600) % 24 + MTC.RateBits);
  }
  const uint32_t packed = MTC.Time[0] | MTC.Time[1] << 8 | MTC.Time[2] << 16 | uint32_t(MTC.Time[3]) << 24;
  const uint32_t nibble = (packed >> (4 * MTC.Piece)) & 0xF;
  SendToSyncOutputs(0xF1 | (uint32_t(MTC.Piece) * 16 + nibble) << 8);
  if (MTC.Piece == 0) SyncLedState = MTC.Time[0] >= MTC.Rate * 0.5f ? 1 : 0;
  MTC.Piece = (MTC.Piece + 1) % 8;
  MTC.LastQuarter = quarter;
}

}  // namespace

bool MIDIThreadRunning() {
  std::lock_guard<std::mutex> lock(gThreadLock);
  return gThread != nullptr;
}

void StartMIDIThread() {
  std::lock_guard<std::mutex> lock(gThreadLock);
  if (gThread || RenderingToFile) return;
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    if (ActiveOutDevices.empty() && SyncOutDevices.empty()) return;
    if (!MIDIOutQueue) {
      MIDIOutQueue = new TLFFIFO_MW(LFFIFOItemClass<TMIDIBufMsg>, kMIDIOutQueueItems);
      MIDIOutQueue->SetMaxCount(kMIDIOutQueueMaxItems);
    }
  }
  TMTCState mtc;
  if (SyncType >= stMTC24 && SyncType <= stMTC2997) {
    mtc.Rate = kMTCRates[SyncType];
    mtc.RateBits = kMTCRateCodes[SyncType] << 5;
  }
  // Start and stop go out before the thread's first song position, so the order is fixed.
  if (ClockSync()) {
    SendToSyncOutputs(0xFA);
    SendToSyncOutputs(0xFC);
    SendSongPositionPointer();
  }
  gThread = std::make_unique<TMIDIThread>(mtc);
}

void StopMIDIThread() {
  {
    std::lock_guard<std::mutex> lock(gThreadLock);
    if (gThread) {
      gThread.reset();  // ends and waits for the thread
      SyncBeatPhase = 1;
      SyncLedState = -1;
      if (ClockSync()) SendToSyncOutputs(0xFC);
    }
  }
  std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
  if (MIDIOutQueue) {
    FlushMIDIOutQueue(0x7FFFFFFF);
    delete MIDIOutQueue;
    MIDIOutQueue = nullptr;
  }
}

void StepMIDIThread(double playTicks, double playSamples) {
  std::lock_guard<std::mutex> lock(gThreadLock);
  if (gThread) gThread->Step(playTicks, playSamples);
}

void ResetMIDIClock(int32_t position, int32_t latencyTicks) {
  ClockDivisor = std::max(TicksPerStep / 6, 1);
  HalfBeatTicks = std::max(TicksPerStep * StepsPerBeat / 2, 1);
  {
    std::lock_guard<std::mutex> clock(SongClockLock);
    LastClockTick = position - 1;
  }
  MIDITickCounter = EngineTick + std::max(latencyTicks, 0);
}

bool QueueMIDIOut(uint32_t message) {
  bool sent = true;
  std::shared_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
  if (MIDIOutQueue) {
    auto* item = static_cast<TMIDIBufMsg*>(MIDIOutQueue->BeginWrite());
    if (item) {
      item->DueTick = EngineTick;
      item->Message = message;
      MIDIOutQueue->EndWrite();
    } else {
      sent = false;  // full: dropped
    }
  } else {
    SendToMIDIPort(message);
  }
  return sent;
}

void SendToMIDIPort(uint32_t message) {
  const auto port = static_cast<int32_t>(message >> 24);
  for (TMIDIOutDevice* out : ActiveOutDevices) {
    if (out->Port != port) continue;
    out->SendThroughInput(message & 0xFFFFFF);
  }
}

void FlushMIDIOutQueue(int32_t tick) {
  if (!MIDIOutQueue) return;
  MIDIOutQueue->BeginRead();
  while (auto* item = static_cast<TMIDIBufMsg*>(MIDIOutQueue->PeekNext())) {
    if (item->DueTick > tick) break;  // later items wait behind it
    const uint32_t message = item->Message;
    MIDIOutQueue->GetNext();
    SendToMIDIPort(message);
  }
}

void SendSongPositionPointer() {
  if (!ClockSync()) return;
  // The pointer holds 14 bits: a later position sends the last one rather than a wrapped one.
  const int32_t steps = std::clamp(
      RoundClampInt32(static_cast<double>(GetSongPos()) / std::max(TicksPerStep, 1)), 0, 16383);
  SendToSyncOutputs(0xF2 | uint32_t(steps & 0x7F) << 8 | uint32_t((steps >> 7) & 0x7F) << 16);
}

void SendAllNotesOff() {
  std::shared_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
  for (const auto& out : MIDIOutDevices) {
    if (!out || out->ControllerType != kInvalidControllerType || !out->PortObject()) continue;
    for (uint32_t channel = 0; channel < 16; ++channel) out->SendThroughInput(0xB0u + channel + (123u << 8));
  }
}

}  // namespace kw
