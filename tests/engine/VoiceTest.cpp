// Voices and queued notes: the velocity curve, the pool's growth, polyphony, retrigger, the
// queue's order and timing, mono glides and echoes.
#include <gtest/gtest.h>

#include "core/QuickList.h"
#include "engine/RenderFixture.h"
#include "midi/LiveNotes.h"
#include "song/NoteRecChannel.h"

namespace kw::test {
namespace {

// Test fixture for notes given straight to StartVoice, queued, or played through a channel. Sample
// channels are judged by the state of their voices in the pool, plugin channels by the log of
// triggers their plugin keeps.
class Voices : public RenderFixture {
 protected:
  // VoiceID and MatchID both take the id, so two notes built with one id count as the same key for
  // a retrigger, while different ids keep voices apart. The pitch is in hundredths of a semitone:
  // key 60 gives 6000. The note stays open unless an end is passed.
  static TQueuedNote Note(TPublicChannel* c, int32_t key, int32_t id, int32_t start, int32_t end = kOpenUntilNoteOff) {
    TQueuedNote e{};
    e.Start = start;
    e.End = end;
    e.Source = -1;
    e.Channel = c;
    e.VoiceID = e.MatchID = id;
    e.Params[npGain] = 1;
    e.Params[npPitch] = key * 100.0f;
    e.Release = 0.5f;
    e.Slot = -1;
    return e;
  }
  // An arpeggiating plugin channel over one octave, each chord entry once.
  static TPublicChannel* ArpChannel(TVoiceLogPlugin*& plugin, int32_t direction, int32_t chord) {
    TPublicChannel* c = AddPluginChannel(plugin);
    c->Block.ArpDirection = direction;
    c->Block.ArpChord = chord;
    c->Block.ArpRange = 1;
    c->Block.ArpRepeat = 1;
    // The block's arpeggio fields are plain values; this call makes the channel take them up, so
    // it has to follow the last of them.
    c->ArpStatesChanged();
    return c;
  }
  // Passing vsNoteOff as the limit counts the voices still held, because released and fading ones
  // have reached that stage or a later one.
  static int32_t VoicesOf(const TPublicChannel* c, int32_t stageBelow = 99) {
    int32_t n = 0;
    // Only the first ActiveVoiceCount entries of the pool are in use, so the scan stops there
    // rather than at the pool's size.
    for (int32_t i = 0; i < ActiveVoiceCount; ++i)
      if (VoicePool[i]->Channel == c && VoicePool[i]->Stage < stageBelow) ++n;
    return n;
  }
};

TEST_F(Voices, VelocityHundredGivesExactlyOneAndZeroGivesZero) {
  EXPECT_EQ(VelocityToGain(100), 1.0f);
  EXPECT_EQ(VelocityToGain(0), 0.0f);
  // The curve is (11^(v/100) - 1) / 10: velocity 100 gives (11 - 1) / 10 = 1, velocity 0 gives (1
  // - 1) / 10 = 0, and 50 gives about 0.232, well under half.
  EXPECT_NEAR(VelocityToGain(50), (std::pow(11.0, 0.5) - 1) / 10, 1e-6);
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = AddPluginChannel(plugin);
  QueueNoteEvent(c, PatternNote(c, 0, 0, 60), EngineTick + 1, 48, -1);
  RenderThroughNextTick();
  ASSERT_EQ(plugin->Triggers.size(), 1u);
  EXPECT_EQ(plugin->Triggers[0].Params[npGain], 1.0f);
  EXPECT_EQ(plugin->Triggers[0].Params[npPan], 0.0f);
  EXPECT_EQ(plugin->Triggers[0].VoiceID, c->VoiceID(60, 0));
}

TEST_F(Voices, AVoicePastThePoolGrowsIt) {
  TPublicChannel* c = AddSampleChannel(1000, true);
  ASSERT_EQ(VoicePoolSize, kVoicePoolStart);
  // One voice more than the starting size, so the last start finds the pool full.
  const int32_t n = kVoicePoolStart + 1;
  {
    TMixerLockScope lock;
    // Each voice gets its own id; with a shared one the starts could be taken for retriggers of a
    // single key.
    for (int i = 0; i < n; ++i) ASSERT_NE(StartVoice(Note(c, 60, -100 - i, EngineTick)), nullptr);
  }
  EXPECT_EQ(ActiveVoiceCount, n);
  EXPECT_GE(VoicePoolSize, n);
  EXPECT_EQ(c->VoiceCount, n);
  // A render after the growth shows that the voices are still mixed and that none was lost when
  // the pool changed size.
  Render(500);
  EXPECT_EQ(ActiveVoiceCount, n);
}

TEST_F(Voices, AOneVoiceChannelFadesTheOldVoice) {
  TPublicChannel* c = AddSampleChannel(1000, true);
  c->MaxPolyphony = 1;
  TMixerLockScope lock;
  TMixVoice* first = StartVoice(Note(c, 60, -1, EngineTick));
  // The ids differ, so it is the polyphony limit and not a retrigger that ends the first voice.
  // The new note wins, and the old voice fades out instead of being cut.
  TMixVoice* second = StartVoice(Note(c, 62, -2, EngineTick));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Stage, vsFading);
  EXPECT_EQ(second->Stage, vsPlaying);
}

TEST_F(Voices, ARetriggeredKeyReleasesOnlyAnEarlierVoice) {
  TPublicChannel* c = AddSampleChannel(1000, true);
  TMixVoice* a;
  TMixVoice* b;
  {
    TMixerLockScope lock;
    a = StartVoice(Note(c, 60, -7, EngineTick));
    b = StartVoice(Note(c, 60, -7, EngineTick));  // same tick: not earlier
  }
  EXPECT_EQ(a->Stage, vsPlaying);
  EXPECT_EQ(b->Stage, vsPlaying);
  // One tick on, both voices have an earlier start than the next note with their id, which is what
  // a retrigger needs to release them.
  RenderThroughNextTick();
  TMixVoice* later;
  {
    TMixerLockScope lock;
    later = StartVoice(Note(c, 60, -7, EngineTick));
  }
  EXPECT_GE(a->Stage, vsNoteOff);
  EXPECT_GE(b->Stage, vsNoteOff);
  EXPECT_EQ(later->Stage, vsPlaying);
}

TEST_F(Voices, ANoteQueuedAtTheEngineTickStartsAtTheNextTick) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = AddPluginChannel(plugin);
  RenderThroughNextTick();
  const int32_t queuedAt = EngineTick;
  QueueChannelNote(c, 5, 5, 10, 60, 1.0f);
  Render(20);  // within the tick: nothing starts
  EXPECT_TRUE(plugin->Triggers.empty());
  RenderThroughNextTick();
  ASSERT_EQ(plugin->Triggers.size(), 1u);
  EXPECT_EQ(plugin->Triggers[0].Tick, queuedAt + 1);
  // Tick positions fall between frames, so the trigger is expected at the frame nearest to the
  // tick's position.
  EXPECT_EQ(plugin->Triggers[0].Frame, static_cast<int32_t>(std::nearbyint(PrevTickPos)));
}

