// The picker pop-up headless: its tiles from the song's channels and patterns and from the
// plugin database's favourites, the category and typed filters, where a pick goes, the rows
// and the motion; and the window itself opened from the main window's View command (F8),
// hovering, typing, picking and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/PluginDatabase.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginRack.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/AnimTimer.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "engine/SongTransport.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/browser/PickerForm.h"
#include "ui/browser/PickerItems.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PickerChannel.h"
#include "ui/main/PluginWindowHooks.h"
#include "engine/PluginHostHooks.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/browser/BrowserTree.h"
#include "ui/browser/SampleListForm.h"
#include "gui/controls/QuickTree.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/StepSeqForm.h"
#include "engine/ExPlugin.h"
#include "gui/vcl/Application.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

// ---- Without the song -----------------------------------------------------------------------

TEST(PickerMotion, EaseFoldedTempoBlurAndPatternTileSize) {
  EXPECT_DOUBLE_EQ(PickerEase(0), 0);
  EXPECT_DOUBLE_EQ(PickerEase(1), 1);
  EXPECT_NEAR(PickerEase(0.5), 0.9095, 1e-4);
  // One pulse per beat, the tempo folded into 80..160.
  for (double tempo : {80.0, 160.0, 40.0, 320.0}) EXPECT_DOUBLE_EQ(PickerPulseRate(tempo), 160.0 / 30000) << tempo;
  EXPECT_DOUBLE_EQ(PickerPulseRate(120), 120.0 / 30000);
  EXPECT_EQ(PickerBlurRadius(0), 59);
  EXPECT_EQ(PickerBlurRadius(1), 0);
  // 40 pattern tiles on 1600 x 900 shrink to the floor of 48 units: 72 x 128 at 144 dpi.
  const int32_t h = PatternTileHeight(1600, 900, 40, 1.5);
  EXPECT_EQ(h, 72);
  EXPECT_EQ(h * 16 / 9, 128);
  EXPECT_EQ(PatternTileHeight(1600, 900, 1, 1), 118);
}

// The hover frame's streak: strongest in the middle, gone a fifth away from it; a running
// output meter scales it with the square root of its peak, at most 1.5 times.
TEST(PickerMotion, TheStreakFollowsThePointerAndPulsesWithTheOutputMeter) {
  const struct TCase {
    double V;
    bool Meter;
    double Peak, Strength;
  } cases[] = {
      {0.5, false, 0, 1},       {0.4, false, 0, 0.25},    {0.3, false, 0, 0},     {0.75, false, 0, 0},
      {0.5, true, 1, 1.5},      {0.5, true, 0.25, 0.75},  {0.5, true, 0, 0},      {0.5, true, 4, 1.5},
      {0.4, true, 0.25, 0.1875}, {0.5, false, 0.25, 1},
  };
  for (const TCase& c : cases)
    EXPECT_NEAR(PickerStreakStrength(c.V, c.Meter, c.Peak), c.Strength, 1e-12) << c.V << " " << c.Meter << " " << c.Peak;
}

TEST(PickerMotion, TheFadesOfOpeningAndClosing) {
  struct TCase {
    const char* Name;
    double Elapsed, Closing;
    int32_t Level;
    double F1, F2;
    int32_t A;
  };
  const TCase cases[] = {
      {"at opening", 0, -1, 2, 0, 0, 0},
      {"100 ms open", 100, -1, 2, 0.35, PickerEase(0.2), 90},
      {"open a second", 1000, -1, 2, 1, 1, 256},
      {"250 ms closing", 1000, 250, 2, 1 - PickerEase(0.5), 1 - PickerEase(0.5), int32_t(std::lround((1 - PickerEase(0.5)) * 256))},
      {"500 ms closing", 1000, 500, 2, 0, 0, 0},
      {"level 1 at opening", 0, -1, 1, 1, 1, 256},
      {"level 1, 250 ms closing", 1000, 250, 1, 1, 1 - PickerEase(0.5), 256},
      {"no animations at opening", 0, -1, 0, 1, 1, 256},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPickerFade f = PickerFade(c.Elapsed, c.Closing, c.Level);
    EXPECT_NEAR(f.F1, c.F1, 1e-9);
    EXPECT_NEAR(f.F2, c.F2, 1e-9);
    EXPECT_EQ(f.A, c.A);
  }
  // The backdrop is blurred most at opening and not at all once the fade is over.
  EXPECT_EQ(PickerBlurRadius(PickerFade(0, -1, 2).F2), 59);
  EXPECT_EQ(PickerBlurRadius(PickerFade(1000, -1, 2).F2), 0);
}

TEST(PickerBackground, BlackAtTheTopAndSevenEighthsAtTheBottom) {
  const int32_t h = 900, r = 144;
  for (double f2 : {1.0, 0.5}) {
    const uint32_t top = PickerBackgroundRow(0, h, r, f2);
    EXPECT_EQ(top & 0xFFFFFF, 0u);
    EXPECT_EQ(top >> 24, uint32_t(std::lround(f2 * 255)));
    // The bottom row: 0.875 of the gradient's bottom colour (35, 32, 40).
    const uint32_t bottom = PickerBackgroundRow(h - 1, h, r, f2);
    EXPECT_NEAR(double(bottom >> 16 & 0xFF), 35 * 0.875, 1.0);
    EXPECT_NEAR(double(bottom >> 8 & 0xFF), 32 * 0.875, 1.0);
    EXPECT_NEAR(double(bottom & 0xFF), 40 * 0.875, 1.0);
    // The middle: the gradient at 0.921875 x F2.
    EXPECT_EQ(PickerBackgroundRow(h / 2, h, r, f2) >> 24, uint32_t(std::lround(0.921875 * f2 * 255)));
  }
}

