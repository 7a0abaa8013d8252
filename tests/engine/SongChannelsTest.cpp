// A song in song mode plays through its channels: pattern notes with a channel's time shift,
// open step notes that the next note ends, a cut group that chokes across channels, slide
// notes that make no voice, an audio clip of a sox sine from its item's tick, and an
// automation clip that ramps a volume to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "audio/WAVFiles.h"
#include "engine/ClipChannel.h"
#include "engine/RenderFixture.h"
#include "midi/RemoteControlServices.h"
#include "song/Patterns.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

// The one pattern that the tests fill and place in the playlist. TearDown drops its notes.
constexpr int kPattern = 1;

// A test adds notes or clip items, starts with Play and steps with RenderToTick, then looks at
// voices, the plugin's log or the collected output. The pattern table and the playlist are
// globals, so they are emptied both before and after each test.
class SongChannels : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // The tick numbers in the tests are written out for this resolution, so a different one stops
    // the setup here instead of failing each test in its own way.
    ASSERT_EQ(TicksPerStep, 24);  // 96 ticks a beat
    // AddNote uses the pattern's Notes without a check, so the note channel is fetched and emptied
    // here first.
    PatternNoteChannel(kPattern, false)->Clear();
    SongPlaylist->Clear();
  }
  void TearDown() override {
    PatternTable[kPattern].Notes.reset();
    SongPlaylist->Clear();
    ResetRemoteLinks(1, false);
    RenderFixture::TearDown();
  }

  static void AddNote(const TChannel* c, int32_t pos, int32_t length, int key, uint16_t flags = 0x4000) {
    const TNoteEvent n = PatternNote(c, pos, length, key, flags);
    PatternTable[kPattern].Notes->AddEvent(&n);
  }
  // The pattern on playlist track 0 from tick 0, and clip items of channels.
  static void AddItem(int32_t id, int32_t pos, int32_t length) {
    TPLEvent item{};
    SongPlaylist->InitEvent(&item);
    item.Pos = pos;
    item.SetId(id);
    item.Key = 199;
    item.Length = length;
    InitPLEventOffsets(&item);
    SongPlaylist->AddEvent(&item);
  }
  // Call this after the notes are added, because the pattern's length is worked out from them
  // here. The item itself spans four bars.
  static void PlacePattern() {
    UpdatePatternLength(kPattern);
    AddItem(static_cast<int32_t>(PatternItemRef(kPattern)), 0, 4 * TicksPerBar);
  }
  static void AddClipItem(const TPublicChannel* c, int32_t pos, int32_t length) { AddItem(c->HolderID() + 0x5000, pos, length); }
  // BeginSongPlayback leaves the position before its start tick, which is why a following
  // RenderToTick(0) still renders tick 0 and its notes.
  static void Play() {
    BeginSongPlayback(0);
    PlayState = 1;
  }
  // Renders until the song reaches the tick; the output of the renders is kept in All.
  void RenderToTick(int32_t tick) {
    // Nothing is rendered when the song already stands on the tick or past it. The loop has no
    // other way out, so the song must be playing and must not wrap before the tick.
    while (SongPosition < tick) {
      RenderThroughNextTick();
      All.insert(All.end(), Out.begin(), Out.end());
    }
  }
  // This is a snapshot of the active part of the pool. Rendering can end a voice or start others,
  // so the tests ask again after each step.
  static std::vector<TMixVoice*> VoicesOf(const TChannel* c) {
    std::vector<TMixVoice*> out;
    for (int32_t i = 0; i < ActiveVoiceCount; ++i)
      if (VoicePool[i]->Channel == c) out.push_back(VoicePool[i]);
    return out;
  }
  std::vector<float> All;
};

// EngineTick is read at song tick 0 to relate engine time to song time. The note must move as a
// whole: it starts 24 ticks later and its end moves along, so its length stays 48.
TEST_F(SongChannels, ATimeShiftedChannelStartsItsNotesOneStepLate) {
  TPublicChannel* c = AddSampleChannel(44100, true);
  c->TimeShift = 1024;  // one step
  c->RecalcAll();
  AddNote(c, 0, 48, 60);
  PlacePattern();
  Play();
  RenderToTick(0);
  const int32_t first = EngineTick;
  RenderToTick(23);
  EXPECT_TRUE(VoicesOf(c).empty());
  RenderToTick(24);
  const auto voices = VoicesOf(c);
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0]->Start, first + 24);
  EXPECT_EQ(voices[0]->End, first + 24 + 48);
}

