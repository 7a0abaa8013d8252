// Channels: derived values, kinds, voice IDs, layer weights; the channel list's add, move
// and delete with every event following; notes, held keys and arpeggio tables.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/QuickList.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/RenderFixture.h"
#include "midi/RemoteControlServices.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/Undo.h"
#include "support/TempDir.h"
#include "song/Patterns.h"

namespace kw::test {
namespace {

// A channel whose plugin's processing events are logged.
class TEventChannel : public TPublicChannel {
 public:
  // Events are logged in the order they are sent, so a test can check the sequence by position as
  // well as the values.
  void SendPluginEvent(int32_t event, int32_t a, int32_t b) override { Events.push_back({event, a, b}); }
  struct TEvent {
    int32_t Id, A, B;
  };
  std::vector<TEvent> Events;
};

using Channel = RenderFixture;

TEST_F(Channel, GainPanAndPluginLevelEvents) {
  TPublicChannel* c = AddChannel(-1, 0);
  c->Volume = 12800;
  c->LevelOffsets[1] = 12800;
  c->RecalcSettings();
  EXPECT_EQ(c->GainValue, 1.0f);
  // 10000 is 0.78125 of 12800, the volume that gave a gain of exactly 1 above. The curve is
  // exponential: (11^0.78125 - 1) / 10 is about 0.551, well below the linear share.
  c->Volume = 10000;
  c->RecalcSettings();
  EXPECT_NEAR(c->GainValue, (std::pow(11.0, 0.78125) - 1) / 10, 1e-6);
  EXPECT_EQ(c->PanValue, 0.0f);

  c->SetKind(ckVorn7, false);
  // Being disabled acts through the gain: the volume stays at 10000, yet the recalculated gain is
  // zero.
  c->Enabled = 0;
  c->RecalcSettings();
  EXPECT_EQ(c->GainValue, 0.0f);

  TEventChannel taker;
  // With this set, RecalcSettings passes the levels on to the plugin as events 2 and 3, in that
  // order.
  taker.PluginTakesLevels = 1;
  taker.RecalcSettings();
  ASSERT_GE(taker.Events.size(), 2u);
  EXPECT_EQ(taker.Events[0].Id, 2);
  EXPECT_EQ(taker.Events[0].A, 64);
  EXPECT_EQ(taker.Events[0].B, 0);
  EXPECT_EQ(taker.Events[1].Id, 3);
  // 10000 x 12800 / 1280000 = 100: the channel's starting volume times its level offset, scaled to
  // an integer.
  EXPECT_EQ(taker.Events[1].A, 10000 * 12800 / 1280000);
  float gain;
  // Event 3's second argument holds the bits of the float gain, not a rounded number, so they are
  // copied back into a float before comparing.
  std::memcpy(&gain, &taker.Events[1].B, 4);
  EXPECT_EQ(gain, taker.GainValue);
}

TEST_F(Channel, VoiceIDsAreNegativeAndPerChannel) {
  AddChannel(-1, 0);
  AddChannel(-1, 0);
  TPublicChannel* c = AddChannel(-1, 0);
  // The third channel and a bare TChannel get different IDs for the same arguments. The IDs are
  // negative, while the cut group IDs in the tests below are positive multiples of 32, so the two
  // sorts cannot meet.
  EXPECT_EQ(c->VoiceID(60, 0), -350080);
  TChannel plain;
  EXPECT_EQ(plain.VoiceID(60, 0), -141184);
}

// With n children the fade sits at c = (n - 1) x fade / 256, and child i weighs 1 - |c - i|, no
// lower than 0. For three children, 128 gives c = 1 and the middle child alone; 64 gives c = 0.5,
// shared equally by the first two.
TEST_F(Channel, LayerCrossfadeWeights) {
  TPublicChannel* layer = AddChannel(-1, 0);
  layer->LayerChildren = {1, 2, 3};
  layer->LayerFlags = 2;
  struct {
    int32_t Fade;
    float W[3];
  } cases[] = {{128, {0, 1, 0}}, {64, {0.5f, 0.5f, 0}}};
  for (const auto& k : cases) {
    layer->Block.LayerCrossfade = k.Fade;
    layer->UpdateLayerCrossfade();
    ASSERT_EQ(layer->LayerWeights.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(layer->LayerWeights[i], k.W[i]) << k.Fade << " " << i;
  }
}

TEST_F(Channel, LayerChildrenThatLoopOrAreMissingAreSkipped) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* layer = AddChannel(-1, 0);
  TPublicChannel* other = AddChannel(-1, 0);
  TPublicChannel* child = AddPluginChannel(plugin);
  layer->SetKind(ckLayer, false);
  other->SetKind(ckLayer, false);
  other->LayerChildren = {0};
  // Only entry 2 can sound. 0 is the layer itself, 1 is a layer whose one child is this layer
  // again, and 77 is not a channel in the list.
  layer->LayerChildren = {0, 2, 1, 77};
  layer->LayerFlags = 2;
  layer->Block.LayerCrossfade = 85;
  layer->UpdateLayerCrossfade();
  QueueChannelNote(layer, 1, 1, 48, 60, 1.0f);
  RenderThroughNextTick();
  // Exactly one trigger shows both that the loops are not followed and that the bad entries do not
  // keep the good one from playing.
  ASSERT_EQ(plugin->Triggers.size(), 1u);
  // The crossfade's weights: c = 3 x 85 / 256, so the second entry (the sounding child) is
  // nearly full.
  EXPECT_NEAR(layer->LayerWeights[1], 1 - std::fabs(3 * 85 / 256.0f - 1), 1e-6);
  // Without this flag the loop would pass just as well if no voice belonged to the child.
  bool found = false;
  for (int32_t i = 0; i < ActiveVoiceCount; ++i)
    if (VoicePool[i]->Channel == child) {
      found = true;
      // The voice carries three factors: the child's own gain, the layer's gain and the weight at
      // the child's place in LayerChildren. Skipped entries keep their places, so the weight is
      // still number 1.
      EXPECT_NEAR(VoicePool[i]->Volume, child->GainValue * layer->GainValue * layer->LayerWeights[1], 1e-6);
    }
  EXPECT_TRUE(found);
}

TEST_F(Channel, SetKindVorn7AppliesItsDefaultsOnce) {
  TPublicChannel* c = AddChannel(-1, 0);
  c->SetKind(ckVorn7, false);
  EXPECT_EQ(c->ModX, 120);
  EXPECT_EQ(c->ModY, 80);
  EXPECT_EQ(c->Block.GateTime, 800);
  EXPECT_EQ(c->PolyFlags & 1, 1);
  EXPECT_EQ(c->CutGroup, 1);
  EXPECT_EQ(c->CutByGroup, 1);
  ASSERT_TRUE(c->Vorn7);
  EXPECT_EQ(Vorn7Channels.size(), 1u);
  // These two values differ from what the first switch left, so a second round of defaults or a
  // new synthesizer would show up below.
  c->Vorn7->Values[3] = 17;
  c->ModX = 200;
  // The address is kept because equal values alone would not prove that the same synthesizer
  // object is still there.
  TVorn7* synth = c->Vorn7.get();
  c->SetKind(ckVorn7, false);  // the same kind changes nothing
  EXPECT_EQ(c->Vorn7.get(), synth);
  EXPECT_EQ(c->Vorn7->Values[3], 17);
  EXPECT_EQ(c->ModX, 200);
  TChannel fresh;
  EXPECT_EQ(fresh.SlideTime, 500);
}

// A plugin that keeps the host messages it was sent; its info flags are the test's.
class TMessageLogPlugin : public TVoiceLogPlugin {
 public:
  explicit TMessageLogPlugin(int32_t flags) : Flags(flags) {}
  int32_t InfoFlags() const override { return Flags; }
  // Each message is kept before returning 0, so a test can look at the last one with
  // Messages.back().
  intptr_t Dispatch(int32_t message, intptr_t index, intptr_t value) override {
    Messages.push_back({message, index, value});
    return 0;
  }
  struct TMessage {
    int32_t Id;
    intptr_t Index, Value;
  };
  std::vector<TMessage> Messages;
  int32_t Flags;
};

TEST_F(Channel, APluginHearsStretchTimeInBeatsAndGetsItsSampleAsASingleCycle) {
  TVoiceLogPlugin* unused = nullptr;
  TPublicChannel* c = AddPluginChannel(unused);
  auto plugin = std::make_unique<TMessageLogPlugin>(8);
  // The reference is taken before the pointer is moved away. The object itself stays where it is,
  // so log is good for as long as the channel keeps this plugin.
  TMessageLogPlugin& log = *plugin;
  c->Plugin = std::move(plugin);
  c->SetStretchTime(288, false);
  ASSERT_FALSE(log.Messages.empty());
  EXPECT_EQ(log.Messages.back().Id, 19);
  // 288 / 1.5 = 192 units to the beat. The float travels as raw bits in a pointer-sized value,
  // which is narrowed to 32 bits first because bit_cast needs both sizes to be equal.
  EXPECT_EQ(std::bit_cast<float>(static_cast<int32_t>(log.Messages.back().Value)), 1.5f);
  // A stereo 16-bit sample of 1000 frames becomes one looped cycle of 16384 mono floats.
  TChanWAVSample& s = *c->Sample;
  s.SetFormatInfo(2, 0);
  s.SetLength(1000, true);
  // SetFormatInfo and SetLength only prepare the sample; this call is what the channel reacts to,
  // by converting the sample and telling the plugin.
  c->SampleChanged();
  EXPECT_EQ(s.Length, 16384);
  EXPECT_EQ(s.Channels, 1);
  EXPECT_EQ(s.SampleType, kSampleFloat32);
  EXPECT_TRUE(s.LoopOn);
  EXPECT_EQ(s.Loop.RegionStart, 0);
  ASSERT_EQ(log.Messages.back().Id, 10);
  // The channel is cast to TChannel* before it becomes a number, as a base class pointer may
  // differ from the pointer to the whole object.
  EXPECT_EQ(log.Messages.back().Index, reinterpret_cast<intptr_t>(static_cast<TChannel*>(c)));
  // The address is read after the conversion, so the message must name the buffer that holds the
  // finished cycle, not the one from before it.
  EXPECT_EQ(log.Messages.back().Value, reinterpret_cast<intptr_t>(s.Data));
}

TEST_F(Channel, ASynthesizerChannelPlaysItsSampleAsWaveform) {
  TPublicChannel* c = AddSampleChannel(500, false);
  c->SetKind(ckVorn7, false);
  ASSERT_TRUE(c->Vorn7);
  TChanWAVSample& s = *c->Sample;
  s.SetFormatInfo(2, kSampleFloat32);
  s.SetLength(500, true);
  c->SampleChanged();
  // Equal addresses mean that the synthesizer reads the sample's own memory and not a copy, so it
  // depends on that buffer staying in place.
  EXPECT_EQ(c->Vorn7->Waveform, reinterpret_cast<const float*>(s.Data));
  EXPECT_EQ(s.Length, 16384);
}

TEST_F(Channel, CutBySelfFromTheUserIsOneUndoStep) {
  TPublicChannel* c = AddChannel(-1, 0);
  // Steps are counted from here, so whatever the history already holds does not matter.
  const int32_t steps = UndoCount();
  SetCutBySelf(c, true, true);
  EXPECT_EQ(c->CutGroup, 1);
  ASSERT_EQ(UndoCount(), steps + 1);
  EXPECT_NE(GetUndoItemName(CurrentUndoItem()).find(" - cut by self"), std::string::npos);
  // Undoing the single step must bring back the group from before the call, which is 0.
  ToggleUndo();
  EXPECT_EQ(c->CutGroup, 0);
}

TEST_F(Channel, ClearingAChannelDropsTheInternalLinksItFeeds) {
  TPublicChannel* a = AddChannel(-1, 0);
  TPublicChannel* b = AddChannel(-1, 0);
  TPublicChannel* target = AddChannel(-1, 0);
  // An internal link's key is its source: the links b feeds go with b's contents.
  for (int32_t source : {b->HolderID() + 5, a->HolderID() + 5}) {
    auto link = NewRemoteControl(4);
    link->ControllerKey = source;
    link->EventID = target->HolderID() + 1;
    // The link fed by b goes in first and the one fed by a second, so the survivor is found at
    // index 0 only if the first was really removed.
    InternalLinks.push_back(std::move(link));
  }
  // Changing the kind clears the channel's contents, and this is the step that drops the link.
  b->SetKind(ckLayer, false);
  ASSERT_EQ(InternalLinks.size(), 1u);
  EXPECT_EQ(InternalLinks[0]->ControllerKey, a->HolderID() + 5);
  ResetRemoteLinks(1, false);
}

// ---- The list -----------------------------------------------------------------------------

class ChannelList : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // The helpers below all write to pattern 1, so it has to be the current one before a test adds
    // any event.
    CurrentPattern = 1;
  }
  static TNoteRecChannel& Notes() {
    TPatInfo& p = PatternTable[1];
    // The note list is made on first use, so a test may ask for it before any note exists.
    if (!p.Notes) p.Notes = std::make_unique<TNoteRecChannel>();
    return *p.Notes;
  }
  static void AddNote(int32_t channel, int32_t key, int32_t pos) {
    TNoteEvent n{};
    n.Pos = pos;
    n.Flags = 0x4000;
    n.Channel = static_cast<uint16_t>(channel);
    n.Key = static_cast<int16_t>(key);
    n.Velocity = 100;
    n.Pan = 64;
    Notes().AddEvent(&n);
  }
  // The ID holds the channel number in its upper 16 bits and the parameter in the lower 16.
  // Channel 1 with parameter 0 is 0x10000, which is why moving a channel has to rewrite its
  // automation.
  static void AddCtrl(int32_t id, int32_t pos) {
    TPatInfo& p = PatternTable[1];
    if (!p.Ctrl) p.Ctrl = std::make_unique<TCtrlRecChannel>();
    p.Ctrl->Append(pos, id, 100);
  }
  // The channel index of every note, keyed by note pitch.
  static std::vector<std::pair<int, int>> NoteChannels() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < Notes().Count; ++i) {
      auto* n = reinterpret_cast<const TNoteEvent*>(Notes().GetEventAtPos(i));
      out.push_back({n->Key, n->Channel});
    }
    // Sorting by pitch makes the result independent of how the list stores its notes, as long as a
    // test gives each note a pitch of its own.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The clip's ID is read back as one 32-bit number with the channel above the flags: channel 1
  // with flags 0x5000 reads as 0x15000.
  static void AddClip(int32_t channel) {
    TPLEvent item{};
    item.Flags = 0x5000;
    item.Channel = static_cast<uint16_t>(channel);
    item.Key = 199;
    InitPLEventOffsets(&item);
    SongPlaylist->AddEvent(&item);
  }
  static std::vector<int32_t> CtrlIds() {
    std::vector<int32_t> out;
    TPatInfo& p = PatternTable[1];
    // A pattern without automation gives an empty list here; unlike AddCtrl, this does not create
    // one.
    for (int i = 0; p.Ctrl && i < p.Ctrl->Count; ++i) out.push_back(p.Ctrl->Head(i)->Id);
    std::sort(out.begin(), out.end());
    return out;
  }
  void TearDown() override {
    // The pattern and the playlist are shared by all tests, so they are emptied here, while the
    // fixture's engine is still up.
    ResetPattern(1);
    SongPlaylist->Reset();
    RenderFixture::TearDown();
  }
};

