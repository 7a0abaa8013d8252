// The threaded side of the mixer: the layers of mixer tracks that may run at once (each
// layer a set of units, each unit tracks one worker runs in turn), the voice batches of the
// render step, and the renderers of the thread bank's workers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TLocalRenderer;

// One worker's run of tracks.
struct TFXTPUnit {
  std::vector<int32_t> Tracks;
};
// Tracks that may run at once: no track of a layer routes to another of it, no two share a
// hardware output.
struct TFXTPLayer {
  std::vector<TFXTPUnit> Units;
};

extern std::vector<TFXTPLayer> MixerLayers;  // empty while threaded mixing is off
extern bool MapAllowed;                      // set by the first routing rebuild
// The current voice batch: below 0x40000000 a threaded generator, else 0x40000000 + the
// index of an active voice.
extern std::vector<int32_t> RenderJobs;
// At most this many workers run a batch (0: all of the bank's).
extern int32_t MaxRenderWorkers;
// Every voice batch on the workers, however short, whatever the costs below say (the tests of
// the threaded path set it; off in use).
extern bool ThreadEveryBatch;
// Costs measured at start that decide how many threads a voice batch is worth: the bank's
// fixed cost of a batch from sleeping workers and from spinning ones, and the render of one
// voice frame (Hermite, a sinc of 32 points a side), in ns. 0 for the first: every batch on
// the workers.
extern double BatchDispatchNs;
extern double HotDispatchNs;
extern double VoiceFrameNs[2];
constexpr int32_t kVoiceJob = 0x40000000;
// The voice batches rendered since the counts were last cleared: all of them, those that ran
// on more than one thread, and the threads all of them took (the audio thread counts as one).
struct TVoiceBatchCounts {
  int64_t Batches = 0, Threaded = 0, Threads = 0;
};
extern TVoiceBatchCounts VoiceBatchCounts;
// A voice batch runs on workers now: jobs may add into one track at once (a generator and a
// piece of voices), so a voice takes its track's lock; alone, the audio thread needs none.
extern bool BatchOnWorkers;

// The pools of the threaded side (at the engine's creation and release).
void InitMixerThreading();
void DoneMixerThreading();
// Sets the costs above from what this process measured: the first call measures them (a few
// milliseconds), later ones again only when the machine's load class changed since. The
// engine's creation and each render's start call it, never the audio thread.
void CalibrateMixerThreading();
void ResizeWorkerRenderers(int32_t frames);
// Every worker renderer takes the audio renderer's rate.
void SetWorkerRates(const TLocalRenderer& source);
int32_t WorkerRendererCount();
// The threading map from the processing order (nothing while threaded mixing is off).
void ClearThreadingMap();
void BuildThreadingMap();
std::string ThreadingMapText();
// The tracks of one sub-block: in order, or layer by layer on the bank.
void ProcessMixer();
// Renders the jobs of RenderJobs (on the bank, or inline without one); the audio thread's
// own work (inline generators, the synthesizer channels) runs meanwhile.
void RunVoiceBatch(void (*ownWork)());

}  // namespace kw
