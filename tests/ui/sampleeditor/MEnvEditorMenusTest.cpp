// The audio editor window's options menu opened from its buttons and time scroller and run
// by its keys (zoom, selection, view, snapping, files and the undo history with its mix), and
// the regions, markers, loop and locators painted over the audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/MMap.h"
#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "core/QuickRegIniFile.h"
#include "core/ShellTools.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Menus.h"
#include "platform/WinClock.h"
#include "platform/WinCursor.h"
#include "platform/WinHeadless.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/AudioEditorFixture.h"

namespace kw {
namespace {

constexpr uint32_t kVkPrior = 0x21, kVkUp = 0x26, kVkLeft = 0x25, kVkCtrl = 0x11;

class AudioEditorMenus : public test::TAudioEditorFixture {
 protected:
  std::string Sox(const std::string& name, const std::vector<std::string>& synth) {
    std::vector<std::string> effects = {"synth"};
    effects.insert(effects.end(), synth.begin(), synth.end());
    return SoxFile(name, {"-b", "16", "-c", "1"}, effects);
  }
};

TEST_F(AudioEditorMenus, ZoomKeysAndTheMenuButtonsZoomOutRestoreTheSpan) {
  Form->Sample().SetLength(441000, true);
  Ed->RefreshMetrics();
  Ed->ZoomTime(0, 4);
  const double span = Ed->TimeScroller->SelLength();
  for (int i = 0; i < 3; ++i) Keys({}, kVkPrior);
  EXPECT_NEAR(Ed->TimeScroller->SelLength(), span * std::exp2(-0.675), span * 1e-9);
  for (int i = 0; i < 3; ++i) ClickMenuPath({"&Zoom", "Zoom out"});
  EXPECT_NEAR(Ed->TimeScroller->SelLength(), span, span * 1e-9);
  ClickMenuPath({"&Zoom", "Zoom out full"});
  EXPECT_NEAR(Ed->TimeScroller->SelLength(), Ed->ContentLength, 1e-9);
}

TEST_F(AudioEditorMenus, TheTimeScrollerOpensAtZoomAndTheUndoButtonAtTheHistory) {
  Form->Sample().SetLength(44100, true);
  Ed->RefreshMetrics();
  Ed->SaveUndo("select", kUndoView | kUndoNoStop);
  Ed->SetSelection(0.1, 0.2);
  struct TCase {
    TControl* From;
    TMenuItem* Expected;
    std::string FirstCaption;
  } cases[] = {{Ed->TimeScroller, Ed->ZoomMenu, "Zoom in"}, {Ed->UndoBtn, Ed->UndoHistMenu, "-Undo history"}};
  for (const TCase& c : cases) {
    TMenuItem* root = nullptr;
    std::string first;
    headless::Script([&] {
      if (TQuickPopupMenu* m = GetOpenQuickPopup(); m && m->TopWindow()) {
        root = m->TopWindow()->ShownItem();
        if (root->Count() > 0) first = root->Items(0)->Caption();
      }
      CloseOpenQuickPopup();
    });
    const TPoint p = c.From->ClientToScreen({c.From->Width() / 2, c.From->Height() / 2});
    headless::Click(p.X, p.Y, 1);
    Pump();
    EXPECT_EQ(root, c.Expected);
    EXPECT_EQ(first, c.FirstCaption);
  }
  // The history lists its entries oldest first, the current level as default.
  ASSERT_GE(Ed->UndoHistMenu->Count(), 3);
  EXPECT_EQ(Ed->UndoHistMenu->Items(1)->Caption(), "Last reset");
  EXPECT_EQ(Ed->UndoHistMenu->Items(2)->Caption(), "Select");
}

TEST_F(AudioEditorMenus, SelectionViewAndSnapCommandsByKeyAndMenu) {
  Form->Sample().SetLength(441000, true);
  Ed->RefreshMetrics();
  Ed->ZoomTime(1, 3);
  Keys({kVkCtrl}, 'A');  // "Select zoomed part"
  EXPECT_NEAR(Ed->SelStart, 1, 1e-9);
  EXPECT_NEAR(Ed->SelEnd, 3, 1e-9);
  // "Zoom on left of selection": half as many frames as the view has pixels, around its start.
  Keys({kVkCtrl}, kVkLeft);
  const double frames = Ed->TimeToFrames(Ed->TimeScroller->SelLength());
  EXPECT_NEAR(frames, Ed->EnvVisual->Width() / 2.0, 1e-6);
  EXPECT_NEAR(Ed->TimeScroller->Position() + Ed->TimeScroller->SelLength() / 2, 1, 1e-9);
  Keys({}, kVkUp);  // "Deselect"
  EXPECT_EQ(Ed->SelStart, -1);
  // Without a selection its commands are disabled and the key does nothing.
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_FALSE(Ed->ZoomMenu->Items(3)->Enabled());
  EXPECT_TRUE(Ed->ZoomMenu->Items(2)->Enabled());

  Keys({}, 'S');
  EXPECT_EQ(Ed->ViewMode, 1);
  EXPECT_EQ(Ed->LevelAxis.ValueFormat, 7);
  Keys({}, 'S');
  EXPECT_EQ(Ed->ViewMode, 0);

  ClickMenuPath({"&Snap", "Snap to zero-crossing"});
  EXPECT_EQ(Ed->SnapMode, 3);
  EXPECT_TRUE(Ed->SnapBtn->Down());
  EXPECT_EQ(Ed->SnapBtn->Hint(), "|^dSnap to zero-crossing");
  ClickMenuPath({"&View", "Bar : Beat : Tick"});
  EXPECT_EQ(Ed->TimeFormat, 2);
  EXPECT_EQ(Ed->TimeAxis.ValueFormat, 11);
  ClickMenuPath({"&View", "Invert grid"});
  EXPECT_EQ(Ed->GridStyle, 0);
}

TEST_F(AudioEditorMenus, TheViewMenusChannelItemsDrawBothChannelsOneOfThemOrOneMixedSet) {
  // A loud left channel over a silent right one.
  TWAVSample& s = Form->Sample();
  s.SetFormatInfo(2, kSampleFloat32);
  s.SetLength(44100, true);
  for (int32_t i = 0; i < s.Length; ++i) {
    s.SetValue(i, 0, float(0.8 * std::sin(2 * M_PI * 441 * i / 44100.0)));
    s.SetValue(i, 1, 0.0f);
  }
  Ed->RefreshMetrics();
  Ed->ZoomAll();
  Ed->SetViewMode(1);
  // Between two time grid lines: inside the left channel's columns, and above them.
  const int32_t x = int32_t((Ed->TimeToX(Ed->ContentLength * 0.1) + Ed->TimeToX(Ed->ContentLength * 0.2)) / 2);
  const int32_t inside = int32_t(Ed->LevelToY(0.8)), above = int32_t(Ed->LevelToY(0.95));
  struct TCase {
    const char* Item;
    int32_t Channels;
    bool Drawn;  // the left channel's columns reach the row inside
  } cases[] = {{"Left", 2, true}, {"Right", 3, false}, {"Mono", 0, true}, {"Multichannel", 1, true}};
  uint32_t pixels[4] = {};
  for (size_t k = 0; k < 4; ++k) {
    const TCase& c = cases[k];
    SCOPED_TRACE(c.Item);
    ClickMenuPath({"&View", c.Item});
    EXPECT_EQ(Ed->ScopeChannels, c.Channels);
    EXPECT_EQ(Ed->ViewMode, 0) << "the channels are the waveform's";
    Ed->WAVOptionsMenuPopup(nullptr);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Ed->ScopeChanMenus[i]->Checked(), i == c.Channels) << i;
    TDIB dib;
    dib.SetSizeAndDepth(Ed->EnvVisual->Width(), Ed->EnvVisual->Height(), 32);
    Ed->PaintView(dib);
    pixels[k] = dib.GetPixel(x, inside) & 0xFFFFFF;
    const uint32_t back = dib.GetPixel(x, above) & 0xFFFFFF;
    if (c.Drawn) EXPECT_NE(pixels[k], back) << std::hex << pixels[k];
    else EXPECT_EQ(pixels[k], back) << std::hex << pixels[k];
  }
  // The left channel alone is tinted red against the mixed set; beside the right it is fainter.
  const auto redOverBlue = [](uint32_t p) { return int32_t((p >> 16) & 255) - int32_t(p & 255); };
  EXPECT_GT(redOverBlue(pixels[0]), redOverBlue(pixels[2])) << std::hex << pixels[0] << " " << pixels[2];
  EXPECT_NE(pixels[3], pixels[0]);
}

TEST_F(AudioEditorMenus, SpectrumRowsReadAsNotesAndFrequencies) {
  TWAVSample& s = Form->Sample();
  s.SetLength(1000, true);
  s.SampleRate = 44100;
  Ed->RefreshMetrics();
  Ed->SetViewMode(1);
  struct TCase {
    double Level;
    std::string Text;
  } cases[] = {{0, "DC"}, {1, "Above Nyquist"}};
  for (const TCase& c : cases) EXPECT_EQ(Ed->FormatValue(1, false, c.Level), c.Text) << c.Level;
  // In between: a note and its frequency, the note matching the frequency.
  const std::string mid = Ed->FormatValue(1, false, 0.5);
  const size_t slash = mid.find(" / ");
  ASSERT_NE(slash, std::string::npos) << mid;
  EXPECT_EQ(mid.substr(mid.size() - 2), "Hz");
  const double hz = std::stod(mid.substr(slash + 3));
  EXPECT_GT(hz, 65);
  EXPECT_LT(hz, 22050);
}

TEST_F(AudioEditorMenus, RecentFilesLoadAndKeepTenMostRecentFirst) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // The list lives as long as the program: what earlier tests opened (an "a.wav" of another
  // folder among it) goes, once the stored list is read.
  Ed->AddRecentFile(Dir.File("n0.wav"));
  TMEnvEditor::RecentFiles().fill(std::string());
  const std::string a = Sox("a.wav", {"0.1", "sine", "440"}), b = Sox("b.wav", {"0.1", "sine", "220"});
  ASSERT_TRUE(Form->OpenFile(a));
  ASSERT_TRUE(Form->OpenFile(b));
  ASSERT_TRUE(Form->OpenFile(b));  // already the most recent: the list stays
  auto& files = TMEnvEditor::RecentFiles();
  EXPECT_EQ(files[0], b);
  EXPECT_EQ(files[1], a);
  EXPECT_EQ(SettingsStore->ReadString(Ed->SettingsSection + "\\MRU", "1", ""), a);
  ClickMenuPath({"&File", "a.wav"});
  EXPECT_EQ(Form->Caption(), "Audio editor - a");
  EXPECT_EQ(files[0], a);
  EXPECT_TRUE(Ed->LastFilesMenu->Visible());
  for (int i = 0; i < 10; ++i) Ed->AddRecentFile(Dir.File("n" + std::to_string(i) + ".wav"));
  EXPECT_EQ(files[0], Dir.File("n9.wav"));
  EXPECT_EQ(files[9], Dir.File("n0.wav"));
  ClickMenuPath({"&File", "&New"});
  EXPECT_EQ(Form->Sample().Length, 0);
  EXPECT_EQ(Form->Sample().Channels, 2);
}

