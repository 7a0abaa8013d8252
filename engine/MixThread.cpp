#include "engine/MixThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/DSP_Resample.h"
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "engine/Declicker.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixVoice.h"
#include "engine/MixerProcess.h"
#include "engine/MixerThreading.h"
#include "engine/PLVoice.h"
#include "engine/RenderChoices.h"
#include "engine/RenderStep.h"

namespace kw {

int32_t EngineBlockFrames = 4096;
int32_t SampleCounter = 0;
double TickSampleOrigin = 0;
int32_t LoopLengthTicks = 384;
int32_t PrecountTicks = -1;

int32_t BlockStartPos = 0;
int32_t BlockFrames = 0;
double PrevTickPos = 0, NextTickPos = 0;
int32_t NextTickFrame = 0;
int32_t EngineTick = 0;
bool TickDue = false;
bool AlignTickLength = false;
// On, as a multi-processor machine's setup stores it for generators: each voice batch still
// stays on the audio thread unless its work pays for more threads (engine/MixerThreading).
bool ThreadedVoices = true;
bool ThreadedMixing = false;
bool MetronomeOn = false;
TChannel* MetronomeChannel = nullptr;
std::atomic<int32_t> TempoNudgeTicks{0};
std::atomic<float> FadeInPos{0}, FadeInStep{0}, MasterFadeFactor{1.0f};
float MasterGainStart = 1.0f, MasterGainStep = 0;
float MasterGain = 0;
int32_t RenderedBlocks = 0;

namespace {
bool gEngineExists = false;
}  // namespace

TLocalRenderer& MainRenderer() {
  static TLocalRenderer renderer;
  return renderer;
}

void ResizeRenderers(int32_t frames) {
  MainRenderer().Resize(frames);
  ResizeWorkerRenderers(frames);
}

void CreateMixingEngine() {
  if (gEngineExists) return;
  TMixerLockScope lock;
  CreateVoicePool();
  CreatePLVoicePool();
  BuildDeclickers(MainRenderer());
  InitMixerThreading();
  // The windowed-sinc table of the export dialog's default quality is made with the engine, not
  // at an export's start: faulting its half a megabyte of fresh pages in took milliseconds.
  SincPhaseTable(KernelSizeForQuality(TRenderChoices{}.Interpolation + 1), true);
  gEngineExists = true;
  ResizeEngineBuffers();
  ResetRenderClock();
}

void FreeMixingEngine() {
  if (!gEngineExists) return;
  TMixerLockScope lock;
  gEngineExists = false;
  DoneMixerThreading();
  FreePLVoicePool();
  FreeVoicePool();
  FreeDeclickers();
  FreeMixBuffers();
  for (auto& t : FXTracks) {
    t.HostInput = -1;
    t.InputLeft = t.InputRight = nullptr;
  }
}

bool MixingEngineExists() { return gEngineExists; }

void InitMixThreadUnit() { CreateMixerTracks(); }
void DoneMixThreadUnit() { FreeMixerTracks(); }

void ResizeEngineBuffers() {
  if (!gEngineExists) return;
  TMixerLockScope lock;
  GrowMixBuffers(std::max({MixCapacity - 32, 128, 0}), true);
}

}  // namespace kw
