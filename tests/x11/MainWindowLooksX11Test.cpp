// The main window as a user sees it on a real display (the test command's Xvfb, 1600x900 at
// 144 dpi), started as the standalone program starts it and driven with xdotool: each switch
// of the transport panel shows its state in pixels and sets the transport's option; play moves
// the song position slider with the song; the caption label shows the project's name; nothing
// of the tool-bar band is left white; the Save dialog's buttons show their captions; a pop-up
// menu's items take the pop-up scale.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/ColorTools.h"
#include "core/QmLibrary.h"
#include "core/EngineState.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickGauge.h"
#include "gui/base/WPControl.h"
#include "gui/controls/CommonDialog.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickTree.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/PngCodec.h"
#include "platform/Registry.h"
#include "platform/WinPaint.h"
#include "platform/WinScreen.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/InfoLabel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/ScreenLook.h"

namespace kw {
namespace {

// A root screenshot (or a part of it at Left, Top) as rows of 0xRRGGBB, in screen coordinates.
struct TShot {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y - Top) * size_t(Width) + size_t(x - Left)]; }
  // The pixels of a rectangle (clipped to the shot), row by row.
  std::vector<uint32_t> Area(const TRect& r) const {
    std::vector<uint32_t> out;
    for (int32_t y = std::max(r.Top, Top); y < std::min(r.Bottom, Top + Height); ++y)
      for (int32_t x = std::max(r.Left, Left); x < std::min(r.Right, Left + Width); ++x) out.push_back(At(x, y));
    return out;
  }
};

size_t CountOf(const std::vector<uint32_t>& pixels, uint32_t rgb) {
  return size_t(std::count(pixels.begin(), pixels.end(), rgb));
}

bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// The screen rectangle of a control.
TRect ScreenRect(TControl* c) {
  const TPoint at = c->ClientToScreen({0, 0});
  return {at.X, at.Y, at.X + c->Width(), at.Y + c->Height()};
}

class X11MainWindowLooks : public test::TX11MainWindowFixture {
 protected:
  void TearDown() override {
    Idle.Stop();
    TX11MainWindowFixture::TearDown();
  }
  // The start with the program's own dialogs, keeping its settings in the store as a real
  // start does.
  void StartProgram() {
    CreateSettingsStore();
    StartMainWindow();
    ASSERT_NE(MainForm, nullptr);
    SetUserQuestions(&ControlQuestions());
  }
  void ClickOn(TControl* c, const char* button = "1") {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    ClickAt(p.X, p.Y, button);
    PumpFor(50);
  }
  // A screenshot once what the program painted has reached the server: the whole screen, or
  // only the area given (quicker to read).
  TShot Shot(const std::string& name, const TRect& area = {}) {
    FlushWinBackend();
    TShot shot;
    const std::string xwd = FixtureDir + "/" + name + ".xwd", png = FixtureDir + "/" + name + ".png";
    if (Tool({"xwd", "-root", "-silent", "-out", xwd}).ExitCode != 0) return shot;
    std::vector<std::string> convert{"convert", xwd};
    if (area.Width() > 0) {
      convert.insert(convert.end(), {"-crop", std::to_string(area.Width()) + "x" + std::to_string(area.Height()) + "+" +
                                                  std::to_string(area.Left) + "+" + std::to_string(area.Top),
                                     "+repage"});
      shot.Left = area.Left;
      shot.Top = area.Top;
    }
    convert.push_back(png);
    if (Tool(convert).ExitCode != 0) return shot;
    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TPngPicture pic;
    if (!PngDecode(data.data(), data.size(), pic, size_t(1) << 24)) return shot;
    shot.Width = pic.Width;
    shot.Height = pic.Height;
    const size_t channels = pic.Alpha ? 4 : 3;
    shot.Pixels.resize(size_t(pic.Width) * size_t(pic.Height));
    for (size_t i = 0; i < shot.Pixels.size(); ++i)
      shot.Pixels[i] = (uint32_t(pic.Pixels[i * channels]) << 16) | (uint32_t(pic.Pixels[i * channels + 1]) << 8) |
                       pic.Pixels[i * channels + 2];
    return shot;
  }

  test::TIdleSteps Idle;
  test::TScopedHome Home;
  test::TTempDir Dir;
};