TEST_F(ChannelList, DeletingAChannelRenumbersEveryEvent) {
  for (int i = 0; i < 5; ++i) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->DefaultName = "c" + std::to_string(i);
    // The pitch marks the channel a note began on: after the renumbering, key 63 still tells that
    // the note came from channel 3.
    AddNote(i, 60 + i, 0);
    AddCtrl((i << 16) + 0, 0);           // volume automation
    AddCtrl((i << 16) + TVorn7::kFirst, 0);  // a synthesizer parameter
    AddClip(i);
  }
  TPublicChannel* layer = ChanList().GetChannel(0);
  // One child is the channel to be deleted and the other lies above it, so both cases are covered:
  // 2 drops out and 4 becomes 3.
  layer->LayerChildren = {2, 4};
  DeleteChannel(2);
  ASSERT_EQ(ChanList().Count(), 4);
  EXPECT_EQ(ChanList().GetChannel(2)->DefaultName, "c3");
  EXPECT_EQ(ChanList().GetChannel(3)->DefaultName, "c4");
  EXPECT_EQ(ChanList().GetChannel(3)->HolderID(), 3 << 16);
  // Key 62 went with its channel. Keys 63 and 64 each moved down by one, and the notes below the
  // gap kept their channels.
  EXPECT_EQ(NoteChannels(), (std::vector<std::pair<int, int>>{{60, 0}, {61, 1}, {63, 2}, {64, 3}}));
  EXPECT_EQ(CtrlIds(), (std::vector<int32_t>{0, TVorn7::kFirst, 1 << 16, (1 << 16) + TVorn7::kFirst, 2 << 16,
                                             (2 << 16) + TVorn7::kFirst, 3 << 16, (3 << 16) + TVorn7::kFirst}));
  std::vector<int32_t> clips;
  for (int i = 0; i < SongPlaylist->Count; ++i) clips.push_back(SongPlaylist->Head(i)->Id);
  std::sort(clips.begin(), clips.end());
  // The old 0x25000 is gone; the 0x25000 and 0x35000 seen here were 0x35000 and 0x45000 before the
  // deletion.
  EXPECT_EQ(clips, (std::vector<int32_t>{0x5000, 0x15000, 0x25000, 0x35000}));
  EXPECT_EQ(layer->LayerChildren, std::vector<int32_t>{3});
}