TEST_F(SongChannels, AStepNoteOfAPluginChannelSoundsUntilTheNextNote) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = AddPluginChannel(plugin);
  // The channel is in the group that cuts it, so its own next note ends the one before.
  c->CutGroup = c->CutByGroup = 2;
  AddNote(c, 0, 0, 60);
  AddNote(c, 48, 0, 62);
  PlacePattern();
  Play();
  RenderToTick(0);
  ASSERT_EQ(plugin->Triggers.size(), 1u);
  auto voices = VoicesOf(c);
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0]->End, kOpenUntilNoteOff);
  RenderToTick(47);
  EXPECT_TRUE(plugin->Released.empty());
  RenderToTick(48);
  ASSERT_EQ(plugin->Triggers.size(), 2u);
  // Just the first voice is released. The second, with no note after it yet, goes on sounding.
  EXPECT_EQ(plugin->Released, (std::vector<intptr_t>{1}));
}

// The first note would last to tick 96, so if its voice is ending at tick 24, the other channel's
// note caused it. The voice may already be gone or still be fading out, and both count as choked;
// the comparison relies on the stages from vsNoteOff on being ordered after vsPlaying.
TEST_F(SongChannels, ACutGroupChokesTheVoiceOfAnotherChannel) {
  TPublicChannel* a = AddSampleChannel(44100, false);
  TPublicChannel* b = AddSampleChannel(44100, false);
  for (TPublicChannel* c : {a, b}) c->CutGroup = c->CutByGroup = 1;
  AddNote(a, 0, 96, 60);
  AddNote(b, 24, 96, 60);
  PlacePattern();
  Play();
  RenderToTick(23);
  ASSERT_EQ(VoicesOf(a).size(), 1u);
  TMixVoice* first = VoicesOf(a)[0];
  EXPECT_EQ(first->Stage, vsPlaying);
  RenderToTick(24);
  ASSERT_EQ(VoicesOf(b).size(), 1u);
  EXPECT_EQ(VoicesOf(b)[0]->Stage, vsPlaying);
  const auto left = VoicesOf(a);
  EXPECT_TRUE(left.empty() || left[0]->Stage >= vsNoteOff);
}

TEST_F(SongChannels, ASlideNoteMovesTheSoundingVoiceAndMakesNoNewOne) {
  TPublicChannel* c = AddSampleChannel(44100, true);
  AddNote(c, 0, 96, 60);
  // The slide runs from tick 12 to 36 towards key 67, inside the long note on key 60. At tick 36
  // the same voice pointer must still be the channel's sole voice, with its pitch above 6000,
  // which is key 60 at 100 per key.
  AddNote(c, 12, 24, 67, 0x4008);
  PlacePattern();
  Play();
  RenderToTick(11);
  ASSERT_EQ(VoicesOf(c).size(), 1u);
  TMixVoice* v = VoicesOf(c)[0];
  RenderToTick(36);
  EXPECT_EQ(VoicesOf(c), (std::vector<TMixVoice*>{v}));
  EXPECT_GT(v->Params[npPitch], 6000.0f);
}

