// The mixer window on the headless backend, opened the way a user opens it (F9 in the main
// window), then driven by injected keys and clicks: the strips in six layouts at 96 and 144
// dpi, the slot lists, the meters' scale, selection by mouse, keys and window commands, the
// inspector's slot rows, selectors and mapping menu.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/GUIUpdate.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/DSPPlugin.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/MixerSelection.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Application.h"
#include "platform/MessageBox.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/EventIDs.h"
#include "support/ScriptedMsgBox.h"
#include "ui/main/MainWindowFixture.h"
#include "support/MenuScript.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"
#include "ui/mixer/MixerTestSupport.h"

namespace kw {
namespace {

class MixerWindow : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    fSavedPPI = MainDispMetrics->PPI;
    ResetTracks();
    MainWindowFixture::SetUp();
    MainForm->SetBounds(0, 0, 1600, 860);
    MainForm->Show();
    Pump();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    MainDispMetrics->SetSinglePPI(fSavedPPI);
    MixOutItems.clear();
    MixInItems.clear();
    ResetTracks();
  }
  static void ResetTracks() {
    CreateMixerTracks();
    for (TFXTrack& t : FXTracks) t.Selected = 0, t.GroupStart = 0, t.Dock = 1;
    SelectedTrack = EngineSelectedTrack = 0;
  }
  static void Pump() { Application->ProcessMessages(); }
  // F9 in the main window: the mixer shown, or null.
  static TFXForm* F9() {
    MainForm->SetFocus();
    Pump();
    headless::KeyPress(VK_F1 + 8);  // F9
    Pump();
    return FXForm && FXForm->Visible() ? FXForm : nullptr;
  }
  static void Key(uint32_t vk, bool ctrl = false) {
    if (ctrl) headless::Key(VK_CONTROL, true);
    headless::KeyPress(vk);
    if (ctrl) headless::Key(VK_CONTROL, false);
    Pump();
  }
  static void ClickAt(TControl* c, TPoint p, int32_t button = 0) {
    const TPoint s = c->ClientToScreen(p);
    headless::MouseMove(s.X, s.Y);
    Pump();
    headless::MouseButton(button, true);
    Pump();
    headless::MouseButton(button, false);
    Pump();
  }
  static TPluginRack& Load(int32_t track, int32_t slot, const std::string& name = "Fx") {
    TPluginRack& rack = *MixerSlot(track, slot);
    rack.Plugin = std::make_unique<test::TSilentEffect>();
    rack.PluginKind = pkNative;
    rack.PluginName = name;
    rack.SetActive(true);
    return rack;
  }
  int32_t fSavedPPI = 96;
};

TEST_F(MixerWindow, F9ShowsStripsInSixLayoutsAtBothScales) {
  struct {
    int32_t PPI;
    int32_t Widths[kMixerLayoutCount];
    int32_t Gap, WideGap;
  } const scales[] = {{96, {20, 22, 44, 42, 48, 64}, 5, 6}, {144, {30, 32, 66, 62, 74, 98}, 7, 9}};
  for (const auto& sc : scales) {
    SCOPED_TRACE(sc.PPI);
    if (FXForm) delete FXForm;
    MainDispMetrics->SetSinglePPI(sc.PPI);
    FXTracks[0].GroupStart = 1;  // the first strip of its panel: no gap for it
    FXTracks[5].GroupStart = 1;
    TFXForm* f = F9();
    ASSERT_NE(f, nullptr) << "F9 shows the mixer";
    EXPECT_EQ(f->Caption(), "Mixer - Master");
    // The selector names the modes in their order: "Wide" is mode 2.
    ASSERT_EQ(f->FXViewModeSelect->Items().Count(), kMixerLayoutCount);
    EXPECT_EQ(f->FXViewModeSelect->Items()[mlWide], "Wide");
    for (int32_t mode = 0; mode < kMixerLayoutCount; ++mode) {
      SCOPED_TRACE(kMixerLayoutNames[mode]);
      f->SetLayoutMode(mode);
      const int32_t gap = mode >= mlWide ? sc.WideGap : sc.Gap;
      EXPECT_EQ(StripWidth(mode, MainDispMetrics->Scale), sc.Widths[mode]);
      EXPECT_EQ(f->Controls[1].Strip->Width(), sc.Widths[mode]);
      EXPECT_EQ(f->Controls[0].Strip->Width(), sc.Widths[mode]);
      EXPECT_EQ(f->Controls[5].Strip->Width(), sc.Widths[mode] + gap);
      EXPECT_EQ(f->Controls[5].Strip->GroupGap, gap);
      EXPECT_EQ(f->Controls[0].Strip->Caption(), mode == mlWide3 ? "Master" : "M");
      EXPECT_EQ(f->Controls[104].Strip->Caption(), mode == mlWide3 ? "Current" : "C");
      EXPECT_EQ(f->Controls[104].DelayBtn, nullptr) << "never a latency button on 104";
      const bool latency = StripHasLatencyButton(1, mode, f->Controls[1].Strip->Height(), MainDispMetrics->Scale);
      EXPECT_EQ(f->Controls[1].DelayBtn != nullptr, latency);
    }
  }
  // Docked left, track 104 is the left panel's first strip.
  FXTracks[kCurrentTrack].Dock = 0;
  FXForm->RebuildStrips();
  EXPECT_EQ(FXForm->Controls[104].Strip->Parent(), FXForm->TracksPanelL);
  EXPECT_EQ(FXForm->Controls[104].Strip->Left(), 0);
  EXPECT_EQ(FXForm->Controls[104].Strip->GroupGap, 0);
}

