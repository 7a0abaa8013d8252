// The picker pop-up on a real display (the test command's Xvfb at 144 dpi), driven by xdotool
// in the program's main window: F8 maps a full-screen window whose top row is black, typing
// moves the pointer to the matching favourite's tile, a double click there loads the
// favourite into a new last channel and the window goes; Ctrl+F8, then a click on a channel
// tile selects that channel alone.
#include <filesystem>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "engine/ChanList.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/HolderPresets.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginHolderFixture.h"
#include "engine/PluginRack.h"
#include "engine/PluginScanner.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "gui/base/DispMetrics.h"
#include "ui/browser/PickerForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class X11Picker : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("xwd") || !HasTool("sox")) GTEST_SKIP() << "xdotool, xwd or sox is not installed";
  }
  void TearDown() override {
    if (PlugListForm) PlugListForm->ClosePicker(false);
    PumpFor(100);
    Folders.reset();
    TX11MainWindowFixture::TearDown();
  }
  void Key(const std::string& keys) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", keys}).ExitCode, 0);
    PumpFor(250);
  }
  // A sampler channel playing a sox-made tone.
  TPublicChannel* ToneChannel(const std::string& name, int frequency) {
    const std::string wav = Dir.File(name + ".wav");
    EXPECT_EQ(Tool({"sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.5", "sine",
                    std::to_string(frequency)})
                  .ExitCode,
              0);
    TPublicChannel* c = AddChannel(-1, 0);
    c->LoadFile(wav, 0);
    c->SetName(name);
    return c;
  }
  std::unique_ptr<test::TPluginFolders> Folders;
  test::TTempDir Dir;
};

// A plain picture of one colour, as the favourite's thumbnail (192 ppi).
TEditorPicture PlainPicture(uint8_t r, uint8_t g, uint8_t b) {
  TEditorPicture picture;
  picture.Width = 240;
  picture.Height = 120;
  picture.PixelsPerInch = 192;
  for (int i = 0; i < 240 * 120; ++i) picture.Pixels.insert(picture.Pixels.end(), {r, g, b});
  return picture;
}

// The plugin database's preset of an installed VST plugin (through the wrapper), as a file.
void WriteDatabasePreset(const std::string& name, uint8_t kind, const std::string& library, const std::string& file) {
  TPluginScanResult entry;
  entry.Name = name;
  entry.Kind = kind;
  entry.Files[1] = library;
  TKwPluginInfo info;
  info.Name = info.Name2 = name;
  info.Kind = kind;
  info.Generator = kind == pidVSTGenerator;
  BuildWrapperState(info, entry);
  TMemoryStream preset;
  WritePluginPreset(preset, kwpPluginState, info);
  ASSERT_TRUE(preset.SaveToFile(file));
}

int32_t TileOf(const std::string& title, int32_t kind) {
  for (int32_t i = 0; i < PlugListForm->Model.Count(); ++i) {
    const TPlugItem& t = *PlugListForm->Model.Items[size_t(i)];
    if (t.Title == title && t.Kind == kind) return i;
  }
  return -1;
}

