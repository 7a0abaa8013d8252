// The sample and curve editor frame on the headless backend, inside the audio editor window:
// its update protocol and host requests, the envelope and LFO panels, axes and value texts,
// zoom and scroll, its undo history (audio steps on disk, checked against sox and
// libsndfile), the layer opacities and the grid colours, and selection by injected mouse
// input read back from the screen.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "audio/MMap.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "engine/PreviewChannel.h"
#include "engine/RenderFixture.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorWheel.h"
#include "gui/controls/WAVScope.h"
#include "gui/vcl/Application.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/ChildProcess.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"
#include "ui/sampleeditor/AudioEditorForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/AudioEditorFixture.h"

namespace kw {
namespace {

struct TUpdateLog {
  std::vector<int> Begun, Ended;
  void Begin(TObject*, TMEUpdate f) { Begun.push_back(f); }
  void End(TObject*, TMEUpdate f) { Ended.push_back(f); }
};

// A sample that reports its end.
struct TCountedSample : TWAVSample {
  explicit TCountedSample(int* freed) : Freed(freed) {}
  ~TCountedSample() override { ++*Freed; }
  int* Freed;
};

class AudioEditorFrame : public test::TAudioEditorFixture {
 protected:
  // A sox file: synth arguments after the name.
  static std::string Sox(const test::TTempDir& dir, const std::string& name, const std::vector<std::string>& synth) {
    const std::string file = dir.File(name);
    std::vector<std::string> args = {"-q", "-n", "-r", "44100", "-b", "16", "-c", "1", file, "synth"};
    args.insert(args.end(), synth.begin(), synth.end());
    return test::RunTool("sox", args) ? file : std::string();
  }
  static std::vector<float> Frames(const TWAVSample& s) {
    std::vector<float> v;
    for (int32_t i = 0; i < s.Length; ++i)
      for (int c = 0; c < s.Channels; ++c) v.push_back(s.GetValue(i, c));
    return v;
  }
};

// ---- protocol ----------------------------------------------------------------------------------

TEST_F(AudioEditorFrame, UpdatesMarkTheAudioAndRequestsNeedNoHost) {
  TUpdateLog log;
  Ed->OnBeginUpdate = MakeEvent<&TUpdateLog::Begin>(&log);
  Ed->OnEndUpdate = MakeEvent<&TUpdateLog::End>(&log);
  Ed->AudioModified = false;
  Ed->BeginUpdate(MEUpdate_Regions);
  Ed->EndUpdate(false);
  EXPECT_TRUE(Ed->AudioModified);
  EXPECT_EQ(log.Begun, std::vector<int>{1024});
  EXPECT_EQ(log.Ended, std::vector<int>{1024});
  EXPECT_EQ(Ed->UpdateDepth(), 0u);

  // Without a handler every request answers 0 and an untaken preview is freed.
  TMEnvEditor bare(Form);
  EXPECT_EQ(bare.Dispatch(4, 0, 0), 0);
  int freed = 0;
  bare.PreviewSample(new TCountedSample(&freed));
  EXPECT_EQ(freed, 1);
  // The window's handler takes it (answer 1) and keeps it until the next one.
  Ed->PreviewSample(new TCountedSample(&freed));
  EXPECT_EQ(freed, 1);
  Ed->PreviewSample(nullptr);
  EXPECT_EQ(freed, 2);
}

TEST_F(AudioEditorFrame, CurvesAndSamplesDecideKindPanelsAndScrollers) {
  TMEnvEditor frame(Form);
  frame.SetParent(Form);
  frame.SetBounds(0, 40, 600, 300);
  TMMap map;
  frame.SetEnvelope(&map);
  EXPECT_EQ(frame.EditKind, 2);
  EXPECT_FALSE(frame.EnvPanel->Visible());
  EXPECT_FALSE(frame.LFOPanel->Visible());
  TWAVSample sample(1, kSampleInt16, 1000, true);
  frame.SetSample(&sample);
  EXPECT_EQ(frame.EditKind, -1);
  EXPECT_TRUE(frame.TimeScroller->Visible());
  EXPECT_FALSE(frame.LevelScroller->Visible());
  THQWAVScope* scope = frame.Scope();
  ASSERT_NE(scope, nullptr);
  frame.SetSample(&sample);
  EXPECT_EQ(frame.Scope(), scope);
  frame.SetSample(nullptr);
}

// An owner of an envelope and an LFO: the frame attaches the one of its edit kind and tells it
// of every change.
struct TCurvePairOwner : TMEnvOwnerLink {
  TMEnvelope Envelope;
  TMLFO LFO;
  std::vector<TCustomMEnvelope*> Told;
  TCustomMEnvelope* EnvelopeCurve() override { return &Envelope; }
  TCustomMEnvelope* LFOCurve() override { return &LFO; }
  void CurveChanged(TCustomMEnvelope* curve) override { Told.push_back(curve); }
};

TEST_F(AudioEditorFrame, TheOwnerLinkGivesTheCurveOfTheEditKindAndHearsEveryChange) {
  TMEnvEditor frame(Form);
  frame.SetParent(Form);
  frame.SetBounds(0, 40, 600, 300);
  TCurvePairOwner owner;
  frame.SetEditKind(1);
  frame.SetEnvelopeOwner(&owner);
  EXPECT_EQ(frame.Envelope(), &owner.LFO);
  EXPECT_EQ(frame.EditKind, 1);
  EXPECT_EQ(frame.UndoCount(), 1);  // the history starts again
  frame.SetEditKind(0);
  EXPECT_EQ(frame.Envelope(), &owner.Envelope);
  frame.BeginUpdate(MEUpdate_Points);
  frame.BeginUpdate(MEUpdate_Tensions);
  frame.EndUpdate(false);
  frame.EndUpdate(false);
  EXPECT_EQ(owner.Told, (std::vector<TCustomMEnvelope*>{&owner.Envelope, &owner.Envelope}));
  // Let go: the frame keeps no link, and its changes reach nobody.
  frame.SetEnvelopeOwner(nullptr);
  frame.SetEnvelope(nullptr);
  frame.BeginUpdate(MEUpdate_Points);
  frame.EndUpdate(false);
  EXPECT_EQ(owner.Told.size(), 2u);
  EXPECT_EQ(frame.EnvelopeOwner(), nullptr);
}

// ---- axes ----------------------------------------------------------------------------------

// ---- curve panels -------------------------------------------------------------------------------

struct TFrameHints {
  std::vector<std::string> Texts;
  void Show(TObject*, const std::string& s) { Texts.push_back(s); }
};

// A frame of its own in the window, for an envelope or an LFO.
TMEnvEditor* CurveFrame(TAudioEditorForm* form, TFrameHints& hints) {
  auto* frame = new TMEnvEditor(form);
  frame->SetParent(form);
  frame->SetBounds(0, 40, 600, 340);
  frame->OnShowHint = MakeEvent<&TFrameHints::Show>(&hints);
  return frame;
}

void ClickControl(TControl* c) {
  const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
  headless::Click(p.X, p.Y);
}

TEST_F(AudioEditorFrame, AnADSRWheelPreviewsItsSectionWritesItsScaleAndSwitchesTheEnvelopeOn) {
  TFrameHints Hints;
  TMEnvEditor* Frame = CurveFrame(Form, Hints);
  TMEnvelope env;
  env.Reset();
  env.Enabled = 0;
  env.Recalculate();
  Frame->SetEnvelope(&env);
  Pump();
  ASSERT_TRUE(Frame->EnvPanel->Visible());
  EXPECT_FALSE(Frame->LFOPanel->Visible());
  EXPECT_EQ(Frame->EnvAttWheel->Value(), 128);
  EXPECT_FALSE(Frame->EnvEnableBtn->Down());

  TVectorWheel* w = Frame->EnvAttWheel;
  const TPoint p = w->ClientToScreen({w->Width() / 2, w->Height() / 2});
  headless::MouseMove(p.X, p.Y);
  Pump();
  headless::MouseButton(0, true);
  Pump();
  const int32_t section = Frame->ADSRSection;
  headless::MouseMove(p.X, p.Y - 40);
  Pump();
  headless::MouseButton(0, false);
  Pump();
  EXPECT_EQ(section, 0);
  EXPECT_EQ(Frame->ADSRSection, -1);
  const int32_t v = w->Value();
  EXPECT_NE(v, 128);
  EXPECT_EQ(env.Knobs[0], v);
  EXPECT_FLOAT_EQ(env.KnobScales[0], v / 128.0f);
  EXPECT_EQ(env.Enabled, -1);
  EXPECT_TRUE(Frame->EnvEnableBtn->Down());
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", v * 200.0 / 256);
  EXPECT_NE(std::find(Hints.Texts.begin(), Hints.Texts.end(), std::string(text)), Hints.Texts.end()) << text;

  // Switching the envelope on was the one undo step: undoing it switches it off again, and
  // the button follows.
  ClickControl(Frame->UndoBtn);
  Pump();
  EXPECT_EQ(env.Enabled, 0);
  EXPECT_FALSE(Frame->EnvEnableBtn->Down());
  EXPECT_EQ(Hints.Texts.back(), "^^Level 2/2^Undone change enabled");
}

TEST_F(AudioEditorFrame, TheLFOsTempoAndEnableButtonsChangeItsFlagsWithUndoSteps) {
  TFrameHints Hints;
  TMEnvEditor* Frame = CurveFrame(Form, Hints);
  TMLFO lfo;
  lfo.Reset();
  lfo.SyncFlags = kSyncUnipolar;
  lfo.Recalculate();
  Frame->SetEnvelope(&lfo);
  Pump();
  ASSERT_TRUE(Frame->LFOPanel->Visible());
  EXPECT_FALSE(Frame->EnvPanel->Visible());
  ASSERT_TRUE(Frame->LFOTempoBtn->Visible());
  ClickControl(Frame->LFOTempoBtn);
  Pump();
  // Tempo on, the bipolar-tension bit kept; undone, both as before.
  EXPECT_EQ(lfo.SyncFlags, kSyncTempo | kSyncUnipolar);
  EXPECT_TRUE(Frame->TempoBased);
  ClickControl(Frame->UndoBtn);
  Pump();
  EXPECT_EQ(lfo.SyncFlags, kSyncUnipolar);
  EXPECT_FALSE(Frame->LFOTempoBtn->Down());
  EXPECT_FALSE(Frame->TempoBased);
  EXPECT_EQ(Hints.Texts.back(), "^^Level 2/2^Undone change sync");
  // A new step takes the undone one's place.
  ClickControl(Frame->LFOEnableBtn);
  Pump();
  EXPECT_EQ(lfo.Enabled, 0);
  ClickControl(Frame->UndoBtn);
  Pump();
  EXPECT_EQ(lfo.Enabled, -1);
  EXPECT_TRUE(Frame->LFOEnableBtn->Down());
  EXPECT_EQ(Hints.Texts.back(), "^^Level 2/2^Undone change enabled");
}


TEST_F(AudioEditorFrame, TimeUnitsGridSpacingAndTexts) {
  TWAVSample& s = Form->Sample();
  s.SetLength(44100, true);
  s.SampleRate = 44100;
  s.Tempo = 120;
  s.TempoSync = true;
  Ed->RefreshMetrics();
  ASSERT_TRUE(Ed->TempoBased);
  EXPECT_DOUBLE_EQ(Ed->TimeToFrames(1), 22050);
  s.TempoSync = false;
  Ed->RefreshMetrics();
  ASSERT_FALSE(Ed->TempoBased);
  EXPECT_DOUBLE_EQ(Ed->TimeToFrames(1), 22050);  // 500 ms

  // A musical grid of 4-beat bars and quarter-beat steps, by pixels per beat.
  struct TGridCase {
    double PixelsPerBeat;
    double Step;  // beats
  } grids[] = {{12, 1}, {11, 2}, {0.5, 32}};
  for (const TGridCase& c : grids) {
    TMEAxis a;
    SetupAxisRecord(a, kAxisMusical, kGridOn, 4, 0.25, 11);
    a.BarSpan = 4;
    ComputeAxisGrid(a, c.PixelsPerBeat, 12, true);
    EXPECT_DOUBLE_EQ(a.GridStep, c.Step) << c.PixelsPerBeat;
  }
  TMEAxis strong;
  SetupAxisRecord(strong, kAxisMusical, kGridOn, 4, 0.25, 11);
  strong.BarSpan = 4;
  ComputeAxisGrid(strong, 128, 12, true);
  EXPECT_EQ(strong.BeatStrength, 64);
  EXPECT_EQ(strong.BarStrength, 80);

  EXPECT_EQ(FormatBarBeatTick(4.5, 4, false), "002:01:048");
  EXPECT_EQ(FormatBarBeatTick(4.5, 4, true), "001:00:048");
  // Values outside the content read as its ends.
  Ed->SetTimeFormat(0);
  EXPECT_EQ(Ed->FormatValue(0, false, -1), "0");
  Ed->LevelAxis.ValueFormat = 0;
  EXPECT_EQ(Ed->FormatValue(1, false, 1.5), "100%");
  Ed->LevelAxis.ValueFormat = 6;
  EXPECT_EQ(Ed->FormatValue(1, false, 0.25), "-6.02dB  0.50");
  Ed->LevelAxis.ValueFormat = 8;
  Ed->Bipolar = true;
  EXPECT_EQ(Ed->FormatValue(1, false, 0.75), "50% right");
  Ed->Bipolar = false;

  // "Auto" follows the tempo: out of range minutes:seconds, 120 bar:beat:tick.
  struct TAutoCase {
    double Tempo;
    int32_t Format;
  } autos[] = {{9.5, 10}, {120, 11}};
  for (const TAutoCase& c : autos) {
    s.Tempo = c.Tempo;
    s.TempoSync = true;
    Ed->SetTimeFormat(-1);
    EXPECT_EQ(Ed->TimeAxis.ValueFormat, c.Format) << c.Tempo;
  }
}

TEST_F(AudioEditorFrame, RegionSnapReachesTwelvePixels) {
  TWAVSample& s = Form->Sample();
  s.SetLength(44100, true);
  s.AddRegion("a", 22050, 30000);
  Ed->RefreshMetrics();
  Ed->ZoomAll();
  const double edge = Ed->FramesToTime(22050);
  const double px = Ed->TimePerPixel;
  EXPECT_DOUBLE_EQ(Ed->SnapToRegions(edge + 12 * px, -2), edge);
  EXPECT_DOUBLE_EQ(Ed->SnapToRegions(edge + 13 * px, -2), edge + 13 * px);
}

// ---- view ------------------------------------------------------------------------------------

TEST_F(AudioEditorFrame, ZoomDragsCommandsScrollsAndScrollerHeight) {
  TWAVSample& s = Form->Sample();
  s.SetLength(441000, true);
  Ed->RefreshMetrics();
  Ed->ZoomAll();
  Ed->ZoomTime(1, 9);
  const double span = Ed->TimeScroller->SelLength();
  ASSERT_NEAR(span, 8, 1e-9);
  // Shift and a double click start the zoom drag; 100 px up halves the span.
  Ed->ViewMouseDown(TMouseButton::mbLeft, ssShift | ssDouble | ssLeft, 300, 200);
  EXPECT_EQ(Ed->DragState, 12);
  Ed->ViewMouseMove(ssShift | ssLeft, 300, 100);
  Ed->ViewMouseUp(TMouseButton::mbLeft, 0, 300, 100);
  EXPECT_NEAR(Ed->TimeScroller->SelLength(), span / 2, 1e-9);

  const double before = Ed->TimeScroller->SelLength();
  for (int i = 0; i < 3; ++i) Ed->ZoomCommand(0);
  EXPECT_LT(Ed->TimeScroller->SelLength(), before * 0.7);
  for (int i = 0; i < 3; ++i) Ed->ZoomCommand(1);
  EXPECT_NEAR(Ed->TimeScroller->SelLength(), before, before * 1e-9);

  // A scroll without a zoom change moves the picture and paints only the strip.
  Pump();
  Ed->EnvVisual->Repaint();
  const int64_t full = Ed->FullPaints, scrolls = Ed->ScrollPaints;
  Ed->TimeScroller->ScrollTo(0, Ed->TimeScroller->Position() + 20 * Ed->TimePerPixel);
  Ed->EnvVisual->Repaint();
  EXPECT_EQ(Ed->FullPaints, full);
  EXPECT_EQ(Ed->ScrollPaints, scrolls + 1);

  EXPECT_EQ(AudioScrollerHeight(400, 1.0f), 31);
  EXPECT_EQ(AudioScrollerHeight(600, 1.5f), 45);
}

// ---- undo ------------------------------------------------------------------------------------

TEST_F(AudioEditorFrame, TheHistoryKeepsTwentyStepsAndWalksBothWays) {
  TWAVSample& s = Form->Sample();
  s.SetLength(100, true);
  Ed->RefreshMetrics();
  for (int i = 0; i < 21; ++i) Ed->SaveAudioUndo("step " + std::to_string(i), 0);
  EXPECT_EQ(Ed->UndoCount(), 20);
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "step 20");
  EXPECT_EQ(Ed->UndoItemAt(19)->Description, "step 1");

