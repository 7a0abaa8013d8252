// One sub-block of a mixer track (effect slots, EQ, gain matrix, delay, meter, disk
// recording, routing into the tracks it feeds, output hook), the tracks' buffers, and the
// tracks of one sub-block in processing order.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "audio/AudioMeter.h"
#include "audio/MixRoutines.h"
#include "core/ParallelFileStream.h"
#include "core/RealtimeScope.h"
#include "core/SysTools.h"
#include "engine/AudioOutput.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerParams.h"
#include "engine/MixerProcess.h"
#include "engine/TrackRecording.h"
#include "song/SongClock.h"

namespace kw {

float* MixBufferBase = nullptr;
int32_t MixCapacity = 0;

namespace {

// Zeroed by calloc: a large block comes as fresh zero pages, each faulted in only when a track
// first uses it, where zeroing the block would fault all its pages in at once (on a render's
// first block that took 5 to 12 ms for its hundred pages on a virtual machine).
struct TFreeFloats {
  void operator()(float* p) const { std::free(p); }
};
std::unique_ptr<float, TFreeFloats> gMixMemory;
size_t gMasterFloats = 0;  // the master's input buffer: a whole output buffer

size_t FloatsFor(int64_t frames) { return static_cast<size_t>(((frames * 8 + 31) & ~int64_t(31)) / 4); }


// The slots of the track in list order; smart-disabled ones sleep after long silence.
void ProcessSlots(TLocalRenderer& r, int32_t index, bool check) {
  TFXTrack& t = FXTracks[index];
  const int32_t n = BlockFrames;
  float* in = t.Buffer;
  bool silent = index != 0;
  for (TPluginRack* slot : t.ActiveSlots) {
    if (slot->SmartDisableOn) {
      if (check) silent = AllSilent(in, n);
      if (silent) {
        if (slot->SilenceCount >= SlotSilenceLimit) continue;
        slot->SilenceCount += n;
      } else {
        slot->SilenceCount = 0;
        check = true;
      }
    }
    TNativePluginObject* plugin = slot->Plugin.get();
    if (!plugin) continue;
    const bool mixed = slot->CurDryLevel != 0 || slot->DryLevel != 0;
    float* out = mixed ? r.Buffer(4) : in;
    if (slot->Threaded) {
      plugin->Process(in, out, n);
    } else {
      std::lock_guard lock(t.Lock);
      plugin->Process(in, out, n);
    }
    // Plugin code may have changed the floating-point state.
    ResetFPU();
    SetSSEFlushToZero();
    if (!mixed) continue;
    // The dry share glides toward its target by at most 0.001 a frame.
    float m = slot->CurDryLevel;
    const float target = slot->DryLevel;
    const float d = std::clamp(target - m, -0.001f * n, 0.001f * n) / n;
    for (int32_t i = 0; i < n; ++i) {
      in[2 * i] = in[2 * i] * m + out[2 * i] * (1 - m);
      in[2 * i + 1] = in[2 * i + 1] * m + out[2 * i + 1] * (1 - m);
      m += d;
    }
    slot->CurDryLevel = d == 0 ? m : (std::fabs(target - m) < 1e-6f ? target : m);
  }
}

void ApplyGainMatrix(TFXTrack& t, int32_t n) {
  // Unity left and right without crossing, before and now: the matrix would copy the block.
  static constexpr float kIdentity[4] = {1, 1, 0, 0};
  if (std::equal(t.Gains, t.Gains + 4, kIdentity) && std::equal(t.PrevGains, t.PrevGains + 4, kIdentity)) return;
  TStereoMatrix m;
  m.LL = t.PrevGains[0];
  m.RR = t.PrevGains[1];
  m.RL = t.PrevGains[2];
  m.LR = t.PrevGains[3];
  m.StepLL = (t.Gains[0] - m.LL) / n;
  m.StepRR = (t.Gains[1] - m.RR) / n;
  m.StepRL = (t.Gains[2] - m.RL) / n;
  m.StepLR = (t.Gains[3] - m.LR) / n;
  MixRoutines.MatrixCopy(t.Buffer, t.Buffer, n, m);
  std::copy(t.Gains, t.Gains + 4, t.PrevGains);
}

// Disk recording: the block converted by the track's format into the renderer's buffer 4.
void RecordTrack(TLocalRenderer& r, TFXTrack& t) {
  if (!t.RecStream || PlayState != 1 || TrackRecordingState <= 1) return;
  if (t.RecStartPos < 0) {
    if (!TickDue) return;
    t.RecStartPos = SongPosition;
  }
  int32_t first = 0;
  if (t.RecSkip > 0) {
    first = std::min(t.RecSkip, BlockFrames);
    t.RecSkip -= first;
  }
  const int32_t n = BlockFrames - first;
  if (n <= 0) return;
  const float* src = t.Buffer + 2 * first;
  void* dst = r.Buffer(4);
  const int64_t bytes = TakeRecordingRoom(static_cast<int32_t>(&t - FXTracks), ConvertRecordingFrames(src, dst, n, t.RecFormat));
  if (bytes <= 0) return;
  // The file's own real-time write never allocates nor waits; other streams write plainly.
  if (auto* file = dynamic_cast<TParallelFileStream*>(t.RecStream.get())) file->WriteRealtime(dst, bytes);
  else t.RecStream->Write(dst, bytes);
}

// Adds the track into the tracks it routes to, each under the target's lock.
void RouteTrack(TFXTrack& t, int32_t n) {
  for (TFXRouteItem& route : t.Routes) {
    const float target = route.Level.load();
    const float start = route.CurLevel.load();
    if (target == 0 && start == 0) continue;
    const float end = std::clamp(target, start - 0.001f * n, start + 0.001f * n);
    route.CurLevel = end;
    TFXTrack& dest = FXTracks[route.Target];
    std::lock_guard lock(dest.Lock);
    float* d = dest.Buffer;
    const float* s = t.Buffer;
    if (start == end && end == 1.0f) {
      for (int32_t i = 0; i < n * 2; ++i) d[i] += s[i];
    } else if (start == end) {
      MixRoutines.AddStereo(s, d, n, end, end);
    } else {
      const float step = (end - start) / n;
      MixRoutines.AddStereoRamp(s, d, n, start, start, step, step);
    }
    dest.Activity = 2;
  }
}

}  // namespace

int64_t ConvertRecordingFrames(const float* src, void* dst, int32_t n, int32_t format) {
  switch (format) {
    case 0: {
      auto* out = static_cast<int16_t*>(dst);
      for (int32_t i = 0; i < n * 2; ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(src[i], -1.0f, 1.0f) * 32767.0f));
      return int64_t(n) * 4;
    }
    case 1: {
      // Saturated like the offline renderer: +1.0 gives the largest value, not a wrap.
      auto* out = static_cast<uint8_t*>(dst);
      for (int32_t i = 0; i < n * 2; ++i) {
        const double v = std::clamp(static_cast<double>(src[i]) * 8388608.0, -8388608.0, 8388607.0);
        const int32_t x = static_cast<int32_t>(std::lround(v));
        out[3 * i] = static_cast<uint8_t>(x);
        out[3 * i + 1] = static_cast<uint8_t>(x >> 8);
        out[3 * i + 2] = static_cast<uint8_t>(x >> 16);
      }
      return int64_t(n) * 6;
    }
    case 3: {
      auto* out = static_cast<float*>(dst);
      for (int32_t i = 0; i < n * 2; ++i) out[i] = src[i] * 32768.0f;
      return int64_t(n) * 8;
    }
    default:
      std::memcpy(dst, src, static_cast<size_t>(n) * 8);
      return int64_t(n) * 8;
  }
}