TEST_F(Voices, EqualStartsRunTheLastQueuedFirst) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = AddPluginChannel(plugin);
  // Two ticks ahead keeps even start - 1 in the future. The four ticks rendered below then reach
  // past start + 1, the latest of the notes.
  const int32_t start = EngineTick + 2;
  QueueEvent(Note(c, 60, 1, start));
  QueueEvent(Note(c, 64, 2, start + 1));
  QueueEvent(Note(c, 67, 3, start));
  QueueEvent(Note(c, 48, 4, start - 1));
  for (int i = 0; i < 4; ++i) RenderThroughNextTick();
  ASSERT_EQ(plugin->Triggers.size(), 4u);
  // Note 4 starts a tick before the others, 3 and 1 share a start and the later queued 3 goes
  // first, and 2 follows a tick after them.
  const int32_t order[] = {4, 3, 1, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plugin->Triggers[i].VoiceID, order[i]);
}

TEST_F(Voices, NotesQueuedWithNoOutputOpenAreDropped) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = AddPluginChannel(plugin);
  EndOfflineOutput();
  QueueChannelNote(c, 5, 5, 10, 60, 1.0f);
  EXPECT_EQ(QueuedNotes->Count(), 0);
  BeginOfflineOutput();
  // The same call with the output open again is kept, so the closed output was the only reason for
  // the drop.
  QueueChannelNote(c, 5, 5, 10, 60, 1.0f);
  EXPECT_EQ(QueuedNotes->Count(), 1);
}