TEST_F(SongChannels, AnAudioClipOfASoxSineSoundsFromItsItemsTick) {
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  TTempDir dir;
  const std::string wav = dir.File("sine.wav");
  ASSERT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "440", "vol", "0.5"}));
  TPublicChannel* c = AddChannel(-1, 0);
  c->SetKind(ckAudioClip, false);
  ASSERT_EQ(LoadWAVFile(*c->Sample, wav), kWAVOk);
  c->SampleChanged();
  c->RecalcAll();
  ASSERT_TRUE(c->ClipChannel);
  AddClipItem(c, 96, 384);
  Play();
  const int32_t base = SampleCounter;
  RenderToTick(96);
  // The number of frames rendered before the block in which tick 96 falls, which is also where the
  // clip's sound begins in All. All holds interleaved stereo, so frame i has its left value at
  // index 2 * i.
  const int32_t itemFrame = BlockStartPos - base;
  RenderToTick(96 + 200);
  for (int32_t i = 0; i < itemFrame; ++i) ASSERT_EQ(All[2 * static_cast<size_t>(i)], 0.0f) << i;
  float peak = 0;
  // 200 frames hold about two periods of 440 Hz at 44100 Hz, enough to meet a peak if the clip
  // starts on time.
  for (int32_t i = itemFrame; i < itemFrame + 200; ++i) peak = std::max(peak, std::fabs(All[2 * static_cast<size_t>(i)]));
  EXPECT_GT(peak, 0.05f);
  const std::string raw = dir.File("render.raw");
  {
    // The inner scope closes the stream, so the data is flushed before sox opens the file.
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(All.data() + 2 * itemFrame), static_cast<std::streamsize>((All.size() - 2 * itemFrame) * 4));
  }
  std::string text;
  // The stat effect reports on the error stream, hence the redirection. The label searched for
  // below is 18 characters long, which is the offset where the number begins.
  RunToolOutput("sh", {"-c", "sox -t raw -r 44100 -e floating-point -b 32 -c 2 '" + raw + "' -n remix 1 stat 2>&1"}, text);
  const size_t at = text.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NEAR(std::stod(text.substr(at + 18)), 440.0, 4.4) << text;
}

// Playback starts at tick 48 of an item that began at 0, so the voice's read position must be 48
// ticks of samples and not 0.
TEST_F(SongChannels, PlayingFromInsideAClipStartsItThatFarIn) {
  TPublicChannel* c = AddAudioClipChannel(44100);
  AddClipItem(c, 0, 384);
  BeginSongPlayback(48);
  PlayState = 1;
  RenderToTick(48);
  const auto voices = VoicesOf(c);
  ASSERT_EQ(voices.size(), 1u);
  // At the first tick's block the clip is 48 ticks in (the block's frames already read).
  EXPECT_NEAR(voices[0]->Resampler.Position, 48 * SamplesPerTick + (SampleCounter - BlockStartPos), 2.0);
}

// Of the four notes, the first alone has anything left at tick 96: it ends at 192, which leaves 96
// ticks. The others must give no voice even with the option on. The voice checks run without sox,
// which is needed just for the loudness.
TEST_F(SongChannels, TruncatedNotesOnTransportSoundFromWherePlaybackStartsForWhatIsLeft) {
  const bool soxThere = !FindProgram("sox").empty();
  TTempDir dir;
  TPublicChannel* c = AddSampleChannel(44100, true);
  AddNote(c, 0, 192, 60);          // crosses tick 96
  AddNote(c, 24, 72, 62);          // ends on it
  AddNote(c, 0, 192, 67, 0x4008);  // a slide: never a voice of its own
  AddNote(c, 0, 0, 64);            // no length
  PlacePattern();
  const struct {
    const char* what;
    bool on, jump;
  } cases[] = {
      {"started at 96, off", false, false},
      {"started at 96, on", true, false},
      {"jumped to 96 while playing, off", false, true},
      {"jumped to 96 while playing, on", true, true},
  };
  for (const auto& k : cases) {
    PlayTruncatedNotesOnTransport = k.on;
    ReleaseAllVoices();
    RenderThroughNextTick();
    if (k.jump) {
      // The jump cases play 12 ticks first, so a voice of the long note is sounding when the
      // position changes. That voice is released and may still be fading, which is why the count
      // below takes voices in vsPlaying alone.
      Play();
      RenderToTick(12);
      SetSongPosition(0, 96);
    } else {
      BeginSongPlayback(96);
      PlayState = 1;
    }
    // What was rendered before the start or the jump must not count in the loudness.
    All.clear();
    RenderToTick(96);
    std::vector<TMixVoice*> playing;
    for (TMixVoice* v : VoicesOf(c))
      if (v->Stage == vsPlaying) playing.push_back(v);
    ASSERT_EQ(playing.size(), k.on ? 1u : 0u) << k.what;
    if (k.on) EXPECT_EQ(playing[0]->End - playing[0]->Start, 96) << k.what << ": what is left of the note";
    RenderToTick(96 + 24);
    if (!soxThere) continue;
    // What the render sounds after the start, as sox reads it: silence without the option.
    const std::string raw = dir.File("truncated.raw");
    const size_t skip = All.size() / 2;  // past the fade of the voices a jump released
    {
      std::ofstream f(raw, std::ios::binary);
      f.write(reinterpret_cast<const char*>(All.data() + skip), static_cast<std::streamsize>((All.size() - skip) * 4));
    }
    std::string text;
    RunToolOutput("sh", {"-c", "sox -t raw -r 44100 -e floating-point -b 32 -c 2 '" + raw + "' -n stat 2>&1"}, text);
    const size_t at = text.find("RMS     amplitude:");
    ASSERT_NE(at, std::string::npos) << text;
    const double rms = std::stod(text.substr(at + 18));
    if (k.on) EXPECT_GT(rms, 0.05) << k.what << "\n" << text;
    else EXPECT_LT(rms, 1e-4) << k.what << "\n" << text;
    PlayState = 0;
  }
  PlayTruncatedNotesOnTransport = false;
}

