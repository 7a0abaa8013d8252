#include "engine/MixerThreading.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/RealtimeScope.h"
#include "core/SysTools.h"
#include "core/ThreadJobs.h"
#include "audio/DSP_Resample.h"
#include "audio/MixRoutines.h"
#include "audio/SoundProcs.h"
#include "audio/WAVSample.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/MixerProcess.h"
#include "engine/MixerRouting.h"
#include "engine/SongTransport.h"

namespace kw {

std::vector<TFXTPLayer> MixerLayers;
bool MapAllowed = false;
std::vector<int32_t> RenderJobs;
int32_t MaxRenderWorkers = 0;
bool ThreadEveryBatch = false;
double BatchDispatchNs = 0;
double HotDispatchNs = 0;
double VoiceFrameNs[2] = {0, 0};
TVoiceBatchCounts VoiceBatchCounts;
bool BatchOnWorkers = false;

namespace {

std::vector<std::unique_ptr<TLocalRenderer>> gWorkers;
IThreadBank* gBank = nullptr;
TThreadJobList* gVoiceJobs = nullptr;
std::atomic<int32_t> gJobCounter{0};
// Each layer's job list, parallel to MixerLayers.
std::vector<TThreadJobList*> gLayerJobs;
const TFXTPLayer* gRunningLayer = nullptr;
// The threaded batch: its items grouped into jobs (a threaded generator alone, or a piece of
// one mixer track's voices, so that no two jobs add into one buffer), where each job begins,
// and the partial buffer each job adds into (-1: its track itself).
std::vector<int32_t> gJobItems;
std::vector<int32_t> gJobStarts;
std::vector<int32_t> gJobPartials;
std::vector<int32_t> gTrackCounts(kMixerTrackCount + 1);
// A track's voices in several pieces: the first adds into the track as its voices always do,
// each further piece into a partial buffer of its own, added into the track after the batch in
// piece order, so that the track's sum keeps the order of its voices. The buffers (stereo,
// gPartialFrames frames each), the track of each one in use and their count.
std::unique_ptr<float[]> gPartialMemory;
int32_t gPartialFrames = 0;
int32_t gPartialCapacity = 0;
std::vector<int32_t> gPartialTracks;
int32_t gPartialCount = 0;
constexpr int32_t kMinPieceVoices = 2;

float* PartialBuffer(int32_t p) { return gPartialMemory.get() + size_t(p) * size_t(gPartialFrames) * 2; }

void ResizePartials(int32_t frames) {
  if (frames <= gPartialFrames || gPartialCapacity == 0) return;
  gPartialMemory = std::make_unique<float[]>(size_t(gPartialCapacity) * size_t(frames) * 2);
  gPartialFrames = frames;
}

double NowNs() {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int32_t UsableWorkers() {
  const int32_t n = static_cast<int32_t>(gWorkers.size());
  return MaxRenderWorkers > 0 ? std::min(n, MaxRenderWorkers) : n;
}

// Every worker job starts with the engine's floating-point state.
void EnterWorker() {
  ResetFPU();
  SetSSEFlushToZero();
}

void RunRenderJob(TLocalRenderer& r, int32_t item, float* into = nullptr) {
  if (item >= kVoiceJob) {
    const int32_t v = item - kVoiceJob;
    if (v < ActiveVoiceCount) RenderVoice(VoicePool[v], r, into);
  } else {
    RenderThreadedGenerator(item, r);
  }
}

void RunLayerUnit(TLocalRenderer& r, const TFXTPUnit& unit) {
  for (int32_t t : unit.Tracks) ProcessMixerTrack(r, t);
}

// Worker callbacks: jobs are taken from the shared counter, the last first.
void RunVoiceJobs(void*, TThreadJob* job) {
  KW_REALTIME_SCOPE();
  EnterWorker();
  TLocalRenderer& r = *gWorkers[static_cast<size_t>(job->WorkerIndex)];
  for (int32_t k = InterlockedDecr(gJobCounter); k >= 0; k = InterlockedDecr(gJobCounter)) {
    const int32_t partial = gJobPartials[static_cast<size_t>(k)];
    float* into = partial < 0 ? nullptr : PartialBuffer(partial);
    if (into) std::fill(into, into + 2 * size_t(BlockFrames), 0.0f);
    for (int32_t i = gJobStarts[static_cast<size_t>(k)]; i < gJobStarts[static_cast<size_t>(k) + 1]; ++i)
      RunRenderJob(r, gJobItems[static_cast<size_t>(i)], into);
  }
}

// After the batch, on the audio thread alone: the partial buffers into their tracks, in order.
void AddPartials() {
  for (int32_t p = 0; p < gPartialCount; ++p) {
    TFXTrack& track = FXTracks[gPartialTracks[static_cast<size_t>(p)]];
    MixRoutines.AddStereo(PartialBuffer(p), track.Buffer, BlockFrames, 1.0f, 1.0f);
    track.Activity = 2;
  }
  gPartialCount = 0;
}

int32_t TrackOfItem(int32_t item) {
  if (item < kVoiceJob) return -1;
  const int32_t v = item - kVoiceJob;
  return v < ActiveVoiceCount ? std::clamp(VoicePool[v]->Track, 0, kMixerTrackCount - 1) : 0;
}

// Groups RenderJobs into gJobItems/gJobStarts (a counting sort by track, in voice order
// within a track), each track's voices in pieces of about voices / pieces (at least
// kMinPieceVoices) while partial buffers last; the number of jobs.
int32_t GroupJobs(int32_t pieces) {
  const size_t n = RenderJobs.size();
  if (gJobItems.capacity() < n) gJobItems.reserve(n + 64);  // grows with the voice pool only
  if (gJobStarts.capacity() < n + 1) gJobStarts.reserve(n + 65);
  if (gJobPartials.capacity() < n + 1) gJobPartials.reserve(n + 65);
  gJobItems.resize(n);
  gJobStarts.clear();
  gJobPartials.clear();
  gPartialCount = 0;
  std::fill(gTrackCounts.begin(), gTrackCounts.end(), 0);
  size_t generators = 0;
  for (int32_t item : RenderJobs) {
    const int32_t t = TrackOfItem(item);
    if (t < 0) ++generators;
    else ++gTrackCounts[static_cast<size_t>(t) + 1];
  }
  for (size_t g = 0; g < generators; ++g) {
    gJobStarts.push_back(static_cast<int32_t>(g));
    gJobPartials.push_back(-1);
    gJobItems[g] = RenderJobs[g];
  }
  const int32_t voices = static_cast<int32_t>(n - generators);
  const int32_t per = std::max(kMinPieceVoices, (voices + std::max(pieces, 1) - 1) / std::max(pieces, 1));
  // Prefix sums: gTrackCounts[t] becomes the first slot of track t.
  int32_t slot = static_cast<int32_t>(generators);
  for (size_t t = 1; t < gTrackCounts.size(); ++t) {
    const int32_t count = gTrackCounts[t];
    gTrackCounts[t - 1] = slot;
    if (count > 0) {
      const int32_t split = std::min((count + per - 1) / per, 1 + gPartialCapacity - gPartialCount);
      for (int32_t k = 0; k < split; ++k) {
        gJobStarts.push_back(slot + count * k / split);
        if (k == 0) {
          gJobPartials.push_back(-1);
        } else {
          gPartialTracks[static_cast<size_t>(gPartialCount)] = static_cast<int32_t>(t - 1);
          gJobPartials.push_back(gPartialCount++);
        }
      }
    }
    slot += count;
  }
  for (int32_t item : RenderJobs) {
    const int32_t t = TrackOfItem(item);
    if (t >= 0) gJobItems[static_cast<size_t>(gTrackCounts[static_cast<size_t>(t)]++)] = item;
  }
  const int32_t jobs = static_cast<int32_t>(gJobStarts.size());
  gJobStarts.push_back(static_cast<int32_t>(n));
  return jobs;
}

// A batch's work in nanoseconds, from the costs measured at start: voices x frames x the
// cost of a voice frame at the kernel size in use.
double BatchWorkNs(int32_t voices) {
  const int32_t points = DefaultKernelSize;
  const double perFrame = points < 4 ? VoiceFrameNs[0] : VoiceFrameNs[0] + (VoiceFrameNs[1] - VoiceFrameNs[0]) * points / 32.0;
  return double(voices) * BlockFrames * perFrame;
}

// The bank keeps its workers spinning a few microseconds after a batch; a batch within this of
// the last one finds them awake (a margin below the bank's spin).
constexpr double kWorkersStayAwakeNs = 3e3;
double gLastBatchEndNs = -1e300;
// A render to a file asks the workers to stay awake this long after each of its batches: the
// next one follows within the mixing of a sub-block, and a wake-up per batch would cost the
// workers as much as their share of the voices.
constexpr uint32_t kOfflineStayAwakeUs = 300;
uint32_t StayAwakeUs() { return RenderingOffline ? kOfflineStayAwakeUs : 0; }

// The least work a thread of a voice batch must get (estimated as BatchWorkNs does).
constexpr double kMinShareNs = 10e3;
uint32_t gColdBatches = 0;
constexpr uint32_t kColdProbeEvery = 256;  // a batch wakes sleeping workers now and then to see if they pay

// The most threads a voice batch takes on this machine now. A worker that loses its processor
// mid-job makes the whole batch wait, and on a machine busy with other work more threads mean
// more such stalls, so the cap is learnt while rendering: batches are timed in windows, and
// now and then a window runs with the cap one lower or one higher; the trial count stays when
// its mean time per estimated work was clearly lower than the best of the last windows at the
// cap (so that one window slowed by other programs does not count against the cap). The batch
// that first uses a raised count (which may have to wake a worker) is not timed. Batches whose
// workers came back late, later than the audio thread alone would have taken for the whole
// batch, lower the cap at once when they are more than a few of the last ones: threads that
// make a render slower than one thread are no longer handed its batches.
struct TThreadCap {
  int32_t Workers = 0;  // the usable workers the cap was set for
  int32_t Cap = 0;
  int32_t Trial = 0;    // the count under trial, 0 none
  int32_t Batches = 0;  // timed in the current window
  int32_t Windows = 0;
  double Sum = 0;       // of time per estimated work
  double Recent[4] = {};  // the means of the last windows at the cap
  int32_t RecentCount = 0;
  bool SkipNext = false;
  // Time per estimated work of batches on the audio thread alone (a running mean; the estimate
  // itself, 1, until one ran), and the late ones among the last threaded batches.
  double AloneRate = 1;
  int32_t AloneBatches = 0;
  int32_t Late = 0, Judged = 0;
  // Threaded batches since the last one on the audio thread alone: one runs alone before the
  // first judgement and now and then after, so that lateness is judged against what a batch
  // really costs alone, not against the estimate (which may be several times too low).
  int32_t SinceAlone = 0;
  bool ProbeAlone() const { return AloneBatches == 0 || SinceAlone >= kAloneProbeEvery; }
  static constexpr int32_t kAloneProbeEvery = 512;
  int32_t Count() const { return Trial ? Trial : Cap; }
  void AddRecent(double mean) { Recent[RecentCount++ % 4] = mean; }
  double Best() const { return *std::min_element(Recent, Recent + std::min(RecentCount, 4)); }
};
TThreadCap gThreadCap;
constexpr int32_t kCapWindow = 128;
constexpr int32_t kTrialWindow = 64;  // shorter: a trial of a worse count costs while it runs
constexpr int32_t kTrialEvery = 8;    // windows at the cap between two trials

// How many threads (the audio thread among them) a voice batch is worth: each must get at least
// the least share of its work, and no more than the cap (which may be the audio thread alone).
// In real time sleeping workers are worth waking only when the batch outlasts the wake-up (the
// audio thread works meanwhile and a late worker takes at most one job) or as a probe now and
// then; a render to a file has no deadline, so there the wake-up costs only its call and
// every batch that gives two threads their share takes the workers. Generators count as worth
// every thread.
int32_t ThreadsThatPay(double work, int32_t generators, bool awake) {
  const int32_t workers = UsableWorkers();
  if (workers < 2) return 1;
  if (generators > 0 || ThreadEveryBatch || BatchDispatchNs <= 0) return workers;
  // A render to a file weighs the threads by what the batches take (the cap), not by one
  // measurement of the wake-up that a busy moment may have spoilt.
  const double share = RenderingOffline ? kMinShareNs : std::max(HotDispatchNs, kMinShareNs);
  const int32_t most = static_cast<int32_t>(std::clamp(work / share, 1.0, double(workers)));
  if (most < 2) return 1;
  if (!awake && !RenderingOffline && work < BatchDispatchNs && ++gColdBatches % kColdProbeEvery != 0) return 1;
  if (gThreadCap.Workers != workers) {
    gThreadCap = TThreadCap{};
    gThreadCap.Workers = gThreadCap.Cap = workers;
  }
  if (gThreadCap.ProbeAlone()) return 1;
  return std::min(gThreadCap.Count(), most);
}

// The fewest threads that take the jobs in as few rounds as the given count does: 8 jobs on 5,
// 6 or 7 threads take two rounds, as on 4.
int32_t EvenThreads(int32_t threads, int32_t jobs) {
  const int32_t rounds = (jobs + threads - 1) / threads;
  return (jobs + rounds - 1) / rounds;
}

constexpr int32_t kLateWindow = 16;  // threaded batches looked at together for lateness
constexpr int32_t kLateLimit = 3;    // late ones among them that lower the cap

// Time per estimated work of a batch on the given threads. A threaded batch that took longer
// than the audio thread alone would have counts as late, and once enough of the last ones
// were late the cap halves (trials raise it again when the machine calms down); true then.
bool CountLateBatch(TThreadCap& c, int32_t threads, double rate) {
  if (threads < 2) {
    c.AloneRate = c.AloneBatches++ == 0 ? rate : 0.875 * c.AloneRate + 0.125 * rate;
    c.SinceAlone = 0;
    return false;
  }
  ++c.SinceAlone;
  if (c.AloneBatches == 0) return false;
  if (rate > c.AloneRate) ++c.Late;
  if (++c.Judged < kLateWindow) return false;
  const bool lower = c.Late >= kLateLimit;
  c.Late = c.Judged = 0;
  if (!lower) return false;
  c.Cap = std::max(1, c.Count() / 2);
  c.Trial = 0;
  c.Sum = 0;
  c.Batches = 0;
  c.RecentCount = 0;
  c.SkipNext = false;
  return true;
}

// Times a batch given the capped count (before EvenThreads) and its estimated work.
void JudgeBatch(int32_t capped, double work, double wallNs) {
  TThreadCap& c = gThreadCap;
  if (capped < c.Count() || work <= 0) return;  // the batch's size, not the cap, limited it
  if (c.SkipNext) {
    c.SkipNext = false;
    return;
  }
  if (CountLateBatch(c, capped, wallNs / work)) return;
  c.Sum += wallNs / work;
  if (++c.Batches < (c.Trial ? kTrialWindow : kCapWindow)) return;
  const double mean = c.Sum / c.Batches;
  c.Sum = 0;
  c.Batches = 0;
  if (c.Trial) {
    if (c.RecentCount > 0 && mean < 0.97 * c.Best()) {
      c.Cap = c.Trial;
      c.RecentCount = 0;
      c.AddRecent(mean);
    }
    c.SkipNext = c.Cap > c.Trial;  // back up from a lower trial: a worker may have gone to sleep
    c.Trial = 0;
    return;
  }
  c.AddRecent(mean);
  if (++c.Windows % kTrialEvery != 0) return;
  const int32_t step = (c.Windows / kTrialEvery) % 2 ? -1 : 1;
  int32_t trial = c.Cap + step;
  if (trial < 1 || trial > c.Workers) trial = c.Cap - step;
  if (trial < 1 || trial > c.Workers) return;
  c.Trial = trial;
  c.SkipNext = trial > c.Cap;
}

// The cost of a voice frame, Hermite and a sinc of 32 points a side (a stereo float sample read
// at a speed off the frame grid, as voices do; the mixing into a track adds about as much
// again).
void MeasureVoiceFrames(double (&perFrame)[2]) {
  constexpr int32_t kFrames = 4096;
  TWAVSample sample(2, kSampleFloat32, kFrames + 256, true);
  std::vector<float> out(2 * 1024);
  for (int k = 0; k < 2; ++k) {
    TResampler r;
    r.SetPoints(k == 0 ? 3 : 32);
    r.SetSample(&sample, true);
    r.SetSpeed(1.0 / 1.0594630943592953);
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
      const double t0 = NowNs();
      for (int32_t done = 0; done < kFrames; done += 1024) r.Read(out.data(), 1024, false);
      best = std::min(best, (NowNs() - t0) / kFrames);
    }
    perFrame[k] = 2 * best;
  }
}

// The measuring batch: two jobs, the audio thread's and a worker's, each waiting (bounded)
// until the other has begun, so the batch lasts until the worker arrived. A worker that has
// not arrived within the bound is taken as arriving then: the machine is too busy for a batch
// to wait on workers.
std::atomic<int32_t> gMeasureArrived{0};
constexpr double kArrivalLimitNs = 2e6;

void RunMeasureJob(void*, TThreadJob*) {
  gMeasureArrived.fetch_add(1, std::memory_order_acq_rel);
  const double limit = NowNs() + kArrivalLimitNs;
  while (gMeasureArrived.load(std::memory_order_acquire) < 2 && NowNs() < limit) asm volatile("pause");
}

// A worker's wake-up as a batch pays it: from a sleeping worker (a sub-block's batch finds
// them so after a pause longer than their spin) and from a spinning one (batches that follow
// each other closely); the best of a few rounds of each, a few milliseconds in all.
void MeasureDispatch(double& cold, double& hot) {
  TThreadJobList* list = nullptr;
  InitThreadJobs(list, 2, 0, &RunMeasureJob, nullptr);
  if (!list) return;
  auto round = [&] {
    gMeasureArrived.store(0, std::memory_order_release);
    const double t0 = NowNs();
    RunThreadJobs(gBank, list);
    return NowNs() - t0;
  };
  cold = hot = 1e300;
  const double end = NowNs() + 12e6;
  for (int r = 0; r < 3 && (r == 0 || NowNs() < end); ++r) {
    // Longer than the bank's spin: the worker sleeps when the round begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cold = std::min(cold, round());
    for (int k = 0; k < 4; ++k) hot = std::min(hot, round());
  }
  FreeThreadJobs(list);
  hot = std::min(hot, cold);
}

// The processor cores this process may run on now (its affinity, which taskset or a container
// may narrow below the machine's), at least 1.
int32_t UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

// The machine's load class: how busy its cores are, from the kernel's load average over the
// last minute against the cores this process may use (its affinity, whatever the bank's worker
// count): 0 below half of them, 1 below all of them, 2 beyond. The wake-up of a worker depends
// on it; little else that the batches weigh does.
int32_t MachineLoadClass() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  const int32_t cores = UsableCores();
  return load < 0.5 * cores ? 0 : load < cores ? 1 : 2;
}

// What was measured, once per process and again at a change of the load class.
struct TCalibration {
  bool Measured = false;
  int32_t LoadClass = -1;
  double VoiceFrame[2] = {0, 0};
  double Dispatch = 0, HotDispatch = 0;
};
TCalibration gCalibration;

void RunMixerUnitJobs(void*, TThreadJob* job) {
  KW_REALTIME_SCOPE();
  EnterWorker();
  TLocalRenderer& r = *gWorkers[static_cast<size_t>(job->WorkerIndex)];
  const TFXTPLayer& layer = *gRunningLayer;
  for (int32_t k = InterlockedDecr(gJobCounter); k >= 0; k = InterlockedDecr(gJobCounter))
    RunLayerUnit(r, layer.Units[static_cast<size_t>(k)]);
}

void FreeLayerJobs() {
  for (TThreadJobList*& list : gLayerJobs) FreeThreadJobs(list);
  gLayerJobs.clear();
}

}  // namespace