TEST(PickerTargets, WhereAPickGoes) {
  struct TCase {
    int32_t Target;
    bool Effect;
    TPickTarget::TWhere Where;
    int32_t Channel, Track, Slot;
  };
  const TCase cases[] = {
      {-10, false, TPickTarget::wNewLastChannel, -1, -1, -1},
      {-9, false, TPickTarget::wNewChannelAtSelected, -1, -1, -1},
      {-3, false, TPickTarget::wFirstSelectedChannel, -1, -1, -1},
      {-10, true, TPickTarget::wFreeEffectSlot, -1, -1, -1},
      {3 << 16, false, TPickTarget::wChannel, 3, -1, -1},
      // A plugin's own request adds 0x8000: the same channel.
      {(5 << 16) + 0x8000, false, TPickTarget::wChannel, 5, -1, -1},
      {kMixerBase + MixerSlotIDOffset(4, 2), true, TPickTarget::wMixerSlot, -1, 4, 2},
      {kMixerBase + MixerSlotIDOffset(4, 2) + 0x8000, true, TPickTarget::wMixerSlot, -1, 4, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    const TPickTarget t = DecodePickTarget(c.Target, c.Effect);
    EXPECT_EQ(t.Where, c.Where);
    EXPECT_EQ(t.Channel, c.Channel);
    EXPECT_EQ(t.Track, c.Track);
    EXPECT_EQ(t.Slot, c.Slot);
  }
}

// Tiles of given widths (height 40) as one group.
TPickerModel ModelOfWidths(const std::vector<int32_t>& widths) {
  TPickerModel m;
  m.Mode = kPickerDatabase;
  for (int32_t w : widths) {
    auto t = std::make_unique<TPlugItem>();
    t->Width = w;
    t->Height = 40;
    m.Items.push_back(std::move(t));
  }
  return m;
}

TEST(PickerLayout, InnerRowsJustifiedTheLastAndALoneTileCentred) {
  // 1000 wide: rows of 3 (300 + 2 each, gap 8); the last row holds one tile.
  TPickerModel m = ModelOfWidths({298, 298, 298, 298, 298, 298, 298});
  TPickerLayout how;
  const TRect r{0, 0, 1000, 600};
  LayoutPickerItems(m, r, 0, m.Count(), how);
  auto left = [&](int i) { return m.Items[size_t(i)]->TargetX - 150; };
  auto right = [&](int i) { return m.Items[size_t(i)]->TargetX + 150; };
  // Inner rows span the rectangle.
  EXPECT_DOUBLE_EQ(left(0), 0);
  EXPECT_DOUBLE_EQ(right(2), 1000);
  EXPECT_DOUBLE_EQ(left(3), 0);
  EXPECT_DOUBLE_EQ(right(5), 1000);
  // The lone tile of the last row is centred.
  EXPECT_DOUBLE_EQ(m.Items[6]->TargetX, 500);
  EXPECT_EQ(m.Items[6]->Row, 2);
  // Rows stack centred with gaps of 16: 3 x 42 + 2 x 16 = 158 high.
  EXPECT_DOUBLE_EQ(m.Items[0]->TargetY, (600 - 158) / 2.0 + 21);
  EXPECT_DOUBLE_EQ(m.Items[6]->TargetY, (600 - 158) / 2.0 + 21 + 2 * 58);

  // A last row of two: gaps of at most 32 more, the pair centred.
  TPickerModel two = ModelOfWidths({298, 298, 298, 98, 98});
  LayoutPickerItems(two, r, 0, two.Count(), how);
  const double pairLeft = two.Items[3]->TargetX - 50, pairRight = two.Items[4]->TargetX + 50;
  EXPECT_DOUBLE_EQ(pairRight - pairLeft, 200 + 8 + 32);
  EXPECT_DOUBLE_EQ(pairLeft + pairRight, 1000);
}

// ---- With the song ----------------------------------------------------------------------------

class PickerSong : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    SavedProgram = ProgramFolders.Program;
    SavedAnimations = FancyAnimationsLevel;
    FancyAnimationsLevel = 2;
    while (ChanList().Count() > 0) DeleteChannel(0);
  }
  void TearDown() override {
    if (PlugListForm) {
      PlugListForm->ClosePicker(false);
      for (int i = 0; i < 20 && PlugListForm; ++i) Application->ProcessMessages();
    }
    FancyAnimationsLevel = SavedAnimations;
    ProgramFolders.Program = SavedProgram;
    MainWindowFixture::TearDown();
  }
  // A channel of a kind in a named filter group.
  TPublicChannel* Channel(const std::string& name, int32_t kind, const std::string& group) {
    TPublicChannel* c = AddChannel(-1, 0);
    c->SetKind(kind, false);
    c->SetName(name);
    c->SetFilterGroup(FindOrAddChannelFilterGroup(group));
    return c;
  }
  // A favourite in the database folder (the user's).
  void Favourite(const std::string& relative, bool withPicture = false) {
    const std::string file = PluginDatabaseFolder() + relative;
    fs::create_directories(fs::path(file).parent_path());
    TPublicChannel* c = AddChannel(-1, 0);
    TEditorPicture picture;
    picture.Width = 240;
    picture.Height = 120;
    picture.PixelsPerInch = 192;
    picture.Pixels.assign(size_t(240 * 120 * 3), 0x80);
    ASSERT_TRUE(SaveFavorite(*c, file, withPicture ? &picture : nullptr)) << file;
    DeleteChannel(c->Index);
  }
  void UseDatabaseFolder() { ProgramFolders.Program = Program.Path() + "/"; }
  std::vector<std::string> Titles(const TPickerModel& m) {
    std::vector<std::string> out;
    for (auto& t : m.Items) out.push_back(t->Title);
    return out;
  }
  // The plugin database is the test's own.
  TScopedHome Home;
  TTempDir Program;
  std::string SavedProgram;
  int32_t SavedAnimations = 2;
};

TEST_F(PickerSong, ChannelTilesFollowTheirGroupsInRackOrder) {
  Channel("Kick", ckSampler, "Unsorted");
  Channel("Sub", ckSampler, "Bass");
  Channel("Clap", ckSampler, "Unsorted");
  Channel("Cutoff", ckAutomation, "Unsorted");
  Channel("Wobble", ckVorn7, "Bass");
  TPickerModel m;
  m.ScanChannels();
  std::vector<std::string> titles;
  for (auto& t : m.Items) titles.push_back(t->Title);
  const int32_t unsortedFirst = FindOrAddChannelFilterGroup("Unsorted") < FindOrAddChannelFilterGroup("Bass");
  ASSERT_EQ(m.Count(), 4) << "automation clips are left out";
  const std::vector<std::string> expected = unsortedFirst ? std::vector<std::string>{"Kick", "Clap", "Sub", "Wobble"}
                                                          : std::vector<std::string>{"Sub", "Wobble", "Kick", "Clap"};
  EXPECT_EQ(titles, expected);
  for (auto& t : m.Items) {
    EXPECT_EQ(t->Kind, ptChannel);
    if (t->Title == "Kick") {
      EXPECT_EQ(t->Subtitle, "Sampler");
    }
    if (t->Title == "Sub") {
      EXPECT_EQ(t->Subtitle, "Sampler\r  in Bass");
    }
    if (t->Title == "Wobble") {
      EXPECT_EQ(t->Subtitle, "Vorn7\r  in Bass");
    }
  }
  // The second group starts a row of its own.
  EXPECT_FALSE(m.Items[0]->NewRow);
  EXPECT_TRUE(m.Items[2]->NewRow);
}

TEST_F(PickerSong, PatternTilesAndTheFirstEmptyNumber) {
  for (int n = 1; n < 10; ++n) ResetPattern(n);
  SetPatternName(1, "Intro");
  PatternTable[1].Length = TicksPerBar;
  PatternTable[1].ContentLength = TicksPerBar;
  SetPatternName(2, "Verse");
  PatternTable[2].Length = 4 * TicksPerBar;
  PatternTable[2].ContentLength = 4 * TicksPerBar;
  SetPatternName(4, "Outro");
  PatternTable[4].Length = 2 * TicksPerBar;
  PatternTable[4].ContentLength = 2 * TicksPerBar;
  TPickerModel m;
  m.ScanPatterns();
  ASSERT_GE(m.Count(), 4);
  EXPECT_EQ(m.Items[0]->Title, "Intro");
  EXPECT_EQ(m.Items[0]->Subtitle, "1 bar");
  EXPECT_EQ(m.Items[1]->Subtitle, "4 bars");
  EXPECT_EQ(m.Items[2]->Title, "New pattern");
  EXPECT_EQ(m.Items[2]->Subtitle, "Find first empty");
  EXPECT_EQ(m.Items[2]->Index, 3);
  EXPECT_EQ(m.Items[3]->Title, "Outro");
  EXPECT_EQ(m.Items[3]->Subtitle, "2 bars");
}