TEST_F(Voices, ASecondHeldMonoNoteSlidesTheMainVoiceAndBack) {
  TPublicChannel* c = AddSampleChannel(4000, true);
  c->PolyFlags = 1;  // monophonic
  const int32_t glide = c->PortaTicks();
  ASSERT_GE(glide, 1);
  TMixVoice* main;
  {
    TMixerLockScope lock;
    main = StartVoice(Note(c, 60, -1, EngineTick));
    // The second note does get a voice, but only as a held one: the main voice takes over its
    // pitch, and the held voice remembers the key until its release.
    TMixVoice* held = StartVoice(Note(c, 64, -2, EngineTick));
    ASSERT_TRUE(main && held);
    EXPECT_EQ(held->Kind, vkMonoHeld);
  }
  // The loop runs glide + 1 ticks, one more than the glide's length, so the slide has arrived when
  // the pitch is read.
  for (int i = 0; i <= glide; ++i) RenderThroughNextTick();
  EXPECT_NEAR(main->Params[npPitch], 6400.0f, 0.01f);
  // Only the id -2 is released. The main voice's own key is still down, so it slides back to 6000
  // and keeps playing.
  ReleaseVoiceRange(-2, -2, -1);
  for (int i = 0; i <= glide; ++i) RenderThroughNextTick();
  EXPECT_NEAR(main->Params[npPitch], 6000.0f, 0.01f);
  EXPECT_EQ(main->Stage, vsPlaying);
}

TEST_F(Voices, AMonoEchoOfThreeAtFeedback6400PlaysHalfQuarterAndEighth) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = AddPluginChannel(plugin);
  c->DelayFeedback = 6400;
  c->DelayEchoes = 3;
  c->DelayTime = 48;  // one step between repeats
  const int32_t queuedAt = EngineTick;  // the note's start; repeats count from it
  QueueChannelNote(c, 9, 9, 10, 60, 1.0f);
  // The last echo is due after three steps; rendering past the fourth would also show one echo too
  // many.
  for (int i = 0; i < 4 * TicksPerStep + 2; ++i) RenderThroughNextTick();
  ASSERT_EQ(plugin->Triggers.size(), 4u);
  const float gains[] = {1.0f, 0.5f, 0.25f, 0.125f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(plugin->Triggers[i].Params[npGain], gains[i]) << i;
    // The first trigger is left out because a note queued at the engine tick starts one tick
    // later, while the echoes fall on whole steps from queuedAt.
    if (i > 0) EXPECT_EQ(plugin->Triggers[i].Tick - queuedAt, i * TicksPerStep);
  }
}

TEST_F(Voices, AKeyOutsideTheChannelsRangeMakesNoVoice) {
  TPublicChannel* c = AddSampleChannel(1000, true);
  c->Block.KeyLow = 50;
  c->Block.KeyHigh = 70;
  TMixerLockScope lock;
  EXPECT_EQ(StartVoice(Note(c, 49, -1, EngineTick)), nullptr);
  // The upper bound belongs to the range: key 70 plays with KeyHigh at 70, while 49 is just under
  // KeyLow. The refused note leaves no trace in the voice count.
  EXPECT_NE(StartVoice(Note(c, 70, -1, EngineTick)), nullptr);
  EXPECT_EQ(c->VoiceCount, 1);
}

// An editor's held preview goes through the note queue and sounds until it is stopped; the
// channel's note-off releases exactly that key.
TEST_F(Voices, AnEditorPreviewSoundsUntilStoppedAndItsNoteOffReleasesOnlyItsKey) {
  TPublicChannel* c = AddSampleChannel(100000, true);
  {
    TMixerLockScope lock;
    // A second key sounds beside the preview, so a note-off that released too much would show in
    // the count.
    ASSERT_NE(StartVoice(Note(c, 62, c->VoiceID(62, 0), EngineTick)), nullptr);
  }
  PreviewEditorNote(PatternNote(c, 0, 0, 60), -1);
  RenderThroughNextTick();
  EXPECT_EQ(VoicesOf(c, vsNoteOff), 2);
  Render(4096);
  EXPECT_EQ(VoicesOf(c, vsNoteOff), 2);  // held
  StopEditorNotePreview();
  EXPECT_EQ(VoicesOf(c, vsNoteOff), 1);  // key 62 plays on
  EXPECT_EQ(PreviewNote, kNoPreviewNote);
}