// Every switch of the transport panel, clicked on and off again: its pixels change with its
// state and come back, and the transport's option follows; the stored options are the
// buttons' too.
TEST_F(X11MainWindowLooks, EachSwitchShowsItsStateAndSetsItsOption) {
  StartProgram();
  TTarlomixMainForm& f = *MainForm;
  SetPlayMode(0, 0);
  struct TSwitch {
    const char* Name;
    TQuickBtn* Button;
    std::function<bool()> On;
  };
  const TSwitch switches[] = {
      {"pattern/song", f.PatBtn, [] { return SongMode == 0; }},
      {"metronome", f.MetronomeBtn, [] { return MetronomeOn; }},
      {"loop recording", f.LoopRecordBtn, [] { return LoopRecording; }},
      {"blend recording", f.BlendRecordBtn, [] { return BlendRecording; }},
      {"precount", f.PrecountBtn, [] { return PrecountOn; }},
      {"wait for input", f.StartOnInputBtn, [] { return StartOnInput; }},
      {"step editing", f.StepEditBtn, [] { return StepEditing; }},
  };
  // A worded switch's word reads against what is behind it in both states (4.5:1): the
  // commonest colour inside its outline is its ground, the word's strongest pixel its ink.
  auto wordContrast = [](const std::vector<uint32_t>& px) {
    std::map<uint32_t, size_t> counts;
    for (uint32_t p : px) ++counts[p];
    uint32_t ground = 0;
    size_t most = 0;
    for (const auto& [colour, n] : counts)
      if (n > most) most = n, ground = colour;
    double best = 1;
    for (uint32_t p : px) best = std::max(best, test::ContrastRatio(p, ground));
    return best;
  };
  auto checkWord = [&](TQuickBtn* b) {
    if (b != f.PatBtn && b != f.StepEditBtn) return;
    // Inside the outline: the inner half of the button.
    const TRect r = ScreenRect(b);
    const TRect in{r.Left + r.Width() / 8, r.Top + r.Height() / 4, r.Right - r.Width() / 8, r.Bottom - r.Height() / 4};
    EXPECT_GE(wordContrast(Shot("switch-word", in).Area(in)), 4.5) << "the word " << b->Caption() << " reads";
  };
  // The step switch's word is shown whole, not cut to "S...".
  EXPECT_EQ(f.StepEditBtn->Caption(), "STEP");
  EXPECT_GE(f.StepEditBtn->Width(), f.StepEditBtn->GetAutoWidth());
  for (const TSwitch& s : switches) {
    SCOPED_TRACE(s.Name);
    ASSERT_NE(s.Button, nullptr);
    ASSERT_TRUE(s.Button->Visible());
    const TRect r = ScreenRect(s.Button);
    const bool was = s.On();
    EXPECT_EQ(s.Button->Down(), was);
    const std::vector<uint32_t> before = Shot("switch-before", r).Area(r);
    checkWord(s.Button);
    ClickOn(s.Button);
    EXPECT_EQ(s.On(), !was);
    EXPECT_EQ(s.Button->Down(), !was);
    const std::vector<uint32_t> toggled = Shot("switch-toggled", r).Area(r);
    ASSERT_EQ(toggled.size(), before.size());
    checkWord(s.Button);
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != toggled[i];
    EXPECT_GT(changed, before.size() / 50) << "the state shows";
    ClickOn(s.Button);
    EXPECT_EQ(s.On(), was);
    EXPECT_EQ(Shot("switch-back", r).Area(r), before) << "and goes again";
  }
  // On when the program ends: the stored options say so.
  for (TQuickBtn* b : {f.MetronomeBtn, f.LoopRecordBtn, f.BlendRecordBtn, f.PrecountBtn})
    if (!b->Down()) ClickOn(b);
  ShutDownMainWindow();
  ResetRegistryCache();
  TQuickRegIniFile store(SettingsKeyPath);
  for (const char* name : {"MetronomeBtn", "LoopRecordBtn", "BlendRecordBtn", "PrecountBtn"})
    EXPECT_EQ(store.ReadInteger("General\\TarlomixMainForm", name, -1), 1) << name;
}