  // Equal selections make one step; an undo followed by a command drops the undone step.
  Ed->ResetUndo();
  Ed->SetSelection(0.1, 0.2);
  Ed->SaveUndo("select", kUndoView);
  Ed->SaveUndo("select", kUndoView);
  EXPECT_EQ(Ed->UndoCount(), 2);
  Ed->SaveAudioUndo("cut", 0);
  Ed->Undo();
  EXPECT_EQ(Ed->UndoPosition(), 1);
  Ed->SaveAudioUndo("fade", 0);
  EXPECT_EQ(Ed->UndoCount(), 3);
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "fade");
  EXPECT_EQ(Ed->UndoItemAt(1)->Description, "select");

  // A curve attached: only the reset marker, nothing to undo.
  TMEnvEditor frame(Form);
  TMEnvelope env;
  frame.SetEnvelope(&env);
  bool enabled = true;
  EXPECT_EQ(frame.UndoMenuCaption(enabled), "&Undo");
  EXPECT_FALSE(enabled);
  frame.Undo();
  EXPECT_EQ(frame.UndoText, "Nothing to undo");
}

TEST_F(AudioEditorFrame, LargeSampleUndoStopsAboveSixteenMebibytes) {
  TWAVSample& s = Form->Sample();
  s.SetFormatInfo(2, kSampleInt16);  // 4 bytes a frame
  struct TCase {
    int32_t Frames;
    int32_t Count;  // entries after one audio step on a fresh history
  } cases[] = {{16777216 / 4, 2}, {16777216 / 4 + 1, 1}};
  Ed->NoAudioUndo = true;
  for (const TCase& c : cases) {
    s.SetLength(c.Frames, true);
    Ed->RefreshMetrics();
    Ed->ResetUndo();
    Ed->SaveAudioUndo("amp", 0);
    EXPECT_EQ(Ed->UndoCount(), c.Count) << c.Frames;
  }
}