TEST_F(ChannelList, MovingAChannelTakesItsEventsAlong) {
  for (int i = 0; i < 4; ++i) {
    AddChannel(-1, 0)->DefaultName = std::to_string(i);
    AddNote(i, 60 + i, 0);
  }
  // Channel 0 goes to the end and the three others each move down by one, so the note with key 60
  // must now say 3 and key 61 must say 0.
  MoveChannel(ChanList().GetChannel(0), 3);
  std::string order;
  for (int i = 0; i < 4; ++i) order += ChanList().GetChannel(i)->DefaultName;
  EXPECT_EQ(order, "1230");
  EXPECT_EQ(NoteChannels(), (std::vector<std::pair<int, int>>{{60, 3}, {61, 0}, {62, 1}, {63, 2}}));
}

TEST_F(ChannelList, AScoreFileReplacesTheChannelsNotesInOneUndoStep) {
  AddChannel(-1, 0);
  AddChannel(-1, 0);
  AddNote(0, 40, 0);
  AddNote(1, 41, 0);
  TNoteRecChannel score;
  for (int16_t key : {50, 52}) {
    TNoteEvent n{};
    n.Channel = 0;  // a score's notes take the channel they are loaded into
    n.Key = key;
    n.Velocity = 100;
    score.AddEvent(&n);
  }
  TTempDir dir;
  ASSERT_EQ(KwPSaveToFile(dir.File("a.tsc"), kwpScore, &score, false), kKwPDone);
  SetUndoLevels(20);
  EXPECT_TRUE(LoadScoreIntoChannel(ChanList().GetChannel(1), dir.File("a.tsc")));
  // Key 41 was on the target channel and has been replaced. Key 40 on the other channel is
  // untouched, and the loaded notes say 1 although they were saved with 0.
  EXPECT_EQ(NoteChannels(), (std::vector<std::pair<int, int>>{{40, 0}, {50, 1}, {52, 1}}));
  ASSERT_NE(UndoItemAt(0), nullptr);
  EXPECT_EQ(UndoItemAt(0)->Name, "score loading");
  // Both bits must be set, so one undo brings back the notes and the automation together; the mask
  // ignores other bits.
  EXPECT_EQ(UndoItemAt(0)->Kinds & (ukPatternCtrl | ukPatternNotes), ukPatternCtrl | ukPatternNotes);

  // A file that does not read leaves the pattern as it was.
  EXPECT_FALSE(LoadScoreIntoChannel(ChanList().GetChannel(0), dir.File("missing.tsc")));
  EXPECT_EQ(NoteChannels(), (std::vector<std::pair<int, int>>{{40, 0}, {50, 1}, {52, 1}}));
  ResetUndoHistory();
}