// A second of play at 140 BPM in a one-bar pattern, seconds after the start: the handle
// stands where the song is (a render block ahead of what sounds at most), not at the end of
// the slider where the output's running sample count would put it; drawn within a pixel of
// its value.
TEST_F(X11MainWindowLooks, PlayMovesTheSliderWithTheSong) {
  StartProgram();
  TTarlomixMainForm& f = *MainForm;
  SetPlayMode(0, 0);
  SetTempo(140.0, false);
  // The output has been playing since the start: the slider must not count from there.
  PumpFor(1500);
  using Clock = std::chrono::steady_clock;
  const auto clicked = Clock::now();
  ClickOn(f.StartBtn);
  ASSERT_TRUE(PumpUntil([] { return PlayState == 1; }));
  const auto playing = Clock::now();
  PumpUntil([&] { return Clock::now() - playing >= std::chrono::seconds(1); }, 1500);
  TVectorSlider& s = *f.SongPosSlider;
  const int32_t shown = s.Value();
  const double song = GetSongPosF(), block = double(EngineBlockFrames) / SamplesPerTick;
  const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  const double sincePlay = since(playing), sinceClick = since(clicked);
  const TShot shot = Shot("slider-playing", ScreenRect(f.SongPosSlider));
  ASSERT_EQ(PlayState, 1);
  // 140 beats a minute, 96 ticks a beat: 224 ticks a second, between the moment play was seen
  // and the click (a render block ahead at most). A machine so busy that the bar came round
  // again leaves only the comparison with the slider below.
  const double low = 224.0 * sincePlay - 2 * block - 10.0, high = 224.0 * sinceClick + 2 * block;
  if (high < 384.0 - 20.0) {
    EXPECT_GE(song, low) << sincePlay << " s";
    EXPECT_LE(song, high) << sinceClick << " s";
    EXPECT_LT(shown, s.Max() - 20) << "not at the end";
  }
  EXPECT_LE(std::fabs(shown - song), block + 1.0) << shown << " " << song;
  // The handle's light columns in the screenshot, against the point of the value shown.
  s.UpdateLayout();
  const double norm = double(shown - s.Min()) / double(s.Max() - s.Min());
  const TPoint at = s.ClientToScreen({s.Width() - 1 - int32_t(std::nearbyint(s.TravelOrigin + norm * s.TravelLength)), 0});
  const TRect r = ScreenRect(&s);
  int32_t first = -1, last = -1;
  for (int32_t x = r.Left; x < r.Right; ++x) {
    int32_t light = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      const uint32_t p = shot.At(x, y);
      light += std::min({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) > 0xA0;
    }
    if (light >= 3) {
      if (first < 0) first = x;
      last = x;
    }
  }
  ASSERT_GE(first, 0) << "the handle is drawn";
  EXPECT_LE(std::abs((first + last) / 2 - at.X), 1) << first << ".." << last << " for " << at.X;
}

// A project opened by its file: its name stands in the caption label, drawn over the tool bar.
TEST_F(X11MainWindowLooks, TheCaptionLabelShowsTheProjectsName) {
  StartProgram();
  SetTempo(123.0, false);
  const std::string beat = Dir.File("beat.kwp");
  ASSERT_EQ(KwPSaveToFile(beat, kwpProject, nullptr, true), kKwPDone);
  ASSERT_TRUE(MainForm->OpenFile(beat));
  PumpFor(300);
  TQuickLabel* label = MainForm->CaptionLabel;
  ASSERT_EQ(label->Caption(), "beat.kwp");
  const std::vector<uint32_t> pixels = Shot("caption-label", ScreenRect(label)).Area(ScreenRect(label));
  const uint32_t back = pixels.front();
  size_t text = 0;
  for (uint32_t p : pixels) text += p != back;
  EXPECT_GT(text, pixels.size() / 40) << "the name is drawn";
  EXPECT_EQ(CountOf(pixels, 0xFFFFFF), 0u) << "no white box";
}

// A title longer than the bar's least room for it: the bar widens into the free end of its
// row of the dock, the title shows whole, and no tool bar changes its row.
TEST_F(X11MainWindowLooks, ALongTitleTakesTheFreeEndOfTheBarsRow) {
  StartProgram();
  TTarlomixMainForm& f = *MainForm;
  int32_t tops[11] = {};
  for (int32_t i = 0; i < 11; ++i) tops[i] = f.ToolBars[i] ? f.ToolBars[i]->Top() : -1;
  const int32_t before = f.ControlToolBar->Width();
  ASSERT_TRUE(f.OpenFile(ProgramFolder() + "Data/Projects/Templates/Basic/Drums and synth/Drums and synth.kwp"));
  PumpFor(300);
  TQuickLabel* label = f.CaptionLabel;
  ASSERT_EQ(label->Caption(), "Drums and synth");
  double w = 0, h = 0;
  label->QuickFont().MeasureTextF(label->Caption(), w, h, 0);
  EXPECT_GE(label->Width(), int32_t(std::ceil(w))) << "the title is whole";
  EXPECT_GT(f.ControlToolBar->Width(), before);
  EXPECT_LE(label->Left() + label->Width(), f.InfoBox->Left());
  for (int32_t i = 0; i < 11; ++i)
    if (f.ToolBars[i]) EXPECT_EQ(f.ToolBars[i]->Top(), tops[i]) << f.ToolBars[i]->Name();
}

