// The real-time guard at real-time pace: the live-edit song (tests/support/LiveEditSong.h)
// plays through the fixture's JACK server (dummy driver, 48 kHz, 256 frames) while this
// thread, the GUI side, auto-slices a one-minute clip, previews the chopper and the riff
// generator on 10,000 notes, drags a marker, changes the track delays and starts a disk
// recording. On the audio thread (the server's process thread, which renders) and the thread
// bank's workers: no allocation and no lock but the named ones; on the GUI side no allocation
// while it holds a named lock, so no computing waits there. The waits on each named lock are
// printed beside the block period; on a loaded machine they say more about the machine than
// about the engine, so their bounds are the benchmark's (bench/RealtimeEditsBench.cpp).
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/AudioOutput.h"
#include "engine/EngineServices.h"
#include "engine/MixerThreading.h"
#include "engine/PLVoice.h"
#include "engine/PerformanceMode.h"
#include "song/PLTrackInfo.h"
#include "engine/OutputFixture.h"
#include "support/JackTestServer.h"
#include "support/LiveEditSong.h"
#include "support/LockWaitProbe.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

class RealtimeGuardJack : public OutputFixture {
 protected:
  void SetUp() override {
    if (!UseJackTestServer()) GTEST_SKIP() << "jackd is not installed";
    OutputFixture::SetUp();
    OutputSettings.ASIOMixInBufferSwitch = true;  // the server's process thread renders
  }
  void TearDown() override {
    if (IsSkipped()) return;
    LockProbe().Armed = false;
    MarkGuiThread(false);
    OutputFixture::TearDown();
    // The live tracks' motions and blocks go with the song.
    PerformanceMode = false;
    ResetAllPlaylistTracks();
    UseJackTestServer();
  }
  // Waits until the output has handed out frames more than it had.
  static bool PlayFor(int32_t frames) {
    int32_t start;
    {
      TMixerLockScope lock;
      start = OutputEndPos;
    }
    return WaitFor(
        [&] {
          TMixerLockScope lock;
          return int32_t(uint32_t(OutputEndPos) - uint32_t(start)) >= frames;
        },
        30000);
  }
  TTempDir Dir;
};

int64_t RecordedBytes(int32_t track) {
  TMixerLockScope lock;
  return FXTracks[track].RecStream ? FXTracks[track].RecStream->Size() : -1;
}

// The edits in order, each with the GUI side's longest hold of the mixer and the song lock.
struct TEditRun {
  int32_t Pieces = 0, NotesBefore = 0, ChoppedNotes = 0;
  std::string Holds;
};

TEditRun RunEdits(TLiveEditSong& song, bool watched) {
  TEditRun run;
  std::string& holds = run.Holds;
  auto cpu = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  };
  auto step = [&](const char* name, auto edit) {
    for (auto& h : LockProbe().GuiLongestHoldNs) h = 0;
    const int64_t start = ProbeNowNs(), startCpu = cpu();
    edit();
    char line[160];
    std::snprintf(line, sizeof line, "%-22s %9.1f ms %9.1f ms %12.1f us %12.1f us\n", name,
                  double(ProbeNowNs() - start) / 1e6, double(cpu() - startCpu) / 1e6,
                  double(LockProbe().GuiLongestHoldNs[nlMixer].load()) / 1000,
                  double(LockProbe().GuiLongestHoldNs[nlSong].load()) / 1000);
    holds += line;
  };
  run.NotesBefore = PatternNoteChannel(TLiveEditSong::kDensePattern, false)->Count;
  step("auto-slice, a minute", [&] { run.Pieces = song.AutoSlice(watched ? cmMediumSlices : cmBeats); });
  step("chopper preview", [&] { song.ChopperPreview(); });
  run.ChoppedNotes = PatternNoteChannel(TLiveEditSong::kDensePattern, false)->Count;
  step("riff preview", [&] { song.RiffPreview(); });
  step("marker drag", [&] { song.DragMarker(); });
  step("track delays", [&] { song.ChangeDelays(); });
  step("disk recording start", [&] { song.StartDiskRecording(); });
  return run;
}