TEST_F(X11Picker, F8TypingAndADoubleClickLoadTheFavouriteIntoANewLastChannel) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  while (ChanList().Count() > 0) DeleteChannel(0);

  // The program folder of the test: the plugin and its favourite with a thumbnail.
  Folders = std::make_unique<test::TPluginFolders>();
  Folders->Install("Editor.so", "Generators", "Editor");
  ToneChannel("Low", 220);
  ToneChannel("High", 880);
  {
    TPublicChannel* e = AddChannel(-1, 0);
    ASSERT_EQ(e->LoadPlugin(test::TPluginFolders::ID("Editor", pidNativeGenerator)), 0);
    TEditorPicture picture;
    picture.Width = 240;
    picture.Height = 120;
    picture.PixelsPerInch = 192;
    for (int i = 0; i < 240 * 120; ++i) picture.Pixels.insert(picture.Pixels.end(), {0x2E, 0x86, 0xC1});
    const std::string db = PluginDatabaseFolder() + "Generators/Synths/";
    fs::create_directories(db);
    ASSERT_TRUE(SaveFavorite(*e, db + "Editor.tst", &picture));
    DeleteChannel(e->Index);
  }
  ASSERT_EQ(ChanList().Count(), 2);

  // The user works in the main window and presses F8.
  ClickAt(400, 600);
  Key("F8");
  ASSERT_TRUE(PumpUntil([] { return PlugListForm && PlugListForm->Visible(); })) << "F8 opens the picker";
  const std::vector<std::string> windows = WindowsNamed("^PlugList$", true);
  ASSERT_EQ(windows.size(), 1u);
  const TRect r = WindowRect(windows[0]);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Width(), 1600);
  EXPECT_EQ(r.Height(), 900);
  PumpFor(1000);
  EXPECT_EQ(RootPixel("picker-open", 800, 0), 0x000000u) << "the top row is black";

  // Typing moves the pointer to the favourite's tile.
  ASSERT_EQ(Tool({"xdotool", "type", "edi"}).ExitCode, 0);
  PumpFor(300);
  const int32_t tile = TileOf("Editor", ptGenerator);
  ASSERT_GE(tile, 0);
  EXPECT_EQ(PlugListForm->Model.Hovered, tile);
  const TPlugItem& t = *PlugListForm->Model.Items[size_t(tile)];
  // The tile is the favourite's thumbnail (192 dpi shown at 144) with its shadow.
  EXPECT_EQ(t.Width, 184);
  EXPECT_EQ(t.Height, 94);
  const TPoint centre = PlugListForm->ClientToScreen({int32_t(std::lround(t.TargetX)), int32_t(std::lround(t.TargetY))});
  const TPoint pointer = PointerLocation();
  EXPECT_EQ(pointer.X, centre.X);
  EXPECT_EQ(pointer.Y, centre.Y);

  // A double click there: a new last channel holds the plugin, and the window goes.
  ASSERT_EQ(Tool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([] { return ChanList().Count() == 3; }, 2000));
  ASSERT_EQ(ChanList().Count(), 3);
  EXPECT_EQ(ChanList().GetChannel(2)->PluginName, "Editor");
  EXPECT_TRUE(ChanList().GetChannel(2)->Selected);
  EXPECT_TRUE(PumpUntil([] { return WindowsNamed("^PlugList$", true).empty(); }, 1000)) << "the window is gone";

  // Ctrl+F8: the song's patterns and channels; a click on a channel tile selects it alone.
  ClickAt(400, 600);
  Key("ctrl+F8");
  ASSERT_TRUE(PumpUntil([] { return PlugListForm && PlugListForm->Visible(); }));
  EXPECT_EQ(PlugListForm->Model.Mode, kPickerProject);
  PumpFor(800);
  const int32_t low = TileOf("Low", ptChannel);
  ASSERT_GE(low, 0);
  const TPlugItem& l = *PlugListForm->Model.Items[size_t(low)];
  const TPoint at = PlugListForm->ClientToScreen({int32_t(l.TargetX), int32_t(l.TargetY)});
  ClickAt(at.X, at.Y);
  EXPECT_TRUE(PumpUntil([] { return PlugListForm == nullptr; }, 1000));
  EXPECT_TRUE(ChanList().GetChannel(0)->Selected);
  EXPECT_FALSE(ChanList().GetChannel(1)->Selected);
  EXPECT_FALSE(ChanList().GetChannel(2)->Selected);
  PumpFor(600);
}

