// The curve menus of the editor frame, through the "Mapping" dialog shown modally on the
// headless backend with injected input: the options menu opened by a click on the menu
// button shows what applies to a velocity map, an envelope and an LFO, and its tools and
// state commands change the curve with one undo step; a right press on a point opens the
// point menu, whose shape, marker and value items change that point; a MIDI file and a sound
// file dropped onto a curve rebuild it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "audio/MMap.h"
#include "audio/WAVFiles.h"
#include "core/Stream.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Screen.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "song/MidiEvents.h"
#include "song/MidiStream.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/EnvMapForm.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {
namespace {

class CurveMenus : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    UseFakeClock(true);
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
  }
  void TearDown() override {
    headless::ClearScript();
    ApplyDispMetrics(0, 0, 0, 0, 0);
    TWinFixture::TearDown();
  }
  static TMEnvEditor* Ed() { return MappingDialog->MEnvEditor; }
  static TPoint PointOnScreen(int32_t i) {
    TMEnvEditor* ed = Ed();
    ed->UpdateViewBitmap();
    const TMEnvVisPoint& v = ed->VisPoints[size_t(i)];
    return ed->EnvVisual->ClientToScreen({int32_t(std::lround(v.X)), int32_t(std::lround(v.Y))});
  }
  // The steps run while the dialog (or a menu over it) waits; then it is accepted, so that
  // the curve keeps what they did.
  static void Run(TCustomMEnvelope& curve, const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    headless::Script([] { Ed()->UpdateViewBitmap(); });
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] {
      CloseOpenQuickPopup();
      if (MappingDialog) MappingDialog->ModalResult = mrOk;
    });
    ShowMappingDialog("", curve);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
  }
  // A step opening the options menu with a click on the menu button.
  static std::function<void()> OpenOptions() {
    return [] {
      TQuickBtn* b = Ed()->MenuBtn;
      const TPoint p = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
      headless::Click(p.X, p.Y);
    };
  }
  // A step pressing the right button on point i (the point menu opens).
  static std::function<void()> RightPressOn(int32_t i) {
    return [i] {
      const TPoint p = PointOnScreen(i);
      headless::MouseMove(p.X, p.Y);
      headless::MouseButton(1, true);
    };
  }
  static std::function<void()> ReleaseRight() {
    return [] { headless::MouseButton(1, false); };
  }
  static TMenuItem* OpenItem(const std::string& caption) {
    TQuickPopupMenu* m = GetOpenQuickPopup();
    TQuickPopupMenuWindow* w = m ? m->TopWindow() : nullptr;
    for (int32_t k = 0; w && k < w->ShownItem()->Count(); ++k)
      if (w->ShownItem()->Items(k)->Caption() == caption) return w->ShownItem()->Items(k);
    return nullptr;
  }
  // A step clicking an item of the open menu.
  static std::function<void()> ClickItem(const std::string& caption) {
    return [caption] {
      TQuickPopupMenu* m = GetOpenQuickPopup();
      TMenuItem* item = OpenItem(caption);
      if (!item) {
        ADD_FAILURE() << "no open menu item " << caption;
        CloseOpenQuickPopup();
        return;
      }
      const TRect r = m->TopWindow()->ItemScreenRect(item);
      headless::Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
  }
  static std::vector<uint8_t> Bytes(const TCustomMEnvelope& e) {
    TMemoryStream m;
    e.Write(m);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
  }
};