TEST(MixerLayout, LatencyButtonNeedsMoreThan420ScaledPixelsInCompactLayouts) {
  EXPECT_TRUE(StripHasLatencyButton(1, mlCompact, 421, 1.f));
  EXPECT_FALSE(StripHasLatencyButton(1, mlCompact, 420, 1.f));
  EXPECT_TRUE(StripHasLatencyButton(1, mlWide, 200, 1.f));
  EXPECT_FALSE(StripHasLatencyButton(104, mlWide, 900, 1.f));
  EXPECT_FALSE(StripHasLatencyButton(1, mlCompact2, 630, 1.5f));
}

TEST(MixerLayout, SlotPanelFollowsTheInspectorsHeight) {
  struct {
    int32_t A;
    float S;
    TSlotPanelMetrics M;
  } const cases[] = {{500, 1.f, {1, 23, 22, 231, 14}}, {900, 1.5f, {2, 44, 42, 442, 25}}};
  for (const auto& c : cases) {
    const TSlotPanelMetrics m = SlotPanelMetrics(c.A, c.S);
    EXPECT_EQ(m.Gap, c.M.Gap);
    EXPECT_EQ(m.Pitch, c.M.Pitch);
    EXPECT_EQ(m.Knob, c.M.Knob);
    EXPECT_EQ(m.Height, c.M.Height);
    EXPECT_EQ(m.FontSize, c.M.FontSize);
  }
}

TEST(MixerLayout, TheEQAreaFollowsTheRoomBelowTheSlots) {
  // Inspector height, slot panel bottom, separators' margins, panel margin, knob, line width,
  // scale, large EQ; then the area's top, room, height, rows, slider height and small steps.
  struct {
    int32_t A, SlotBottom, Margins, Margin, Knob, Border;
    float S;
    bool Large;
    int32_t Top, Room, Height, FreqRow, WidthRow, Slider, Small;
    bool Compact;
  } const cases[] = {
      {700, 300, 48, 3, 26, 1, 1.f, false, 303, 346, 234, 479, 508, 173, 2, false},  // room above 234
      {500, 300, 48, 3, 26, 1, 1.f, false, 303, 146, 146, 391, 420, 85, 0, true},    // below 160: compact
      {414, 260, 48, 3, 26, 1, 1.f, false, 263, 100, 100, 305, 334, 39, 0, true},    // no small steps
      {820, 520, 72, 5, 39, 1, 1.5f, false, 525, 218, 218, 655, 699, 125, 0, true},  // compact at 1.5
      {700, 300, 48, 3, 26, 1, 1.f, true, 303, 346, 234, 479, 508, 233, 2, true},    // the large EQ
      {1000, 500, 72, 5, 39, 2, 1.5f, false, 505, 418, 351, 768, 812, 256, 2, false},  // even line width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.A);
    const TEQAreaMetrics m = EQAreaMetrics(c.A, c.SlotBottom, c.Margins, c.Margin, c.Knob, c.Border, c.S, c.Large);
    EXPECT_EQ(m.Top, c.Top);
    EXPECT_EQ(m.Room, c.Room);
    EXPECT_EQ(m.Height, c.Height);
    EXPECT_EQ(m.Compact, c.Compact);
    EXPECT_EQ(m.FreqRow, c.FreqRow);
    EXPECT_EQ(m.WidthRow, c.WidthRow);
    EXPECT_EQ(m.SliderHeight, c.Slider);
    EXPECT_EQ(m.RulerSmall, c.Small);
    // Where the knobs show, the sliders end above their first row.
    if (!c.Large) EXPECT_LE(m.Top + m.SliderHeight, m.FreqRow - int32_t(std::lround(3 * c.S)));
  }
  // The inspector's text: 0.13 of the display's height within 9 and 12 scaled pixels.
  EXPECT_EQ(InspectorFontSize(60, 1.f), 9);
  EXPECT_EQ(InspectorFontSize(85, 1.f), 11);
  EXPECT_EQ(InspectorFontSize(200, 1.f), 12);
  EXPECT_EQ(InspectorFontSize(100, 1.5f), 14);
  EXPECT_EQ(InspectorFontSize(200, 1.5f), 18);
}