// The same from the user's path with the installed synthesizer and reverb: their favourites,
// saved with thumbnails, are the tiles; typing "kar" points at the synthesizer's.
TEST_F(X11Picker, TheInstalledSynthAndReverbFavouritesArePickedFromTheirTiles) {
  const std::string kars = "/usr/lib/vst/Kars-vst.so", mverb = "/usr/lib/vst/MVerb-vst.so";
  if (!fs::exists(kars) || !fs::exists(mverb)) GTEST_SKIP() << "the installed plugins are missing";
  ApplyDispMetrics(144, 144, 0, 144, 0);
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);
  while (ChanList().Count() > 0) DeleteChannel(0);

  Folders = std::make_unique<test::TPluginFolders>();
  Folders->Install(KW_WRAPPER_PLUGIN, "Generators", kWrapperPluginName);
  Folders->Install(KW_WRAPPER_PLUGIN, "Effects", kWrapperPluginName);
  ToneChannel("Low", 220);
  ToneChannel("High", 880);
  const std::string db = PluginDatabaseFolder();
  fs::create_directories(db + "Generators/Synths");
  fs::create_directories(db + "Effects/Reverbs");
  {
    // The synthesizer in a channel and the reverb in a slot, each saved as a favourite with
    // its thumbnail, then taken out again.
    const std::string synthPreset = Dir.File("Kars-vst.tst"), reverbPreset = Dir.File("MVerb-vst.tst");
    WriteDatabasePreset("Kars-vst", pidVSTGenerator, kars, synthPreset);
    WriteDatabasePreset("MVerb-vst", pidVSTEffect, mverb, reverbPreset);
    TPublicChannel* c = AddChannel(-1, 0);
    c->LoadFile(synthPreset, 0);
    ASSERT_TRUE(c->IsLoaded());
    const TEditorPicture red = PlainPicture(0xC8, 0x28, 0x28);
    ASSERT_TRUE(SaveFavorite(*c, db + "Generators/Synths/Kars.tst", &red));
    DeleteChannel(c->Index);
    TPluginRack* slot = MixerSlot(1, 0);
    LoadPreset(*slot, -3, reverbPreset, "");
    ASSERT_TRUE(slot->IsLoaded());
    const TEditorPicture green = PlainPicture(0x28, 0xC8, 0x28);
    ASSERT_TRUE(SaveFavorite(*slot, db + "Effects/Reverbs/MVerb.tst", &green));
    slot->UnloadPlugin();
  }
  ASSERT_EQ(ChanList().Count(), 2);

  ClickAt(400, 600);
  Key("F8");
  ASSERT_TRUE(PumpUntil([] { return PlugListForm && PlugListForm->Visible(); })) << "F8 opens the picker";
  const std::vector<std::string> windows = WindowsNamed("^PlugList$", true);
  ASSERT_EQ(windows.size(), 1u);
  const TRect r = WindowRect(windows[0]);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Width(), 1600);
  EXPECT_EQ(r.Height(), 900);
  PumpFor(1000);
  EXPECT_EQ(RootPixel("installed-open", 800, 0), 0x000000u) << "the top row is black";
  // Both favourites are tiles showing their thumbnails.
  const int32_t synth = TileOf("Kars", ptGenerator), reverb = TileOf("MVerb", ptEffect);
  ASSERT_GE(synth, 0);
  ASSERT_GE(reverb, 0);
  const TPlugItem& k = *PlugListForm->Model.Items[size_t(synth)];
  const TPlugItem& m = *PlugListForm->Model.Items[size_t(reverb)];
  const TPoint kc = PlugListForm->ClientToScreen({int32_t(std::lround(k.TargetX)), int32_t(std::lround(k.TargetY))});
  const TPoint mc = PlugListForm->ClientToScreen({int32_t(std::lround(m.TargetX)), int32_t(std::lround(m.TargetY))});
  const uint32_t kp = RootPixel("installed-tiles", kc.X, kc.Y), mp = RootPixel("installed-tiles", mc.X, mc.Y);
  EXPECT_GT(int(kp >> 16 & 0xFF), 180) << std::hex << kp;
  EXPECT_LT(int(kp >> 8 & 0xFF), 90) << std::hex << kp;
  EXPECT_GT(int(mp >> 8 & 0xFF), 180) << std::hex << mp;
  EXPECT_LT(int(mp >> 16 & 0xFF), 90) << std::hex << mp;

  ASSERT_EQ(Tool({"xdotool", "type", "kar"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return PlugListForm && PlugListForm->Model.Hovered == synth; }, 1000));
  const TPoint pointer = PointerLocation();
  EXPECT_EQ(pointer.X, kc.X);
  EXPECT_EQ(pointer.Y, kc.Y);

  ASSERT_EQ(Tool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}).ExitCode, 0);
  EXPECT_TRUE(PumpUntil([] { return ChanList().Count() == 3; }, 2000));
  ASSERT_EQ(ChanList().Count(), 3);
  TPublicChannel* loaded = ChanList().GetChannel(2);
  EXPECT_TRUE(loaded->IsLoaded());
  EXPECT_NE(loaded->GetName(1).find("Kars"), std::string::npos) << loaded->GetName(1);
  EXPECT_TRUE(loaded->Selected);
  EXPECT_TRUE(PumpUntil([] { return WindowsNamed("^PlugList$", true).empty(); }, 1000)) << "the window is gone";

  ClickAt(400, 600);
  Key("ctrl+F8");
  ASSERT_TRUE(PumpUntil([] { return PlugListForm && PlugListForm->Visible(); }));
  EXPECT_EQ(PlugListForm->Model.Mode, kPickerProject);
  PumpFor(800);
  const int32_t high = TileOf("High", ptChannel);
  ASSERT_GE(high, 0);
  const TPlugItem& h = *PlugListForm->Model.Items[size_t(high)];
  const TPoint at = PlugListForm->ClientToScreen({int32_t(h.TargetX), int32_t(h.TargetY)});
  ClickAt(at.X, at.Y);
  EXPECT_TRUE(PumpUntil([] { return PlugListForm == nullptr; }, 1000));
  EXPECT_FALSE(ChanList().GetChannel(0)->Selected);
  EXPECT_TRUE(ChanList().GetChannel(1)->Selected);
  EXPECT_FALSE(ChanList().GetChannel(2)->Selected);
  PumpFor(600);
}

}  // namespace
}  // namespace kw