TEST_F(RealtimeGuardJack, EditsWhileTheSongPlaysNeitherAllocateNorLockOnTheAudioThread) {
  ThreadedVoices = ThreadedMixing = true;
  TLiveEditSong song;
  // The named locks the probe cannot read from the engine: it learns them as they are taken.
  LearnNextLock(nlMixer);
  { TMixerLockScope lock; }
  LearnNextLock(nlCPUStats);
  int64_t wall, busy;
  ReadRenderTotals(wall, busy);
  Open(okMultiChannel, "JACK");
  ASSERT_EQ(OutputKind(), okMultiChannel) << (Box.Shown.empty() ? "" : Box.Shown[0]);
  ASSERT_EQ(EngineBlockFrames, 256);
  // Two passes of the same song and edits: the first fills every pool to its high-water mark
  // (the voice pool grows when all its voices sound) and plays on longer than the second,
  // which is watched. The first cuts the minute's clip in beats, pieces like the slices, and
  // leaves the minute's analysis to the second.
  TEditRun run;
  int64_t armedRecorded[2] = {}, busRecorded = 0, dropped = -1;
  int32_t liveVoices = 0;
  for (int pass = 0; pass < 2; ++pass) {
    song.Build(Dir.Path());
    ASSERT_TRUE(song.Prepare());
    {
      TMixerLockScope lock;
      RebuildMixerThreadingMap();
    }
    song.Play();
    ASSERT_TRUE(PlayFor(24000));
    if (pass == 1) {
      LockProbe().Clear();
      MarkGuiThread(true);
      LockProbe().Armed = true;
    }
    run = RunEdits(song, pass == 1);
    // The song plays on with the edits for a second and a half (the first pass, three more).
    EXPECT_TRUE(PlayFor(pass == 1 ? 72000 : 216000));
    LockProbe().Armed = false;
    MarkGuiThread(false);
    armedRecorded[0] = RecordedBytes(TLiveEditSong::kArmedTracks[0]);
    armedRecorded[1] = RecordedBytes(TLiveEditSong::kArmedTracks[1]);
    busRecorded = RecordedBytes(TLiveEditSong::kRecordingBus);
    liveVoices = PLVoiceCount;
    song.Stop();
    const auto* bus = dynamic_cast<TParallelFileStream*>(FXTracks[TLiveEditSong::kRecordingBus].RecStream.get());
    dropped = bus ? bus->DroppedBytes() : -1;
    song.EndRecordings();
  }
  CloseOutputDevice();
  std::printf("The GUI side's edits, each with its longest hold of the locks the audio thread takes:\n"
              "%-22s %12s %12s %15s %15s\n%s",
              "edit", "time", "its CPU", "mixer lock", "song lock", run.Holds.c_str());
  std::printf("Waits on the named locks while the song plays and the GUI side edits it:\n%s",
              LockWaitTable(1e6 * 256 / 48000).c_str());
  // A writer thread held up for a second on a loaded machine loses audio, not real time.
  std::printf("The recording bus lost %lld bytes.\n", static_cast<long long>(dropped));
  // The edits took place while the song played.
  EXPECT_GE(run.Pieces, 100) << "a minute of hits every quarter second";
  EXPECT_GT(run.ChoppedNotes, run.NotesBefore);
  EXPECT_GT(FXTracks[4].DelaySamples, 0);
  EXPECT_EQ(FXTracks[10].DelaySamples, int32_t(std::lround(0.020 * 48000)));
  for (int64_t bytes : armedRecorded) EXPECT_GT(bytes, 44) << "the armed tracks record";
  EXPECT_GT(busRecorded, 48000 * 8);
  EXPECT_GT(liveVoices, 0) << "the live tracks play";
  // The audio thread and the workers waited on the named locks only, and allocated nothing.
  EXPECT_GT(LockProbe().Waits[nlMixer].Count(), 100u);
  EXPECT_GT(LockProbe().Waits[nlSong].Count(), 100u);
  EXPECT_EQ(LockProbe().AudioAllocations.load(), 0);
  EXPECT_EQ(LockProbe().AudioForeignLocks.load(), 0) << LockProbe().FirstForeignLock.load();
  // No edit computed while it held a lock the audio thread takes.
  EXPECT_EQ(LockProbe().GuiAllocationsHolding.load(), 0);
}

}  // namespace
}  // namespace kw::test