TEST_F(CurveMenus, TheOptionsMenuShowsWhatAppliesToEachKindOfCurve) {
  TVelMap map;
  map.Reset();
  map.Recalculate();
  TMEnvelope envelope;
  envelope.InsertPoint(1.0, 0.5f, 0);
  envelope.Recalculate();
  TMLFO lfo;
  lfo.Recalculate();
  // The curve clipboard lives as long as the program: what an earlier test copied is replaced
  // by a curve of a class none of the cases has, so no case can paste.
  TMEQMap eq;
  eq.Recalculate();
  Run(eq, {[] { Ed()->CopyStateMenuClick(); }});
  struct TCase {
    const char* Name;
    TCustomMEnvelope* Curve;
    bool Reset, Flags, SmoothUp;
  } cases[] = {{"map", &map, true, false, false},
               {"envelope", &envelope, false, false, true},
               {"lfo", &lfo, false, true, lfo.Length == kFreeLength}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool opened = false, reset = false, resetChecked = false, flags = false, bipolar = false, smooth = false;
    bool analyze = false, pasteOn = true;
    std::string undo;
    Run(*c.Curve, {OpenOptions(), [&] {
                     opened = OpenItem("&Open state file...") != nullptr;
                     reset = Ed()->EnvResetMenu->Visible();
                     resetChecked = Ed()->EnvResetMenu->Checked();
                     flags = Ed()->FlagsHeadingMenu->Visible() && Ed()->LFOBipolarTensionMenu->Visible();
                     bipolar = Ed()->LFOBipolarTensionMenu->Checked();
                     smooth = Ed()->SmoothUpAMenu->Visible();
                     analyze = Ed()->AnalyzeMenu->Visible();
                     pasteOn = Ed()->EnvPasteMenu->Enabled();
                     undo = Ed()->EnvUndoMenu->Caption();
                     CloseOpenQuickPopup();
                   }});
    EXPECT_TRUE(opened);
    EXPECT_EQ(reset, c.Reset);
    // A fresh map is in its default state.
    EXPECT_EQ(resetChecked, c.Reset);
    EXPECT_EQ(flags, c.Flags);
    EXPECT_EQ(bipolar, c.Flags && !(lfo.SyncFlags & kSyncUnipolar));
    EXPECT_EQ(smooth, c.SmoothUp);
    EXPECT_TRUE(analyze);
    EXPECT_FALSE(pasteOn);
    EXPECT_EQ(undo, "&Undo");
  }
}