TEST_F(ChannelList, AddingStopsBelowTheOmniChannel) {
  // These 4094 channels take indexes 0 to 4093, which leaves exactly one place, 4094, for the
  // AddChannel call that follows.
  for (int i = 0; i < kMaxChannelCount - 1; ++i) ChanList().Add(std::make_unique<TPublicChannel>());
  TPublicChannel* last = AddChannel(-1, 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Index, 4094);
  // A full list is answered with null and left as it was, so callers have to check the result of
  // AddChannel.
  EXPECT_EQ(AddChannel(-1, 0), nullptr);
  EXPECT_EQ(ChanList().Count(), 4095);
}

TEST_F(ChannelList, SoloTwiceEnablesAllAgain) {
  for (int i = 0; i < 3; ++i) AddChannel(-1, 0);
  TPublicChannel* b = ChanList().GetChannel(1);
  b->ToggleSolo(false);
  EXPECT_EQ(ChanList().GetChannel(0)->Enabled, 0);
  EXPECT_EQ(b->Enabled, 1);
  EXPECT_EQ(ChanList().GetChannel(2)->Enabled, 0);
  EXPECT_TRUE(IsOnlyEnabled(b, false));
  // The channel is now the only one enabled, and in that state the same call turns every channel
  // on instead of soloing again.
  b->ToggleSolo(false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ChanList().GetChannel(i)->Enabled, 1);
}