TEST_F(AudioEditorMenus, UndoMixUnderAFullEnvelopeBringsTheOldAudioBack) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string a = Sox("a.wav", {"0.1", "sine", "440"}), b = Sox("b.wav", {"0.1", "square", "100"});
  ASSERT_TRUE(Form->OpenFile(a));
  std::vector<float> first;
  for (int32_t i = 0; i < Form->Sample().Length; ++i) first.push_back(Form->Sample().GetValue(i, 0));
  ASSERT_TRUE(Form->OpenFile(b));
  // The mix envelope fully open: the old audio replaces the new.
  TVolMap* mix = Ed->VolMaps.Map(3);
  ASSERT_NE(mix, nullptr);
  for (auto& p : mix->Points) p.Value = 1;
  mix->Recalculate();
  Ed->WAVOptionsMenuPopup(nullptr);
  TMenuItem* load = nullptr;
  for (int32_t i = 0; i < Ed->UndoHistEMixMenu->Count(); ++i)
    if (Ed->UndoHistEMixMenu->Items(i)->Caption() == "Load a") load = Ed->UndoHistEMixMenu->Items(i);
  ASSERT_NE(load, nullptr);
  EXPECT_TRUE(Ed->UndoHistEMixMenu->Enabled());
  EXPECT_TRUE(Ed->UndoHistSMixMenu->Enabled());
  load->Click();
  ASSERT_EQ(Form->Sample().Length, int32_t(first.size()));
  for (size_t i = 0; i < first.size(); i += 97) EXPECT_NEAR(Form->Sample().GetValue(int32_t(i), 0), first[i], 1.0 / 32768) << i;
  bool enabled = false;
  EXPECT_EQ(Ed->UndoMenuCaption(enabled), "&Undo Undo mix (envelope)");
}