TEST_F(AudioEditorFrame, LoadsUndoBitForBitThroughAFileSndfileReads) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string a = Sox(dir, "a.wav", {"0.3", "sine", "440"});
  const std::string b = Sox(dir, "b.wav", {"0.2", "square", "100"});
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  ASSERT_TRUE(Form->OpenFile(a));
  EXPECT_EQ(Form->Caption(), "Audio editor - a");
  const std::vector<float> first = Frames(Form->Sample());
  for (int i = 0; i < 4; ++i) Ed->SaveUndo("select", kUndoView | kUndoNoStop), Ed->SetSelection(0.01 * (i + 1), 0.1);
  ASSERT_TRUE(Form->OpenFile(b));
  ASSERT_EQ(Ed->UndoCount(), 7);
  // The newest step's audio file holds a's frames as libsndfile reads them.
  const std::string undoFile = Ed->UndoItemAt(0)->AudioFile(0);
  SF_INFO info{};
  SNDFILE* f = sf_open(undoFile.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.frames, int64_t(first.size()));
  std::string out;
  ASSERT_TRUE(test::RunToolOutput("sndfile-info", {undoFile}, out));
  EXPECT_NE(out.find("Sample Rate : 44100"), std::string::npos) << out;

  // Ctrl+Z on the window.
  std::string hint;
  struct THintLog {
    std::string* Text;
    void Show(TObject*, const std::string& t) { *Text = t; }
  } hints{&hint};
  Ed->OnShowHint = MakeEvent<&THintLog::Show>(&hints);
  Form->SetFocus();
  headless::Key(0x11, true);
  headless::KeyPress('Z');
  headless::Key(0x11, false);
  Pump();
  EXPECT_EQ(Frames(Form->Sample()), first);
  EXPECT_EQ(hint, "^^Level 2/7^Undone load b");
  bool enabled = false;
  EXPECT_EQ(Ed->UndoMenuCaption(enabled), "&Redo load b");
  EXPECT_TRUE(enabled);
  // Undo again redoes it: b's frames are back.
  Ed->Undo();
  EXPECT_EQ(Form->Sample().Length, int32_t(0.2 * 44100));
}