TEST_F(ChannelList, SpreadLayerRootNotesStopsAt119) {
  TPublicChannel* layer = AddChannel(-1, 0);
  for (int i = 0; i < 3; ++i) AddChannel(-1, 0);
  layer->Sample->RootNote = 118;
  layer->LayerChildren = {1, 2, 3};
  // Roots count up from the layer's own: 118, 119, then 120, which is held at 119. The lowest key
  // of the last child follows its limited root.
  SpreadLayerRootNotes(layer);
  EXPECT_EQ(ChanList().GetChannel(1)->Sample->RootNote, 118);
  EXPECT_EQ(ChanList().GetChannel(2)->Sample->RootNote, 119);
  EXPECT_EQ(ChanList().GetChannel(3)->Sample->RootNote, 119);
  EXPECT_EQ(ChanList().GetChannel(3)->Block.KeyLow, 119);
}

TEST_F(ChannelList, UniqueNamesCountOnFromTwo) {
  AddChannel(-1, 0)->SetName("Kick");
  AddChannel(-1, 0)->SetName("Kick #2");
  TPublicChannel* c = AddChannel(-1, 0);
  // The number asked for is stripped first. "Kick" and "Kick #2" are taken, so the count stops at
  // 3, not at 7 or 8.
  EXPECT_EQ(UniqueChannelName(c, "Kick #7"), "Kick #3");
  EXPECT_EQ(UniqueChannelName(c, "Snare"), "Snare");
  // An empty name stays empty and gets no number.
  EXPECT_EQ(UniqueChannelName(c, ""), "");
}