// A level longer than the sample is mixed into the sample's own frames only: it keeps its length.
TEST_F(AudioEditorMenus, UndoMixOfALongerLevelKeepsTheSamplesLength) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string a = Sox("a.wav", {"0.3", "sine", "440"}), b = Sox("b.wav", {"0.1", "square", "100"});
  ASSERT_TRUE(Form->OpenFile(a));
  std::vector<float> first;
  for (int32_t i = 0; i < Form->Sample().Length; ++i) first.push_back(Form->Sample().GetValue(i, 0));
  ASSERT_TRUE(Form->OpenFile(b));
  const int32_t length = Form->Sample().Length;
  ASSERT_LT(length, int32_t(first.size()));
  TVolMap* mix = Ed->VolMaps.Map(3);
  ASSERT_NE(mix, nullptr);
  for (auto& p : mix->Points) p.Value = 1;
  mix->Recalculate();
  Ed->WAVOptionsMenuPopup(nullptr);
  TMenuItem* load = nullptr;
  for (int32_t i = 0; i < Ed->UndoHistEMixMenu->Count(); ++i)
    if (Ed->UndoHistEMixMenu->Items(i)->Caption() == "Load a") load = Ed->UndoHistEMixMenu->Items(i);
  ASSERT_NE(load, nullptr);
  load->Click();
  ASSERT_EQ(Form->Sample().Length, length);
  for (int32_t i = 0; i < length; i += 97) EXPECT_NEAR(Form->Sample().GetValue(i, 0), first[size_t(i)], 1.0 / 32768) << i;
  EXPECT_EQ(Ed->VolMaps.AllDefault(kAmpScratchMap), 2) << "the mix envelope is back at rest";
}