TEST_F(PickerSong, FavouritesMakeTilesTagsAndOneTilePerTitle) {
  UseDatabaseFolder();
  Favourite("Generators/Synths/Pad.tst");
  Favourite("Generators/Keys/Pad.tst");
  Favourite("Generators/Keys/Kit drums.tst");
  Favourite("Generators/Drums/Kick.tst");
  Favourite("Generators/Drums/Bass kick.tst");
  Favourite("Effects/Voice/Vocoder.tst");
  Favourite("Effects/Delay/Echo.tst");
  for (int32_t scope : {-1, -2}) {
    SCOPED_TRACE(scope);
    TPickerModel m;
    m.ScanAll(kPickerDatabase, scope);
    const std::vector<std::string> titles = Titles(m);
    const std::vector<std::string> expected =
        scope == -2 ? std::vector<std::string>{"All", "...", "Drums", "Keys", "Synths", "Bass kick", "Kick", "Kit drums",
                                               "Pad", "...", "Delay", "Voice", "Echo", "Vocoder"}
                    : std::vector<std::string>{"All", "...", "Drums", "Keys", "Synths", "Bass kick", "Kick", "Kit drums",
                                               "Pad", "...", "Delay", "Echo"};
    ASSERT_EQ(titles, expected);
    EXPECT_EQ(m.Items[0]->Kind, ptAll);
    EXPECT_EQ(m.Current, 0);
    EXPECT_EQ(m.Items[1]->Kind, ptMoreGenerators);
    EXPECT_EQ(m.Items[2]->Kind, ptGeneratorTag);
    EXPECT_EQ(m.Items[9]->Kind, ptMoreEffects);
    // Two files titled Pad: one tile, a subtitle line per folder.
    const TPlugItem& pad = *m.Items[8];
    EXPECT_EQ(pad.Subtitle, "Keys\rSynths");
    EXPECT_EQ(pad.Kind, ptGenerator);
    ASSERT_EQ(m.GroupStart.size(), 2u);
    EXPECT_EQ(m.GroupStart[1], 9);
  }
}

TEST_F(PickerSong, CategoryAndTypedFilters) {
  UseDatabaseFolder();
  Favourite("Generators/Keys/Pad.tst");
  Favourite("Generators/Keys/Kit drums.tst");
  Favourite("Generators/Drums/Kick.tst");
  Favourite("Generators/Drums/Bass kick.tst");
  Favourite("Effects/Delay/Echo.tst");
  TPickerModel m;
  m.ScanAll(kPickerDatabase, -1);
  auto find = [&](const std::string& title) {
    for (int32_t i = 0; i < m.Count(); ++i)
      if (m.Items[size_t(i)]->Title == title) return i;
    return -1;
  };
  for (const char* title : {"Drums", "Kick", "Bass kick", "Pad", "Echo", "Kit drums"}) ASSERT_GE(find(title), 0) << title;
  // A generator tag shows the generators whose folder line starts with it.
  m.Current = find("Drums");
  m.ApplyCategoryFilter();
  EXPECT_TRUE(m.Items[size_t(find("Kick"))]->Visible);
  EXPECT_TRUE(m.Items[size_t(find("Bass kick"))]->Visible);
  EXPECT_FALSE(m.Items[size_t(find("Pad"))]->Visible);
  EXPECT_FALSE(m.Items[size_t(find("Echo"))]->Visible);
  m.Current = 0;
  m.ApplyCategoryFilter();

  struct TStep {
    uint32_t Char;
    const char* Typed;
    const char* Candidate;  // "" none
    std::vector<const char*> Dimmed;
  };
  const TStep steps[] = {
      {' ', "", "", {}},  // a first space is ignored
      {'k', "k", "Kit drums", {"Bass kick", "Pad", "Echo"}},
      {'i', "ki", "Kit drums", {"Bass kick", "Pad", "Echo"}},
      {'c', "kic", "Kick", {"Kit drums", "Pad", "Echo"}},
      {8, "ki", "Kit drums", {"Bass kick", "Pad", "Echo"}},
      {8, "k", "Kit drums", {"Bass kick", "Pad", "Echo"}},
      {8, "", "", {}},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Typed);
    int32_t candidate = -2;
    m.TypeChar(s.Char, candidate);
    EXPECT_EQ(m.Typed, s.Typed);
    EXPECT_EQ(candidate, *s.Candidate ? find(s.Candidate) : -1);
    for (auto& t : m.Items) {
      if (!t->IsReal()) continue;
      bool dimmed = false;
      for (const char* d : s.Dimmed) dimmed |= t->Title == d;
      EXPECT_EQ(t->Dimmed, dimmed) << t->Title;
    }
  }
  // Three letters that no title starts with: the first visible tile that holds them.
  int32_t candidate = -1;
  for (char c : std::string("ick")) m.TypeChar(uint32_t(c), candidate);
  EXPECT_EQ(candidate, find("Bass kick"));
  // The 41st character is ignored.
  m.Typed.clear();
  for (int i = 0; i < 45; ++i) m.TypeChar('a', candidate);
  EXPECT_EQ(m.Typed.size(), 40u);
}

TEST_F(PickerSong, ProjectCategoriesShowTheirKinds) {
  Channel("Kick", ckSampler, "Unsorted");
  SetPatternName(1, "Intro");
  PatternTable[1].Length = PatternTable[1].ContentLength = TicksPerBar;
  TPickerModel m;
  m.ScanAll(kPickerProject, -1);
  ASSERT_GE(m.Count(), 5);
  EXPECT_EQ(m.Items[0]->Title, "All");
  EXPECT_EQ(m.Items[1]->Title, "Patterns");
  EXPECT_EQ(m.Items[2]->Title, "Channels");
  struct TCase {
    int32_t Current, Kind;
  };
  for (const TCase c : {TCase{2, ptChannel}, TCase{1, ptPattern}}) {
    m.Current = c.Current;
    m.ApplyCategoryFilter();
    for (auto& t : m.Items)
      if (t->IsReal()) {
        EXPECT_EQ(t->Visible, t->Kind == c.Kind) << t->Title;
      }
  }
  TPickerModel start;
  start.ScanAll(kPickerProject, 1);
  EXPECT_EQ(start.Current, 2);
  start.ScanAll(kPickerProject, 0);
  EXPECT_EQ(start.Current, 1);
}

TEST_F(PickerSong, ChannelsForAPickByTheTargetRule) {
  TPublicChannel* a = Channel("A", ckSampler, "Unsorted");
  Channel("B", ckSampler, "Unsorted");
  TPublicChannel* c = Channel("C", ckSampler, "Unsorted");
  SelectOnlyChannel(c->Index);
  // 0: a new channel at the end.
  TPublicChannel* last = CreateChannelForPick(0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Index, 3);
  EXPECT_TRUE(last->Selected);
  // 1: a new channel at the selected channel's place.
  SelectOnlyChannel(1);
  TPublicChannel* at = CreateChannelForPick(1);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->Index, 1);
  EXPECT_EQ(ChanList().Count(), 5);
  // Above 1: the first selected channel itself.
  SelectOnlyChannel(a->Index);
  EXPECT_EQ(CreateChannelForPick(7), a);
  EXPECT_EQ(ChanList().Count(), 5);
}