TEST_F(ChannelList, EditorKeysNameAChannelOrAPattern) {
  for (int i = 0; i < 3; ++i) AddChannel(-1, 0);
  TPublicChannel* c;
  int32_t p;
  // From 0x50000000 up the key names a pattern, here number 3, and the channel comes back null.
  // Below that the upper 16 bits are a channel index and the pattern is -1.
  DecodeEditorKey(0x50000000 + (3 << 16), c, p);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(p, 3);
  DecodeEditorKey((2 << 16) + 0x4000, c, p);
  EXPECT_EQ(c, ChanList().GetChannel(2));
  EXPECT_EQ(p, -1);
  // There are only three channels, so index 7 gives null rather than an entry past the end.
  DecodeEditorKey(7 << 16, c, p);
  EXPECT_EQ(c, nullptr);
}

// ---- Notes --------------------------------------------------------------------------------

using ChannelNotes = RenderFixture;

// This copies entry 0 of the queue, so it is the last note only while a single one is queued; the
// caller checks the count first.
TQueuedNote LastQueued() { return *static_cast<TQueuedNote*>(QueuedNotes->Get(0)); }

TEST_F(ChannelNotes, CutGroupsGiveTheVoiceIDs) {
  TPublicChannel* s = AddSampleChannel(1000, false);
  s->CutGroup = 2;
  s->CutByGroup = 3;
  TQueuedNote e{};
  EXPECT_TRUE(CutGroupVoiceIDs(s, e));
  // A group's ID is 32 times its number: 2 x 32 = 64 for the voice itself, and 3 x 32 = 96 for the
  // voices it cuts.
  EXPECT_EQ(e.VoiceID, 64);
  EXPECT_EQ(e.MatchID, 96);
  TPublicChannel* looped = AddSampleChannel(1000, true);
  looped->CutGroup = 2;
  // A looped sample gets no group IDs although its group is set, so NoteOn below falls back to the
  // ID made from the key.
  EXPECT_FALSE(CutGroupVoiceIDs(looped, e));
  PlayState = 1;
  looped->NoteOn(60, static_cast<int32_t>(0x80806440u), 0, -1);
  ASSERT_EQ(QueuedNotes->Count(), 1);
  EXPECT_EQ(LastQueued().VoiceID, looped->VoiceID(60, -1));
}

TEST_F(ChannelNotes, PatternNotesOfAGeneratorCutThemselvesOnlyWithoutLength) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* g = AddPluginChannel(plugin);
  g->CutGroup = g->CutByGroup = 1;
  TNoteEvent n{};
  n.Key = 60;
  n.Velocity = 100;
  n.Pan = 64;
  n.Length = 0;
  // Five ticks ahead, and with nothing rendered in between, both notes are still in the queue when
  // it is inspected.
  g->PlayPatternNote(EngineTick + 5, n, -1);
  n.Length = 48;
  g->PlayPatternNote(EngineTick + 5, n, -1);
  ASSERT_EQ(QueuedNotes->Count(), 2);
  std::vector<int32_t> matches = {static_cast<TQueuedNote*>(QueuedNotes->Get(0))->MatchID,
                                  static_cast<TQueuedNote*>(QueuedNotes->Get(1))->MatchID};
  // Both notes share a tick, so their order in the queue is not relied on. The 32 is cut group 1 x
  // 32, and 0 stands for no group to cut.
  std::sort(matches.begin(), matches.end());
  EXPECT_EQ(matches, (std::vector<int32_t>{0, 32}));
}