TEST_F(AudioEditorMenus, RegionsMarkersLoopAndLocatorsPaintOverTheAudio) {
  TWAVSample& s = Form->Sample();
  s.SetLength(44100, true);
  TWAVRegion region;
  region.RegionStart = 11025;
  region.RegionEnd = 22049;
  region.RegionType = 1;
  region.RegionName = "Verse";
  s.Regions.push_back(region);
  TWAVRegion marker;
  marker.RegionStart = 44000;  // near the end: no room for its name
  marker.RegionType = 2;
  s.Regions.push_back(marker);
  s.SetLoop(0, 4409);
  Ed->RefreshMetrics();
  Ed->ZoomAll();
  TDIB dib;
  dib.SetSizeAndDepth(Ed->EnvVisual->Width(), Ed->EnvVisual->Height(), 32);
  Ed->PaintView(dib);
  const int32_t h = dib.GetHeight();
  ASSERT_EQ(Ed->VisRegions.size(), 3u);
  const auto pixel = [&](int64_t x, int32_t y) { return dib.GetPixel(int32_t(x), y) & 0xFFFFFF; };
  const int64_t x0 = Ed->TimeToX(Ed->FramesToTime(11025));
  EXPECT_EQ(pixel(x0, h / 3), SwapRBOpaque(Ed->Palette[11]) & 0xFFFFFF) << "the start line";
  EXPECT_EQ(pixel(x0 + 1, 0), SwapRBOpaque(Ed->Palette[11]) & 0xFFFFFF) << "its flag at the top";
  // The loop's handles sit at the bottom, every other region's at the top.
  const TMEnvEditor::TWAVVisRegion& loop = Ed->VisRegions.back();
  EXPECT_EQ(loop.Index, -1);
  EXPECT_EQ(loop.Start.Bottom, h);
  EXPECT_EQ(Ed->VisRegions[1].Start.Top, 0);
  EXPECT_EQ(Ed->VisRegions[0].End.Left, INT32_MAX) << "a marker has no end handle";

  // Hidden by the view points button.
  Ed->ViewPointsBtn->SetDown(false);
  Ed->PaintView(dib);
  EXPECT_TRUE(Ed->VisRegions.empty());
  EXPECT_NE(pixel(x0, h / 3), SwapRBOpaque(Ed->Palette[11]) & 0xFFFFFF);

  // The input marker lightens its column by 48.
  const int64_t xm = Ed->TimeToX(0.537);
  const uint32_t before = dib.GetPixelColor(int32_t(xm) + 3, 5);
  Ed->SetInputMarker(0.537);
  Ed->PaintView(dib);
  const uint32_t lit = dib.GetPixelColor(int32_t(xm), 5), beside = dib.GetPixelColor(int32_t(xm) + 3, 5);
  EXPECT_EQ(beside, before);
  for (int shift : {0, 8, 16}) EXPECT_EQ(int((lit >> shift) & 0xFF) - int((beside >> shift) & 0xFF), 48) << shift;
  Ed->SetInputMarker(0.537);
  EXPECT_EQ(Ed->Locators.size(), 1u);
  Ed->ClearLocators();
  EXPECT_TRUE(Ed->Locators.empty());
}