void InitMixerThreading() {
  RenderJobs.reserve(64);
  gBank = AcquireThreadJobs(kThreadBankAudio, gVoiceJobs, -1, &RunVoiceJobs, nullptr, 0);
  const int32_t workers = gBank ? gBank->ThreadCount() : 0;
  for (int32_t i = 0; i < workers; ++i) {
    gWorkers.push_back(std::make_unique<TLocalRenderer>(&MainRenderer()));
    gWorkers.back()->Resize(std::max(MixCapacity, 128));
  }
  // Batches have at most twice as many pieces as threads.
  gPartialCapacity = 2 * (workers + 1);
  gPartialTracks.assign(size_t(gPartialCapacity), 0);
  gPartialFrames = 0;
  ResizePartials(std::max(MixCapacity, 128));
  gJobItems.reserve(256);
  gJobStarts.reserve(256);
  gJobPartials.reserve(256);
  CalibrateMixerThreading();
}

void CalibrateMixerThreading() {
  TCalibration& c = gCalibration;
  const int32_t workers = static_cast<int32_t>(gWorkers.size());
  const int32_t load = MachineLoadClass();
  if (!c.Measured) MeasureVoiceFrames(c.VoiceFrame);
  // One worker beside the audio thread never takes a batch (see ThreadsThatPay): nothing to measure.
  if ((!c.Measured || load != c.LoadClass) && gBank && gVoiceJobs && workers > 1) MeasureDispatch(c.Dispatch, c.HotDispatch);
  c.Measured = true;
  c.LoadClass = load;
  VoiceFrameNs[0] = c.VoiceFrame[0];
  VoiceFrameNs[1] = c.VoiceFrame[1];
  BatchDispatchNs = c.Dispatch;
  HotDispatchNs = c.HotDispatch;
}