// The tool-bar band: where the docks hold no tool bar they show their colour, and the
// caption label and the hint bar's box are painted, with the hint's light text on dark.
TEST_F(X11MainWindowLooks, NothingOfTheToolBarBandIsLeftWhite) {
  StartProgram();
  MainForm->ShowHintText("Hint for the test");
  PumpFor(200);
  const TShot shot = Shot("tool-bar-band");
  for (TQuickControlBar* dock : {MainForm->TopDockSite, MainForm->BottomDockSite}) {
    if (!dock->Visible() || dock->Height() == 0) continue;
    const TRect band = ScreenRect(dock);
    size_t free = 0, white = 0;
    for (int32_t y = band.Top; y < band.Bottom; ++y)
      for (int32_t x = band.Left; x < band.Right; ++x) {
        bool onBar = false;
        for (int32_t i = 0; i < dock->ControlCount() && !onBar; ++i) {
          TControl* bar = dock->Controls(i);
          onBar = bar->Visible() && Inside(ScreenRect(bar), x, y);
        }
        if (onBar || x >= shot.Width || y >= shot.Height) continue;
        ++free;
        white += shot.At(x, y) == 0xFFFFFF;
      }
    EXPECT_EQ(white, 0u) << dock->Name() << ": of " << free << " pixels without a tool bar";
  }
  for (TControl* c : {static_cast<TControl*>(MainForm->CaptionLabel), static_cast<TControl*>(MainForm->InfoBox)})
    EXPECT_EQ(CountOf(shot.Area(ScreenRect(c)), 0xFFFFFF), 0u) << c->Name();
  // The hint's text colour on the box's: light on dark.
  const std::vector<uint32_t> box = shot.Area(ScreenRect(MainForm->InfoLabel));
  EXPECT_GT(CountOf(box, 0xD9E1E5), 20u) << "the text";
  const uint32_t back = box.front();
  const int32_t luma = int32_t((back >> 16) & 0xFF) * 3 + int32_t((back >> 8) & 0xFF) * 6 + int32_t(back & 0xFF);
  EXPECT_LT(luma, 10 * 0x60) << std::hex << back;
}

// The maximize button clicked on the real display: the window fills the desktop's work area and
// the button's glyph turns, a second click restores it; the tool bars' grips and the CPU
// gauge's load colour stand on the screen.
TEST_F(X11MainWindowLooks, TheMaximizeButtonTheGripsAndTheCPUGauge) {
  StartProgram();
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(f.MaxBtn, nullptr);
  f.SetMaximized(false);
  f.SetBounds(60, 50, 1300, 760);
  PumpFor(300);
  ASSERT_FALSE(f.Maximized());
  EXPECT_EQ(f.MaxBtn->Caption(), "o");
  ClickOn(f.MaxBtn);
  PumpFor(300);
  EXPECT_TRUE(f.Maximized());
  EXPECT_EQ(f.MaxBtn->Caption(), "p");
  const TRect work = GetPrimaryWorkArea();
  EXPECT_EQ(f.BoundsRect(), work);
  // The grip of the transport panel, darker than the bar, at its left edge.
  f.ApplyToolBarLock(false);
  const uint32_t gripBGR = ColorAdd(0x757067, -64);
  const uint32_t grip = ((gripBGR & 0xFF) << 16) | (gripBGR & 0xFF00) | ((gripBGR >> 16) & 0xFF);
  const TRect bar = ScreenRect(f.TransportToolBar);
  const TRect handle{bar.Left, bar.Top, bar.Left + std::max(f.TransportToolBar->HandleSize, 4), bar.Bottom};
  PumpFor(100);
  EXPECT_GT(CountOf(Shot("grip", handle).Area(handle), grip), 4u) << "the grip";
  // A load of 0.9 in the CPU gauge: its bar in the colour blended a half towards red.
  ASSERT_TRUE(f.CPUToolBar->Visible());
  // The meters stopped: the program's own load does not replace the one shown.
  f.Tick.MeterCountdown = -1;
  f.Tick.Load = 0.9f;
  f.ShowMeters();
  PumpFor(100);
  const uint32_t loadBGR = CPULoadColour(0.9);
  const uint32_t load = ((loadBGR & 0xFF) << 16) | (loadBGR & 0xFF00) | ((loadBGR >> 16) & 0xFF);
  const TRect gauge = ScreenRect(f.CPUGauge);
  EXPECT_GT(CountOf(Shot("cpu-gauge", gauge).Area(gauge), load), size_t(gauge.Width()) / 2) << std::hex << load;
  ClickOn(f.MaxBtn);
  PumpFor(300);
  EXPECT_FALSE(f.Maximized());
  EXPECT_EQ(f.MaxBtn->Caption(), "o");
}