TEST_F(AudioEditorMenus, TheTimeScrollerKnobShowsAnOverviewOfTheSample) {
  TWAVSample& s = Form->Sample();
  s.SetLength(44100, true);
  Ed->RefreshMetrics();
  Ed->ZoomAll();
  Pump();
  TControl* knob = Ed->TimeScroller->Knob();
  ASSERT_GT(knob->Width(), 20);
  // A row between the centre and the top of the knob, in its middle.
  const TPoint p = knob->ClientToScreen({knob->Width() / 2, knob->Height() / 2 - knob->Height() / 5});
  const uint32_t silent = headless::ScreenPixel(p.X, p.Y);
  for (int32_t i = 0; i < s.Length; ++i) s.SetValue(i, 0, (i / 50) % 2 ? 0.9f : -0.9f), s.SetValue(i, 1, 0.9f);
  s.InvalidateCache();
  Ed->RefreshMetrics();
  Ed->TimeScroller->Invalidate();
  knob->Invalidate();
  Pump();
  const uint32_t loud = headless::ScreenPixel(p.X, p.Y) & 0xFFFFFF;
  EXPECT_NE(loud, silent & 0xFFFFFF);
  EXPECT_EQ(loud, ColorAdd(SwapRBOpaque(ColorAdd(Ed->BaseColour, -112)), 136) & 0xFFFFFF);
}