void DoneMixerThreading() {
  ClearThreadingMap();
  if (gBank) ReleaseThreadJobs(gBank, gVoiceJobs);
  gWorkers.clear();
  gPartialMemory.reset();
  gPartialFrames = gPartialCapacity = gPartialCount = 0;
  RenderJobs = std::vector<int32_t>();
}

void ResizeWorkerRenderers(int32_t frames) {
  for (auto& w : gWorkers) w->Resize(frames);
  ResizePartials(frames);
}

void SetWorkerRates(const TLocalRenderer& source) {
  for (auto& w : gWorkers) w->SetSampleRate(source.SampleRate);
}

int32_t WorkerRendererCount() { return static_cast<int32_t>(gWorkers.size()); }

void ClearThreadingMap() {
  TMixerLockScope lock;
  for (TFXTrack& t : FXTracks) t.Renderer = &MainRenderer();
  FreeLayerJobs();
  MixerLayers.clear();
}

void BuildThreadingMap() {
  std::vector<TFXTPLayer> layers;
  for (size_t k = 0; k < ProcessingOrder.size();) {
    TFXTPLayer layer;
    std::vector<int32_t> inLayer;
    while (k < ProcessingOrder.size()) {
      const int32_t t = ProcessingOrder[k];
      bool fits = true;
      for (int32_t u : inLayer) {
        for (const TFXRouteItem& r : FXTracks[u].Routes)
          if (r.Target == t) fits = false;
        if (FXTracks[u].OutputTarget >= 0 && FXTracks[u].OutputTarget == FXTracks[t].OutputTarget) fits = false;
      }
      if (!fits && !inLayer.empty()) break;
      if (layer.Units.empty() || TrackHasLoadedPlugin(t)) layer.Units.emplace_back();
      layer.Units.back().Tracks.push_back(t);
      inLayer.push_back(t);
      ++k;
    }
    layers.push_back(std::move(layer));
  }
  TMixerLockScope lock;
  FreeLayerJobs();
  MixerLayers = std::move(layers);
  if (!gBank) return;
  for (TFXTPLayer& layer : MixerLayers) {
    TThreadJobList* list = nullptr;
    InitThreadJobs(list, static_cast<int32_t>(gWorkers.size()), 0, &RunMixerUnitJobs, &layer);
    gLayerJobs.push_back(list);
  }
}

