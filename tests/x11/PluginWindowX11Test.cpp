// A channel's window on a real display (the test command's Xvfb at 144 dpi): a click on the
// name button of a channel holding the test synth (a VST 2 plugin through the wrapper, whose
// editor fills its 240 x 120 window with one colour) opens the channel's window with the
// editor embedded at its own size, centred on the dark plugin sheet; Escape closes it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ChanList.h"
#include "engine/ExPlugin.h"
#include "engine/NativePluginApi.h"
#include "engine/PluginHolderFixture.h"
#include "engine/vst/VstTestSupport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/controls/VSTPanelControl.h"
#include "platform/WinPaint.h"
#include "platform/WinWindows.h"
#include "song/ModelHooks.h"
#include "support/TempDir.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/StepSeqForm.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh home holding the test synth, the wrapper installed as a generator and the
// program's plugin window hooks. TearDown runs even when SetUp skips, so it meets the members at
// their defaults: no Home, no Previous hooks and an empty SavedVstPath.
class X11PluginWindow : public test::TX11Fixture, public test::TPluginFolders {
 protected:
  void SetUp() override {
    TX11Fixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("convert") || !HasTool("xwd"))
      GTEST_SKIP() << "xdotool, xwd or ImageMagick is not installed";
    UpdateVirtualWorkArea();
    // The caller's VST_PATH is put aside before any plugin is loaded. One that was set but empty
    // counts as unset, since TearDown restores only a non-empty value.
    if (const char* v = std::getenv("VST_PATH")) SavedVstPath = v;
    unsetenv("VST_PATH");
    Home = std::make_unique<test::TScopedHome>();
    fs::create_directories(Home->Path() + "/.vst");
    fs::copy_file(test::VstTestPlugin("Synth"), Home->Path() + "/.vst/Synth.so", fs::copy_options::overwrite_existing);
    Install(KW_WRAPPER_PLUGIN, "Generators", kWrapperPluginName);
    SetClock();
    Previous = SetPluginHostHooks(&PluginWindowHooks());
  }
  void TearDown() override {
    // The order matters: the channels go while the hooks and windows they may use still exist, and
    // the home folder with the synth's file goes only after everything that could have loaded it.
    ChanList().Clear();
    SetPluginHostHooks(Previous);
    // Deleting null does nothing, so a test that ended before F6 made the rack passes here as
    // well.
    delete StepSeqForm;
    ShutDownMainWindow();
    SetModelHooks(nullptr);
    SetTransportHooks(nullptr);
    Hosted = false;
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    Home.reset();
    if (!SavedVstPath.empty()) setenv("VST_PATH", SavedVstPath.c_str(), 1);
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on and fails at its own
  // next check.
  void Key(const std::string& name) {
    ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", name}).ExitCode, 0);
    PumpFor(250);
  }
  // Takes screen coordinates. The pump between move and press lets the program handle the
  // pointer's arrival before the button goes down.
  void Click(TPoint p) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}).ExitCode, 0);
    PumpFor(60);
    ASSERT_EQ(Tool({"xdotool", "click", "1"}).ExitCode, 0);
    PumpFor(150);
  }
  // As a member it is in place before SetUp and lasts until after TearDown, so the main window
  // starts and shuts down under it.
  test::TScopedSettingsFile Settings;
  std::unique_ptr<test::TScopedHome> Home;
  std::string SavedVstPath;
  TPluginHostHooks* Previous = nullptr;
};