void GrowMixBuffers(int32_t frames, bool resetMaster) {
  const int32_t capacity = frames + 32;
  const size_t master = FloatsFor(std::max(EngineBlockFrames, capacity));
  const size_t track = FloatsFor(capacity);
  const size_t total = master + track * (2 * kMixerTrackCount - 1);
  std::unique_ptr<float, TFreeFloats> memory(static_cast<float*>(std::calloc(total, sizeof(float))));
  if (!memory) throw std::bad_alloc();
  // The master's frames before its output pointer survive (a block outgrew the buffers).
  size_t keep = 0;
  if (MixBufferBase && FXTracks[0].Buffer && !resetMaster) {
    keep = static_cast<size_t>(FXTracks[0].Buffer - MixBufferBase);
    std::copy(MixBufferBase, MixBufferBase + std::min(keep, master), memory.get());
  }
  gMixMemory = std::move(memory);
  MixBufferBase = gMixMemory.get();
  gMasterFloats = master;
  MixCapacity = capacity;
  float* p = MixBufferBase;
  FXTracks[0].Buffer = p + std::min(keep, master);
  p += master;
  FXTracks[0].OutBuffer = p;
  p += track;
  for (int32_t i = 1; i < kMixerTrackCount; ++i) {
    FXTracks[i].Buffer = p;
    FXTracks[i].OutBuffer = p + track;
    p += 2 * track;
  }
  ResizeRenderers(capacity);
}

void FreeMixBuffers() {
  for (TFXTrack& t : FXTracks) t.Buffer = t.OutBuffer = nullptr;
  gMixMemory.reset();
  MixBufferBase = nullptr;
  MixCapacity = 0;
}

int32_t MasterBufferFrames() { return static_cast<int32_t>(gMasterFloats / 2); }