TEST_F(ChannelNotes, HeldKeyModes) {
  TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* c = AddPluginChannel(plugin);
  // Only voices in the playing stage are counted, so one that has been released and is still dying
  // away does not count.
  auto sounding = [&] {
    int n = 0;
    for (int32_t i = 0; i < ActiveVoiceCount; ++i)
      if (VoicePool[i]->Channel == c && VoicePool[i]->Stage == vsPlaying) ++n;
    return n;
  };
  c->SetHeldKeyMode(1);
  c->LiveNote(60, 100);
  RenderThroughNextTick();
  EXPECT_EQ(sounding(), 1);
  c->LiveNote(60, 0);  // released: held
  RenderThroughNextTick();
  EXPECT_EQ(sounding(), 1);
  c->LiveNote(60, 100);  // pressed again: retriggered
  RenderThroughNextTick();
  // Two triggers in all but one voice playing: the second press ended the held voice instead of
  // adding to it.
  EXPECT_EQ(plugin->Triggers.size(), 2u);
  EXPECT_EQ(sounding(), 1);
  c->LiveNote(60, 0);
  // Leaving the mode releases what it held: the key is already up, so no later key event would end
  // this voice.
  c->SetHeldKeyMode(0);
  RenderThroughNextTick();
  EXPECT_EQ(sounding(), 0);

  // Mode 127: a key down when the mode went on is held; a later key ends normally.
  c->LiveNote(62, 100);
  RenderThroughNextTick();
  c->SetHeldKeyMode(127);
  c->LiveNote(64, 100);
  RenderThroughNextTick();
  c->LiveNote(62, 0);
  c->LiveNote(64, 0);
  RenderThroughNextTick();
  EXPECT_EQ(sounding(), 1);
  c->SetHeldKeyMode(0);
  RenderThroughNextTick();
  EXPECT_EQ(sounding(), 0);
}

TEST_F(ChannelNotes, ArpeggioTableUpAndDown) {
  TPublicChannel* c = AddChannel(-1, 0);
  ChordTable = {{4, 3}};
  c->Block.ArpRange = 2;
  c->Block.ArpDirection = 3;
  c->Block.ArpChord = 1;
  c->Block.ArpRepeat = 1;
  BuildArpTable(c, 0);
  std::vector<float> pitches;
  for (const auto& e : c->Layers[0].ArpTable) pitches.push_back(e[2]);
  // Chord steps add up: 4 and then 3 semitones give 0, 400 and 700 cents, and the second octave
  // adds 1200. The way down repeats neither the top nor the root, so the table has 6 + 4 = 10
  // entries and loops evenly.
  EXPECT_EQ(pitches, (std::vector<float>{0, 400, 700, 1200, 1600, 1900, 1600, 1200, 700, 400}));
  // A chord beyond the table plays as automatic; with no held note the first chord.
  c->Block.ArpChord = 9;
  c->Block.ArpRange = 1;
  c->Block.ArpDirection = 1;
  BuildArpTable(c, 0);
  EXPECT_EQ(c->Layers[0].ArpTable.size(), 3u);
  // No table and no held note: the root alone.
  ChordTable.clear();
  BuildArpTable(c, 0);
  ASSERT_EQ(c->Layers[0].ArpTable.size(), 1u);
  EXPECT_EQ(c->Layers[0].ArpTable[0][2], 0.0f);
}

// ---- Clips --------------------------------------------------------------------------------

using ClipChannels = ChannelList;

TEST_F(ClipChannels, ASamplerMadeOfAnAudioClipLosesItsClips) {
  AddChannel(-1, 0);
  TPublicChannel* clip = AddChannel(-1, 0);
  clip->SetKind(ckAudioClip, false);
  EXPECT_EQ(clip->ClipChannel, 1);
  AddClip(1);
  AddClip(0);
  // Only the clips of the changed channel leave the playlist; the one on channel 0, with ID
  // 0x5000, has to survive.
  clip->SetKind(ckSampler, false);
  EXPECT_EQ(clip->ClipChannel, 0);
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongPlaylist->Head(0)->Id, 0x5000);
}

TEST_F(ClipChannels, PitchSpeedsAnAutomationClip) {
  TPublicChannel* a = AddChannel(-1, 0);
  a->SetKind(ckAutomation, false);
  a->RecalcAll();
  const double normal = ClipTicksPerFrame(a);
  a->Pitch = 1200;
  a->UpdatePitch();
  // 1200 cents are one octave, which doubles the speed, so a frame lasts half as many ticks. The
  // tolerance scales with the value because the tick length is not fixed.
  EXPECT_NEAR(ClipTicksPerFrame(a), normal / 2, normal * 1e-9);
  EXPECT_EQ(a->Panning, 0);
  EXPECT_EQ(a->Volume, 12800);
  EXPECT_EQ(a->MaxPolyphony, 1);
}

