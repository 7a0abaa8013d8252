// The automation clip's curve edited in place on the playlist, headless: the hit radius and
// cursors, points added by a right click through the lanes, points moved with and without
// SLIDE and with the keys that hold time or value, tension dragged through the mouse lock,
// step drawing, the point menu, and one undo step per edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/MLFO.h"
#include "audio/WAVFiles.h"
#include "core/QuickRegIniFile.h"
#include "engine/ACArticulator.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/IconStrips.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/TouchInput.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/Clipboard.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/EventIDs.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLMEnvEditor.h"

namespace kw {
namespace {

class PLMEnvEditorTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 144, 60, 40);
    ApplyDispMetrics(144, 144, 0, 144, 0);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ResetAllPlaylistTracks();
    ASSERT_NE(PlaylistForm, nullptr);
    PlaylistForm->ShowAndActivate();
    Pump();
    Lanes = PlaylistForm->ClipLanes;
    ASSERT_NE(Lanes, nullptr);
    // Unsnapped unless a case asks: positions are the pixels'.
    PlaylistForm->View.Snap = PlaylistForm->View.EffectiveSnap = snapNone;
    TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
    SongPlaylist->Clear();
    Channel = CreateAutomationClip(kMainVolumeID);
    ASSERT_NE(Channel, nullptr);
    ASSERT_NE(Channel->Articulator, nullptr);
    Env = Channel->Articulator->Envelope.get();
    ResetPoints();
    TPLEvent e{};
    e.SetId(Channel->HolderID() + 0x5000);
    e.Pos = 0;
    e.Key = 199 - 2;
    InitPLEventOffsets(&e);
    e.Length = GetClipLength(&e);
    ClipIndex = SongPlaylist->AddEvent(&e);
    ResetUndoHistory();
    Editor().StepMode = Editor().Slide = false;
    Editor().Tension = 0;
    Editor().CurveType = 0;
    InputDeviceType = 0;
    Bind();
  }
  void TearDown() override {
    EndMouseLock();
    for (uint32_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) headless::Key(vk, false);
    Editor().Detach();
    SongPlaylist->Clear();
    ResetAllPlaylistTracks();
    if (PlaylistForm) PlaylistForm->View.Snap = snapMain;
    MainWindowFixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    UpdateEditorMetrics(*MainDispMetrics);
  }
  static void Pump() { Application->ProcessMessages(); }
  // Five points a beat apart: 0.2, 0.8, 0.4, 0.6, 0.5.
  void ResetPoints() {
    Env->ClearPoints();
    const float values[5] = {0.2f, 0.8f, 0.4f, 0.6f, 0.5f};
    for (int i = 0; i < 5; ++i) Env->AddPoint(i == 0 ? 0 : 1, values[i], 0);
    Env->Recalculate();
  }
  static TPLMEnvEditor& Editor() { return PLMEnvEditor(); }
  void Bind() {
    Lanes->Repaint();
    Pump();
    ASSERT_TRUE(Lanes->BindEnvelopeEditor(ClipIndex));
    ASSERT_EQ(Editor().Envelope, Env);
  }
  int32_t Undos() const { return UndoCount(); }
  std::string LastUndo() const { return UndoItemAt(0) ? UndoItemAt(0)->Name : std::string(); }
  TPoint Screen(double x, double y) const { return Lanes->ClientToScreen({int32_t(std::lround(x)), int32_t(std::lround(y))}); }
  // The user's mouse through the lanes.
  void MoveTo(TPoint p) {
    headless::MouseMove(p.X, p.Y);
    Pump();
  }
  void Button(int32_t b, bool down) {
    headless::MouseButton(b, down);
    Pump();
  }

  TEventPanel_AU* Lanes = nullptr;
  TPublicChannel* Channel = nullptr;
  TCustomMEnvelope* Env = nullptr;
  int32_t ClipIndex = -1;
};

TEST_F(PLMEnvEditorTest, TheHitRadiusFollowsTheDisplayScaleAndTheInputDevice) {
  struct Case {
    float scale;
    int32_t device, radius;
  };
  const Case cases[] = {{1.0f, 0, 8}, {1.5f, 0, 12}, {1.5f, 2, 30}, {1.0f, 2, 20}, {1.5f, 1, 12}};
  TPLMEnvEditor& e = Editor();
  const float was = e.Scale;
  for (const Case& c : cases) {
    e.Scale = c.scale;
    InputDeviceType = c.device;
    EXPECT_EQ(e.HitRadius(), c.radius) << c.scale << " " << c.device;
  }
  e.Scale = was;
  InputDeviceType = 0;
}