// The ramp covers 384 ticks, so at tick 192 the volume should be half of 12800. The tolerance of
// 200 equals 6 ticks of the ramp. Tick 400 lies past the item, where the end value must stay.
TEST_F(SongChannels, AnAutomationClipRampsAVolumeToItsEndValue) {
  TPublicChannel* target = AddSampleChannel(1000, false);
  TPublicChannel* clip = CreateAutomationClip(target->HolderID());  // the target's volume
  ASSERT_NE(clip, nullptr);
  TMEnvelope& env = *clip->Articulator->Envelope;
  env.Points.clear();
  env.AddPoint(0, 0.0f, 0);
  env.AddPoint(4, 1.0f, 0);  // four beats: 384 ticks
  env.Recalculate();
  AddClipItem(clip, 0, 384);
  Play();
  RenderToTick(192);
  EXPECT_NEAR(target->Volume, 6400, 200);
  RenderToTick(400);
  EXPECT_EQ(target->Volume, 12800);
}

TEST_F(SongChannels, ALoopBackToTheRangeStartPlaysThePlaylistAgain) {
  TPublicChannel* c = AddSampleChannel(44100, true);
  AddNote(c, 0, 24, 60);
  PlacePattern();
  Play();
  OwnTransport = true;  // the range wraps in song mode
  PlayRangeEnd = 96;
  ClampRangeEnd();
  std::set<int32_t> starts;
  // Ticks are counted here because the song position goes back at each wrap. A voice's Start is in
  // engine time, which runs on through the wraps, so each pass gives a new value and the set folds
  // the repeated sightings of one voice into one.
  for (int tick = 0; tick < 3 * 96; ++tick) {
    RenderThroughNextTick();
    for (TMixVoice* v : VoicesOf(c)) starts.insert(v->Start);
  }
  EXPECT_EQ(starts.size(), 3u);  // once a pass
  OwnTransport = false;
}

// The deletion at tick 24 takes away a note at 36, which lies between the play position and the
// other channel's note at 48. That note must neither be skipped nor come early, so its voice
// starts exactly 24 engine ticks after the deletion.
TEST_F(SongChannels, DeletingAChannelWhilePlayingKeepsTheOthersNotesInTime) {
  TPublicChannel* a = AddSampleChannel(44100, true);
  TPublicChannel* b = AddSampleChannel(44100, true);
  AddNote(a, 0, 12, 60);
  AddNote(b, 0, 12, 62);
  AddNote(a, 36, 12, 60);
  AddNote(b, 48, 12, 62);
  PlacePattern();
  Play();
  RenderToTick(24);
  const int32_t at24 = EngineTick;
  DeleteChannel(a->ListIndex());
  ASSERT_EQ(ChanList().GetChannel(0), b);
  RenderToTick(48);
  const auto voices = VoicesOf(b);
  ASSERT_FALSE(voices.empty());
  EXPECT_EQ(voices.back()->Start, at24 + 24);
}

}  // namespace
}  // namespace kw::test