// The pitches of the plugin voices an arpeggio started, from trigger `from` on.
std::vector<float> TriggeredPitches(const TVoiceLogPlugin* plugin, size_t from = 0) {
  std::vector<float> out;
  for (size_t i = from; i < plugin->Triggers.size(); ++i) out.push_back(plugin->Triggers[i].Params[npPitch]);
  return out;
}

TEST_F(Voices, AnArpeggioStepsThroughTheChordTableAndGoesOnFromTheNearestNote) {
  // The chord's numbers are steps from one note to the next: 60, then 60 + 4 = 64, then 64 + 3 =
  // 67. Over one octave the fourth step is back at 60.
  ChordTable = {{4, 3}};
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = ArpChannel(plugin, 1, 1);
  const int32_t step = c->ArpStepTicks();
  {
    TMixerLockScope lock;
    ASSERT_NE(StartVoice(Note(c, 60, -1, EngineTick)), nullptr);
  }
  for (int i = 0; i < 4 * step; ++i) RenderThroughNextTick();
  EXPECT_EQ(TriggeredPitches(plugin), (std::vector<float>{6000, 6400, 6700, 6000}));
  for (size_t i = 1; i < plugin->Triggers.size(); ++i) EXPECT_EQ(plugin->Triggers[i].Tick - plugin->Triggers[i - 1].Tick, step);

  // Two octaves now: the table is rebuilt and goes on after the entry nearest the last note.
  c->Block.ArpRange = 2;
  c->ArpStatesChanged();
  const size_t before = plugin->Triggers.size();
  for (int i = 0; i < 3 * step; ++i) RenderThroughNextTick();
  // The table now holds 60, 64, 67, 72, 76 and 79. The last note played was 60, so the next three
  // are 64, 67 and 72 rather than a fresh start at 60.
  EXPECT_EQ(TriggeredPitches(plugin, before), (std::vector<float>{6400, 6700, 7200}));
  ChordTable.clear();
}

TEST_F(Voices, AnAutomaticArpeggioPlaysTheHeldNotesWithTheirOwnVelocities) {
  TVoiceLogPlugin* plugin = nullptr;
  // A chord of -1 takes the notes from the held keys instead of the chord table.
  TPublicChannel* c = ArpChannel(plugin, 2, -1);  // down through the held notes
  const int32_t step = c->ArpStepTicks();
  {
    TMixerLockScope lock;
    StartVoice(Note(c, 60, -1, EngineTick));
    TQueuedNote soft = Note(c, 67, -2, EngineTick);
    soft.Params[npGain] = 0.5f;
    // Both notes are in place before a tick is rendered, so the first step already picks the
    // higher one, 67.
    StartVoice(soft);
  }
  for (int i = 0; i < 3 * step; ++i) RenderThroughNextTick();
  ASSERT_EQ(plugin->Triggers.size(), 3u);
  EXPECT_EQ(TriggeredPitches(plugin), (std::vector<float>{6700, 6000, 6700}));
  EXPECT_EQ(plugin->Triggers[0].Params[npGain], 0.5f);
  EXPECT_EQ(plugin->Triggers[1].Params[npGain], 1.0f);
}

TEST_F(Voices, AnArpeggioStepIsLinkedToItsMasterUntilTheMasterEnds) {
  ChordTable = {{4, 3}};
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = ArpChannel(plugin, 1, 1);
  TMixVoice* master = nullptr;
  {
    TMixerLockScope lock;
    master = StartVoice(Note(c, 60, -1, EngineTick));
  }
  ASSERT_NE(master, nullptr);
  // The arpeggio's first step starts with the tick, so the master has no child to look at before
  // this render.
  RenderThroughNextTick();
  TMixVoice* child = master->Child;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->ArpMaster, master);
  EXPECT_NE(child->Flags & nfArpLinked, 0);
  {
    TMixerLockScope lock;
    ReleaseVoice(master);
  }
  // Releasing the master cuts the link from the child's side as well, so a step that still sounds
  // does not point to a voice that has ended.
  EXPECT_EQ(child->ArpMaster, nullptr);
  EXPECT_EQ(child->Flags & nfArpLinked, 0);
  ChordTable.clear();
}