TEST_F(AudioEditorFrame, AnUndoFileThatCannotBeWrittenKeepsTheStepsAudio) {
  test::TTempDir dir;
  const std::string a = dir.File("a.wav"), b = dir.File("b.wav");
  for (const std::string& file : {a, b}) {
    TWAVSample s(1, kSampleInt16, file == a ? 13230 : 4410, true);
    for (int32_t i = 0; i < s.Length; ++i) s.SetValue(i, 0, file == a ? float(i % 200) / 400 : -0.25f);
    ASSERT_TRUE(SaveWAVToFile(s, file));
  }
  ASSERT_TRUE(Form->OpenFile(a));
  const std::vector<float> first = Frames(Form->Sample());
  ASSERT_FALSE(Ed->TempFolder.empty());
  {
    // The undo folder is there but its files stop at 4 kB (the file-size limit holds even for
    // the superuser): loading b cannot write a's frames out.
    rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = kept;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool loaded = Form->OpenFile(b);
    setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, signal);
    ASSERT_TRUE(loaded);
  }
  EXPECT_TRUE(Ed->UndoItemAt(0)->BaseName.empty()) << "no file left behind for the step";
  EXPECT_EQ(Form->Caption(), "Audio editor - b");
  // Ctrl+Z on the window brings a's frames back from memory.
  Keys({VK_CONTROL}, 'Z');
  EXPECT_EQ(Frames(Form->Sample()), first);
  Keys({VK_CONTROL}, 'Z');  // and again: b is back
  EXPECT_EQ(Form->Sample().Length, 4410);
}