// Strips keep their turned names and copy them back while nothing under them changed: every
// paint, after a rename and after the name comes back, equals one that draws every name
// afresh (a bitmap one pixel wider, which no kept name matches).
// In the narrowest layout at 96 dpi a three-digit number is narrowed to its strip: it draws
// inside it, clear of both edges, where it ran into its neighbours' numbers.
TEST_F(MixerWindow, ThreeDigitNumbersStayInsideTheirStrips) {
  MainDispMetrics->SetSinglePPI(96);
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  // Wide enough for every strip, none scrolled away.
  f->SetBounds(0, 0, 2600, 700);
  f->SetLayoutMode(mlCompact);
  Pump();
  auto dib = std::make_unique<TDIB>(f->Width(), f->Height(), 32);
  PaintWindowControlInto(f, *dib, 0, 0);
  const TPoint origin = f->ClientToScreen({0, 0});
  for (const int32_t track : {9, 100, 101, 103}) {
    SCOPED_TRACE(track);
    TMixerTrackBtn* strip = f->Controls[size_t(track)].Strip;
    ASSERT_TRUE(strip && strip->Visible());
    const TPoint at = strip->ClientToScreen({strip->GroupGap, 0});
    const int32_t x0 = at.X - origin.X, y0 = at.Y - origin.Y, w = strip->Width() - strip->GroupGap;
    ASSERT_TRUE(x0 >= 0 && x0 + w <= dib->GetWidth()) << x0;
    const uint32_t head = dib->GetPixel(x0 + w / 2, y0);
    int32_t ink = 0, atEdges = 0;
    for (int32_t y = y0 + 1; y < y0 + MixerScaled(18.f, 1.f) - 2; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) {
        const bool inked = dib->GetPixel(x, y) != head;
        ink += inked;
        atEdges += inked && (x == x0 || x == x0 + w - 1);
      }
    EXPECT_GT(ink, 10) << "the number is drawn";
    EXPECT_EQ(atEdges, 0) << "the number reaches the strip's edges";
  }
}

TEST_F(MixerWindow, KeptTurnedNamesPaintAsDrawnOnesThroughARenameAndBack) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SetBounds(0, 0, 1200, 700);
  f->SetLayoutMode(mlWide3);
  f->CableAmplitude = 0;
  Pump();
  const int32_t w = f->Width(), h = f->Height();
  TMixerTrackBtn* strip = f->Controls[1].Strip;
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->Visible() && !RectIsEmpty(strip->NameRect)) << "the strip shows its turned name";
  auto paint = [&](int32_t extra) {
    auto dib = std::make_unique<TDIB>(w + extra, h, 32);
    PaintWindowControlInto(f, *dib, 0, 0);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) pixels.push_back(dib->GetPixel(x, y));
    return pixels;
  };
  // Drawn afresh, then kept and copied: both must be the fresh picture.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<uint32_t> drawn = paint(1);
    EXPECT_EQ(paint(0), drawn) << "first paint at this size";
    EXPECT_EQ(paint(0), drawn) << "names copied back";
    return drawn;
  };
  f->SelectTrack(1, 0);
  const std::string old = GetMixerTrackName(1), oldField = FXTracks[1].Name;
  const std::vector<uint32_t> before = check("the first name");
  // The rename asks for the window's refresh through the main window's queue.
  SetMixerTrackName(1, "Renamed bass");
  MainForm->ProcessMessageQueue();
  Pump();
  EXPECT_EQ(f->Caption(), "Mixer - Renamed bass");
  const std::vector<uint32_t> renamed = check("renamed");
  EXPECT_NE(renamed, before) << "the new name shows";
  SetMixerTrackName(1, oldField);
  MainForm->ProcessMessageQueue();
  Pump();
  EXPECT_EQ(GetMixerTrackName(1), old);
  EXPECT_EQ(f->Caption(), "Mixer - " + old);
  EXPECT_EQ(check("named back"), before) << "the first picture comes back";
}