std::string ThreadingMapText() {
  std::string text = "Mixer threading map rebuilt: " + std::to_string(MixerLayers.size()) + " layer(s)";
  for (size_t l = 0; l < MixerLayers.size(); ++l) {
    text += "\r   Layer " + std::to_string(l) + ": " + std::to_string(MixerLayers[l].Units.size()) + " unit(s)";
    for (size_t u = 0; u < MixerLayers[l].Units.size(); ++u) {
      text += "\r      Unit " + std::to_string(u) + ": track(s) ";
      const auto& tracks = MixerLayers[l].Units[u].Tracks;
      for (size_t i = 0; i < tracks.size(); ++i) text += (i ? "," : "") + std::to_string(tracks[i]);
    }
  }
  return text + "\r---";
}

void RebuildMixerThreadingMap() {
  TMixerLockScope lock;
  ClearThreadingMap();
  if (!MapAllowed || !ThreadedMixing) return;
  BuildThreadingMap();
  AddDebugLogLine(ThreadingMapText());
}

void ProcessMixer() {
  if (MixerLayers.empty()) {
    ProcessMixerInOrder(MainRenderer());
  } else {
    const int32_t workers = UsableWorkers();
    for (size_t l = 0; l < MixerLayers.size(); ++l) {
      const TFXTPLayer& layer = MixerLayers[l];
      const int32_t units = static_cast<int32_t>(layer.Units.size());
      TThreadJobList* list = l < gLayerJobs.size() ? gLayerJobs[l] : nullptr;
      if (!gBank || !list || workers < 1 || units < 2) {
        for (size_t u = layer.Units.size(); u-- > 0;) RunLayerUnit(MainRenderer(), layer.Units[u]);
        continue;
      }
      gRunningLayer = &layer;
      gJobCounter.store(units, std::memory_order_release);
      list->Count = std::min(units, workers);
      list->StayAwakeUs = StayAwakeUs();
      RunThreadJobs(gBank, list);
    }
  }
  ClearActiveInserts();
}

