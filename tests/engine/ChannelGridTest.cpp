// Channels in the rack and the mixer: the step grids' pattern statistics and modes, the
// "Unsorted" filter group, the caption with the mixer track, colours and the track look a
// channel lends, and the sample positions clip channels snap to.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/mt19937.h"
#include "core/ColorTools.h"
#include "core/EngineState.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/RenderFixture.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"

namespace kw::test {
namespace {

class ChannelRack : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ClearChannelFilterGroups();
    CurrentPattern = 1;
  }
  void TearDown() override {
    ResetPattern(1);
    ClearChannelFilterGroups();
    ShownFilterGroup = -1;
    RenderFixture::TearDown();
  }
  static void AddNote(int32_t channel, int32_t key, int32_t step, int32_t length, bool muted = false) {
    TPatInfo& p = PatternTable[1];
    if (!p.Notes) p.Notes = std::make_unique<TNoteRecChannel>();
    TNoteEvent n{};
    n.Pos = step * TicksPerStep;
    n.Length = length;
    n.Channel = static_cast<uint16_t>(channel);
    n.Key = static_cast<int16_t>(key);
    n.Velocity = 100;
    n.Pan = 64;
    if (muted) n.FlagsByte |= kNoteMuted;
    p.Notes->AddEvent(&n);
  }
};

// The rack set to show every grid as an overview of the notes.
class TOverviewHooks : public TModelHooks {
 public:
  bool InteractiveStepGrids() override { return false; }
};

TEST_F(ChannelRack, StepGridsCountNotesKeysAndStepsOfThePattern) {
  for (int i = 0; i < 3; ++i) AddChannel(-1, 0);
  AddNote(0, 60, 0, 0);
  AddNote(0, 48, 4, 0);
  AddNote(0, 72, 6, 0, true);  // muted: counted, but no step
  AddNote(1, 50, 2, TicksPerStep * 2);
  AddNote(7, 50, 2, 0);  // a channel that does not exist
  PatternDataChanged();  // the pattern's length, then the grids
  TPublicChannel* a = ChanList().GetChannel(0);
  TPublicChannel* b = ChanList().GetChannel(1);
  TPublicChannel* none = ChanList().GetChannel(2);
  EXPECT_EQ(a->PatNoteCount, 3);
  EXPECT_EQ(a->PatLowKey, 48);
  EXPECT_EQ(a->PatHighKey, 72);
  EXPECT_TRUE(a->Grid()->AllSteps);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(a->Grid()->GetStepState(s), s == 0 || s == 4 ? 1 : 0) << s;
  EXPECT_FALSE(b->Grid()->AllSteps);
  EXPECT_EQ(none->PatNoteCount, 0);
  EXPECT_EQ(none->PatLowKey, 131);
  EXPECT_EQ(none->PatHighKey, 0);

  // Modes: with the interactive option (the default) steps only or no notes show steps.
  EXPECT_EQ(a->Grid()->Mode(), gmSteps);
  EXPECT_EQ(b->Grid()->Mode(), gmPreviewPlaying);
  EXPECT_EQ(none->Grid()->Mode(), gmSteps);
  // As an overview an empty grid is 1, one with notes 2.
  TOverviewHooks hooks;
  TModelHooks* old = SetModelHooks(&hooks);
  RefreshStepGrids();
  EXPECT_EQ(a->Grid()->Mode(), gmPreviewPlaying);
  EXPECT_EQ(b->Grid()->Mode(), gmPreviewPlaying);
  EXPECT_EQ(none->Grid()->Mode(), gmPreview);
  // A channel outside the shown group shows steps.
  none->SetFilterGroup(5);
  ShownFilterGroup = 0;
  UpdateGridMode(none);
  EXPECT_EQ(none->Grid()->Mode(), gmSteps);
  SetModelHooks(old);
}

TEST_F(ChannelRack, NewChannelsGoToTheShownGroupOrToUnsorted) {
  StoreChannelFilterGroup(0, "Drums");
  TPublicChannel* a = AddChannel(-1, 0);
  EXPECT_EQ(a->FilterGroup, 1);
  EXPECT_EQ(GetChannelFilterGroupName(1), "Unsorted");
  EXPECT_EQ(AddChannel(-1, 0)->FilterGroup, 1);  // made once
  EXPECT_EQ(ChannelFilterGroupCount(), 2);

  // A shown group takes the channel right after its last channel.
  a->SetFilterGroup(0);
  ShownFilterGroup = 0;
  RebuildChannelKindLists();
  TPublicChannel* c = AddChannel(-1, 0);
  EXPECT_EQ(c->FilterGroup, 0);
  EXPECT_EQ(c->Index, 1);
  ShownFilterGroup = -1;
  LoadingProject = true;
  EXPECT_EQ(AddChannel(-1, 0)->FilterGroup, 0);  // the project names its groups
  LoadingProject = false;
}