TEST_F(Voices, VelocityAndKeyTrackingMoveThePanAndTheMods) {
  TPublicChannel* c = AddSampleChannel(1000, true);
  c->Tracking[0].Middle = 100;
  c->Tracking[0].Amount[0] = 128;   // velocity to pan
  c->Tracking[1].Middle = 60;
  c->Tracking[1].Amount[1] = 256;   // key to mod X: one octave is the whole range
  c->Tracking[1].Amount[2] = -128;  // key to mod Y, inverted and half
  // The tracking amounts take effect in the voices started after this recalculation.
  c->RecalcAll();
  TMixerLockScope lock;
  TMixVoice* middle = StartVoice(Note(c, 60, -1, EngineTick));
  ASSERT_NE(middle, nullptr);
  EXPECT_NEAR(middle->PanValue, c->PanValue, 1e-6);  // velocity 100 and key 60: the middles
  TQueuedNote loud = Note(c, 72, -2, EngineTick);
  // A note carries a gain and not a velocity, so the velocity goes through the curve first.
  loud.Params[npGain] = VelocityToGain(128);
  TMixVoice* v = StartVoice(loud);
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->PanValue, 1 - ChannelGainCurve(100 / 128.0), 1e-5);
  // Key 72 lies 12 above the middle: an amount of 256 moves mod X by 1, and -128 moves mod Y by
  // -0.5. Taking the difference from the middle voice removes the channel's own setting.
  EXPECT_NEAR(v->ModX - middle->ModX, 1.0f, 1e-5);
  EXPECT_NEAR(v->ModY - middle->ModY, -0.5f, 1e-5);
}

// Slide notes: absolute targets reach sounding and released voices; relative ones count from
// the highest sounding pitch (6000 without one, and then released voices keep theirs); a
// length of 0 arrives with the next tick.
TEST_F(Voices, SlideNotesGlideTheVoicesOfTheirLayer) {
  struct Case {
    bool Relative;
    bool ReleaseLow;        // the voice at 6000 is released too
    int32_t Length;
    float Target;
    float Low, High;        // where the voices at 6000 and 6400 (released) glide to
  };
  // In the second case the voice at 6400 is released, so the highest sounding pitch is 6000. The
  // target 6200 then means a shift of +200, which takes the two voices to 6200 and 6600.
  const Case cases[] = {
      {false, false, 3, 6700, 6700, 6700},
      {true, false, 3, 6200, 6200, 6600},
      {true, true, 3, 6200, 6000, 6400},  // no sounding voice: 6000 is the reference, nothing moves
      {false, false, 0, 6100, 6100, 6100},
  };
  TPublicChannel* c = AddSampleChannel(44100, true);
  c->Sample->EnvLFO[elVolume].EnvOn = true;  // released voices stay released while they sound
  c->RecalcAll();
  for (const Case& k : cases) {
    TMixVoice* low = StartOpenVoice(c, 60);
    TMixVoice* high = StartOpenVoice(c, 64);
    ASSERT_TRUE(low && high);
    {
      TMixerLockScope lock;
      ReleaseVoice(high);
      if (k.ReleaseLow) ReleaseVoice(low);
    }
    ASSERT_EQ(high->Stage, vsNoteOff);
    float targets[kNoteParams] = {0, 1, k.Target, 0, 0};
    {
      TMixerLockScope lock;
      ApplySlideNote(c, targets, 0, k.Relative, k.Length);
    }
    for (TMixVoice* v : {low, high}) {
      const float base = v == low ? 6000 : 6400, want = v == low ? k.Low : k.High;
      // A glide takes Length + 1 ticks, so length 0 still needs one. A voice that is already at
      // its goal gets no glide at all.
      EXPECT_EQ(v->GlideTicks, want == base ? 0 : k.Length + 1) << k.Relative << " " << base;
      // The end of the glide is worked out without rendering it: in the first case the low voice
      // moves 700 in 4 ticks, 175 a tick, and lands on 6700.
      EXPECT_NEAR(v->Params[npPitch] + v->GlideDelta[npPitch] * v->GlideTicks, want, 1e-3) << k.Relative << " " << base;
    }
    if (k.Length == 0) {
      RenderThroughNextTick();
      EXPECT_FLOAT_EQ(low->Params[npPitch], k.Target);
    }
    TMixerLockScope lock;
    // The cases share one channel. A voice left over from this one would still take slides, and
    // could set the reference pitch of the next relative case.
    ReleaseAllVoices();
    FlushVoices();
  }
}

}  // namespace
}  // namespace kw::test