TEST_F(PickerSong, F8OpensTypingHoversAndClosingFreesTheWindow) {
  UseDatabaseFolder();
  Favourite("Generators/Keys/Pad.tst");
  Favourite("Generators/Drums/Kick.tst", true);
  const TViewWindow* view = ViewWindow(vkPluginPicker);
  ASSERT_NE(view, nullptr);
  view->Toggle();
  ASSERT_NE(PlugListForm, nullptr);
  TPlugListForm& f = *PlugListForm;
  EXPECT_EQ(f.Model.Mode, kPickerDatabase);
  EXPECT_EQ(f.Target, -10);
  const HWND main = HWND(MainForm->Handle());
  EXPECT_FALSE(IsWindowEnabled(main)) << "the main window waits while the picker is open";
  for (int i = 0; i < 10; ++i) f.AnimateStep(10);
  // Typing moves the pointer to the best tile's centre and hovers it.
  headless::ResetCursorWarps();
  char32_t k = U'k';
  headless::TypeText("k");
  Application->ProcessMessages();
  const TPlugItem* kick = f.Model.Item(f.Model.Hovered);
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->Title, "Kick");
  // Its tile is the favourite's picture (192 dpi, shown at 96) with a 3-pixel shadow.
  EXPECT_EQ(kick->Width, 123);
  EXPECT_EQ(kick->Height, 63);
  const auto warps = headless::Cursor().Warps;
  ASSERT_FALSE(warps.empty());
  const TPoint centre = f.ClientToScreen({int32_t(std::lround(kick->TargetX)), int32_t(std::lround(kick->TargetY))});
  EXPECT_EQ(warps.back().X, centre.X);
  EXPECT_EQ(warps.back().Y, centre.Y);
  (void)k;
  // F8 again closes: the reference goes at once, the window after its fade.
  view->Toggle();
  EXPECT_EQ(PlugListForm, nullptr);
  EXPECT_TRUE(IsWindowEnabled(main));
  TPlugListForm* closing = &f;
  AnimTimerRemoveObject(closing);
  const HWND picker = HWND(closing->Handle());
  closing->AnimateStep(400);
  EXPECT_GT(closing->FramesPainted, 0);
  EXPECT_DOUBLE_EQ(closing->ClosingTime, 400);
  EXPECT_TRUE(IsWindow(picker));
  // Past 450 ms the step leaves the timer and the window is released once the step is over.
  closing->AnimateStep(100);
  EXPECT_TRUE(IsWindow(picker)) << "not freed inside its own step";
  Application->ProcessMessages();
  EXPECT_FALSE(IsWindow(picker));
  EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(PickerSong, APickClearsThePluginsRequestAndFillsANewLastChannel) {
  UseDatabaseFolder();
  Favourite("Generators/Drums/Kick.tst");
  // Message 57 asks with bit 7 set: the flag stays while open, a pick clears it.
  ShowPickerList(0x80, -1, -10);
  ASSERT_NE(PlugListForm, nullptr);
  EXPECT_TRUE(PickerOpenedByPlugin);
  EXPECT_EQ(PlugListForm->Model.Mode, kPickerDatabase);
  TPlugListForm& f = *PlugListForm;
  for (int32_t i = 0; i < f.Model.Count(); ++i)
    if (f.Model.Items[size_t(i)]->Title == "Kick") f.Model.Hovered = i;
  const int32_t before = ChanList().Count();
  f.PickItem(0);
  EXPECT_FALSE(PickerOpenedByPlugin);
  EXPECT_EQ(PlugListForm, nullptr);
  ASSERT_EQ(ChanList().Count(), before + 1) << "a generator at -10 goes into a new last channel";
  EXPECT_TRUE(ChanList().GetChannel(before)->Selected);
  Application->ProcessMessages();
}

