#include "core/UserQuestions.h"
#include "engine/PublicChannel.h"
#include "platform/CodePage.h"
#include "song/ModelHooks.h"
#include "engine/PluginHolderFixture.h"

namespace kw {
namespace {

using MixerTrackNames = test::PluginHolderFixture;

TEST_F(MixerTrackNames, DefaultAndShortNames) {
  EXPECT_EQ(GetMixerTrackName(5), "Insert 5");
  FXTracks[5].Name = "Drums";
  EXPECT_EQ(GetMixerTrackName(5), "Drums");
  EXPECT_EQ(GetMixerTrackName(5, true), "Insert 5");
  FXTracks[104].Kind = 2;
  EXPECT_EQ(GetMixerTrackName(104), "Send 1");
  EXPECT_EQ(GetMixerTrackShortName(104, false, 10), "SEND 1");
  EXPECT_EQ(GetMixerTrackName(0), "Master");
  EXPECT_EQ(GetMixerTrackShortName(0, false, 10), "MASTER");
  // "Audio Bus" has nine characters, so a limit of 6 costs three: o, the space and u go, leaving
  // "AudiBs". "Master" at 3 loses both vowels and its final r.
  struct TCase {
    const char* Name;
    int32_t Max;
    const char* Short;
  } cases[] = {{"Audio Bus", 6, "AudiBs"}, {"Master", 6, "Master"}, {"Master", 3, "Mst"}, {"Ab1-x", 2, "b1"},
               // Letters beyond ASCII count as one character each and are kept or dropped whole.
               {"B\xC3\xA4ss", 4, "B\xC3\xA4ss"}, {"\xC3\x9C" "berbus", 5, "\xC3\x9C" "brbs"},
               {"\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA 1", 4, "\xD0\x97\xD0\xB2\xD1\x83" "1"},
               {"\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA 1", 2, "\xD0\x97" "1"}, {"B\xC3\xA4ss", 2, "Bs"}};
  for (const TCase& c : cases) {
    FXTracks[6].Name = c.Name;
    const std::string shortName = GetMixerTrackShortName(6, false, c.Max);
    EXPECT_EQ(shortName, c.Short) << c.Name << " " << c.Max;
    EXPECT_TRUE(IsValidUtf8(shortName)) << c.Name << " " << c.Max;
  }
}

TEST_F(MixerTrackNames, SlotsCarryTheTrackNameAndPluginsHearOfRenames) {
  Install("Gain.so", "Effects", "Gain");
  TPluginRack* a = MixerSlot(5, 0);
  TPluginRack* b = MixerSlot(9, 2);
  ASSERT_EQ(a->LoadPlugin(ID("Gain")), 0);
  ASSERT_EQ(b->LoadPlugin(ID("Gain")), 0);
  const std::string caption = a->GetCaption(1);
  // Only the end of the caption is compared. The size check comes first because the subtraction in
  // substr would wrap round on a shorter caption.
  const std::string tail = "\xEE\x96\xA0 (Insert 5)\xEE\x97\xBF";
  ASSERT_GE(caption.size(), tail.size());
  EXPECT_EQ(caption.substr(caption.size() - tail.size()), tail);
  // Slot indexes count from 0 and default slot names from 1, so index 4 reads "Slot 5".
  EXPECT_EQ(MixerSlot(5, 4)->GetName(0), "Slot 5");

  ClearRecords(*a);  // one library: both slots record into one log
  SetMixerTrackName(5, "Keys");
  int told = 0;
  // One record comes from each loaded slot, so 2 means that the plugin on track 9 also hears of
  // track 5's new name.
  for (const KwTestRecord& r : Records(*a)) told += r.What == ktrDispatch && r.ID == 25;
  EXPECT_EQ(told, 2);
  EXPECT_NE(a->GetCaption(1).find("(Keys)"), std::string::npos);
}

// The name dialog answers with a name, a colour and an icon.
class TNameAnswer : public TUserQuestions {
 public:
  bool EditNameColorIcon(int, int, const std::string& caption, int32_t options, const std::string&, uint32_t& colour,
                         int32_t& icon, std::string& name) override {
    Caption = caption;
    Options = options;
    colour = 0x102030;
    icon = 9;
    name = "Bus";
    return true;
  }
  std::string Caption;
  // Starts at -1 so that a dialog that was not shown cannot pass for one with options 4 or 5.
  int32_t Options = -1;
};

// What the main window hears of playlist track changes.
class TPlaylistTrackHooks : public TModelHooks {
 public:
  void NotifyPlaylistTracksChanged(int32_t kind) override { Kinds.push_back(kind); }
  std::vector<int32_t> Kinds;
};

TEST_F(MixerTrackNames, RenamingSelectedTracks) {
  TNameAnswer answer;
  TUserQuestions* previous = SetUserQuestions(&answer);
  TPlaylistTrackHooks hooks;
  SetModelHooks(&hooks);
  SelectedTrack = 2;
  FXTracks[3].Selected = FXTracks[4].Selected = 1;
  FXTracks[4].Name = "Own";
  FXTracks[4].Icon = 5;
  // Index -1 means the selection: SelectedTrack 2 and the flagged tracks 3 and 4 make the three of
  // the caption.
  EXPECT_TRUE(RenameMixerTrack(-1, 0, 0, 0));
  EXPECT_EQ(answer.Caption, "Rename 3 tracks");
  EXPECT_EQ(FXTracks[2].Name, "Bus");
  EXPECT_EQ(FXTracks[3].Name, "Bus");
  EXPECT_EQ(FXTracks[3].Icon, 9);
  EXPECT_EQ(FXTracks[4].Name, "Own");  // keeps its name and icon, takes the colour
  EXPECT_EQ(FXTracks[4].Icon, 5);
  // The chosen colour made fit for a track, the same on every renamed track.
  EXPECT_EQ(FXTracks[4].Color, static_cast<int32_t>(NormalizeChannelColor(0x102030)));
  EXPECT_EQ(FXTracks[2].Color, FXTracks[4].Color);
  EXPECT_EQ(answer.Options, 4);  // the presets button shown
  FXTracks[3].Selected = FXTracks[4].Selected = 0;
  EXPECT_TRUE(RenameMixerTrack(7, 0, 0, 1));
  EXPECT_EQ(answer.Caption, "Insert 7 name");
  EXPECT_EQ(answer.Options, 5);
  // One notice for each call, although the first call changed three tracks.
  EXPECT_EQ(hooks.Kinds, (std::vector<int32_t>{3, 3}));
  SetModelHooks(nullptr);
  SetUserQuestions(previous);
}

}  // namespace
}  // namespace kw