TEST_F(MixerWindow, SlotListsMetersAndASlotClickSelectingItsStrip) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Geometry.SlotRows, 1) << "no plugin anywhere: one empty row";
  Load(7, 4);
  f->RebuildStrips();
  EXPECT_EQ(f->Geometry.SlotRows, 6) << "slot 4 loaded: five rows and an empty one";
  f->EffectsMenu->Items()->Find("Compact plugin list")->Click();
  EXPECT_TRUE(f->CompactPlugList);
  EXPECT_EQ(f->Geometry.SlotRows, 1);
  EXPECT_EQ(FXTracks[7].StripSlots[0], MixerSlot(7, 4));

  // The meter's scale: the level at the meter's middle.
  TMixerTrackBtn* strip = f->Controls[1].Strip;
  const int32_t middle = (strip->MeterRect.Top + strip->MeterRect.Bottom) / 2;
  const double exact = (strip->MeterRect.Bottom - middle) / double(strip->MeterRect.Bottom - strip->MeterRect.Top);
  EXPECT_NEAR(MeterLevelAtFraction(0.5, false), 0.1337, 0.0001);
  EXPECT_NEAR(MeterLevelAtFraction(0.5, true), 0.3660, 0.0001);
  EXPECT_NEAR(strip->LevelAtY(middle), MeterLevelAtFraction(exact, false), 1e-9);

  // A click on a loaded slot shown on a strip that is not selected selects the strip and shows
  // the slot's editor; the next click hides it again.
  ASSERT_NE(SelectedTrack, 7);
  TMixerTrackBtn* seven = f->Controls[7].Strip;
  ASSERT_FALSE(RectIsEmpty(seven->SlotListRect));
  const TPoint onSlot{(seven->SlotListRect.Left + seven->SlotListRect.Right) / 2, seven->SlotListRect.Top + 2};
  ASSERT_EQ(seven->SlotAtPoint(onSlot), MixerSlot(7, 4)) << "the compact list shows slot 4 in its first row";
  ClickAt(seven, onSlot);
  EXPECT_EQ(SelectedTrack, 7);
  EXPECT_EQ(f->Caption(), "Mixer - Insert 7");
  EXPECT_TRUE(FXTracks[7].Selected);
  EXPECT_TRUE(MixerSlot(7, 4)->EditorVisible()) << "the press went to the slot";
  ClickAt(seven, onSlot);
  EXPECT_FALSE(MixerSlot(7, 4)->EditorVisible());
  // A right click on another strip selects it and opens the track menu beside it.
  TMixerTrackBtn* six = f->Controls[6].Strip;
  bool opened = false;
  headless::ClearScript();
  headless::Script([&] {
    opened = IsQuickPopupOpen();
    CloseOpenQuickPopup();
  });
  ClickAt(six, {six->Width() / 2, f->Geometry.HeaderHeight / 2}, 1);
  headless::ClearScript();
  EXPECT_EQ(SelectedTrack, 6);
  EXPECT_TRUE(opened) << "the track menu opened";
}

TEST_F(MixerWindow, SlotRowsShowTheCurrentTracksSlots) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SlotRows[2].OnBtn->Tag, 0x20021F00);
  EXPECT_EQ(f->SlotRows[2].MixKnob->Tag, 0x20021F01);
  TPluginRack& p = Load(3, 2);
  p.Latency = 441;
  f->SelectTrack(3, 0);
  EXPECT_EQ(f->SlotRows[2].NameBtn->Hint(), "|^d^h441 samples / 10.00ms latency");
  EXPECT_EQ(f->SlotRows[2].NameBtn->Holder, &p);
  EXPECT_EQ(f->SlotRows[1].NameBtn->Hint(), "|^dEffect slot 2");
  EXPECT_EQ(f->SlotRows[1].NameBtn->Caption().rfind("\xE2\x80\x8A", 0), 0u) << "an empty slot starts with a hair space";

  // The name button's three looks from a mid grey.
  TPlugNameBtn* b = f->SlotRows[1].NameBtn;
  b->SetColor(TColor(0x808080));
  EXPECT_EQ(b->StateFill(), 0xFF747474u) << "empty";
  b = f->SlotRows[2].NameBtn;
  b->SetColor(TColor(0x808080));
  EXPECT_EQ(b->StateFill(), 0xFF666666u) << "loaded";
}