TEST_F(PickerSong, HoveringWaitsAQuarterSecondAndWithoutAnimationsClosingIsAtOnce) {
  UseDatabaseFolder();
  Favourite("Generators/Drums/Kick.tst");
  ShowPickerList(0, -1, -10);
  ASSERT_NE(PlugListForm, nullptr);
  TPlugListForm& f = *PlugListForm;
  // The picker's time is the test's: only the steps below move it.
  AnimTimerRemoveObject(&f);
  f.Elapsed = 0;
  f.AnimateStep(10);
  int32_t kick = -1;
  for (int32_t i = 0; i < f.Model.Count(); ++i)
    if (f.Model.Items[size_t(i)]->Title == "Kick") kick = i;
  ASSERT_GE(kick, 0);
  const TPlugItem& t = *f.Model.Items[size_t(kick)];
  const TPoint p = f.ClientToScreen({int32_t(t.TargetX), int32_t(t.TargetY)});
  headless::MouseMove(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(f.Model.Hovered, -1) << "hovering waits 250 ms; " << f.Elapsed;
  for (int i = 0; i < 30; ++i) f.AnimateStep(10);
  headless::MouseMove(p.X + 1, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(f.Model.Hovered, kick);
  EXPECT_EQ(f.Cursor(), crPickDatabase) << "the pick cursor over a database tile";
  // Off the tiles the default cursor is back.
  const TPoint corner = f.ClientToScreen({2, f.ContentRect().Height() - 3});
  headless::MouseMove(corner.X, corner.Y);
  Application->ProcessMessages();
  EXPECT_EQ(f.Model.Hovered, -1);
  EXPECT_EQ(f.Cursor(), crDefault);
  f.ClosePicker(false);
  Application->ProcessMessages();

  FancyAnimationsLevel = 0;
  ShowPickerList(0, -1, -10);
  ASSERT_NE(PlugListForm, nullptr);
  EXPECT_GE(PlugListForm->Elapsed, 250) << "without animations hovering is taken at once";
  PlugListForm->ClosePicker(false);
  EXPECT_EQ(PlugListForm, nullptr);
}


TEST_F(PickerSong, ArrowKeysStepTheCategoriesAndTheHoveredTile) {
  Channel("Kick", ckSampler, "Unsorted");
  Channel("Snare", ckSampler, "Unsorted");
  ShowPickerList(1, -1, -10);
  ASSERT_NE(PlugListForm, nullptr);
  TPlugListForm& f = *PlugListForm;
  AnimTimerRemoveObject(&f);
  ASSERT_EQ(f.Model.Current, 0);
  // Right steps to the next category tile along the strip, Left back.
  const char* expected[] = {"Patterns", "Channels", "Channels"};
  for (const char* title : expected) {
    headless::KeyPress(VK_RIGHT);
    Application->ProcessMessages();
    EXPECT_EQ(f.Model.Items[size_t(f.Model.Current)]->Title, title);
  }
  headless::KeyPress(VK_LEFT);
  Application->ProcessMessages();
  EXPECT_EQ(f.Model.Items[size_t(f.Model.Current)]->Title, "Patterns");
  // Down and Up move over the visible channel tiles, wrapping.
  headless::KeyPress(VK_RIGHT);
  Application->ProcessMessages();
  std::vector<std::string> hovered;
  for (uint32_t key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
    headless::KeyPress(key);
    Application->ProcessMessages();
    const TPlugItem* t = f.Model.Item(f.Model.Hovered);
    hovered.push_back(t ? t->Title : "");
  }
  EXPECT_EQ(hovered, (std::vector<std::string>{"Kick", "Snare", "Kick", "Snare"}));
  headless::KeyPress(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(PlugListForm, nullptr);
}

TEST_F(PickerSong, AProjectPreviewPlaysThePatternAndEscapeRestoresTheSong) {
  TPublicChannel* kick = Channel("Kick", ckSampler, "Unsorted");
  TPublicChannel* sub = Channel("Sub", ckSampler, "Bass");
  for (int n = 1; n < 4; ++n) ResetPattern(n);
  SetPatternName(1, "Intro");
  PatternTable[1].Length = PatternTable[1].ContentLength = TicksPerBar;
  SetPatternName(2, "Verse");
  PatternTable[2].Length = PatternTable[2].ContentLength = 2 * TicksPerBar;
  ModelHooks().SelectPattern(2);
  SelectOnlyChannel(kick->Index);
  ShownFilterGroup = -1;
  RebuildShownChannels();
  SetPlayMode(1, 0);
  SetTransportState(1, 0);
  Application->ProcessMessages();
  ASSERT_EQ(PlayState, 1);
  // Opened while the song plays in song mode: no preview unless Shift is held.
  ShowPickerList(1, -1, -10);
  ASSERT_NE(PlugListForm, nullptr);
  EXPECT_FALSE(PlugListForm->PreviewEnabled);
  PlugListForm->ClosePicker(false);
  Application->ProcessMessages();
  headless::Key(VK_SHIFT, true);
  Application->ProcessMessages();
  ShowPickerList(1, -1, -10);
  headless::Key(VK_SHIFT, false);
  Application->ProcessMessages();
  ASSERT_NE(PlugListForm, nullptr);
  TPlugListForm& f = *PlugListForm;
  EXPECT_TRUE(f.PreviewEnabled);
  int32_t intro = -1, subTile = -1;
  for (int32_t i = 0; i < f.Model.Count(); ++i) {
    const TPlugItem& t = *f.Model.Items[size_t(i)];
    if (t.Kind == ptPattern && t.Title == "Intro") intro = i;
    if (t.Kind == ptChannel && t.Title == "Sub") subTile = i;
  }
  ASSERT_GE(intro, 0);
  ASSERT_GE(subTile, 0);
  // Hovering the pattern selects it, switches to pattern mode and plays it from its start.
  f.SetHoverItem(intro);
  EXPECT_EQ(CurrentPattern, 1);
  EXPECT_EQ(SongMode, 0);
  EXPECT_EQ(PlayState, 1);
  // Hovering a channel shows its group and selects it alone.
  f.SetHoverItem(subTile);
  EXPECT_EQ(ShownFilterGroup, sub->FilterGroup);
  EXPECT_TRUE(sub->Selected);
  EXPECT_FALSE(kick->Selected);
  // Escape puts the song back as it was.
  headless::KeyPress(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(PlugListForm, nullptr);
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(SongMode, 1);
  EXPECT_EQ(PlayState, 1);
  EXPECT_EQ(ShownFilterGroup, -1);
  EXPECT_TRUE(kick->Selected);
  EXPECT_FALSE(sub->Selected);
  SetTransportState(0, 0);
}

// The picker opened with a target, its clock the test's: 300 ms pass, so hovering is taken.
TPlugListForm& OpenPicker(int32_t mode, int32_t target) {
  ShowPickerList(mode, -1, target);
  EXPECT_NE(PlugListForm, nullptr);
  TPlugListForm& f = *PlugListForm;
  AnimTimerRemoveObject(&f);
  for (int i = 0; i < 30; ++i) f.AnimateStep(10);
  return f;
}

int32_t TileOf(const TPlugListForm& f, const std::string& title) {
  for (int32_t i = 0; i < f.Model.Count(); ++i)
    if (f.Model.Items[size_t(i)]->Title == title) return i;
  return -1;
}

// Lets a closing picker run out its fade and be released.
void FinishClosing(TPlugListForm* f) {
  if (!f) return;
  f->AnimateStep(500);
  Application->ProcessMessages();
}

// A horizontal pan steps through the category strip once per 64 pixels, against the finger's
// direction; a two-finger tap closes the picker.
TEST_F(PickerSong, APanStepsTheCategoriesAndATwoFingerTapCloses) {
  Channel("Kick", ckSampler, "Unsorted");
  TPlugListForm& f = OpenPicker(kPickerProject, -10);
  ASSERT_EQ(f.Model.Item(f.Model.Current)->Title, "All");
  const TPoint at = f.ClientToScreen({f.ContentRect().Width() / 2, f.ContentRect().Height() / 2});
  headless::Gesture(GID_PAN, at.X, at.Y, 0, GF_BEGIN);
  Application->ProcessMessages();
  const struct TCase {
    int32_t X;
    const char* Current;
  } steps[] = {{-40, "All"}, {-70, "Patterns"}, {-140, "Channels"}, {-60, "Patterns"}, {40, "All"}};
  for (const TCase& c : steps) {
    headless::Gesture(GID_PAN, at.X + c.X, at.Y, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(f.Model.Item(f.Model.Current)->Title, c.Current) << c.X;
  }
  headless::Gesture(GID_PAN, at.X + 40, at.Y, 0, GF_END);
  Application->ProcessMessages();
  ASSERT_EQ(PlugListForm, &f);
  headless::Gesture(GID_TWOFINGERTAP, at.X, at.Y, 0, GF_BEGIN | GF_END);
  Application->ProcessMessages();
  EXPECT_EQ(PlugListForm, nullptr) << "a two-finger tap closes";
  FinishClosing(&f);
}

// A sampler channel's tile shows its sample's waveform below the title; a favourite without a
// picture shows its title with a large orange initial.
TEST_F(PickerSong, ChannelTilesShowTheirWaveAndPlainFavouritesALargeInitial) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string wav = Program.Path() + "/Tone.wav";
  ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "2", "square", "110"}));
  TPublicChannel* tone = AddChannel(-1, 0);
  tone->LoadFile(wav, 0);
  tone->SetName("Tone");
  ASSERT_TRUE(tone->Sample && tone->Sample->Length > 0);
  Channel("Empty", ckSampler, "Unsorted");
  UseDatabaseFolder();
  Favourite("Generators/Keys/Pad.tst");
  TPlugListForm& p = OpenPicker(kPickerProject, -10);
  ASSERT_GE(TileOf(p, "Tone"), 0);
  ASSERT_GE(TileOf(p, "Empty"), 0);
  const double s = p.Scale();
  // White wave pixels in the row below the title, and none in the tile without a sample.
  auto wavePixels = [&](const std::string& title) {
    const TPlugItem& t = *p.Model.Items[size_t(TileOf(p, title))];
    const int32_t top = int32_t(20 * s) + 2, rowH = int32_t(16 * s) | 1;
    int32_t count = 0;
    for (int32_t y = top; y < std::min(t.Bitmap->GetHeight(), top + rowH); ++y)
      for (int32_t x = 2; x < t.Width - int32_t(3 * s) - 2; ++x) {
        const uint32_t px = t.Bitmap->GetPixel(x, y);
        count += (px >> 16 & 0xFF) > 200 && (px >> 8 & 0xFF) > 200 && (px & 0xFF) > 200;
      }
    return count;
  };
  EXPECT_GT(wavePixels("Tone"), 20);
  EXPECT_EQ(wavePixels("Empty"), 0);
  p.ClosePicker(false);
  FinishClosing(&p);
  TPlugListForm& d = OpenPicker(kPickerDatabase, -10);
  ASSERT_GE(TileOf(d, "Pad"), 0);
  const TPlugItem& pad = *d.Model.Items[size_t(TileOf(d, "Pad"))];
  int32_t orange = 0;
  for (int32_t y = 0; y < pad.Bitmap->GetHeight(); ++y)
    for (int32_t x = 0; x < pad.Bitmap->GetWidth(); ++x) {
      const uint32_t px = pad.Bitmap->GetPixel(x, y);
      orange += (px >> 16 & 0xFF) > 230 && (px >> 8 & 0xFF) > 160 && (px >> 8 & 0xFF) < 220 && (px & 0xFF) < 130;
    }
  EXPECT_GT(orange, 20) << "the initial is drawn large in orange";
  d.ClosePicker(false);
  FinishClosing(&d);
}

// The picker takes the focus when it opens; another window taking it closes the picker.
TEST_F(PickerSong, AnotherWindowTakingTheFocusClosesThePicker) {
  Channel("Kick", ckSampler, "Unsorted");
  const TViewWindow* view = ViewWindow(vkProjectPicker);
  ASSERT_NE(view, nullptr);
  view->Toggle();
  ASSERT_NE(PlugListForm, nullptr);
  TPlugListForm* f = PlugListForm;
  AnimTimerRemoveObject(f);
  Application->ProcessMessages();
  EXPECT_EQ(GetForegroundWindow(), HWND(f->Handle()));
  EXPECT_TRUE(f->Active());
  TForm other(nullptr);
  other.SetBounds(10, 10, 200, 100);
  other.Show();
  SetForegroundWindow(HWND(other.Handle()));
  Application->ProcessMessages();
  EXPECT_EQ(PlugListForm, nullptr) << "losing the focus closes the picker";
  EXPECT_GE(f->ClosingTime, 0);
  EXPECT_TRUE(IsWindowEnabled(HWND(MainForm->Handle())));
  FinishClosing(f);
}

// Under "All", hovering a channel marks the patterns holding its notes, and hovering a pattern
// the channels with notes in it; another category marks nothing.
TEST_F(PickerSong, UnderAllHoveringMarksTheRelatedTiles) {
  TPublicChannel* kick = Channel("Kick", ckSampler, "Unsorted");
  TPublicChannel* hat = Channel("Hat", ckSampler, "Unsorted");
  Channel("Pad", ckSampler, "Unsorted");
  for (int n = 1; n < 4; ++n) ResetPattern(n);
  const struct TPatternNotes {
    int32_t Pattern;
    std::string Name;
    std::vector<TPublicChannel*> Channels;
  } patterns[] = {{1, "Intro", {kick}}, {2, "Verse", {kick, hat}}, {3, "Break", {}}};
  for (const auto& p : patterns) {
    SetPatternName(p.Pattern, p.Name);
    PatternTable[p.Pattern].Length = PatternTable[p.Pattern].ContentLength = TicksPerBar;
    TNoteRecChannel* notes = PatternNoteChannel(p.Pattern, false);
    notes->Clear();
    for (TPublicChannel* c : p.Channels)
      notes->AddNoteFields(0, 0x4000 | (c->ListIndex() << 16), 48, 60, 0x00400078u, DefaultNoteBytes);
  }
  // "Break" has no notes but a name: it is a tile too.
  TPlugListForm& f = OpenPicker(kPickerProject, -10);
  ASSERT_EQ(f.Model.Item(f.Model.Current)->Kind, ptAll);
  auto marked = [&] {
    std::vector<std::string> out;
    for (auto& t : f.Model.Items)
      if (t->Highlighted) out.push_back(t->Title);
    std::sort(out.begin(), out.end());
    return out;
  };
  const struct TCase {
    const char* Hovered;
    std::vector<std::string> Marked;
  } cases[] = {
      {"Kick", {"Intro", "Verse"}},
      {"Hat", {"Verse"}},
      {"Pad", {}},
      {"Verse", {"Hat", "Kick"}},
      {"Intro", {"Kick"}},
  };
  for (const TCase& c : cases) {
    const int32_t at = TileOf(f, c.Hovered);
    ASSERT_GE(at, 0) << c.Hovered;
    f.SetHoverItem(at);
    EXPECT_EQ(marked(), c.Marked) << c.Hovered;
  }
  // The mark is drawn yellow above the related tile's top-right corner, once the focus blur
  // has gone.
  for (int i = 0; i < 100; ++i) f.AnimateStep(10);
  TDIB frame(f.ContentRect().Width(), f.ContentRect().Height(), 32);
  f.PaintPicker(frame);
  const TRect kb = f.Model.Items[size_t(TileOf(f, "Kick"))]->Bounds;
  const int32_t half = std::max(2, int32_t(3 * f.Scale()));
  EXPECT_EQ(frame.GetPixel(kb.Right - half, kb.Top - 4 - half) & 0xFFFFFFu, 0xFFDF00u);
  // On "Channels" nothing is marked.
  f.SetHoverItem(TileOf(f, "Channels"));
  f.SetHoverItem(TileOf(f, "Kick"));
  EXPECT_TRUE(marked().empty());
  f.ClosePicker(false);
  FinishClosing(PlugListForm);
}

TEST_F(PickerSong, WithoutAnimationsTheTilesAreOpaqueAtOnceAndClosingFreesTheWindowAtOnce) {
  UseDatabaseFolder();
  Favourite("Generators/Drums/Kick.tst");
  FancyAnimationsLevel = 0;
  ShowPickerList(0, -1, -10);
  ASSERT_NE(PlugListForm, nullptr);
  TPlugListForm& f = *PlugListForm;
  AnimTimerRemoveObject(&f);
  f.AnimateStep(16);
  const int32_t kick = TileOf(f, "Kick");
  ASSERT_GE(kick, 0);
  const TPlugItem& t = *f.Model.Items[size_t(kick)];
  EXPECT_DOUBLE_EQ(t.Opacity, 1);
  EXPECT_DOUBLE_EQ(t.SmoothX, t.TargetX) << "tiles do not move";
  // The frame: the top row black and opaque, the tile drawn at full strength.
  TDIB frame(f.ContentRect().Width(), f.ContentRect().Height(), 32);
  f.PaintPicker(frame);
  EXPECT_EQ(frame.GetPixel(frame.GetWidth() / 2, 0), 0xFF000000u);
  const int32_t cx = (t.Bounds.Left + t.Bounds.Right) / 2, cy = (t.Bounds.Top + t.Bounds.Bottom) / 2;
  const uint32_t tile = t.Bitmap->GetPixel(cx - t.Bounds.Left, cy - t.Bounds.Top);
  EXPECT_EQ(frame.GetPixel(cx, cy), tile) << "an opaque tile pixel shows unblended";
  const HWND picker = HWND(f.Handle());
  f.ClosePicker(false);
  Application->ProcessMessages();
  EXPECT_EQ(PlugListForm, nullptr);
  EXPECT_FALSE(IsWindow(picker));
  EXPECT_TRUE(IsWindowEnabled(HWND(MainForm->Handle())));
}

// A test plugin's library copied into the program folder's generators or effects.
void InstallTestPlugin(const std::string& name, const std::string& kindFolder) {
  const std::string folder = ProgramFolders.Program + "Plugins/Tarlo/" + kindFolder + "/" + name + "/";
  fs::create_directories(folder);
  fs::copy_file(std::string(KW_TEST_PLUGIN_DIR) + name + ".so", folder + name + ".so", fs::copy_options::overwrite_existing);
}

TPluginID GainID() {
  TPluginID id;
  id.Name = "Gain";
  id.Kind = pidNativeEffect;
  return id;
}

TEST_F(PickerSong, APickGoesWhereTheTargetSays) {
  UseDatabaseFolder();
  InstallTestPlugin("Gain", "Effects");
  InstallTestPlugin("Sine", "Generators");
  // The window hooks the program installs at its start: recent files and the browser.
  TPluginHostHooks* previousHooks = SetPluginHostHooks(&PluginWindowHooks());
  // A generator favourite of the Sine plugin and an effect favourite of the Gain plugin.
  {
    TPublicChannel* c = AddChannel(-1, 0);
    TPluginID sine;
    sine.Name = "Sine";
    sine.Kind = pidNativeGenerator;
    ASSERT_EQ(c->LoadPlugin(sine), 0);
    const std::string file = PluginDatabaseFolder() + "Generators/Synths/Sine.tst";
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_TRUE(SaveFavorite(*c, file, nullptr));
    DeleteChannel(c->Index);
    TPluginRack& slot = *MixerSlot(1, 0);
    ASSERT_EQ(slot.LoadPlugin(GainID()), 0);
    const std::string fx = PluginDatabaseFolder() + "Effects/Dynamics/Gain.tst";
    fs::create_directories(fs::path(fx).parent_path());
    ASSERT_TRUE(SaveFavorite(slot, fx, nullptr));
    slot.UnloadPlugin();
  }
  const std::string gainFile = PluginDatabaseFolder() + "Effects/Dynamics/Gain.tst";
  struct TCase {
    const char* Name;
    const char* Tile;
    int32_t Target;  // kTargetChannel1 / kTargetSlot57: that holder's ID
    int32_t Button;
    int32_t Selected;  // the channel selected before, -1 none
    int32_t Channels;  // the channel count afterwards (three before)
    int32_t SineAt;    // where the picked generator is afterwards, -1 nowhere
    int32_t Track, Slot;  // the effect's slot afterwards, -1 none
    bool Browsed;         // the browser shows the preset folder
  };
  constexpr int32_t kTargetChannel1 = -1000, kTargetSlot57 = -1001;
  const TCase cases[] = {
      {"generator at -10: a new last channel", "Sine", -10, 0, 0, 4, 3, -1, -1, false},
      {"generator at -9: a new channel at the selected one", "Sine", -9, 0, 1, 4, 1, -1, -1, false},
      {"generator at -3: the first selected channel", "Sine", -3, 0, 2, 3, 2, -1, -1, false},
      {"generator with a channel's ID: that channel", "Sine", kTargetChannel1, 0, 0, 3, 1, -1, -1, false},
      {"effect at -10: the current track's first free slot", "Gain", -10, 0, 0, 3, -1, 3, 1, false},
      {"effect at -10 on a full track: nowhere", "Gain", -10, 0, 0, 3, -1, -1, -1, false},
      {"effect with a slot's ID: that slot", "Gain", kTargetSlot57, 0, 0, 3, -1, 5, 7, false},
      {"the right button also browses the presets", "Gain", kTargetSlot57, 1, 0, 3, -1, 5, 7, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    while (ChanList().Count() > 0) DeleteChannel(0);
    for (const char* name : {"A", "B", "C"}) Channel(name, ckSampler, "Unsorted");
    for (int32_t track : {3, 4, 5})
      for (int32_t s = 0; s < kMixerSlots; ++s) MixerSlot(track, s)->UnloadPlugin();
    // Track 3 has its first slot taken; on the full-track case track 4 is current and full.
    ASSERT_EQ(MixerSlot(3, 0)->LoadPlugin(GainID()), 0);
    SelectedTrack = 3;
    if (std::string(c.Name).find("full") != std::string::npos) {
      for (int32_t s = 0; s < kMixerSlots; ++s) ASSERT_EQ(MixerSlot(4, s)->LoadPlugin(GainID()), 0);
      SelectedTrack = 4;
    }
    if (c.Selected >= 0) SelectOnlyChannel(c.Selected);
    RecentFiles().clear();
    if (MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
    ASSERT_FALSE(MainForm->BrowserShown());
    const int32_t target = c.Target == kTargetChannel1 ? ChanList().GetChannel(1)->HolderID()
                           : c.Target == kTargetSlot57 ? MixerSlot(5, 7)->HolderID()
                                                       : c.Target;
    TPlugListForm& f = OpenPicker(kPickerDatabase, target);
    const int32_t tile = TileOf(f, c.Tile);
    ASSERT_GE(tile, 0);
    f.SetHoverItem(tile);
    f.PickItem(c.Button);
    EXPECT_EQ(PlugListForm, nullptr);
    EXPECT_EQ(ChanList().Count(), c.Channels);
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* ch = ChanList().GetChannel(i);
      EXPECT_EQ(ch->PluginName == "Sine", i == c.SineAt) << "channel " << i;
      if (c.SineAt >= 0) {
        EXPECT_EQ(ch->Selected, i == c.SineAt) << "the picked channel alone is selected; " << i;
      }
    }
    // Slots: only the ones loaded above and the picked one hold the plugin.
    for (int32_t track : {3, 5})
      for (int32_t s = 0; s < kMixerSlots; ++s) {
        const bool expected = (track == 3 && s == 0) || (track == c.Track && s == c.Slot);
        EXPECT_EQ(MixerSlot(track, s)->IsLoaded(), expected) << track << "/" << s;
      }
    const bool slotPick = c.Track >= 0;
    EXPECT_EQ(std::count(RecentFiles().begin(), RecentFiles().end(), gainFile), slotPick ? 1 : 0)
        << "a preset loaded into a slot joins the recent files";
    EXPECT_EQ(MainForm->BrowserShown(), c.Browsed);
    FinishClosing(&f);
  }
  for (int32_t track : {3, 4, 5})
    for (int32_t s = 0; s < kMixerSlots; ++s) MixerSlot(track, s)->UnloadPlugin();
  SelectedTrack = 0;
  SetPluginHostHooks(previousHooks);
}

TEST_F(PickerSong, ADatabaseTileDraggedOutGoesToTheMainWindowsDrag) {
  UseDatabaseFolder();
  Favourite("Generators/Drums/Kick.tst", true);
  Favourite("Effects/Delay/Echo.tst");
  MainForm->SetBounds(0, 0, 1600, 860);
  MainForm->Show();
  Application->ProcessMessages();
  struct TCase {
    const char* Name;
    const char* Tile;
    int32_t Target;
    bool Mixer;  // the mixer came up for an effect
  };
  const TCase cases[] = {
      {"a generator", "Kick", -10, false},
      {"an effect at -10 brings up the mixer", "Echo", -10, true},
      {"an effect for another target is no effect to the mixer", "Echo", -9, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    while (ChanList().Count() > 0) DeleteChannel(0);
    Channel("A", ckSampler, "Unsorted");
    Channel("B", ckSampler, "Unsorted");
    RebuildShownChannels();
    if (!StepSeqForm || !StepSeqForm->Visible()) ViewWindow(vkChannelRack)->Toggle();
    ASSERT_TRUE(StepSeqForm && StepSeqForm->Visible());
    RefreshChannelRack();
    if (FXForm && FXForm->Visible()) ViewWindow(vkMixer)->Toggle();
    ASSERT_FALSE(FXForm && FXForm->Visible());
    Application->ProcessMessages();

    TPlugListForm* f = &OpenPicker(kPickerDatabase, c.Target);
    const int32_t tile = TileOf(*f, c.Tile);
    ASSERT_GE(tile, 0);
    const TPlugItem& t = *f->Model.Items[size_t(tile)];
    const TPoint at = f->ClientToScreen({int32_t(t.TargetX), int32_t(t.TargetY)});
    headless::MouseMove(at.X, at.Y);
    Application->ProcessMessages();
    ASSERT_EQ(f->Model.Hovered, tile);
    // A press arms the drag; a release first disarms it, and moving on then drags nothing.
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    EXPECT_TRUE(f->DragArmed);
    headless::MouseButton(0, false);
    Application->ProcessMessages();
    EXPECT_FALSE(f->DragArmed);
    headless::MouseMove(at.X + 30, at.Y);
    Application->ProcessMessages();
    ASSERT_EQ(PlugListForm, f) << "no drag without the button";
    // Beside the first press and well after it, so that this one is no double click (which picks).
    headless::MouseMove(at.X + 8, at.Y);
    Application->ProcessMessages();
    AdvanceFakeClockMs(1000);
    ASSERT_EQ(f->Model.Hovered, tile);
    headless::MouseButton(0, true);
    Application->ProcessMessages();
    ASSERT_TRUE(f->DragArmed);
    // Past the threshold the tile goes to the main window's drag (released at once here: the
    // drag then ends as it begins) and the picker closes.
    const TPoint release{at.X + 30, at.Y};
    headless::MouseMove(release.X, release.Y);
    headless::MouseButton(0, false);
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_EQ(PlugListForm, nullptr);
    EXPECT_FALSE(f->Model.Items[size_t(tile)]->Bitmap) << "the tile's picture went with the drag";
    EXPECT_EQ(f->Model.Hovered, -1);
    // The fading picker lets the drop through: released over the channel rack, the favourite
    // goes into a new channel there; elsewhere nothing is picked.
    const TPoint local = StepSeqForm->Rows->ScreenToClient(release);
    const bool onRack = local.X >= 0 && local.Y >= 0 && local.X < StepSeqForm->Rows->Width() && local.Y < StepSeqForm->Rows->Height();
    if (c.Mixer == false && std::string(c.Tile) == "Kick") {
      EXPECT_TRUE(onRack) << "the generator's tile lies over the rack";
    }
    EXPECT_EQ(ChanList().Count(), 2 + (onRack ? 1 : 0));
    EXPECT_EQ(FXForm && FXForm->Visible(), c.Mixer);
    FinishClosing(f);
  }
}

TEST_F(PickerSong, TheFavouritesMailAndLaunchKeysOpenAndCloseThePluginPicker) {
  UseDatabaseFolder();
  Favourite("Generators/Drums/Kick.tst");
  for (uint32_t command : {6u, 15u, 17u}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(PlugListForm, nullptr);
    EXPECT_TRUE(MainForm->WMAppCommand(command));
    ASSERT_NE(PlugListForm, nullptr);
    TPlugListForm* f = PlugListForm;
    EXPECT_EQ(f->Model.Mode, kPickerDatabase);
    EXPECT_EQ(f->Target, -10);
    AnimTimerRemoveObject(f);
    EXPECT_TRUE(MainForm->WMAppCommand(command));
    EXPECT_EQ(PlugListForm, nullptr) << "a second press closes it";
    FinishClosing(f);
  }
}

// The browser's focused row, null none.
const TSBNodeInfo* BrowserFocus() {
  TSampleListForm* b = MainForm->SampleListForm;
  return b ? b->Model().Info(b->SBTree->FocusedNode()) : nullptr;
}

TEST_F(PickerSong, EnterOnATagWithNothingHoveredShowsItsFolderInTheBrowser) {
  UseDatabaseFolder();
  Favourite("Generators/Drums/Kick.tst");
  Favourite("Generators/Keys/Pad.tst");
  TPluginHostHooks* previousHooks = SetPluginHostHooks(&PluginWindowHooks());
  if (MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
  TPlugListForm& f = OpenPicker(kPickerDatabase, -10);
  const int32_t keys = TileOf(f, "Keys");
  ASSERT_GE(keys, 0);
  const TPlugItem& t = *f.Model.Items[size_t(keys)];
  ASSERT_EQ(t.Kind, ptGeneratorTag);
  // The arrow keys make the tag current; Enter with no real tile hovered picks it.
  for (int i = 0; i < 8 && f.Model.Current != keys; ++i) {
    headless::KeyPress(VK_LEFT);
    Application->ProcessMessages();
  }
  ASSERT_EQ(f.Model.Current, keys);
  ASSERT_EQ(f.Model.Hovered, -1);
  headless::KeyPress(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(PlugListForm, nullptr);
  ASSERT_TRUE(MainForm->BrowserShown());
  const TSBNodeInfo* focus = BrowserFocus();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->Path, PluginDatabaseFolder() + "Generators/Keys");
  FinishClosing(&f);
  SetPluginHostHooks(previousHooks);
}

TEST_F(PickerSong, APatternPickedWithTheRightButtonIsShownInTheProjectBranch) {
  for (int n = 1; n < 4; ++n) ResetPattern(n);
  SetPatternName(1, "Intro");
  PatternTable[1].Length = PatternTable[1].ContentLength = TicksPerBar;
  SetPatternName(2, "Verse");
  PatternTable[2].Length = PatternTable[2].ContentLength = 2 * TicksPerBar;
  ModelHooks().SelectPattern(1);
  TPluginHostHooks* previousHooks = SetPluginHostHooks(&PluginWindowHooks());
  struct TCase {
    int32_t Button;
    bool Branch;
  };
  for (const TCase c : {TCase{0, false}, TCase{1, true}, TCase{2, true}}) {
    SCOPED_TRACE(c.Button);
    ModelHooks().SelectPattern(1);
    if (MainForm->BrowserShown()) MainForm->ViewSampleBrowserMenuClick(nullptr);
    TPlugListForm& f = OpenPicker(kPickerProject, -10);
    int32_t verse = -1;
    for (int32_t i = 0; i < f.Model.Count(); ++i)
      if (f.Model.Items[size_t(i)]->Kind == ptPattern && f.Model.Items[size_t(i)]->Title == "Verse") verse = i;
    ASSERT_GE(verse, 0);
    f.SetHoverItem(verse);
    f.PickItem(c.Button);
    Application->ProcessMessages();
    EXPECT_EQ(CurrentPattern, 2) << "the picked pattern stays selected";
    EXPECT_EQ(MainForm->BrowserShown(), c.Branch);
    if (c.Branch) {
      const TSBNodeInfo* focus = BrowserFocus();
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(focus->Kind, kSBKindPatterns);
    }
    FinishClosing(&f);
  }
  SetPluginHostHooks(previousHooks);
}

}  // namespace
}  // namespace kw::test