TEST_F(AudioEditorFrame, AnUnreadableUndoFileKeepsTheAudioAndSaysSo) {
  TWAVSample& s = Form->Sample();
  s.SetLength(100, true);
  s.SetValue(5, 0, 0.5f);
  Ed->RefreshMetrics();
  Ed->SaveAudioUndo("amp", 0);
  s.SetValue(5, 0, 0.25f);
  const std::string file = Ed->UndoItemAt(0)->AudioFile(0);
  ASSERT_FALSE(file.empty());
  std::remove(file.c_str());
  Ed->Undo();
  EXPECT_FLOAT_EQ(s.GetValue(5, 0), 0.25f);
  EXPECT_EQ(Ed->UndoPosition(), 0);
  EXPECT_EQ(Ed->UndoText, "Could not restore amp");

  // Without a folder for its file the step keeps the audio in memory.
  Ed->TempFolder.clear();
  Ed->SaveAudioUndo("amp", 0);
  EXPECT_TRUE(Ed->UndoItemAt(0)->BaseName.empty());
  s.SetValue(5, 0, 0.75f);
  Ed->Undo();
  EXPECT_FLOAT_EQ(s.GetValue(5, 0), 0.25f);
}

// ---- paint -----------------------------------------------------------------------------------

TEST_F(AudioEditorFrame, LayerOpacitiesFollowTheZoom) {
  struct TCase {
    double Fpp;
    int32_t Mode;
    bool Dual;
    int32_t Spectrum, Waveform, Smooth;
  } cases[] = {
      {2, 1, true, 0, 256, 0},      // dual view zoomed in: the spectrum is gone
      {0.35, 0, false, 0, 256, 128},  // the smooth line at half
      {8, 0, false, 0, 256, 0},
      {1, 1, false, 256, 0, 0},
  };
  for (const TCase& c : cases) {
    const TMELayers l = EditorLayerOpacities(c.Fpp, c.Mode, c.Dual, false, false);
    EXPECT_EQ(l.Spectrum, c.Spectrum) << c.Fpp;
    EXPECT_EQ(l.Waveform, c.Waveform) << c.Fpp;
    EXPECT_EQ(l.Smooth, c.Smooth) << c.Fpp;
  }
}