// Two tracks hold the same effect in slot 1 with the same colours; only the first one's editor
// shows. Selecting the second repaints the slot's name button without the open-editor look.
TEST_F(MixerWindow, TheSlotNameButtonFollowsTheEffectItHoldsAcrossSelections) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  Load(1, 0);
  Load(2, 0);
  MixerSlot(1, 0)->EditorFlags |= 1;  // its editor shows
  TPlugNameBtn* b = f->SlotRows[0].NameBtn;
  auto pixels = [&] {
    Pump();
    std::vector<uint32_t> v;
    const TPoint o = b->ClientToScreen({0, 0});
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) v.push_back(headless::ScreenPixel(o.X + x, o.Y + y));
    return v;
  };
  f->SelectTrack(1, 0);
  const std::vector<uint32_t> open = pixels();
  f->SelectTrack(2, 0);
  ASSERT_EQ(b->Holder, MixerSlot(2, 0));
  const std::vector<uint32_t> shown = pixels();
  b->Invalidate();
  const std::vector<uint32_t> fresh = pixels();
  EXPECT_NE(open, fresh) << "the two looks differ";
  EXPECT_EQ(shown, fresh) << "the second track's slot is painted as closed";
  MixerSlot(1, 0)->EditorFlags &= ~1;

  // The looks themselves, from a mid grey: a flat square fill while the editor shows, else a
  // rounded button with a gradient that lightens downwards.
  b->SetColor(TColor(0x808080));
  auto at = [&](int32_t x, int32_t y) {
    Pump();
    const TPoint o = b->ClientToScreen({x, y});
    return headless::ScreenPixel(o.X, o.Y) & 0xFFFFFFu;
  };
  const int32_t mx = b->Width() / 2, my = b->Height() / 2, bottom = b->Height() - 1;
  MixerSlot(2, 0)->EditorFlags |= 1;
  b->Invalidate();
  EXPECT_EQ(at(mx, my), 0x666666u) << "editor shown: (102, 102, 102)";
  EXPECT_EQ(at(0, 0), 0x666666u) << "editor shown: square corners";
  MixerSlot(2, 0)->EditorFlags &= ~1;
  b->Invalidate();
  const uint32_t middle = at(mx, my);
  EXPECT_NE(middle, 0x666666u);
  EXPECT_TRUE((middle & 0xFF) >= 120 && (middle & 0xFF) <= 128 && middle == (middle & 0xFF) * 0x010101u)
      << std::hex << middle << ": the gradient between C shifted by -16 and C";
  EXPECT_NE(at(0, 0), 0x666666u) << "editor hidden: rounded corners";
  EXPECT_LT(at(mx, 3) & 0xFF, at(mx, bottom - 3) & 0xFF) << "the gradient lightens downwards";
}

TEST_F(MixerWindow, KeysAndCommandsMoveTheCurrentTrack) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SetFocus();
  Pump();
  Key(VK_LEFT);
  EXPECT_EQ(SelectedTrack, 104) << "Left from the master wraps to 104";
  EXPECT_EQ(EngineSelectedTrack, 0);
  EXPECT_FALSE(f->MixOutSelect->Enabled());
  EXPECT_FALSE(f->DelayPostBtn->Visible());
  f->SelectTrack(2, 0);
  Key(VK_UP);
  EXPECT_EQ(SelectedTrack, 103) << "Up steps four back";
  EXPECT_TRUE(f->MixOutSelect->Enabled());
  EXPECT_FALSE(f->DelayPostBtn->Visible()) << "a new project compensates delays by itself: no manual Pre/Post";
  f->AutoPDCMenu->Click();  // "&Automatic" off
  EXPECT_TRUE(f->DelayPostBtn->Visible()) << "manual compensation offers Pre/Post";
  f->AutoPDCMenu->Click();
  EXPECT_FALSE(f->DelayPostBtn->Visible());
  Key(VK_HOME);
  EXPECT_EQ(SelectedTrack, 0);
  f->SelectTrack(3, 0);
  EXPECT_EQ(f->Caption(), "Mixer - Insert 3");

  // Flags 4 keep a selection the track is part of, 0 reduce it.
  f->SetTrackSelected(8, true);
  f->SelectTrack(8, kSelectKeep);
  EXPECT_TRUE(FXTracks[3].Selected);
  f->SelectTrack(8, 0);
  EXPECT_FALSE(FXTracks[3].Selected);

  // Ctrl+3 twice: slot 2 alone, then every slot.
  Key('3', true);
  for (int32_t i = 0; i < kMixerSlots; ++i) EXPECT_EQ(MixerSlot(8, i)->On, i == 2 ? 1 : 0) << i;
  Key('3', true);
  for (int32_t i = 0; i < kMixerSlots; ++i) EXPECT_EQ(MixerSlot(8, i)->On, 1) << i;
  Key('5');
  EXPECT_EQ(MixerSlot(8, 4)->On, 0) << "a digit toggles its slot";

  // The window commands controllers send.
  EXPECT_EQ(f->Perform(kMixerCommandMessage, 7, -300), 1);
  EXPECT_EQ(SelectedTrack, WrapMixerTrack(8, -300));
  EXPECT_EQ(f->Perform(kMixerCommandMessage, 90, 0), 1);
  EXPECT_EQ(f->Perform(kMixerCommandMessage, 91, 0), 1);
  EXPECT_EQ(f->Perform(kMixerCommandMessage, 12, 1), 0);
  EXPECT_EQ(TransportWindowHooks().MixerVolumePosition(1), 818) << "unity";
  TransportWindowHooks().SelectMixerTrackRelative(-1);
  EXPECT_EQ(SelectedTrack, WrapMixerTrack(8, -301));
}