TEST_F(ChannelRack, TheCaptionNamesTheMixerTrack) {
  TPublicChannel* c = AddChannel(-1, 0);
  c->MixerTrack = 3;
  FXTracks[3].Name = "Keys";
  const std::string caption = c->GetCaption(1);
  EXPECT_EQ(caption, c->GetName(1) + "\xEE\x96\xA0 (Keys)\xEE\x97\xBF");
  FXTracks[3].Name.clear();
}

TEST_F(ChannelRack, RandomColoursStayMutedAndTracksTakeTheChannelsLook) {
  Tmt19937 random(5);
  Tmt19937* old = GlobalRandom;
  GlobalRandom = &random;
  TPublicChannel* c = AddChannel(-1, 0);
  uint32_t first = 0;
  for (int i = 0; i < 20; ++i) {
    c->RandomChannelColor();
    if (i == 0) first = c->Color;
    float h, l, s;
    ColorToHSL(ColorAdd(c->Color, -20), h, l, s);
    EXPECT_GE(s, 0.29333f - 0.02f);
    EXPECT_LE(s, 0.40667f + 0.02f);
    EXPECT_LE(l, 0.30f + 0.01f);
  }
  EXPECT_NE(c->Color, first);
  GlobalRandom = old;

  c->SetColor(HSLToColor(0.6f, 0.3f, 0.4f));
  c->IconIndex = 7;
  c->DefaultName = "Bass";
  LinkMixerTrackLook(c, 4);
  EXPECT_EQ(FXTracks[4].Name, "Bass");
  EXPECT_EQ(FXTracks[4].Icon, 7);
  EXPECT_NEAR(ColorLuma(static_cast<uint32_t>(FXTracks[4].Color)), ColorLuma(kDefaultTrackColour), 4);
  float h, l, s, ht, lt, st;
  ColorToHSL(c->Color, h, l, s);
  ColorToHSL(static_cast<uint32_t>(FXTracks[4].Color), ht, lt, st);
  EXPECT_NEAR(ht, h, 0.02f);
  // A track the user named keeps its look.
  c->DefaultName = "Other";
  LinkMixerTrackLook(c, 4);
  EXPECT_EQ(FXTracks[4].Name, "Bass");
  FXTracks[4].Name.clear();
  FXTracks[4].Icon = 0;
  FXTracks[4].Color = kDefaultTrackColour;
}

TEST_F(ChannelRack, DownbeatsAndZeroCrossingsOfAClipsSample) {
  TPublicChannel* c = AddSampleChannel(44100, false);
  TChanWAVSample& s = *c->Sample;
  auto* d = reinterpret_cast<float*>(s.Data);
  for (int32_t i = 0; i < 44100; ++i) d[2 * i] = d[2 * i + 1] = static_cast<float>(std::sin(2 * M_PI * 100 * (i + 0.5) / 44100));
  s.SampleRate = 44100;
  c->RecalcAll();
  // 100 Hz with a half-frame offset: the signal crosses zero between frames 220 and 221.
  const int32_t near = SnapToZeroCrossing(c, 300, -1, 0);
  EXPECT_NEAR(near, 220, 1);
  const int32_t held = SnapToZeroCrossing(c, 300, 250, 400);
  EXPECT_GE(held, 250);
  EXPECT_LE(held, 400);

  EXPECT_EQ(FirstDownbeatTicks(c), 0.0);
  s.SetDownbeat(4410);
  EXPECT_NEAR(FirstDownbeatTicks(c), 4410 * ClipTicksPerFrame(c), 1e-9);
  EXPECT_GT(FirstDownbeatTicks(c), 0.0);
  TPublicChannel* automation = AddChannel(-1, 0);
  automation->SetKind(ckAutomation, false);
  EXPECT_EQ(FirstDownbeatTicks(automation), 0.0);
}

}  // namespace
}  // namespace kw::test