TEST_F(AudioEditorFrame, BarLinesAreFiftyTwoBrighterWithoutInvertGrid) {
  TWAVSample& s = Form->Sample();
  s.SetLength(441000, true);
  s.Tempo = 120;
  s.TempoSync = true;
  Ed->SetViewSetting("InvGrid", false);
  Ed->RefreshMetrics();
  Ed->SetTimeFormat(2);
  Ed->ZoomTime(0, 16);  // four bars
  TDIB dib;
  dib.SetSizeAndDepth(Ed->EnvVisual->Width(), Ed->EnvVisual->Height(), 32);
  Ed->PaintView(dib);
  const int64_t x = Ed->TimeToX(8);  // a bar line
  const uint32_t back = dib.GetPixelColor(int32_t(x) + 5, 2), line = dib.GetPixelColor(int32_t(x), 2);
  for (int shift : {0, 8, 16}) EXPECT_EQ(int((line >> shift) & 0xFF) - int((back >> shift) & 0xFF), 52) << shift;
}

TEST_F(AudioEditorFrame, TheBackgroundGradientLightensTheTopAndDarkensTheBottomOrMiddle) {
  TWAVSample& s = Form->Sample();
  s.SetLength(44100, true);  // silence: the wave is one line on the centre row
  Ed->RefreshMetrics();
  // Row i of b rows: 18 / c x ((c + 1) ^ ((b - i) / (b - 1)) - 1) - 11, mirrored when bipolar.
  auto expected = [](int32_t h, int32_t y, double c, bool bipolar) {
    const int32_t b = bipolar ? (h + 1) / 2 : h;
    const int32_t i = bipolar && y >= b ? h - 1 - y : y;
    return 18 / c * (std::pow(c + 1, double(b - i) / std::max(b - 1, 1)) - 1) - 11;
  };
  auto paint = [&](int32_t h, bool gradient) {
    Ed->SetViewSetting("ViewGradient", gradient);
    auto dib = std::make_unique<TDIB>();
    dib->SetSizeAndDepth(Ed->EnvVisual->Width(), h, 32);
    Ed->PaintView(*dib);
    return dib;
  };
  // Mean change of a row's red, green and blue between the plain and the gradient picture.
  auto rowShift = [](TDIB& plain, TDIB& shaded, int32_t y) {
    double sum = 0;
    for (int32_t x = 0; x < plain.GetWidth(); ++x)
      for (int shift : {0, 8, 16})
        sum += int((shaded.GetPixelColor(x, y) >> shift) & 0xFF) - int((plain.GetPixelColor(x, y) >> shift) & 0xFF);
    return sum / (3.0 * plain.GetWidth());
  };
  struct TCase {
    int32_t Height;
    bool Bipolar, Frozen, Disabled;
    double C;
  } cases[] = {
      {300, false, false, false, 1.5}, {97, false, false, false, 1.5}, {2, false, false, false, 1.5},
      {301, true, false, false, 1.5},  {300, true, false, false, 1.5}, {300, false, true, false, 4},
      {300, false, false, true, 4},    {3, true, true, false, 4},
  };
  for (const TCase& c : cases) {
    Ed->Bipolar = c.Bipolar;
    Ed->Frozen = c.Frozen;
    Ed->SetEnabled(!c.Disabled);
    auto plain = paint(c.Height, false), shaded = paint(c.Height, true);
    ASSERT_EQ(int32_t(Ed->GradientRows.size()), c.Height) << c.Height;
    for (int32_t y = 0; y < c.Height; ++y)
      ASSERT_NEAR(Ed->GradientRows[size_t(y)], expected(c.Height, y, c.C, c.Bipolar), 1e-4) << c.Height << " " << y;
    const int32_t h = c.Height;
    if (h < 50) continue;
    EXPECT_NEAR(Ed->GradientRows[0], 7, 0.35);
    if (c.Bipolar) EXPECT_NEAR(Ed->GradientRows[size_t(h - 1)], 7, 0.35);
    EXPECT_NEAR(Ed->GradientRows[size_t(c.Bipolar ? h / 2 : h - 1)], -11, 0.15);
    // On the painted view the dither averages out to the row's offset (the rows next to the
    // wave's centre line left out).
    const int32_t dark = c.Bipolar ? (h + 1) / 2 - 4 : h - 1;
    EXPECT_NEAR(rowShift(*plain, *shaded, 0), Ed->GradientRows[0], 0.3) << h;
    EXPECT_NEAR(rowShift(*plain, *shaded, dark), expected(h, dark, c.C, c.Bipolar), 0.3) << h;
    EXPECT_LT(rowShift(*plain, *shaded, dark), -10.4) << h;
    if (c.Bipolar) EXPECT_NEAR(rowShift(*plain, *shaded, h - 1), Ed->GradientRows[0], 0.3) << h;
  }
  Ed->SetEnabled(true);
  // One row high: no table and nothing added.
  auto plain = paint(1, false), shaded = paint(1, true);
  EXPECT_TRUE(Ed->GradientRows.empty());
  EXPECT_EQ(rowShift(*plain, *shaded, 0), 0);
}