TEST_F(PLMEnvEditorTest, APointElevenPixelsAwayIsHotThirteenIsNotAndATieKeepsTheEarlier) {
  TPLMEnvEditor& e = Editor();
  ASSERT_FLOAT_EQ(e.Scale, 1.5f) << "144 dpi";
  ASSERT_EQ(e.Vis.size(), 5u);
  // Points far apart, their handles out of the way (the hit test reads this geometry).
  for (size_t i = 0; i < 5; ++i) {
    e.Vis[i] = {};
    e.Vis[i].X = 100 + 200 * double(i);
    e.Vis[i].Y = 100;
    e.Vis[i].HX = e.Vis[i].X - 100;
    e.Vis[i].HY = 300;
    e.Vis[i].Handle = i > 0;
  }
  struct Case {
    int32_t dx, dy;
    int32_t cursor, hot;
  };
  const Case cases[] = {{11, 0, kEnvCursorPoint, 2}, {0, -11, kEnvCursorPoint, 2}, {-11, 0, kEnvCursorPoint, 2},
                        {13, 0, kEnvCursorPlain, -1}, {0, 13, kEnvCursorPlain, -1}, {12, 0, kEnvCursorPlain, -1},
                        {8, 8, kEnvCursorPoint, 2},   {9, 9, kEnvCursorPlain, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(e.HitTest(500 + c.dx, 100 + c.dy), c.cursor) << c.dx << "," << c.dy;
    EXPECT_EQ(e.HotIndex, c.hot) << c.dx << "," << c.dy;
  }
  // A handle is hot with its own cursor.
  EXPECT_EQ(e.HitTest(400 + 5, 300), kEnvCursorHandle);
  EXPECT_EQ(e.HotIndex, 2);
  EXPECT_EQ(e.HotKind, ehHandle);
  // Two points at one place: the earlier one keeps it.
  e.Vis[3].X = e.Vis[2].X;
  EXPECT_EQ(e.HitTest(500 + 3, 100), kEnvCursorPoint);
  EXPECT_EQ(e.HotIndex, 2);
  e.StepMode = true;
  EXPECT_EQ(e.HitTest(500 + 1, 100), kEnvCursorStep) << "points are not hot in step editing";
  e.StepMode = false;
  e.Layout();
}

TEST_F(PLMEnvEditorTest, ARightClickOnEmptySpaceAddsAPointWithTheLastTensionAndType) {
  TPLMEnvEditor& e = Editor();
  e.Tension = 0.3f;
  e.CurveType = kCurveSmooth;
  // Between points 1 and 2, well above the curve, with the snap at a beat.
  PlaylistForm->View.Snap = PlaylistForm->View.EffectiveSnap = snapBeat;
  const double x = (e.Vis[1].X + e.Vis[2].X) / 2 + 7, y = e.Box.Top + 4;
  const int32_t undos = Undos();
  MoveTo(Screen(x, y));
  Button(1, true);
  Button(1, false);
  ASSERT_EQ(Env->Points.size(), 6u);
  EXPECT_EQ(Undos(), undos + 1);
  EXPECT_EQ(LastUndo(), "automation add point");
  int32_t added = -1;
  for (int32_t i = 0; i < 6; ++i)
    if (Env->Points[size_t(i)].Tension != 0) added = i;
  ASSERT_GE(added, 0);
  const TMEnvPoint& p = Env->Points[size_t(added)];
  EXPECT_FLOAT_EQ(p.Tension, 0.3f);
  EXPECT_EQ(p.CurveType, kCurveSmooth);
  EXPECT_GT(p.Value, 0.9f);
  // At the snapped time of the click.
  const int32_t snapped = PlaylistForm->View.SnapTick(PlaylistForm->View.TickAt(std::lround(x)), false);
  EXPECT_NEAR(Env->GetPointTime(added) / Env->TimeBase, snapped, 1e-3);
  EXPECT_EQ(snapped % TicksPerBeat, 0);
  PlaylistForm->View.Snap = PlaylistForm->View.EffectiveSnap = snapNone;
}

TEST_F(PLMEnvEditorTest, MovingAPointWithoutSlideStopsBeforeTheNextWithSlideLaterPointsFollow) {
  TPLMEnvEditor& e = Editor();
  struct Case {
    bool slide;
    double beatsRight;
    double time1, time2, time4;
  };
  // Point 1 at beat 1 dragged 1.5 beats right.
  const Case cases[] = {{false, 1.5, 2, 2, 4}, {true, 1.5, 2.5, 3.5, 5.5}};
  for (const Case& c : cases) {
    ResetPoints();
    e.Slide = c.slide;
    Bind();
    const TPLMEnvEditor::TVis p = e.Vis[1];
    ASSERT_TRUE(e.MouseDown(TMouseButton::mbLeft, 0, int32_t(p.X), int32_t(p.Y)));
    EXPECT_EQ(LastUndo(), "automation move point");
    const double dx = c.beatsRight * SongPPQ * PlaylistForm->View.PixelsPerTick;
    e.MouseMove(ssLeft, int32_t(std::lround(p.X + dx)), int32_t(p.Y));
    e.MouseUp(TMouseButton::mbLeft, 0, int32_t(p.X + dx), int32_t(p.Y));
    EXPECT_NEAR(Env->GetPointTime(1), c.time1, 0.1) << c.slide;
    EXPECT_NEAR(Env->GetPointTime(2), c.time2, 0.1) << c.slide;
    EXPECT_NEAR(Env->GetPointTime(4), c.time4, 0.1) << c.slide;
  }
  e.Slide = false;
}

// An undo brings back the LFO level the clip had: the next press in the clip finds the editor
// attached again, so it edits the curve drawn at the restored level (not where the hover left
// it); attaching again keeps the hot point while the curve still has it.
TEST_F(PLMEnvEditorTest, APressAfterAnUndoEditsTheCurveAtItsRestoredLevel) {
  TPLMEnvEditor& e = Editor();
  TMLFO& lfo = *Channel->Articulator->LFO;
  lfo.Enabled = -1;
  lfo.ClearPoints();
  lfo.AddPoint(0, 0.2f, 0);
  lfo.AddPoint(1, 0.8f, 0);
  lfo.AddPoint(1, 0.4f, 0);
  lfo.Recalculate();
  Channel->Articulator->LFOLevel = 128;
  SaveChannelUndo("automation test level", Channel);
  Channel->Articulator->LFOLevel = 32;
  // The hover binds the editor to the LFO at a quarter of the height.
  MoveTo(Screen((e.Box.Left + e.Box.Right) / 2.0, (e.Box.Top + e.Box.Bottom) / 2.0));
  ASSERT_EQ(e.Envelope, &lfo);
  ASSERT_DOUBLE_EQ(e.VScale, 0.25);
  PlaylistForm->SetFocus();
  Pump();
  DeviceAppCommand(acUndo);
  Pump();
  ASSERT_EQ(Channel->Articulator->LFOLevel, 128);
  Lanes->Repaint();
  Pump();
  // Point 1 (0.8) is drawn at the full level now; the press there drags it to half height.
  const double h = e.Box.Bottom - e.Box.Top, x = e.Vis.at(1).X;
  ASSERT_GT(x, e.Box.Left + 2);
  ASSERT_LT(x, e.Box.Right - 2);
  const double y = e.Box.Top + h - h * 0.8, half = e.Box.Bottom - 1 - 0.5 * (h - 1);
  const size_t points = lfo.Points.size();
  MoveTo(Screen(x, y));
  Button(0, true);
  EXPECT_TRUE(e.Dragging);
  EXPECT_DOUBLE_EQ(e.VScale, 1.0);
  EXPECT_NEAR(e.Vis.at(1).Y, y, 1.0) << "drawn at the restored level";
  MoveTo(Screen(x, half));
  Button(0, false);
  EXPECT_EQ(LastUndo(), "automation move point");
  ASSERT_EQ(lfo.Points.size(), points) << "no point added";
  EXPECT_NEAR(lfo.Points[1].Value, 0.5, 0.03);

  struct Case {
    int32_t keep;  // points the curve keeps before attaching again
    int32_t hot, kind;
    int32_t hotAfter;
  };
  const Case cases[] = {{3, 2, ehHandle, 2}, {3, 1, ehPoint, 1}, {2, 2, ehPoint, -1}};
  for (const Case& c : cases) {
    lfo.Points.resize(size_t(c.keep));
    e.HotIndex = c.hot;
    e.HotKind = c.kind;
    EXPECT_TRUE(ReattachEnvelopeEditor());
    EXPECT_EQ(e.HotIndex, c.hotAfter) << c.keep << " " << c.hot;
    if (c.hotAfter >= 0) EXPECT_EQ(e.HotKind, c.kind);
  }
  // Switched off, the LFO gives the envelope back to the editor.
  lfo.Enabled = 0;
  EXPECT_TRUE(ReattachEnvelopeEditor());
  EXPECT_EQ(e.Envelope, Env);
  EXPECT_DOUBLE_EQ(e.VScale, 1.0);
  e.Detach();
  EXPECT_FALSE(ReattachEnvelopeEditor()) << "nothing attached";
}

TEST_F(PLMEnvEditorTest, ShiftKeepsTheValueCtrlTheTime) {
  TPLMEnvEditor& e = Editor();
  struct Case {
    TShiftState keys;
    bool timeKept, valueKept;
  };
  const Case cases[] = {{0, false, false}, {ssShift, false, true}, {ssCtrl, true, false}};
  for (const Case& c : cases) {
    ResetPoints();
    Bind();
    const TPLMEnvEditor::TVis p = e.Vis[2];
    ASSERT_TRUE(e.MouseDown(TMouseButton::mbLeft, 0, int32_t(p.X), int32_t(p.Y)));
    const double dx = 0.5 * SongPPQ * PlaylistForm->View.PixelsPerTick;
    e.MouseMove(ssLeft | c.keys, int32_t(std::lround(p.X + dx)), int32_t(p.Y) - 20);
    e.MouseUp(TMouseButton::mbLeft, c.keys, 0, 0);
    EXPECT_EQ(std::fabs(Env->GetPointTime(2) - 2) < 1e-4, c.timeKept) << Env->GetPointTime(2);
    EXPECT_EQ(Env->Points[2].Value == 0.4f, c.valueKept) << Env->Points[2].Value;
  }
}

TEST_F(PLMEnvEditorTest, ATensionDragThroughTheLanesBendsBy150PixelsAHalfAndStaysInRange) {
  TPLMEnvEditor& e = Editor();
  struct Case {
    int32_t segment;  // 1 rises, 2 falls
    TShiftState keys;
    int32_t up, steps;
    float tension;
  };
  const Case cases[] = {{1, 0, 150, 1, 0.5f},   {2, 0, 150, 1, -0.5f},  {1, ssCtrl, 150, 1, 0.025f},
                        {1, 0, 200, 10, 1.0f},  {2, 0, -200, 10, 1.0f}};
  for (const Case& c : cases) {
    ResetPoints();
    Bind();
    const TPLMEnvEditor::TVis h = e.Vis[size_t(c.segment)];
    ASSERT_TRUE(h.Handle);
    const TPoint start = Screen(h.HX, h.HY);
    MoveTo(start);
    if (c.keys & ssCtrl) headless::Key(VK_CONTROL, true);
    const int32_t undos = Undos();
    Button(0, true);
    ASSERT_TRUE(e.Dragging) << c.segment;
    EXPECT_EQ(e.HotKind, ehHandle);
    EXPECT_EQ(LastUndo(), "automation move tension");
    TPoint at = start;
    for (int32_t k = 0; k < c.steps; ++k) {
      TPoint now;
      GetCursorPos(now);  // the hidden cursor may have been put back inside the monitor
      MoveTo({now.X, now.Y - c.up});
    }
    Button(0, false);
    if (c.keys & ssCtrl) headless::Key(VK_CONTROL, false);
    EXPECT_NEAR(Env->Points[size_t(c.segment)].Tension, c.tension, 1e-4) << c.segment << " up " << c.up;
    EXPECT_EQ(Undos(), undos + 1) << "one step per drag";
    // The pointer comes back on the handle.
    e.Layout();
    TPoint now;
    GetCursorPos(now);
    const TPoint handle = Screen(e.Vis[size_t(c.segment)].HX, e.Vis[size_t(c.segment)].HY);
    EXPECT_EQ(now, handle);
    (void)at;
  }
}

TEST_F(PLMEnvEditorTest, SidewaysTouchTravelMakesTheTensionStepFiner) {
  EXPECT_DOUBLE_EQ(TouchTravelFactor(12), 1.0);
  EXPECT_DOUBLE_EQ(TouchTravelFactor(112), std::exp2(-0.25));
  EXPECT_DOUBLE_EQ(TouchTravelFactor(-112), std::exp2(-0.25));
}

TEST_F(PLMEnvEditorTest, StepDrawingReplacesValuesAndLeavesNoRedundantPoint) {
  TPLMEnvEditor& e = Editor();
  e.StepMode = true;
  const int32_t undos = Undos();
  const double y = e.Box.Top + (e.Box.Bottom - e.Box.Top) * 0.25;
  const int32_t from = int32_t(e.Vis[0].X) + 2, to = int32_t(e.Vis[4].X) - 2;
  ASSERT_TRUE(e.MouseDown(TMouseButton::mbLeft, 0, from, int32_t(y)));
  EXPECT_EQ(LastUndo(), "automation step editing");
  for (int32_t x = from; x <= to; x += 5) e.MouseMove(ssLeft, x, int32_t(y));
  e.MouseMove(ssLeft, to, int32_t(y));
  e.MouseUp(TMouseButton::mbLeft, 0, to, int32_t(y));
  EXPECT_EQ(Undos(), undos + 1);
  // A flat stroke: no point between two others of the same value on a straight line.
  for (size_t i = 1; i + 1 < Env->Points.size(); ++i) {
    const bool same = Env->Points[i - 1].Value == Env->Points[i].Value && Env->Points[i].Value == Env->Points[i + 1].Value;
    EXPECT_FALSE(same && Env->Points[i].CurveType == kCurveSingle && Env->Points[i + 1].Tension == 0) << i;
  }
  // The drawn range holds the stroke's value.
  const double mid = (e.TimeAtX(from, false) + e.TimeAtX(to, false)) / 2;
  EXPECT_NEAR(Env->GetValueAt(mid) + Env->Center, e.ValueAtY(y), 0.02);
  e.StepMode = false;
}

TEST_F(PLMEnvEditorTest, ThePointMenuNamesThePointAndPastesOnlyANumber) {
  TPLMEnvEditor& e = Editor();
  e.PreparePointMenu(1);
  EXPECT_EQ(e.PointTitle->Caption(), "-Point 2/5");
  EXPECT_TRUE(e.CurveItems[0]->Checked());
  EXPECT_TRUE(e.CurveItems[0]->Enabled());
  SetClipboardText("not a number");
  e.PreparePointMenu(1);
  EXPECT_FALSE(e.PasteItem->Enabled());
  EXPECT_EQ(e.PasteItem->Caption(), "&Paste value");
  e.PreparePointMenu(0);
  EXPECT_FALSE(e.CurveItems[3]->Enabled()) << "the first point has no segment";
  // Copy then paste into another point.
  e.PreparePointMenu(1);
  e.CopyValueClick(nullptr);
  e.PreparePointMenu(3);
  EXPECT_TRUE(e.PasteItem->Enabled());
  EXPECT_NE(e.PasteItem->Caption().find(" ("), std::string::npos) << e.PasteItem->Caption();
  const int32_t undos = Undos();
  e.PasteValueClick(nullptr);
  EXPECT_NEAR(Env->Points[3].Value, 0.8f, 1e-4);
  EXPECT_EQ(LastUndo(), "automation paste point value");
  e.CurveClick(e.CurveItems[kCurveStairs]);
  EXPECT_EQ(Env->Points[3].CurveType, kCurveStairs);
  EXPECT_EQ(LastUndo(), "automation change point curve");
  e.DeletePointClick(nullptr);
  EXPECT_EQ(Env->Points.size(), 4u);
  EXPECT_EQ(LastUndo(), "automation delete point");
  EXPECT_EQ(Undos(), undos + 3) << "each edit its own step, once";
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// STEP and SLIDE are kept in the settings: a first start has SLIDE on, and what the buttons
// were left at is what the next start reads.
TEST_F(PLMEnvEditorTest, StepAndSlideAreKeptInTheSettingsWithSlideOnAtFirst) {
  CreateSettingsStore();  // the test's own file under the temporary home
  struct TFree {
    ~TFree() { FreeSettingsStore(); }
  } freeStore;
  ASSERT_NE(SettingsStore, nullptr);
  ASSERT_NE(PlaylistForm->EnvStepBtn, nullptr);
  InitCurveButtons(*PlaylistForm);
  EXPECT_FALSE(Editor().StepMode);
  EXPECT_TRUE(Editor().Slide);
  EXPECT_TRUE(PlaylistForm->EnvSlideBtn->Down());
  PlaylistForm->EnvStepBtn->SetDownAndClick(true, true);
  PlaylistForm->EnvSlideBtn->SetDownAndClick(false, true);
  EXPECT_TRUE(Editor().StepMode);
  EXPECT_FALSE(Editor().Slide);
  EXPECT_TRUE(SettingsStore->ReadBool("General", "AUStep", false));
  EXPECT_FALSE(SettingsStore->ReadBool("General", "AUSlide", true));
  Editor().StepMode = false;
  Editor().Slide = true;
  InitCurveButtons(*PlaylistForm);
  EXPECT_TRUE(Editor().StepMode);
  EXPECT_FALSE(Editor().Slide);
  EXPECT_TRUE(PlaylistForm->EnvStepBtn->Down());
  EXPECT_FALSE(PlaylistForm->EnvSlideBtn->Down());
}

}  // namespace
}  // namespace kw