// What the model and the controllers ask of the windows while the user works in the mixer.
TEST_F(MixerWindow, TheWindowHooksAnswerForTheMixerTheUserWorksIn) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  f->SelectTrack(3, 0);
  ClickAt(f->Controls[3].Strip, {f->Controls[3].Strip->Width() / 2, f->Geometry.HeaderHeight / 2});
  ASSERT_EQ(SelectedTrack, 3);
  ASSERT_TRUE(f->Active()) << "a click in the mixer makes it the window the user works in";
  EXPECT_EQ(WindowHooks().ActiveEditingForm(), efMixer);
  EXPECT_EQ(TransportWindowHooks().WorkingWindowCaption(), "Mixer - Insert 3");
  // A surface's selection step moves the current track, wrapping; the largest value goes home.
  WindowHooks().MixerSelectionStep(-4);
  EXPECT_EQ(SelectedTrack, WrapMixerTrack(3, -4));
  EXPECT_EQ(TransportWindowHooks().WorkingWindowCaption(), f->Caption());
  WindowHooks().MixerSelectionStep(2147483647);
  EXPECT_EQ(SelectedTrack, 0);
}

// A controller's selection through the engine's hook shows the mixer only when asked; the
// channel routing reaches the same routine from the controller's hook and the menu's items.
TEST_F(MixerWindow, ControllersSelectAndRouteThroughTheHooksAsTheMenuRoutes) {
  if (FXForm) FXForm->Hide();
  TransportHooks().SelectMixerTrack(7, false);
  EXPECT_EQ(SelectedTrack, 7);
  EXPECT_FALSE(FXForm && FXForm->Visible()) << "a plain selection leaves the window alone";
  TransportHooks().SelectMixerTrack(9, true);
  TFXForm* f = FXForm;
  ASSERT_TRUE(f && f->Visible()) << "asked to, the hook shows the mixer";
  EXPECT_EQ(SelectedTrack, 9);
  EXPECT_EQ(f->Caption(), "Mixer - Insert 9");
  for (int32_t t = 0; t < kMixerTrackCount; ++t) EXPECT_EQ(bool(FXTracks[t].Selected), t == 9) << t;

  struct {
    int32_t Current;
    std::vector<int32_t> Flagged;
    int32_t HookTrack;  // the controller's track; -1: the caption menu's item instead
    bool StartingFrom;
    int32_t Routed[3];
  } const cases[] = {
      {5, {9}, -1, false, {5, 9, 9}},
      {9, {5}, 5, false, {5, 9, 9}},
      {102, {}, -1, true, {102, 103, 103}},
      {0, {}, 102, true, {102, 103, 103}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.HookTrack < 0 ? "menu" : "hook");
    while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
    std::vector<TPublicChannel*> channels;
    for (int i = 0; i < 4; ++i) channels.push_back(AddChannel(-1, 0));
    for (TPublicChannel* ch : channels) {
      ASSERT_NE(ch, nullptr);
      ch->SetMixerTrack(1);
      ch->SetSelected(true);
    }
    channels[2]->SetSelected(false);  // left out: it stays on track 1
    f->SelectTrack(c.Current, 0);
    for (int32_t t : c.Flagged) f->SetTrackSelected(t, true);
    if (c.HookTrack < 0) {
      const std::string item = c.StartingFrom ? "Route selected channels starting from this track"
                                              : "Route selected channels to this track";
      test::RunWhileMenuOpen(f->Handle(), [&] { ClickAt(f->MenuBtn, {f->MenuBtn->Width() / 2, f->MenuBtn->Height() / 2}); },
                             {test::ClickItemStep(f->EffectsMenu, f->EffectsMenu->Items(), item)});
      Pump();
    } else {
      TransportHooks().RouteSelectedChannels(c.HookTrack, c.StartingFrom);
      EXPECT_EQ(SelectedTrack, c.HookTrack);
    }
    EXPECT_EQ(channels[0]->MixerTrack, c.Routed[0]);
    EXPECT_EQ(channels[1]->MixerTrack, c.Routed[1]);
    EXPECT_EQ(channels[3]->MixerTrack, c.Routed[2]);
    EXPECT_EQ(channels[2]->MixerTrack, 1);
  }
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
}