// ---- the window by mouse ---------------------------------------------------------------------

TEST_F(AudioEditorFrame, ADragSelectsOnScreenAndCtrlZTakesItBack) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  const std::string sine = Sox(dir, "sine.wav", {"1", "sine", "1000", "vol", "0.5"});
  ASSERT_TRUE(Form->OpenFile(sine));
  EXPECT_EQ(Form->Caption(), "Audio editor - sine");
  Pump();
  TQuickPaintBox* view = Ed->EnvVisual;
  // Above the wave, between two grid lines; then the centre row.
  const int64_t gx = (Ed->TimeToX(0.2) + Ed->TimeToX(0.4)) / 2;
  const TPoint above = view->ClientToScreen({int32_t(gx), int32_t(Ed->LevelToY(0.5 + 0.375))});
  const TPoint centre = view->ClientToScreen({int32_t(gx), int32_t(Ed->LevelToY(0.5))});
  EXPECT_EQ(headless::ScreenPixel(above.X, above.Y) & 0xFFFFFF, 0x35374Du);  // (53, 55, 77)
  EXPECT_EQ(headless::ScreenPixel(centre.X, centre.Y) & 0xFFFFFF, 0xD2D4EAu);
  const TPoint a = view->ClientToScreen({10, 20}), b = view->ClientToScreen({view->Width() - 10, 20});
  headless::MouseMove(a.X, a.Y);
  headless::MouseButton(0, true);
  headless::MouseMove((a.X + b.X) / 2, a.Y);
  headless::MouseMove(b.X, b.Y);
  headless::MouseButton(0, false);
  Pump();
  EXPECT_GT(Ed->SelEnd, Ed->SelStart);
  EXPECT_EQ(headless::ScreenPixel(above.X, above.Y) & 0xFFFFFF, 0x25277Du);  // (37, 39, 125)
  Ed->Undo();
  Pump();
  EXPECT_EQ(Ed->SelStart, -1);
  EXPECT_EQ(headless::ScreenPixel(above.X, above.Y) & 0xFFFFFF, 0x35374Du);
}