TEST_F(X11PluginWindow, AClickOnTheChannelButtonShowsTheEmbeddedEditor) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  test::StartMainWindowAs(true);
  ASSERT_NE(MainForm, nullptr);
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);

  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->LoadPlugin(ID("Synth", pidVSTGenerator, "Synth.dll")), 0);
  RebuildShownChannels();

  TTarlomixMainForm& f = *MainForm;
  // A click in the work area's lower left comes first, so that the key press that follows goes to
  // the main window.
  Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Key("F6");
  ASSERT_TRUE(PumpUntil([] { return StepSeqForm && StepSeqForm->Visible(); })) << "F6 shows the rack";
  TStepSeqForm& rack = *StepSeqForm;
  rack.Refresh();
  PumpFor(200);
  const TRackRow* row = rack.PlaceOf(c->Index);
  ASSERT_NE(row, nullptr);
  // The row's place is in the rack's unscrolled content, so the scroll offset is taken off: a name
  // from 100 to 130 with ScrollY 20 is clicked at 95.
  Click(rack.Rows->ClientToScreen({(row->Name.Left + row->Name.Right) / 2,
                                   (row->Name.Top + row->Name.Bottom) / 2 - rack.ScrollY}));
  ASSERT_TRUE(PumpUntil([c] { return PluginFormOf(c) && PluginFormOf(c)->Visible(); })) << "the click opens the window";
  TPluginForm& window = *PluginFormOf(c);
  EXPECT_EQ(window.VisibleSheet(), psPlugin);
  ASSERT_NE(window.EditorPanel(), nullptr) << "the editor has its native window";
  // The editor draws into its own native window, so the drawing is flushed and given time to
  // arrive before sizes and pixels are read.
  FlushWinBackend();
  PumpFor(400);
  EXPECT_EQ(c->EditorWidth, 240);
  EXPECT_EQ(c->EditorHeight, 120);
  EXPECT_FALSE(window.Maximizable()) << "an editor of one size";

  const HWND panel = static_cast<TVSTPanelControl*>(window.EditorPanel())->Handle();
  TRect r;
  ASSERT_TRUE(GetWindowRect(panel, r));
  EXPECT_EQ(r.Width(), 240);
  EXPECT_EQ(r.Height(), 120);
  const test::TScreenShot shot = RootShot("plugin-window");
  const uint32_t editor = 0x2E86C1, sheet = 0x191F23;  // (46, 134, 193) and (25, 31, 35)
  // Right and Bottom lie one past the last pixel: a left edge at 100 gives a Right of 340 and a
  // last column of 339. Matching corners show that the colour fills the whole rectangle.
  for (auto [x, y] : {std::pair{r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Left, r.Bottom - 1}, {r.Right - 1, r.Bottom - 1}})
    EXPECT_EQ(shot.Pixel(x, y), editor) << "editor corner " << x << "," << y;
  // One pixel outside the left and right edges, at the first and last rows, must already be the
  // sheet; this catches an editor painting wider than its size.
  for (auto [x, y] : {std::pair{r.Left - 1, r.Top}, {r.Right, r.Top}, {r.Left - 1, r.Bottom - 1}, {r.Right, r.Bottom - 1}})
    EXPECT_EQ(shot.Pixel(x, y), sheet) << "sheet beside the editor " << x << "," << y;

  // Keys typed in the window reach the plugin's editor as its key presses and releases.
  ASSERT_TRUE(c->Plugin->InfoFlags() & KW_PLUG_EDITOR_KEYS);
  const test::TPluginExports synth(Home->Path() + "/.vst/Synth.so");
  // Emptied so that only calls made from here on can match the lines searched for below.
  synth.ClearLog();
  window.SetFocus();
  PumpFor(100);
  Key("a");
  Key("F2");
  const auto logged = [&](const std::string& line) { return synth.Log().find(line) != std::string::npos; };
  // The character code 97 stands in the second field for 'a'; F2 has no character, so that field
  // is 0 and its key number 41 comes in the third.
  EXPECT_TRUE(PumpUntil([&] { return logged("op 59 97 0 0\n") && logged("op 60 97 0 0\n"); }, 4000))
      << "'a' pressed and released in the editor:\n" << synth.Log();
  EXPECT_TRUE(PumpUntil([&] { return logged("op 59 0 41 0\n"); }, 4000)) << "F2 as its virtual key:\n" << synth.Log();

  // Escape closes the window and the plugin's editor with it.
  Key("Escape");
  // Nothing polls here: the close has to finish within the 250 ms that Key pumps. The channel and
  // its plugin outlive the window and can still be asked, but the window reference must not be
  // used any more.
  EXPECT_EQ(PluginFormOf(c), nullptr);
  EXPECT_FALSE(c->EditorVisible());
  EXPECT_EQ(c->EditorParent, 0);
  EXPECT_EQ(c->Plugin->EditorWindow(), 0);
}

}  // namespace
}  // namespace kw
