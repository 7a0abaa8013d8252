// Channels at 44100 Hz in 256-frame blocks: our sampler voices through the render step
// (2-point, Hermite and 32-point sinc resampling) as ns per voice-frame, beside libsamplerate
// at the same ratio (SRC_LINEAR, SRC_SINC_FASTEST) and fluidsynth voices on the TimGM6mb
// soundfont; the Vorn7 synthesizer's frames per second, live and alias-free; and the time
// DeleteChannel(0) holds the mixer lock with 200 channels and 1,000,000 note events.
#include <benchmark/benchmark.h>

#include <fluidsynth.h>
#include <samplerate.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "BenchEngine.h"
#include "app/UnitInit.h"
#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/VorirArevUdaruLibrary.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/RenderStep.h"
#include "engine/SongPlayback.h"
#include "engine/Vorn7.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace {

using namespace kw;
constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 256;
// The sampler benchmark plays key 61 for this step, while LibSamplerate passes the inverse.
constexpr double kRatio = 1.0594630943592953;  // one semitone up

// Every engine benchmark calls this first. Only the first call in the program does the set-up, so
// the rate and block size stay fixed and later calls return at once.
void StartEngine() { bench::StartBenchEngine(kRate, kBlock); }

// Makes a channel with four seconds of stereo float noise: 176,400 frames, so 352,800 interleaved
// values. The format and length are set before Data is written, and RecalcAll runs once the rate
// and loop are in place.
TPublicChannel* NoiseChannel() {
  TPublicChannel* c = AddChannel(-1, 0);
  TChanWAVSample& s = *c->Sample;
  s.SetFormatInfo(2, kSampleFloat32);
  s.SetLength(kRate * 4, true);
  auto* d = reinterpret_cast<float*>(s.Data);
  uint32_t r = 1;
  // A 32-bit generator that wraps by design. Its top 24 bits fit a float exactly and land in -0.5
  // up to just under 0.5; the first value is 1015568748 >> 8 = 3967065, giving about -0.264. The
  // fixed seed makes every run play the same noise.
  for (int32_t i = 0; i < kRate * 8; ++i) d[i] = static_cast<float>((r = r * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
  s.SampleRate = kRate;
  s.Loop.RegionStart = 0;
  // The end is the index of the last frame, 176,399, not the length.
  s.Loop.RegionEnd = kRate * 4 - 1;
  c->RecalcAll();
  return c;
}

// Args: resampling quality, voices.
void Ours_SamplerVoices(benchmark::State& state) {
  StartEngine();
  // The engine outlives a benchmark, so channels left by an earlier run are dropped first.
  ChanList().Clear();
  SetResampleQuality(static_cast<uint8_t>(state.range(0)));
  TPublicChannel* c = NoiseChannel();
  const int32_t voices = static_cast<int32_t>(state.range(1));
  // Each note gets its own negative number, -1 to -64 for 64 voices. None is released here, so the
  // voice count holds through the timed loop.
  for (int32_t v = 0; v < voices; ++v) QueueChannelNote(c, -1 - v, -1 - v, kOpenUntilNoteOff, 61, 0.1f);
  {
    // One block is rendered untimed, so the work of the notes' first block stays out of the
    // figures.
    TMixerLockScope lock;
    RenderSongBlock(SampleCounter + kBlock);
  }
  int64_t frames = 0;
  for (auto _ : state) {
    // The lock is taken anew for each block, so its cost is part of the time.
    TMixerLockScope lock;
    RenderSongBlock(SampleCounter + kBlock);
    // Clears the 512 floats of one stereo block, so the next pass starts from silence.
    std::fill(FXTracks[0].Buffer, FXTracks[0].Buffer + 2 * kBlock, 0.0f);
    frames += kBlock;
  }
  FlushVoices();
  // Rate and invert together give seconds per voice-frame. With 64 voices a pass is 16,384
  // voice-frames, so a pass of 1 ms would show about 61 ns, and about 371 in voices_per_core.
  state.counters["voice_frames"] = benchmark::Counter(static_cast<double>(frames) * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["voices_per_core"] = benchmark::Counter(static_cast<double>(frames) * voices / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(Ours_SamplerVoices)->ArgNames({"quality", "voices"})->Args({1, 64})->Args({2, 64})->Args({5, 64})->Unit(benchmark::kMicrosecond);

// Args: converter type.
void LibSamplerate(benchmark::State& state) {
  int error = 0;
  SRC_STATE* src = src_new(static_cast<int>(state.range(0)), 2, &error);
  std::vector<float> in(2 * kBlock * 2), out(2 * kBlock);
  uint32_t r = 1;
  for (float& x : in) x = static_cast<float>((r = r * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
  SRC_DATA d{};
  int64_t frames = 0;
  for (auto _ : state) {
    d.data_in = in.data();
    // 256 output frames need 271.2 input frames at this ratio; truncated and with 2 to spare that
    // is 273, well inside the 512 stereo frames of the buffer.
    d.input_frames = static_cast<long>(kBlock * kRatio) + 2;
    d.data_out = out.data();
    d.output_frames = kBlock;
    // libsamplerate's ratio is output over input, so a semitone up is 1 / kRatio, about 0.944.
    d.src_ratio = 1 / kRatio;
    d.end_of_input = 0;
    src_process(src, &d);
    // Counts the frames really produced, which can be fewer than the block asked for.
    frames += d.output_frames_gen;
  }
  src_delete(src);
  state.counters["voice_frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["voices_per_core"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(LibSamplerate)->ArgName("type")->Arg(SRC_LINEAR)->Arg(SRC_SINC_FASTEST);

void FluidSynthVoices(benchmark::State& state) {
  const char* font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(font)) {
    state.SkipWithError("timgm6mb-soundfont is not installed");
    return;
  }
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setint(settings, "synth.polyphony", 256);
  // Reverb and chorus are off, so the time goes to the voices.
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_synth_sfload(synth, font, 1);
  const int voices = static_cast<int>(state.range(0));
  // Sustained organ notes on 16 channels keep their voices for the whole run.
  for (int ch = 0; ch < 16; ++ch) fluid_synth_program_change(synth, ch, 19);
  // Notes are dealt round the 16 channels, and those sharing a channel get different keys: channel
  // 0 holds 36, 45, 54 and 63 for 64 notes.
  for (int v = 0; v < voices; ++v) fluid_synth_noteon(synth, v % 16, 36 + v / 16 * 7 + v % 7, 100);
  std::vector<float> left(kBlock), right(kBlock);
  fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1);
  // A soundfont preset may start several voices for one note, so the counters use the synth's own
  // count. The floor of 1 below keeps the inverted rate from dividing by zero.
  const int active = fluid_synth_get_active_voice_count(synth);
  int64_t frames = 0;
  for (auto _ : state) {
    fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1);
    frames += kBlock;
  }
  state.counters["active"] = active;
  state.counters["voice_frames"] = benchmark::Counter(static_cast<double>(frames) * std::max(1, active), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["voices_per_core"] = benchmark::Counter(static_cast<double>(frames) * std::max(1, active) / kRate, benchmark::Counter::kIsRate);
  // The synth goes before its settings, which must outlive it.
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
}
BENCHMARK(FluidSynthVoices)->ArgName("voices")->Arg(64)->Unit(benchmark::kMicrosecond);

// Args: alias-free.
void Ours_Vorn7(benchmark::State& state) {
  // This benchmark does not start the engine, so it sets the rate and builds the tables itself
  // before making the synthesizer.
  SetMixingRate(kRate);
  InitVorn7Tables(kRate);
  TVorn7 s;
  s.Values[TVorn7::pSustainTime] = 100;
  s.Values[TVorn7::pDistThreshold] = 5;
  s.Values[TVorn7::pDistAmount] = 64;
  s.Offline = s.AliasFree = state.range(0) != 0;
  s.NoteModX = 0.5f;
  s.NoteOn();
  std::vector<float> out(kBlock);
  int64_t frames = 0;
  for (auto _ : state) {
    s.Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    frames += kBlock;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(Ours_Vorn7)->ArgName("aliasfree")->Arg(0)->Arg(1);

// DeleteChannel(0) with 200 channels and 1,000,000 notes spread over them.
void Ours_DeleteChannel(benchmark::State& state) {
  StartEngine();
  CurrentPattern = 1;
  for (auto _ : state) {
    // Each pass deletes a channel, so channels and notes are rebuilt with the clock stopped.
    state.PauseTiming();
    ChanList().Clear();
    for (int i = 0; i < 200; ++i) AddChannel(-1, 0);
    PatternTable[1].Notes = std::make_unique<TNoteRecChannel>();
    TNoteRecChannel& notes = *PatternTable[1].Notes;
    notes.SetCapacity(1000000);
    for (int i = 0; i < 1000000; ++i) {
      TNoteEvent n{};
      // The division comes first, so 200 notes, one per channel, share each position: notes 0 to
      // 199 sit at 0, note 200 at 24, the last at 119,976. Positions never go down, and each
      // channel gets 5,000 notes.
      n.Pos = i / 200 * 24;
      n.Flags = 0x4000;
      n.Channel = static_cast<uint16_t>(i % 200);
      n.Key = 60;
      n.Velocity = 100;
      notes.AddEvent(&n);
    }
    state.ResumeTiming();
    DeleteChannel(0);
  }
  PatternTable[1].Notes.reset();
  ChanList().Clear();
}
// The count is fixed because the library would otherwise repeat the long untimed rebuild until it
// had enough measured time.
BENCHMARK(Ours_DeleteChannel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