TEST_F(CurveMenus, ToolsChangeTheCurveInOneUndoStepEach) {
  struct TCase {
    const char* Item;
    std::vector<float> Before, After;
    const char* Undo;
  } cases[] = {
      {"&Flip vertically", {0.25f, 0.5f, 0.75f}, {0.75f, 0.5f, 0.25f}, "&Undo flip vertically"},
      {"&Normalize levels", {0.25f, 0.5f, 0.75f}, {0.0f, 0.5f, 1.0f}, "&Undo normalize levels"},
      // A flat curve stays as it is.
      {"&Normalize levels", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, "&Undo normalize levels"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    TVelMap map;
    map.Reset();
    map.InsertPoint(0.5, 0.5f, 0);
    for (size_t i = 0; i < 3; ++i) map.Points[i].Value = c.Before[i];
    map.Recalculate();
    std::vector<float> after;
    std::string undo;
    std::vector<float> undone;
    Run(map, {OpenOptions(), ClickItem(c.Item), [&] {
                for (const TMEnvPoint& p : map.Points) after.push_back(p.Value);
                bool enabled = false;
                undo = Ed()->UndoMenuCaption(enabled);
                Ed()->Undo();
                for (const TMEnvPoint& p : map.Points) undone.push_back(p.Value);
              }});
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(after[i], c.After[i], 1e-6) << i;
    EXPECT_EQ(undo, c.Undo);
    ASSERT_EQ(undone.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(undone[i], c.Before[i]) << i;
  }

  // "Make all loop" on an envelope whose last value equals its first adds no point; with a
  // different last value a hold point back to the first value closes the loop.
  for (const auto& [last, points] : {std::pair{0.0f, 3u}, std::pair{0.5f, 4u}}) {
    SCOPED_TRACE(last);
    TMEnvelope e;
    e.ClearPoints();
    e.AddPoint(0, 0.0f, 0);
    e.AddPoint(1, 1.0f, 0);
    e.AddPoint(1, last, 0);
    e.Recalculate();
    Run(e, {OpenOptions(), ClickItem("Make all loop")});
    EXPECT_EQ(e.Points.size(), points);
    EXPECT_EQ(e.LoopStartPoint, 0);
    EXPECT_EQ(e.SustainPoint, int32_t(points) - 1);
    EXPECT_EQ(e.Points.back().Value, 0.0f);
  }
}

TEST_F(CurveMenus, TheLFOFlagsAndPasteStateFollowTheCurve) {
  TMLFO lfo;
  lfo.SyncFlags = kSyncUnipolar;
  lfo.Recalculate();
  bool pasteForLFO = true;
  Run(lfo, {[] { Ed()->CopyStateMenuClick(); }, OpenOptions(), ClickItem("Bipolar LFO tension"), OpenOptions(),
            ClickItem("Frozen LFO"), OpenOptions(), [&] {
              pasteForLFO = Ed()->EnvPasteMenu->Enabled();
              CloseOpenQuickPopup();
            }});
  // Bipolar tension on clears the unipolar bit; freezing also makes the LFO global.
  EXPECT_EQ(lfo.SyncFlags & kSyncUnipolar, 0);
  EXPECT_EQ(lfo.SyncFlags & (kSyncFrozen | kSyncGlobal), kSyncFrozen | kSyncGlobal);
  EXPECT_NE(lfo.Enabled, 0);
  EXPECT_TRUE(pasteForLFO);

  // An envelope's state cannot be pasted into an LFO.
  TMEnvelope e;
  e.Recalculate();
  Run(e, {[] { Ed()->CopyStateMenuClick(); }});
  Run(lfo, {OpenOptions(), [&] {
              pasteForLFO = Ed()->EnvPasteMenu->Enabled();
              CloseOpenQuickPopup();
            }});
  EXPECT_FALSE(pasteForLFO);

  // Into another envelope it pastes byte for byte.
  TMEnvelope other;
  other.InsertPoint(2.0, 0.25f, 0);
  other.Recalculate();
  Run(other, {OpenOptions(), ClickItem("&Paste state")});
  EXPECT_EQ(Bytes(other), Bytes(e));
}

TEST_F(CurveMenus, ARightPressOnAPointOpensThePointMenu) {
  TVelMap map;
  map.Reset();
  map.InsertPoint(0.5, 0.75f, 0);
  map.Recalculate();
  ASSERT_EQ(map.Points.size(), 3u);
  // On the first point every shape is off; on the middle one they are on and its own is
  // checked, and "Hold" makes the segment a hold.
  std::string heading0, heading1;
  int32_t enabled0 = 0, enabled1 = 0;
  bool singleChecked = false, deleteOn0 = true;
  Run(map, {RightPressOn(0), [&] {
              heading0 = Ed()->PointSepMenu->Caption();
              deleteOn0 = Ed()->PtDeleteMenu->Enabled();
              for (TMenuItem* m : Ed()->PtCurveMenus) enabled0 += m->Enabled();
              CloseOpenQuickPopup();
            },
            ReleaseRight(), RightPressOn(1), [&] {
              heading1 = Ed()->PointSepMenu->Caption();
              for (TMenuItem* m : Ed()->PtCurveMenus) enabled1 += m->Enabled();
              singleChecked = Ed()->PtCurveMenus[kCurveSingle]->Checked();
            },
            ClickItem("Hold"), ReleaseRight()});
  EXPECT_EQ(heading0, "-Point 1/3");
  EXPECT_FALSE(deleteOn0);
  EXPECT_EQ(enabled0, 0);
  EXPECT_EQ(heading1, "-Point 2/3");
  EXPECT_EQ(enabled1, 13);
  EXPECT_TRUE(singleChecked);
  EXPECT_EQ(map.Points[1].CurveType, kCurveHold);
  EXPECT_EQ(map.Points.size(), 3u);

  // The value goes to the clipboard as text and comes back on another point.
  std::string pasteCaption;
  Run(map, {RightPressOn(1), ClickItem("&Copy value"), ReleaseRight(), RightPressOn(2), [&] {
              pasteCaption = Ed()->PtPasteValueMenu->Caption();
            },
            ClickItem(std::string("&Paste value (75%)")), ReleaseRight()});
  EXPECT_EQ(pasteCaption, "&Paste value (75%)");
  EXPECT_FLOAT_EQ(map.Points[2].Value, 0.75f);

  // "&Delete" removes the middle point.
  Run(map, {RightPressOn(1), ClickItem("&Delete"), ReleaseRight()});
  EXPECT_EQ(map.Points.size(), 2u);
}

TEST_F(CurveMenus, TheADSRItemsFollowTheMarkers) {
  TMEnvelope e;
  e.ClearPoints();
  for (int i = 0; i < 4; ++i) e.AddPoint(i ? 1 : 0, 0.25f * float(i), 0);
  e.LoopStartPoint = 1;
  e.Recalculate();
  // Before the loop start a point cannot end the loop; after it, it can, and the loop start
  // stays.
  bool decayShown = false, arpShown = false, sustainOn0 = true, sustainOn2 = false, loopChecked = false;
  Run(e, {RightPressOn(0), [&] {
            decayShown = Ed()->PtSusMenus[0]->Visible();
            arpShown = Ed()->PtArpHeadingMenu->Visible();
            sustainOn0 = Ed()->PtSusMenus[2]->Enabled();
            CloseOpenQuickPopup();
          },
          ReleaseRight(), RightPressOn(1), [&] {
            loopChecked = Ed()->PtSusMenus[1]->Checked();
            CloseOpenQuickPopup();
          },
          ReleaseRight(), RightPressOn(2), [&] { sustainOn2 = Ed()->PtSusMenus[2]->Enabled(); },
          ClickItem("Sustain / loop end"), ReleaseRight()});
  EXPECT_TRUE(decayShown);
  EXPECT_TRUE(arpShown);
  EXPECT_FALSE(sustainOn0);
  EXPECT_TRUE(loopChecked);
  EXPECT_TRUE(sustainOn2);
  EXPECT_EQ(e.SustainPoint, 2);
  EXPECT_EQ(e.LoopStartPoint, 1);
}

TEST_F(CurveMenus, StateFilesSaveOpenAndCancelledPreviewsPutTheCurveBack) {
  test::TTempDir dir;
  const auto dialog = [] { return dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm()); };
  // Steps answering a file dialog with a typed name and Return.
  const auto answer = [&](const std::string& name) {
    return std::vector<std::function<void()>>{[=] {
                                                TFileDialogForm* f = dialog();
                                                ASSERT_NE(f, nullptr);
                                                f->FileNameEdit->SetText(name);
                                              },
                                              [] { headless::KeyPress(VK_RETURN); }};
  };
  const auto withSteps = [](std::vector<std::function<void()>> a, const std::vector<std::function<void()>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  TMEnvelope saved;
  saved.InsertPoint(1.5, 0.3f, 0);
  saved.Recalculate();
  const std::vector<uint8_t> savedBytes = Bytes(saved);
  Run(saved, withSteps({OpenOptions(), ClickItem("&Save state file...")}, answer(dir.File("a.tnv"))));
  // Two more state files to preview.
  for (const char* name : {"b.tnv", "c.tnv"}) {
    TMEnvelope other;
    other.InsertPoint(name[0] == 'b' ? 0.5 : 2.5, 0.9f, 0);
    other.Recalculate();
    SaveLoadEnvelopeFile(other, dir.File(name), true);
  }

  // Opened: the curve is the saved one, byte for byte.
  TMEnvelope e;
  e.Recalculate();
  const std::vector<uint8_t> fresh = Bytes(e);
  ASSERT_NE(fresh, savedBytes);
  Run(e, withSteps({OpenOptions(), ClickItem("&Open state file...")}, answer(dir.File("a.tnv"))));
  EXPECT_EQ(Bytes(e), savedBytes);

  // Three files previewed, then cancelled: the curve is back as it was, the step stays.
  TMEnvelope f;
  f.InsertPoint(3.0, 0.6f, 0);
  f.Recalculate();
  const std::vector<uint8_t> before = Bytes(f);
  std::vector<std::vector<uint8_t>> previews;
  std::string undo;
  Run(f, withSteps(withSteps({OpenOptions(), ClickItem("&Open state file...")}, answer(dir.Path())),
                   {[&] {
                      TFileDialogForm* d = dialog();
                      ASSERT_NE(d, nullptr);
                      for (TVirtualNode* n = d->FileList->GetFirst(); n; n = d->FileList->GetNext(n)) {
                        d->FileList->SetFocusedNode(n);
                        previews.push_back(Bytes(f));
                      }
                      d->ModalResult = mrCancel;
                    },
                    [&] {
                      bool enabled = false;
                      undo = Ed()->UndoMenuCaption(enabled);
                    }}));
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_EQ(previews[0], savedBytes);
  EXPECT_NE(previews[1], before);
  EXPECT_EQ(Bytes(f), before);
  EXPECT_EQ(undo, "&Undo load state");
}

TEST_F(CurveMenus, AScoreOrASoundDroppedOntoAnEnvelopeRebuildsIt) {
  test::TTempDir dir;
  // Notes on channel 1 at beats 0 and 1 (and one on channel 2, which is left out).
  const std::string mid = dir.File("notes.mid");
  {
    TMidiStream song;
    song.Format = 0;
    song.Division = 96;
    TMidiTrack* t = song.AddTrack();
    const int32_t notes[][3] = {{0, 0, 60}, {96, 0, 64}, {48, 1, 70}};
    for (const auto& n : notes) {
      auto* ev = static_cast<TChannelEvent*>(t->AddEvent(mekChannel));
      SetChannelMessage(*ev, 0x90u | uint32_t(n[1]) | uint32_t(n[2]) << 8 | 100u << 16);
      ev->Time = n[0];
    }
    t->SortByTime();
    song.SaveToFile(mid, true);
  }
  const std::string channel2 = dir.File("other.mid");
  {
    TMidiStream song;
    song.Format = 0;
    TMidiTrack* t = song.AddTrack();
    auto* ev = static_cast<TChannelEvent*>(t->AddEvent(mekChannel));
    SetChannelMessage(*ev, 0x91u | 60u << 8 | 100u << 16);
    song.SaveToFile(channel2, true);
  }
  TMEnvelope e;
  e.Recalculate();
  std::vector<std::pair<double, float>> points;
  bool dropped = false;
  Run(e, {[&] {
    TMEnvEditor* ed = Ed();
    dropped = ed->DropEffectFor(mid, 0, {10, 10}) == TMEnvEditor::kDropCopy && ed->DropFile(mid, 0, {10, 10});
    for (int32_t i = 0; i < int32_t(e.Points.size()); ++i) points.emplace_back(e.GetPointTime(i), e.Points[size_t(i)].Value);
  }});
  EXPECT_TRUE(dropped);
  // A gate: up at beat 0, down and up again at beat 1.
  const std::vector<std::pair<double, float>> gate{{0, 1.0f}, {1, 0.0f}, {1, 1.0f}};
  EXPECT_EQ(points, gate);
  EXPECT_EQ(e.SyncFlags & (kSyncTempo | kSyncGlobal), kSyncTempo | kSyncGlobal);

  // Notes on the second channel only leave one point at 0.
  Run(e, {[&] { Ed()->DropFile(channel2, 0, {10, 10}); }});
  ASSERT_EQ(e.Points.size(), 1u);
  EXPECT_EQ(e.GetPointTime(0), 0.0);

  // A sound file's level contour: a sox tone of one second fading out rises to the top and
  // ends low.
  const std::string wav = dir.File("fade.wav");
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 1 sine 440 fade 0 1 0.9 2>/dev/null").c_str()),
            0);
  Run(e, {[&] { Ed()->DropFile(wav, 0, {10, 10}); }});
  ASSERT_GT(e.Points.size(), 2u);
  float top = 0;
  for (const TMEnvPoint& p : e.Points) top = std::max(top, p.Value);
  EXPECT_NEAR(top, 1.0f, 1e-3);
  EXPECT_LT(e.Points.back().Value, 0.2f);
}

}  // namespace
}  // namespace kw