// The window menu's routing items follow the selection at every popup, from the caption's
// button as from a strip's right click: routing "starting from" a track wants more than one
// selected channel, routing to a track wants an insert or the master current.
TEST_F(MixerWindow, TheRoutingItemsFollowTheSelectionAtEveryPopup) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  TPublicChannel* first = AddChannel(-1, 0);
  TPublicChannel* second = AddChannel(-1, 0);
  ASSERT_TRUE(first && second);
  struct {
    int32_t Current;
    bool BothSelected, FromStrip, Link, LinkStart;
  } const cases[] = {
      {3, false, false, true, false}, {3, true, false, true, true},           {4, false, true, true, false},
      {4, true, true, true, true},    {kCurrentTrack, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Current);
    f->SelectTrack(c.Current, 0);
    first->SetSelected(true);
    second->SetSelected(c.BothSelected);
    Pump();
    bool link = !c.Link, linkStart = !c.LinkStart;
    const auto open = [&] {
      if (!c.FromStrip) {
        ClickAt(f->MenuBtn, {f->MenuBtn->Width() / 2, f->MenuBtn->Height() / 2});
        return;
      }
      TMixerTrackBtn* strip = f->Controls[size_t(c.Current)].Strip;
      ClickAt(strip, {strip->Width() / 2, strip->Height() - 4}, 1);
    };
    test::RunWhileMenuOpen(f->Handle(), open, {[&] {
                             link = f->LinkMenu->Enabled();
                             linkStart = f->LinkStartMenu->Enabled();
                           }});
    Pump();
    EXPECT_EQ(link, c.Link);
    EXPECT_EQ(linkStart, c.LinkStart);
  }
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
}

// A slot row's options button opens the plugin menu for the current track's effect in it.
TEST_F(MixerWindow, ASlotsOptionsButtonOpensThePluginMenuForItsEffect) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  Load(3, 2);
  f->SelectTrack(3, 0);
  Pump();
  TQuickBtn* options = f->SlotRows[2].OptionsBtn;
  ASSERT_TRUE(options && options->Visible());
  TQuickPopupMenu* shown = nullptr;
  TDSPPlugin* holder = nullptr;
  const TPoint at = options->ClientToScreen({options->Width() / 2, options->Height() / 2});
  test::RunWhileMenuOpen(
      f->Handle(),
      [&] {
        headless::MouseMove(at.X, at.Y);
        Pump();
        headless::MouseButton(0, true);
        headless::MouseButton(0, false);
        Pump();
      },
      {[&] {
        shown = GetOpenQuickPopup();
        holder = MainForm->PluginMenus->PluginMenuHolder;
      }});
  EXPECT_EQ(shown, MainForm->PluginMenus->PluginMenu) << "the plugin menu opened";
  EXPECT_EQ(holder, static_cast<TDSPPlugin*>(MixerSlot(3, 2))) << "for slot 3 of the current track";
  EXPECT_FALSE(IsQuickPopupOpen());
}

TEST_F(MixerWindow, TheFaderChangesTheTracksVolumeAndFollowsTheModel) {
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  TVectorSlider* fader = f->Controls[1].Fader;
  test::DragFaderDown(fader, 10);
  EXPECT_LT(FXTracks[1].Volume, 12800) << "a drag down lowers the volume";
  EXPECT_EQ(FXTracks[1].Volume, fader->Value());
  // A change the dispatch makes (automation, a controller, undo) reaches the strip.
  ProcessEventValue(kMixerBase + (1 << 22) + kTrackVolumeCode, 6400, REC_Apply);
  MainForm->ProcessMessageQueue();
  EXPECT_EQ(fader->Value(), 6400);
  EXPECT_EQ(TransportWindowHooks().MixerVolumePosition(1), 6400 * 1023 / 16000);
}