TEST_F(AudioEditorMenus, CursorsComeFromTheirGlyphsAndFollowThePointer) {
  // Each of the frame's cursors is a glyph of its own in the cursor font.
  CreateEditorCursors();
  const HCURSOR arrow = GetScreenCursor(crArrow);
  for (TCursor c : {crCurveView, crStepView, crPointMove, crTensionMove, crPanBoth, crRegionEdge, crPanTime, crPanLevel,
                    crFrozenView}) {
    EXPECT_NE(GetScreenCursor(c), HCURSOR(0)) << c;
    EXPECT_NE(GetScreenCursor(c), arrow) << c;
    TCursorImage image;
    ASSERT_TRUE(GetCursorImage(GetScreenCursor(c), image)) << c;
    const auto inked = std::count_if(image.Pixels.begin(), image.Pixels.end(), [](uint32_t p) { return (p >> 24) > 128; });
    EXPECT_GT(inked, 40) << c;
  }
  EXPECT_NE(GetScreenCursor(crCurveView), GetScreenCursor(crPointMove));

  TWAVSample& s = Form->Sample();
  s.SetLength(44100, true);
  TWAVRegion region;
  region.RegionStart = 22050;
  region.RegionEnd = 33000;
  s.Regions.push_back(region);
  Ed->RefreshMetrics();
  Ed->ZoomAll();
  Pump();
  ASSERT_FALSE(Ed->VisRegions.empty());
  TQuickPaintBox* view = Ed->EnvVisual;
  const TRect handle = Ed->VisRegions[0].Start;
  struct TCase {
    TPoint At;
    TCursor Expected;
  } cases[] = {{{handle.Left - 3, handle.Top + 2}, crRegionEdge}, {{handle.Left - 40, view->Height() / 2}, crDefault}};
  for (const TCase& c : cases) {
    const TPoint p = view->ClientToScreen(c.At);
    headless::MouseMove(p.X, p.Y);
    Pump();
    EXPECT_EQ(view->Cursor(), c.Expected) << c.At.X << "," << c.At.Y;
  }
  // Panning with the middle button moves time only over audio.
  const TPoint p = view->ClientToScreen({view->Width() / 2, view->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  headless::MouseButton(2, true);
  headless::MouseMove(p.X - 20, p.Y);
  Pump();
  EXPECT_EQ(view->Cursor(), crPanTime);
  headless::MouseButton(2, false);
  Pump();
  // The freeze button: the frozen cursor everywhere on the view.
  const TPoint f = Ed->FreezeBtn->ClientToScreen({Ed->FreezeBtn->Width() / 2, Ed->FreezeBtn->Height() / 2});
  headless::Click(f.X, f.Y);
  Pump();
  EXPECT_TRUE(Ed->Frozen);
  EXPECT_EQ(view->Cursor(), crFrozenView);
}

TEST_F(AudioEditorMenus, ASelectionDragAtTheRightEdgeScrollsOnAndFollows) {
  TWAVSample& s = Form->Sample();
  s.SetLength(441000, true);
  Ed->RefreshMetrics();
  Ed->ZoomTime(0, 2);
  Pump();
  TQuickPaintBox* view = Ed->EnvVisual;
  const TPoint a = view->ClientToScreen({100, 40}), edge = view->ClientToScreen({view->Width() - 1, 40});
  headless::MouseMove(a.X, a.Y);
  headless::MouseButton(0, true);
  headless::MouseMove(edge.X, edge.Y);
  // Only until the scroll starts: a full pump would follow the timer's steps to the end.
  for (int i = 0; i < 100 && !Ed->AutoScrolling(); ++i) {
    TMsg m;
    if (!Application->ProcessMessage(m)) break;
  }
  EXPECT_TRUE(Ed->AutoScrolling());
  // The shared timer may have stepped already while the pump painted (a slow paint leaves it
  // steps to catch up): the steps below start from the sample's beginning.
  Ed->TimeScroller->ScrollTo(0, 0);
  const double start = Ed->TimeScroller->Position();
  // The timer's steps: at speed 3 (two pixels past the edge zone) 3 pixels per 80 ms.
  for (int i = 0; i < 10; ++i) Ed->AutoScrollStep(80);
  EXPECT_NEAR(Ed->TimeScroller->Position() - start, 30 * Ed->TimePerPixel, 1e-9);
  // The selection's end followed the pointer over the content that moved under it.
  EXPECT_NEAR(Ed->SelEnd, Ed->XToTime(view->Width() - 1), 2 * Ed->TimePerPixel);
  headless::MouseButton(0, false);
  Pump();
  EXPECT_FALSE(Ed->AutoScrolling());
  // Back inside the view no auto-scroll starts.
  headless::MouseMove(a.X, a.Y);
  headless::MouseButton(0, true);
  headless::MouseMove(a.X + 50, a.Y);
  Pump();
  EXPECT_FALSE(Ed->AutoScrolling());
  headless::MouseButton(0, false);
  Pump();
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

std::vector<std::string> gOpened;
bool RecordOpener(const std::vector<std::string>& argv) {
  gOpened = argv;
  return true;
}

TEST_F(AudioEditorMenus, AScriptChosenBecomesTheLastOneAndOpensThroughTheOpener) {
  std::filesystem::create_directories(Dir.File("Scripts"));
  for (const char* name : {"Fade out.snscript", "Beat slice.SNSCRIPT", "notes.txt"})
    std::ofstream(Dir.File(std::string("Scripts/") + name)) << "x";
  const std::string keptFolder = EditorDataFolder();
  Ed->SetEditorDataFolder(Dir.Path() + "/");
  Ed->BuildScriptsMenu();
  Form->Sample().SetLength(44100, true);
  Ed->RefreshMetrics();
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_FALSE(Ed->EditScriptMenu->Enabled());
  EXPECT_EQ(Ed->EditScriptMenu->Caption(), "Edit last script");
  ASSERT_EQ(Ed->ScriptsMenu->Count(), 2);
  EXPECT_EQ(Ed->ScriptsMenu->Items(0)->Caption(), "Beat slice");
  EXPECT_EQ(Ed->ScriptsMenu->Items(1)->Caption(), "Fade out");

  ClickMenuPath({"&Tools", "Run script", "Fade out"});
  Ed->WAVOptionsMenuPopup(nullptr);
  EXPECT_TRUE(Ed->EditScriptMenu->Enabled());
  const TShellRunner kept = SetShellRunner(&RecordOpener);
  gOpened.clear();
  // The path, spaces and all, is one argument of the opener.
  ClickMenuPath({"&Tools", "Edit last script: fade out"});
  SetShellRunner(kept);
  Ed->SetEditorDataFolder(keptFolder);
  ASSERT_FALSE(gOpened.empty());
  EXPECT_EQ(gOpened.back(), Dir.File("Scripts/Fade out.snscript"));
}

}  // namespace
}  // namespace kw