// The window's playback heard: the mixer renders what the preview channel plays.
class AudioEditorPlayback : public test::TAudioEditorFixture {
 protected:
  struct TEngine : test::RenderFixture {
    void TestBody() override {}
    using RenderFixture::SetUp;
    using RenderFixture::TearDown;
    using RenderFixture::Render;
    using RenderFixture::Out;
  };
  void SetUp() override {
    TAudioEditorFixture::SetUp();
    Engine.SetUp();
  }
  void TearDown() override {
    ResetPreviewChannel();
    Engine.TearDown();
    TAudioEditorFixture::TearDown();
  }
  // The peak level of the next frames the master renders.
  static float Heard(int32_t frames) {
    float peak = 0;
    for (int32_t done = 0; done < frames; done += 512) {
      TEngine::Render(512);
      for (float v : TEngine::Out) peak = std::max(peak, std::fabs(v));
    }
    return peak;
  }
  TEngine Engine;
};

TEST_F(AudioEditorPlayback, PlayLoopAndStopAreHeardThroughThePreviewChannel) {
  // Half a second of a steady level, the middle tenth a region.
  TWAVSample& s = Form->Sample();
  s.SetLength(22050, true);
  for (int32_t i = 0; i < s.Length; ++i) s.SetValue(i, 0, 0.5f);
  s.AddRegion("r", 9000, 11204);
  Ed->RefreshMetrics();
  Ed->BeginUpdate(MEUpdate_Selection);
  Ed->SetSelection(Ed->FramesToTime(4410), Ed->FramesToTime(8820));
  Ed->EndUpdate(false);
  struct TCase {
    int32_t Id, Index;
    intptr_t Value;
    int32_t Frames;  // of the preview's copy; 0: nothing plays
  } cases[] = {
      {0, 0, 1, 4410},    // the selection
      {8, 0, 1, 2205},    // the region
      {8, 5, 1, 0},       // no such region
      {0, 0, 0, 0},       // value 0 stops
  };
  for (const TCase& c : cases) {
    Ed->Dispatch(3, 0, 0);
    Heard(2048);
    Ed->Dispatch(c.Id, c.Index, c.Value);
    EXPECT_EQ(PreviewChannel().Sample->Length, c.Frames) << c.Id << " " << c.Index;
    if (c.Frames > 0) {
      EXPECT_GT(Heard(c.Frames / 2), 0.05f) << c.Id;
      Heard(c.Frames);
      EXPECT_EQ(Heard(4096), 0.0f) << c.Id;  // once: silent after its end
    } else {
      EXPECT_EQ(Heard(4096), 0.0f) << c.Id;
    }
  }
  // Looped, the selection sounds long past its end until the stop.
  Ed->Dispatch(0, 0, 1);
  Ed->Dispatch(1, 0, 1);
  EXPECT_TRUE(PreviewChannel().Sample->LoopOn);
  Heard(4410 * 3);
  EXPECT_GT(Heard(2048), 0.05f);
  Ed->Dispatch(3, 0, 0);
  Heard(1024);
  EXPECT_EQ(Heard(4096), 0.0f);
}

TEST_F(AudioEditorFrame, ClosingOverModifiedAudioAsksFirst) {
  test::TScriptedMsgBox box;
  box.Answers = {IDCANCEL};
  Form->Sample().SetLength(100, true);
  Ed->BeginUpdate(MEUpdate_Waveform);
  Ed->EndUpdate(false);
  EXPECT_FALSE(Form->CloseQuery());
  ASSERT_EQ(box.Shown.size(), 1u);
  box.Answers = {IDNO};
  EXPECT_TRUE(Form->CloseQuery());
}

}  // namespace
}  // namespace kw