TEST_F(MixerWindow, InspectorSelectorsAndMapping) {
  MixOutItems.clear();
  MixInItems.clear();
  TFXForm* f = F9();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->MixOutSelect->GetValueCount(), 1) << "no device: only the none row";
  // The device's lists, then its request for the mixer's refresh through the main window's queue.
  for (int i = 0; i < 6; ++i) MixOutItems.push_back({"Out " + std::to_string(i + 1), ""});
  MixOutItems.push_back({"(none)", ""});
  MixInItems = {{"In 1", ""}, {"In 2", ""}, {"(none)", ""}};
  RequestGUIUpdate(TRefresh::MixerRouting);
  MainForm->ProcessMessageQueue();
  Pump();
  ASSERT_EQ(f->MixOutSelect->GetValueCount(), 7);
  ASSERT_EQ(f->MixInSelect->GetValueCount(), 3);
  f->SelectTrack(4, 0);
  f->MixOutSelect->SetValue(f->MixOutSelect->GetValueCount() - 1, true);
  EXPECT_EQ(FXTracks[4].OutputTarget, -1) << "the last row is none";
  f->MixOutSelect->SetValue(2, true);
  EXPECT_EQ(FXTracks[4].OutputTarget, 2);

  // An input on a track holding the audio editor sets the source without arming.
  Load(4, 3, "Sondrel");
  f->MixInSelect->SetValue(1, true);
  EXPECT_EQ(FXTracks[4].InputSource, 1);
  EXPECT_EQ(FXTracks[4].Armed, 0);
  f->SelectTrack(5, 0);
  f->MixInSelect->SetValue(0, true);
  EXPECT_EQ(FXTracks[5].Armed, 1);
  f->MixInSelect->SetValue(2, true);
  EXPECT_EQ(FXTracks[5].InputSource, -1);
  EXPECT_EQ(FXTracks[5].Armed, 0) << "the none row disarms";

  // Output flags while the device is closed: every row but the last, never on the master.
  uint8_t flags = 0;
  f->MixOutSelectGetItemFlags(nullptr, 0, flags);
  EXPECT_EQ(flags, OutputKind() <= 0 ? 1 : 0);
  flags = 0;
  f->MixOutSelectGetItemFlags(nullptr, 6, flags);
  EXPECT_EQ(flags, 0);
  f->SelectTrack(0, 0);
  flags = 0;
  f->MixOutSelectGetItemFlags(nullptr, 0, flags);
  EXPECT_EQ(flags, 0);

  // "&Auto map" from 100: tracks 100..103 only; Cancel changes nothing.
  test::TScriptedMsgBox box;
  f->SelectTrack(100, 0);
  box.Answers = {IDCANCEL};
  EXPECT_FALSE(f->MapIO(false, 1));
  EXPECT_EQ(FXTracks[100].OutputTarget, -1);
  box.Answers = {IDOK};
  // The output selector's right-click menu offers it only for a multi-channel or host device;
  // the inputs' whenever there is an input.
  f->OutMenu->PopupComponent = f->MixOutSelect;
  f->OutMenuPopup(nullptr);
  EXPECT_EQ(f->AutoMapMenu->Enabled(), OutputKind() == 1 || OutputKind() == 2);
  f->OutMenu->PopupComponent = f->MixInSelect;
  f->OutMenuPopup(nullptr);
  EXPECT_TRUE(f->AutoMapMenu->Enabled());
  EXPECT_TRUE(f->MapIO(false, 1));
  EXPECT_EQ(box.Shown.back(), "Confirm|Your mixer configuration is about to be modified (no undo).");
  for (int32_t t = 100; t <= 103; ++t) {
    EXPECT_EQ(FXTracks[t].OutputTarget, t - 100);
    EXPECT_EQ(FXTracks[t].Name, "Out " + std::to_string(t - 99));
    EXPECT_EQ(FXTracks[t].Color, 0x586166);
    EXPECT_EQ(FXTracks[t].Icon, 34);
    EXPECT_EQ(FXTracks[t].Sends[0].On, 0);
  }
  EXPECT_EQ(FXTracks[99].Name, "");
  EXPECT_EQ(FXTracks[104].Name, "");
  // "&Reset mapping" of the inputs clears names and colours.
  box.Answers = {IDOK};
  EXPECT_TRUE(f->MapIO(true, 0));
  for (int32_t t : {4, 100, 103}) {
    EXPECT_EQ(FXTracks[t].InputSource, -1);
    EXPECT_EQ(FXTracks[t].Name, "");
    EXPECT_EQ(FXTracks[t].Color, 0x716C63);
  }
}

}  // namespace
}  // namespace kw