namespace {

// Nothing reached the track this block and it has nothing of its own to run: no tail, no
// signal from the block before, no meter, recording or output hook to feed, not the selected
// track, its gain ramps at rest. Its pass would change nothing, so it is skipped: of the 104
// tracks a song usually reaches a few.
bool TrackAtRest(const TFXTrack& t, int32_t index) {
  if (t.Activity != 0 || t.TailLeft != 0 || t.HasSignal || t.PostProcess || t.RecStream || index == EngineSelectedTrack ||
      MetersOn.load(std::memory_order_relaxed))
    return false;
  for (int i = 0; i < 4; ++i)
    if (t.PrevGains[i] != t.Gains[i]) return false;
  for (const TFXRouteItem& route : t.Routes)
    if (route.CurLevel.load() != route.Level.load()) return false;
  return true;
}

}  // namespace

void ProcessMixerTrack(TLocalRenderer& r, int32_t index) {
  TFXTrack& t = FXTracks[index];
  if (TrackAtRest(t, index)) {
    t.Renderer = &r;
    return;
  }
  KW_REALTIME_SCOPE();
  const int32_t n = BlockFrames;
  t.Renderer = &r;
  bool active = t.Activity > 0;
  if (t.Activity > 0 || t.TailLeft != 0) {
    bool check = true;
    if (index != 0) {
      check = t.Activity > 1;
      t.Activity = t.ActivityBase;
    }
    t.TailLeft = std::max(0, t.TailLeft - n);
    ProcessSlots(r, index, check);
    const bool eqRan = ProcessTrackEQ(index, t.Buffer, n);
    if (active) t.TailLeft = t.DelaySamples + (eqRan ? EQTailLength : 0);
    ApplyGainMatrix(t, n);
    if (t.DelayLine && t.DelaySamples > 0 && t.DelayPost) t.DelayLine->Process(t.Buffer, n);
    if (MetersOn.load(std::memory_order_relaxed)) ProcessAudioMeter(t.Meter, t.Buffer, n);
    if (t.Enabled) {
      active = true;
    } else {
      std::fill(t.Buffer, t.Buffer + 2 * n, 0.0f);
      active = false;
    }
  } else if (MetersOn.load(std::memory_order_relaxed)) {
    ProcessAudioMeter(t.Meter, nullptr, n);
  }
  t.HasSignal = active;
  if (index == EngineSelectedTrack && index != kCurrentTrack) {
    TFXTrack& current = FXTracks[kCurrentTrack];
    if (active) current.Activity = 2;
    ProcessMixerTrack(r, kCurrentTrack);
    active = current.HasSignal;
    t.HasSignal = active;
  }
  RecordTrack(r, t);
  if (active) RouteTrack(t, n);
  else ResetTrackRamps(index);
  if (t.PostProcess) t.PostProcess(index);
}

void ProcessMixerInOrder(TLocalRenderer& r) {
  for (int32_t t : ProcessingOrder) ProcessMixerTrack(r, t);
}

void ClearActiveInserts() {
  for (int32_t i = 1; i <= kLastInsertTrack; ++i) {
    TFXTrack& t = FXTracks[i];
    if (!t.HasSignal) continue;
    std::fill(t.Buffer, t.Buffer + 2 * BlockFrames, 0.0f);
    t.HasSignal = 0;
  }
}

// ---- Output hooks -------------------------------------------------------------------------

void MasterPostProcess(int32_t track) { MasterPostProcessBuffer(FXTracks[track].Buffer); }

void MasterPostProcessBuffer(float* b) {
  float g = MasterGainStart;
  const float step = MasterGainStep;
  if (step == 0) {
    if (g != 1.0f) MixRoutines.ScaleStereo(b, b, BlockFrames, g);
    return;
  }
  MixRoutines.ScaleStereoRamp(b, b, BlockFrames, g, step);
}

void CopyToOutputBuffer(int32_t track) {
  TFXTrack& t = FXTracks[track];
  std::copy(t.Buffer, t.Buffer + 2 * BlockFrames, t.OutBuffer);
}

void AddToOutputTrack(int32_t track) {
  TFXTrack& t = FXTracks[track];
  if (!t.HasSignal || t.PostTarget < 0 || t.PostTarget >= kMixerTrackCount) return;
  TFXTrack& first = FXTracks[t.PostTarget];
  std::lock_guard lock(first.Lock);
  for (int32_t i = 0; i < 2 * BlockFrames; ++i) first.OutBuffer[i] += t.Buffer[i];
  first.HasSignal = 1;
}

bool AllSilent(const float* b, int32_t n) {
  for (int32_t i = 0; i < n * 2; ++i)
    if (b[i] > 1e-6f || b[i] < -1e-6f) return false;
  return true;
}

}  // namespace kw