void RunVoiceBatch(void (*ownWork)()) {
  const int32_t items = static_cast<int32_t>(RenderJobs.size());
  const int32_t generators = static_cast<int32_t>(std::count_if(RenderJobs.begin(), RenderJobs.end(),
                                                                [](int32_t item) { return item < kVoiceJob; }));
  const double t0 = NowNs();
  const double work = BatchWorkNs(items - generators);
  const bool awake = t0 - gLastBatchEndNs < kWorkersStayAwakeNs;
  const int32_t capped = items == 0 || !gBank || !gVoiceJobs ? 1 : ThreadsThatPay(work, generators, awake);
  // Twice as many jobs as threads, so that a thread that starts late leaves its share to the
  // others.
  const int32_t jobs = capped < 2 ? 0 : GroupJobs(2 * capped);
  if (jobs < 2) {
    gPartialCount = 0;  // one job: the voices go straight into their tracks
    if (ownWork) ownWork();
    for (int32_t item : RenderJobs) RunRenderJob(MainRenderer(), item);
    if (items > 0) ++VoiceBatchCounts.Batches, ++VoiceBatchCounts.Threads;
    // A batch kept on this thread by the cap counts towards the cap's trials; any batch on this
    // thread alone tells what a batch costs without workers.
    if (generators == 0 && work > 0) {
      if (capped == 1 && gThreadCap.Count() == 1) JudgeBatch(1, work, NowNs() - t0);
      else CountLateBatch(gThreadCap, 1, (NowNs() - t0) / work);
    }
    return;
  }
  const int32_t threads = EvenThreads(std::min(jobs, capped), jobs);
  gJobCounter.store(jobs, std::memory_order_release);
  gVoiceJobs->Count = threads;
  gVoiceJobs->StayAwakeUs = StayAwakeUs();
  ++VoiceBatchCounts.Batches, ++VoiceBatchCounts.Threaded, VoiceBatchCounts.Threads += threads;
  const double started = NowNs();
  BatchOnWorkers = true;
  gBank->Start(gVoiceJobs);
  if (ownWork) ownWork();
  gBank->Wait(gVoiceJobs);
  BatchOnWorkers = false;
  AddPartials();
  gLastBatchEndNs = NowNs();
  // Every threaded batch is judged: the workers sleep between batches as a rule, and their
  // wake-up is part of what a batch costs.
  if (BatchDispatchNs > 0 && generators == 0) JudgeBatch(capped, work, gLastBatchEndNs - started);
}

}  // namespace kw