TEST_F(ClipChannels, RegionsMatchOnlyExactly) {
  TPublicChannel* c = AddSampleChannel(44100, false);
  c->Sample->NominalRate = 44100;
  for (int i = 0; i < 4; ++i) {
    TWAVRegion r;
    r.RegionStart = i * 1000;
    r.RegionEnd = i * 1000 + 999;
    c->Sample->Regions.push_back(r);
  }
  TPLEvent item{};
  item.SetStartOffsetF(-1);
  EXPECT_EQ(FindClipRegion(c, item), -1);
  // Milliseconds per frame are taken from the sample's own conversion, so the offsets below land
  // on whole frames at whatever rate it uses.
  const double ms = 1000.0 / c->Sample->MsToScaledSamples(1000.0);
  item.SetStartOffsetF(static_cast<float>(2000 * ms));
  // A region's end is inclusive and a clip's is not: region 2 runs from 2000 to 2999, so a
  // matching clip ends at 3000. One frame more gives -2, while a clip with no start offset gives
  // -1.
  item.SetEndOffsetF(static_cast<float>(3000 * ms));
  EXPECT_EQ(FindClipRegion(c, item), 2);
  item.SetEndOffsetF(static_cast<float>(3001 * ms));
  EXPECT_EQ(FindClipRegion(c, item), -2);
}

TEST_F(ClipChannels, AClipStartedLateStartsThatFarIn) {
  TPublicChannel* c = AddAudioClipChannel(44100);
  TPLEvent item{};
  item.Key = 199;
  item.SetStartOffsetF(-1);
  item.SetEndOffsetF(-1);
  TMixerLockScope lock;
  PlayClipItem(c, item, 3, true);
  ASSERT_EQ(ActiveVoiceCount, 1);
  // The position is three whole ticks plus the frames already played since the tick boundary, give
  // or take one frame of rounding.
  EXPECT_NEAR(VoicePool[0]->Resampler.Position, 3 * SamplesPerTick + SampleCounter - NextTickFrame, 1.0);
  EXPECT_EQ(VoicePool[0]->Start, EngineTick - 3);
}

TEST_F(ClipChannels, AClipCutShortEndsHardUnlessItsDeclickModeHoldsTheLastValue) {
  for (const uint8_t mode : {0, 2}) {
    TPublicChannel* c = AddAudioClipChannel(44100);
    c->Block.DeclickMode = mode;
    TPLEvent item{};
    item.Key = 199;
    item.SetStartOffsetF(0);
    item.SetEndOffsetF(static_cast<float>(c->Sample->ScaledSamplesToMs(100)));  // 100 frames
    {
      TMixerLockScope lock;
      PlayClipItem(c, item, 0, true);
    }
    ASSERT_EQ(ActiveVoiceCount, 1);
    TMixVoice* v = VoicePool[0];
    // 256 frames go past the clip's 100, so its end falls inside this render and the voice's stage
    // shows how it was ended.
    Render(256);
    if (mode == 0) EXPECT_EQ(v->Stage, vsFinished);
    else EXPECT_EQ(v->Stage, vsFading);
    // The voice of this round is removed so that the next mode starts again from a single active
    // voice.
    FlushVoices();
  }
}

TEST_F(ClipChannels, ANewAutomationClipDrivesTheVolumeItIsLinkedTo) {
  AddChannel(-1, 0);
  TPublicChannel* target = AddChannel(-1, 0);
  TPublicChannel* clip = CreateAutomationClip(target->HolderID());  // channel 1's volume
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Kind, ckAutomation);
  TPLEvent item{};
  item.Key = 199;
  item.SetStartOffsetF(-1);
  item.SetEndOffsetF(-1);
  auto play = [&] {
    {
      TMixerLockScope lock;
      PlayClipItem(clip, item, 0, true);
    }
    // The clip's value needs some ticks to reach the linked control, so three are rendered before
    // the volume is read.
    for (int i = 0; i < 3; ++i) RenderThroughNextTick();
  };
  play();
  EXPECT_EQ(target->Volume, 10000);  // the new clip holds the volume it found (10000 of 0..12800)
  // A minimum of 6400 puts the same level (0.78125) that far up from the half.
  ProcessEventValue(clip->HolderID() + 1, 6400, 17);
  play();
  EXPECT_EQ(target->Volume, 11400);

  // Moved to the front, the clip's link follows its new number and still drives the volume,
  // which has moved along too.
  MoveChannel(clip, 0);
  ASSERT_EQ(clip->Index, 0);
  ASSERT_EQ(target->Index, 2);
  ASSERT_EQ(InternalLinks.size(), 1u);
  EXPECT_EQ(InternalLinks[0]->ControllerKey, clip->HolderID());
  EXPECT_EQ(InternalLinks[0]->EventID, target->HolderID());
  // The volume is zeroed so that 11400 can only come back through the renumbered link and not be
  // left over from the last play.
  target->Volume = 0;
  play();
  EXPECT_EQ(target->Volume, 11400);
  ResetRemoteLinks(1, false);
}

}  // namespace
}  // namespace kw::test