// Save as on a new project: the dialog starts in the user's projects folder, its OK and
// Cancel show their captions and its list and file name are painted.
TEST_F(X11MainWindowLooks, TheSaveDialogsButtonsShowTheirCaptions) {
  StartProgram();
  TShot shot;
  TRect ok{}, cancel{}, list{}, name{};
  Idle.Start([] { return Screen->ActiveCustomForm(); }, {
      [&] {
        auto* form = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
        if (!form) return false;
        ok = ScreenRect(form->OkBtn);
        cancel = ScreenRect(form->CancelBtn);
        list = ScreenRect(form->FileList);
        name = ScreenRect(form->FileNameEdit);
        shot = Shot("save-dialog");
        form->ModalResult = mrCancel;
        return true;
      },
  });
  MainForm->SaveAsMenuClick();
  Idle.Stop();
  ASSERT_EQ(Idle.Done(), Idle.Count()) << "the dialog came";
  ASSERT_GT(shot.Width, 0);
  for (const TRect& r : {ok, cancel}) {
    const std::vector<uint32_t> pixels = shot.Area(r);
    std::map<uint32_t, size_t> colours;
    for (uint32_t p : pixels) ++colours[p];
    EXPECT_LT(CountOf(pixels, 0x000000), pixels.size() / 2) << "not a black box";
    size_t other = 0;
    const uint32_t back = pixels[pixels.size() / 2 - r.Width() / 2 + 2];
    for (uint32_t p : pixels) other += p != back;
    EXPECT_GT(other, pixels.size() / 50) << "a caption over the button's face";
  }
  EXPECT_LT(CountOf(shot.Area(list), 0x000000), shot.Area(list).size() / 2) << "the list is painted";
  EXPECT_LT(CountOf(shot.Area(name), 0x000000), shot.Area(name).size() / 2) << "the name is painted";
}

// The metronome's menu opened with the right button: its items are the pop-up scale's, half
// as high again as at 96 dpi.
TEST_F(X11MainWindowLooks, APopupMenusItemsFollowThePopupScale) {
  StartProgram();
  ASSERT_EQ(PopupDispMetrics->PPI, 144);
  TQuickMenuProp at96;
  at96.SetDefaults();
  at96.SetScale(1.0f);
  TQuickPopupMenu* menu = MainForm->MetronomePopup;
  TMenuItem* item = menu->Items()->Items(1);
  int32_t shown = 0, itemHeight = 0;
  Idle.Start(
      [menu]() -> TCustomForm* { return IsQuickPopupOpen() && !menu->Windows().empty() ? menu->Windows().front() : nullptr; },
      {
          [&] {
            TQuickPopupMenuWindow* w = menu->WindowOf(item);
            if (!w) return false;
            shown = w->ItemScreenRect(item).Height();
            itemHeight = w->Props().ItemHeight;
            Tool({"xdotool", "key", "Escape"});
            return true;
          },
      });
  ClickOn(MainForm->MetronomeBtn, "3");
  ASSERT_TRUE(PumpUntil([] { return !IsQuickPopupOpen(); }));
  Idle.Stop();
  ASSERT_EQ(Idle.Done(), Idle.Count()) << "the menu opened";
  EXPECT_NEAR(double(shown), 1.5 * at96.ItemHeight, 1.0) << at96.ItemHeight;
  EXPECT_NEAR(double(itemHeight), 1.5 * at96.ItemHeight, 1.0);
}

}  // namespace
}  // namespace kw
