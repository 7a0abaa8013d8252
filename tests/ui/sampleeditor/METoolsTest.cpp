// The sample editor's tool dialogs opened from the audio editor window's keys and options menu
// and driven by scripted steps in their modal loop: the shared button row and window place,
// live tools that restore on cancel, previews handed to the host, the properties dialog's
// fields, the amp tool against sox and the loop tuner on a sox sine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "platform/WinHeadless.h"
#include "platform/WinTypes.h"
#include "support/ChildProcess.h"
#include "ui/sampleeditor/AudioEditorFixture.h"
#include "ui/sampleeditor/tools/MEAmpToolForm.h"
#include "ui/sampleeditor/tools/MEBlurToolForm.h"
#include "ui/sampleeditor/tools/MELoopToolForm.h"
#include "ui/sampleeditor/tools/MEReverbToolForm.h"
#include "support/ForeignTools.h"
#include "ui/sampleeditor/tools/MEWAVPropForm.h"

namespace kw {
namespace {

// Virtual key code of Ctrl. Passed to Keys as the held key, with 'L' for the loop tuner and 'R'
// for the reverb.
constexpr uint32_t kVkCtrl = 0x11;

// Passes the frame's requests on to the window and keeps the previews it was handed.
struct TDispatchLog {
  // The handler the window had before the log was put in. It still gets each request, so the
  // window works as usual while being watched.
  TOnMEDispatcher Next;
  // Request ids in order of arrival, so a test can compare positions and show that a stop (3) came
  // before a preview (9).
  std::vector<int32_t> Ids;
  // Length in frames of each sample that came with id 9. A 9 with a null value adds nothing here,
  // so this counts real previews while Ids holds both kinds.
  std::vector<int32_t> PreviewLengths;
  void Dispatch(TObject* sender, int32_t id, int32_t index, intptr_t value, int32_t& answer) {
    Ids.push_back(id);
    // The value carries the sample's address as an integer. Its length is copied at once and the
    // pointer is not kept, so nothing here depends on how long the preview sample lives.
    if (id == 9 && value) PreviewLengths.push_back(reinterpret_cast<TWAVSample*>(value)->Length);
    if (Next) Next(sender, id, index, value, answer);
  }
};

class SampleEditorTools : public test::TAudioEditorFixture {
 protected:
  // The base runs first because Ed is used right after it. The old handler must be saved before it
  // is replaced: otherwise Next would lead back to the log and Dispatch would call itself without
  // end.
  void SetUp() override {
    TAudioEditorFixture::SetUp();
    Log.Next = Ed->OnDispatcher;
    Ed->OnDispatcher = MakeEvent<&TDispatchLog::Dispatch>(&Log);
  }
  void TearDown() override {
    // A place or wheel value stored by one test would otherwise be the opening state of the same
    // dialog in the next. This runs before the base TearDown, while the fixture is still up.
    if (SettingsStore) SettingsStore->EraseSection("Articulator\\Tools");
    for (const char* f : {"MEAmpToolForm", "MELoopToolForm", "MEWAVPropForm"})
      if (SettingsStore) SettingsStore->EraseSection(std::string("Articulator\\Tools\\") + f);
    TAudioEditorFixture::TearDown();
  }
  // Generates a test file with the given sox effects. Output is 32-bit float, so comparisons down
  // to 1e-6 are not swamped by integer rounding.
  std::string Sox(const std::string& name, int channels, const std::vector<std::string>& effects) {
    return SoxFile(name, {"-b", "32", "-e", "floating-point", "-c", std::to_string(channels)}, effects);
  }
  // Runs sox over an existing file to make a reference. The effects go after the output name,
  // where sox expects them. Returns an empty path when sox fails, so the caller's load assertion
  // is what reports it.
  std::string SoxOf(const std::string& in, const std::string& name, const std::vector<std::string>& effects) {
    const std::string file = Dir.File(name);
    std::vector<std::string> args = {"-q", in, "-b", "32", "-e", "floating-point", file};
    args.insert(args.end(), effects.begin(), effects.end());
    return test::RunTool("sox", args) ? file : std::string();
  }
  // Replaces the sample's data with interleaved values: 2000 values on 2 channels make 1000
  // frames. The number of values must be a multiple of the channels, or the copy would run past
  // the whole frames allotted. The format is set before the length so that the frames are sized as
  // floats, and the editor is refreshed last because the data changed behind its back.
  void SetFrames(int channels, const std::vector<float>& values) {
    TWAVSample& s = Form->Sample();
    s.SetFormatInfo(uint8_t(channels), kSampleFloat32);
    s.SetLength(int32_t(values.size() / channels), true);
    std::memcpy(s.Data, values.data(), values.size() * sizeof(float));
    Ed->RefreshMetrics();
  }
  // Both frames are included, so the end time is that of the frame after the last: (0, 99) selects
  // 100 frames. The sum is done in double so that the largest int32 cannot overflow.
  void SelectFrames(int32_t first, int32_t last) {
    Ed->SetSelection(Ed->FramesToTime(first), Ed->FramesToTime(double(last) + 1));
  }
  // Steps run in the dialog's modal loop, then whatever is still open is cancelled so that a
  // failing case does not hang; the dialog is opened by the action.
  static void InDialog(const std::vector<std::function<void()>>& steps, const std::function<void()>& open) {
    // The steps must be queued before the dialog opens, because open() does not return until the
    // modal loop has ended. Clearing first drops anything an earlier case left behind.
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    // Queued last, so it does nothing when a step has already closed the dialog. Tests that just
    // look at the dialog rely on it and end as a cancel.
    headless::Script([] {
      if (ActiveToolForm) ActiveToolForm->ModalResult = mrCancel;
    });
    open();
    EXPECT_EQ(ActiveToolForm, nullptr);
    // If the dialog never opened, its steps are still queued; dropped here, they cannot fire in
    // the next one.
    headless::ClearScript();
  }
  void OpenAmp(const std::vector<std::function<void()>>& steps) {
    InDialog(steps, [this] { Ed->AmpMenu->Click(); });
  }
  // Clicks the control's centre in screen coordinates, so the press takes the mouse route instead
  // of calling the button's handler directly.
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  template <class T>
  static T* Tool() {
    // Null when no tool dialog is open or it is of another type. The steps use the result
    // unchecked, so they must run while the expected dialog is up.
    return dynamic_cast<T*>(ActiveToolForm);
  }
  // Copies the raw data, so a snapshot stays as it was while a tool rewrites the sample, and two
  // states can be compared bit for bit.
  static std::vector<uint8_t> Bytes(const TWAVSample& s) {
    return std::vector<uint8_t>(s.Data, s.Data + s.GetDataSize());
  }
  static double LargestDifference(const TWAVSample& a, const TWAVSample& b) {
    // A different shape returns a value far above the tolerance in use, so a wrong length or
    // channel count fails like a wrong value and no frame outside either sample is read.
    if (a.Length != b.Length || a.Channels != b.Channels) return 1e9;
    double d = 0;
    for (int32_t i = 0; i < a.Length; ++i)
      for (int c = 0; c < a.Channels; ++c) d = std::max(d, double(std::fabs(a.GetValue(i, c) - b.GetValue(i, c))));
    return d;
  }
  // The window's handler holds this object's address, so it has to stay alive until the base
  // TearDown has run; as a member of the fixture it does.
  TDispatchLog Log;
};

TEST_F(SampleEditorTools, TheButtonRowStandsResetLeftThenPreviewThenAcceptRightmost) {
  SetFrames(1, std::vector<float>(4410, 0.25f));
  TRect ok{}, prev{}, reset{};
  int32_t width = 0;
  OpenAmp({[&] {
    auto* f = ActiveToolForm;
    // The bounds are copied while the dialog is open, since ActiveToolForm is null once OpenAmp
    // has returned.
    ok = f->OkBtn->BoundsRect(), prev = f->PrevBtn->BoundsRect(), reset = f->ResetBtn->BoundsRect();
    width = f->ClientWidth();
  }});
  // For whole pixels this means OK may start exactly where Preview ends, while the next check
  // demands a gap between Preview and Reset.
  EXPECT_GT(ok.Left, prev.Right - 1);
  EXPECT_GT(prev.Left, reset.Right);
  EXPECT_GT(ok.Right, width - 30);
  EXPECT_LT(reset.Left, 30);
  EXPECT_EQ(ok.Top, prev.Top);
  EXPECT_EQ(ok.Top, reset.Top);
}

TEST_F(SampleEditorTools, EscapeKeepsTheNewPlaceButNotTheValuesAndAResizeAddsTheSize) {
  SetFrames(1, std::vector<float>(4410, 0.25f));
  const std::string section = "Articulator\\Tools\\MEAmpToolForm";
  const int32_t steps = Ed->UndoCount();
  TPoint moved{};
  OpenAmp({[&] {
             auto* f = ActiveToolForm;
             moved = {f->Left() + 40, f->Top() + 25};
             f->SetBounds(moved.X, moved.Y, f->Width(), f->Height());
             // A changed wheel that must not be stored: the first run ends with Escape, and the
             // second run then has to open at 256, not 100.
             Tool<TMEAmpToolForm>()->VolWheel->SetValue(100, true);
           },
           [] { headless::KeyPress(VK_ESCAPE); }});
  EXPECT_EQ(SettingsStore->ReadInteger(section, "Left", -1), moved.X);
  EXPECT_EQ(SettingsStore->ReadInteger(section, "Top", -1), moved.Y);
  EXPECT_EQ(SettingsStore->ReadInteger(section, "State", -1), 0);
  // The default of -1 comes back when the key is missing, so this proves that a mere move writes
  // no size.
  EXPECT_EQ(SettingsStore->ReadInteger(section, "Width", -1), -1);
  EXPECT_EQ(SettingsStore->ReadInteger(section, "Height", -1), -1);
  EXPECT_EQ(SettingsStore->ReadInteger(section, "VolWheel", -1), -1);
  EXPECT_EQ(Ed->UndoCount(), steps);

  TPoint at{};
  int32_t vol = 0;
  OpenAmp({[&] {
             auto* f = ActiveToolForm;
             at = {f->Left(), f->Top()};
             vol = Tool<TMEAmpToolForm>()->VolWheel->Value();
             // The limits are widened before SetBounds so that they cannot hold back the growth of
             // 30 by 20.
             f->SetMinMax({0, 0, 4000, 4000});
             f->SetBounds(f->Left(), f->Top(), f->Width() + 30, f->Height() + 20);
             Tool<TMEAmpToolForm>()->VolWheel->SetValue(300, true);
           },
           [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(at.X, moved.X);
  EXPECT_EQ(at.Y, moved.Y);
  EXPECT_EQ(vol, 256);
  EXPECT_GT(SettingsStore->ReadInteger(section, "Width", -1), 0);
  EXPECT_GT(SettingsStore->ReadInteger(section, "Height", -1), 0);
  EXPECT_EQ(SettingsStore->ReadInteger(section, "VolWheel", -1), 300);
  // Enter accepted: one undo step, the data amplified.
  EXPECT_EQ(Ed->UndoCount(), steps + 1);
  // The mono sample held 0.25 throughout, so one frame away from the edges is enough to show the
  // gain that was applied.
  EXPECT_NEAR(Form->Sample().GetValue(2000, 0), 0.25 * TMEAmpToolForm::SliderGain(300), 1e-6);
}

TEST_F(SampleEditorTools, PreviewHandsTheHostAtMostTheFirstFiveSecondsOfTheSelection) {
  SetFrames(1, std::vector<float>(44100 * 8, 0.25f));
  // The selection covers 307701 frames, nearly 7 seconds, so the limit of 5 seconds, or 220500
  // frames, has to cut it.
  SelectFrames(1000, 44100 * 7);
  const int32_t steps = Ed->UndoCount();
  // No closing step is given: InDialog's final cancel shuts the dialog, which is what sends the
  // last request checked below.
  OpenAmp({[] { ClickOn(ActiveToolForm->PrevBtn); }});
  ASSERT_EQ(Log.PreviewLengths.size(), 1u);
  EXPECT_EQ(Log.PreviewLengths[0], 5 * 44100);
  // Stopped before, and told that no preview plays any more when it closed.
  const auto stop = std::find(Log.Ids.begin(), Log.Ids.end(), 3);
  ASSERT_NE(stop, Log.Ids.end());
  EXPECT_LT(stop - Log.Ids.begin(), std::find(Log.Ids.begin(), Log.Ids.end(), 9) - Log.Ids.begin());
  // One preview length was logged, yet the last id is 9 again: the closing request is the one with
  // a null value.
  EXPECT_EQ(Log.Ids.back(), 9);
  EXPECT_EQ(Ed->UndoCount(), steps);
  EXPECT_FLOAT_EQ(Form->Sample().GetValue(3000, 0), 0.25f);
}

TEST_F(SampleEditorTools, ALiveToolCancelledLeavesTheDataByteIdenticalAndAcceptedSavesOneStep) {
  std::vector<float> v(44100 * 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.5 * std::sin(i * 0.0627));
  SetFrames(1, v);
  Form->Sample().SetLoop(20000, 70000);
  const std::vector<uint8_t> before = Bytes(Form->Sample());
  const int32_t steps = Ed->UndoCount();
  // Calls the timer's handler directly, so each wheel change reaches the data without waiting for
  // real time to pass. Running it after each wheel also makes the second update work on data
  // already changed by the first.
  const auto turn = [] {
    auto* t = Tool<TMELoopToolForm>();
    t->CFWheel->SetValue(4000, true);
    t->UpdateTimerTimer(nullptr);
    t->BlurOrderWheel->SetValue(4, true);
    t->UpdateTimerTimer(nullptr);
  };
  // Looked at while the dialog is open. Without it the restore check would also pass for a tool
  // that had never touched the data.
  bool changed = false;
  InDialog({turn, [&] { changed = Bytes(Form->Sample()) != before; }, [] { headless::KeyPress(VK_ESCAPE); }},
           [this] { Keys({kVkCtrl}, 'L'); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(Bytes(Form->Sample()), before);
  EXPECT_EQ(Form->Sample().Loop.RegionStart, 20000);
  EXPECT_EQ(Form->Sample().GetRegionEnd(-1), 70000);
  EXPECT_EQ(Ed->UndoCount(), steps);

  InDialog({turn, [] { ClickOn(ActiveToolForm->OkBtn); }}, [this] { Keys({kVkCtrl}, 'L'); });
  EXPECT_NE(Bytes(Form->Sample()), before);
  EXPECT_GT(Form->Sample().Loop.RegionStart, 20000);
  ASSERT_EQ(Ed->UndoCount(), steps + 1);
  // Item 0 is the newest undo step, here the one that accepting added.
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "tune loop");
  // The loop became the selection; undo brings the opening state back.
  EXPECT_NEAR(Ed->SelStart, Ed->FramesToTime(Form->Sample().Loop.RegionStart), 1e-9);
  Ed->Undo();
  EXPECT_EQ(Form->Sample().Loop.RegionStart, 20000);
  EXPECT_EQ(Bytes(Form->Sample()), before);
}

// ---- sample properties -------------------------------------------------------------------

struct TPropCase {
  const char* Rate;
  const char* Tempo;
  double ExpectRate, ExpectTempo;
};

// Out of range numbers are held to the limits: a rate of 0 becomes 1 and a tempo of 2000 becomes
// 960. Text that is not a number, or is empty, leaves the sample's own value, hence 22050 and 95
// in the third row.
TEST_F(SampleEditorTools, PropertiesHoldTheRateAndTempoFieldsToTheirRanges) {
  static const TPropCase kCases[] = {
      {"0", "2000", 1.0, 960.0},
      {"1000000000", "-5", 100000000.0, 0.0},
      {"", "abc", 22050.0, 95.0},
      {"32000", "140", 32000.0, 140.0},
  };
  for (const TPropCase& c : kCases) {
    // The previous case has already written its rate, tempo and title, so each one starts from a
    // fresh sample with known values.
    SetFrames(1, std::vector<float>(1000, 0.1f));
    Form->Sample().SampleRate = 22050;
    Form->Sample().Tempo = 95;
    InDialog({[&] {
                auto* p = Tool<TMEWAVPropForm>();
                p->SmpRateEdit->SetText(c.Rate);
                p->TempoEdit->SetText(c.Tempo);
                p->NameEdit->SetText("Bell");
              },
              [] { headless::KeyPress(VK_RETURN); }},
             [this] { Keys({}, VK_F2); });
    const TWAVSample& s = Form->Sample();
    EXPECT_EQ(s.SampleRate, c.ExpectRate) << c.Rate;
    EXPECT_EQ(s.Tempo, c.ExpectTempo) << c.Tempo;
    // The resample box is left alone, so a new rate changes how the same 1000 frames are labelled
    // and not how many there are.
    EXPECT_EQ(s.Length, 1000) << "relabelled only";
    EXPECT_EQ(s.Title, "Bell");
    EXPECT_EQ(Ed->UndoItemAt(0)->Description, "edit properties");
  }
}

TEST_F(SampleEditorTools, CancelledPropertiesWriteNothing) {
  SetFrames(2, std::vector<float>(2000, 0.1f));
  const int32_t steps = Ed->UndoCount();
  InDialog({[] { Tool<TMEWAVPropForm>()->SmpRateEdit->SetText("8000"); }, [] { headless::KeyPress(VK_ESCAPE); }},
           [this] { Keys({}, VK_F2); });
  EXPECT_EQ(Form->Sample().SampleRate, 44100);
  EXPECT_EQ(Ed->UndoCount(), steps);
  // Dispatcher ID 3 stopped playback before the dialog opened.
  EXPECT_NE(std::find(Log.Ids.begin(), Log.Ids.end(), 3), Log.Ids.end());
}

TEST_F(SampleEditorTools, QuickEstimationRoundsTheSelectionToBeatsWithinThirtyTo240BPM) {
  // 2.9 goes down to 2 and 3.1 up to 4, so 3 itself is not a target. At 120 BPM 2.9 beats last
  // 1.45 seconds, and 2 beats in that time are about 82.8 BPM, inside the range. The 0.9 row ends
  // with 0 beats and sync off.
  static const struct {
    double Beats;     // the selection's length in beats at the project tempo
    const char* Expect;
    bool Sync;
  } kCases[] = {{2.9, "2", true}, {3.1, "4", true}, {0.9, "0", false}, {40.0, "40", true}};
  for (const auto& c : kCases) {
    // Thirty seconds leave room for the longest case: 40 beats at 120 BPM take 20.
    SetFrames(1, std::vector<float>(44100 * 30, 0.1f));
    Ed->DefaultTempo = 120;
    // A beat at 120 BPM is half a second or 22050 frames, so 2.9 beats are 63945 frames and the
    // last one selected is 63944.
    SelectFrames(0, int32_t(std::lround(c.Beats * 0.5 * 44100)) - 1);
    std::string beats;
    // Starts as the opposite of what is expected, so a step that never ran cannot pass.
    bool sync = !c.Sync;
    InDialog({[&] {
               auto* p = Tool<TMEWAVPropForm>();
               p->TempoDetect1();
               beats = p->NumBeatsEdit->Text();
               sync = p->TempoSyncBox->Checked();
             }},
             [this] { Keys({}, VK_F2); });
    EXPECT_EQ(beats, c.Expect) << c.Beats;
    EXPECT_EQ(sync, c.Sync) << c.Beats;
  }
}

TEST_F(SampleEditorTools, TempoLimitMovesTheTempoByOctavesAndRoundPitchCarriesTheFineTune) {
  SetFrames(1, std::vector<float>(4410, 0.1f));
  std::vector<std::string> limited;
  std::string note, fine, topNote;
  InDialog({[&] {
             auto* p = Tool<TMEWAVPropForm>();
             for (const char* t : {"40", "300", "600", "1"}) {
               p->TempoEdit->SetText(t);
               // From a lower limit of 75, 40 doubles to 80, 300 halves to 150 and 600 halves
               // twice to 150, which is kept and not halved again. A tempo of 1 is left as it is,
               // though doubling would reach 128.
               p->TempoLimit(75);
               limited.push_back(p->TempoEdit->Text());
             }
             p->MiddleNoteSel->SetValue(60, true);
             p->FineTuneEdit->SetText("149");
             // 60 plus 149 cents rounds to 61, and the fine tune is set to 0 instead of keeping
             // the remaining 49. At 127 the carried semitone has nowhere to go, so the note stays
             // there.
             p->RoundPitchBtnClick(p->RoundPitchBtn);
             note = std::to_string(p->MiddleNoteSel->Value());
             fine = p->FineTuneEdit->Text();
             p->MiddleNoteSel->SetValue(127, true);
             p->FineTuneEdit->SetText("149");
             p->RoundPitchBtnClick(p->RoundPitchBtn);
             topNote = std::to_string(p->MiddleNoteSel->Value());
           }},
           [this] { Keys({}, VK_F2); });
  EXPECT_EQ(limited, (std::vector<std::string>{"80", "150", "150", "1"}));
  EXPECT_EQ(note, "61");
  EXPECT_EQ(fine, "0");
  EXPECT_EQ(topNote, "127");
  // Octaves count from 0 at note 0, so 60 / 12 gives 5.
  EXPECT_EQ(TMEWAVPropForm::NoteName(60), "C5");
}

TEST_F(SampleEditorTools, TempoAndBeatsFillEachOtherFromTheReferenceLength) {
  SetFrames(1, std::vector<float>(44100 * 4, 0.1f));
  std::string beats, tempo;
  InDialog({[&] {
             auto* p = Tool<TMEWAVPropForm>();
             p->TempoEdit->SetText("120");
             // The sample lasts 4 seconds: 120 BPM makes 8 beats, and 4 beats make 60 BPM. Each
             // field is read straight after the other was typed, so the link must work at once,
             // without accepting.
             beats = p->NumBeatsEdit->Text();
             p->NumBeatsEdit->SetText("4");
             tempo = p->TempoEdit->Text();
           }},
           [this] { Keys({}, VK_F2); });
  EXPECT_EQ(beats, "8");
  EXPECT_EQ(tempo, "60");
}

TEST_F(SampleEditorTools, ResamplingTo48kMatchesSoxWithin60dB) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string in = Sox("sine.wav", 1, {"synth", "1", "sine", "1000", "vol", "0.5"});
  ASSERT_TRUE(Form->OpenFile(in));
  // The reference is made from the same input file, so the two results differ by their resamplers
  // alone.
  const std::string ref = SoxOf(in, "ref.wav", {"rate", "-v", "48000"});
  InDialog({[] {
              auto* p = Tool<TMEWAVPropForm>();
              p->SmpRateEdit->SetText("48000");
              // Without this tick the new rate would just relabel the data and the length would
              // stay at 44100.
              p->ResampleBox->SetChecked(true);
            },
            [] { ClickOn(ActiveToolForm->OkBtn); }},
           [this] { Keys({}, VK_F2); });
  const TWAVSample& s = Form->Sample();
  EXPECT_EQ(s.SampleRate, 48000);
  EXPECT_NEAR(s.Length, 48000, 1);
  TWAVSample expected;
  ASSERT_EQ(LoadWAVFile(expected, ref), 0);
  // Away from the edges, where both ramp in and out differently.
  double err = 0, sig = 0;
  // Leaves out 2000 frames at each end, about 42 ms at 48 kHz. The shorter length is used because
  // the two may differ by a frame.
  for (int32_t i = 2000; i < std::min(s.Length, expected.Length) - 2000; ++i) {
    const double d = s.GetValue(i, 0) - expected.GetValue(i, 0);
    err += d * d;
    sig += double(expected.GetValue(i, 0)) * expected.GetValue(i, 0);
  }
  // A ratio of energies: -60 dB means the error holds less than a millionth of the reference's
  // energy, or a thousandth of its amplitude.
  EXPECT_LT(10 * std::log10(err / sig), -60.0);
}

// ---- amp -----------------------------------------------------------------------------------

TEST_F(SampleEditorTools, AmpSliderGainsFollowTheirCurve) {
  // The points from 0 up fit (3^(v/256) - 1) / 2: 512 gives (9 - 1) / 2 = 4 and 128 gives about
  // 0.366. A negative setting gives the gain of its positive twin with the sign turned, so -256
  // inverts the wave.
  EXPECT_DOUBLE_EQ(TMEAmpToolForm::SliderGain(256), 1.0);
  EXPECT_DOUBLE_EQ(TMEAmpToolForm::SliderGain(512), 4.0);
  EXPECT_DOUBLE_EQ(TMEAmpToolForm::SliderGain(0), 0.0);
  EXPECT_NEAR(TMEAmpToolForm::SliderGain(128), (std::sqrt(3.0) - 1) / 2, 1e-12);
  EXPECT_DOUBLE_EQ(TMEAmpToolForm::SliderGain(-256), -1.0);
}

TEST_F(SampleEditorTools, AmpVolumeEqualsSoxVol) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // Different tones left and right would expose swapped channels. The peak of 0.2 times the
  // largest gain of 4 is 0.8, so nothing reaches full scale.
  const std::string in = Sox("tones.wav", 2, {"synth", "0.5", "sine", "300", "sine", "510", "vol", "0.2"});
  static const struct {
    int32_t Vol;
    const char* SoxVol;
  } kCases[] = {{-256, "-1"}, {512, "4"}};
  for (const auto& c : kCases) {
    // Opened again for each case, because the accepted dialog has already amplified the data in
    // memory.
    ASSERT_TRUE(Form->OpenFile(in));
    InDialog({[&] { Tool<TMEAmpToolForm>()->VolWheel->SetValue(c.Vol, true); }, [] { headless::KeyPress(VK_RETURN); }},
             [this] { Ed->AmpMenu->Click(); });
    TWAVSample expected;
    ASSERT_EQ(LoadWAVFile(expected, SoxOf(in, "vol.wav", {"vol", c.SoxVol})), 0);
    EXPECT_EQ(Form->Sample().Channels, 2);
    EXPECT_LE(LargestDifference(Form->Sample(), expected), 1e-6) << c.Vol;
  }
}

TEST_F(SampleEditorTools, AmpMatrixCasesOnWholeSamples) {
  static const struct {
    const char* Name;
    int Channels;
    // With SS at 256 both sides become the mean, 0.5 x 0.4 + 0.5 x -0.2 = 0.1. Panning that fully
    // right under law 1 leaves 0 on the left and 0.7071 x 0.1, about 0.0707, on the right.
    int32_t LVol, SS, Pan, Law;
    int ExpectChannels;
    // Expected outputs from (left, right) inputs 0.4 and -0.2 (mono: 0.4).
    float Left, Right;
  } kCases[] = {
      {"defaults keep mono", 1, 256, 0, 0, 0, 1, 0.4f, 0.4f},
      {"left silent makes stereo", 1, 0, 0, 0, 0, 2, 0.0f, 0.4f},
      {"full separation merges", 2, 256, 256, 0, 0, 2, 0.1f, 0.1f},
      // The triangular law's side gain is sin(pi / 4) of the volume.
      {"triangular pan right", 2, 256, 0, 256, 1, 2, 0.0f, float(std::sqrt(0.5)) * (0.5f * 0.4f + 0.5f * -0.2f)},
  };
  for (const auto& c : kCases) {
    SetFrames(c.Channels, c.Channels == 1 ? std::vector<float>(100, 0.4f) : [] {
      std::vector<float> v;
      for (int i = 0; i < 100; ++i) v.insert(v.end(), {0.4f, -0.2f});
      return v;
    }());
    InDialog({[&] {
                auto* a = Tool<TMEAmpToolForm>();
                a->LVolWheel->SetValue(c.LVol, true);
                a->SSWheel->SetValue(c.SS, true);
                a->PanWheel->SetValue(c.Pan, true);
                a->CircPanBox->SetValue(c.Law, true);
              },
              [] { ClickOn(ActiveToolForm->OkBtn); }},
             [this] { Ed->AmpMenu->Click(); });
    const TWAVSample& s = Form->Sample();
    EXPECT_EQ(s.Channels, c.ExpectChannels) << c.Name;
    EXPECT_NEAR(s.GetValue(50, 0), c.Left, 1e-6) << c.Name;
    // The last channel is the right one in stereo and the same as channel 0 in mono, which is why
    // the mono row expects 0.4 twice.
    EXPECT_NEAR(s.GetValue(50, s.Channels - 1), c.Right, 1e-6) << c.Name;
  }
}

// ---- loop tuner ----------------------------------------------------------------------------

TEST_F(SampleEditorTools, LoopTunerEdgesWithoutACrossfade) {
  std::vector<float> v(20000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(std::sin(i * 0.01));
  static const struct {
    const char* Name;
    int32_t Start, CF, Snap;
  } kCases[] = {{"no crossfade length, no snap", 5000, 0, 1}, {"loop from frame 0", 0, 2500, 5}};
  for (const auto& c : kCases) {
    TWAVSample s(1, kSampleFloat32, int32_t(v.size()), true);
    std::memcpy(s.Data, v.data(), v.size() * sizeof(float));
    TLoopTuneSettings p;
    p.Crossfade = c.CF;
    p.Snap = c.Snap;
    const TLoopTuneResult r = TuneLoop(s, c.Start, 15000, 100.0, p);
    // In the second case a crossfade of 2500 was asked for, but a loop that starts at frame 0 has
    // no earlier frames to blend in, so the result must report 0.
    EXPECT_EQ(r.Crossfade, 0) << c.Name;
    if (c.Start == 0) {
      // The start snapped to whole 8-period steps from the end, nothing before it blended.
      EXPECT_EQ((15000 - r.Start + 1) % 800, 0) << c.Name;
    } else {
      EXPECT_EQ(r.Start, c.Start) << c.Name;
    }
    // Exact equality is meant: with no crossfade, tuning may move the loop points but must not
    // rewrite a single frame. ASSERT stops at the first mismatch instead of reporting thousands.
    for (int32_t i = 0; i < s.Length; ++i) ASSERT_EQ(s.GetValue(i, 0), v[size_t(i)]) << c.Name << " frame " << i;
  }
  // With a second argument of 0 the weight equals the first, which is where the 1 and 0.5 of the
  // order two blur below come from.
  EXPECT_DOUBLE_EQ(LoopBlurWeight(1, 0), 1.0);
  EXPECT_DOUBLE_EQ(LoopBlurWeight(0.5, 0), 0.5);
}

TEST_F(SampleEditorTools, LoopTunerBlurOfOrderTwoAveragesTheLoopWithItsHalfTurn) {
  // A loop of 4 frames (no pre-roll): copies weighted 1 and 0.5 over 1.5, levelled to the peak.
  TWAVSample s(1, kSampleFloat32, 4, true);
  const float in[4] = {1, 0, 0, 0};
  std::memcpy(s.Data, in, sizeof in);
  TLoopTuneSettings p;
  // Crossfade off and a snap of 1 keep the other two stages out, so the blur is the one thing that
  // changes these four frames.
  p.Crossfade = 0;
  p.Snap = 1;
  p.BlurOrder = 2;
  p.BlurScale = 0;
  TuneLoop(s, 0, 3, 1.0, p);
  // (1 x loop + 0.5 x loop delayed 2) / 1.5 = {2/3, 0, 1/3, 0}, levelled to peak 1.
  EXPECT_NEAR(s.GetValue(0, 0), 1.0, 1e-6);
  EXPECT_NEAR(s.GetValue(2, 0), 0.5, 1e-6);
  EXPECT_NEAR(s.GetValue(1, 0), 0.0, 1e-6);
}

TEST_F(SampleEditorTools, LoopTunerSnapsAToneToWholePeriodsAndWrapsSmoothly) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(Form->OpenFile(Sox("a440.wav", 1, {"synth", "2", "sine", "440", "vol", "0.5"})));
  TWAVSample& s = Form->Sample();
  // The root note and fine tune must match the file's 440 Hz, since the expected loop length is
  // counted in periods of that tone.
  s.RootNote = 57;
  s.FineTune = 0;
  s.SetLoop(10000, 60000);
  double ownStep = 0;
  // The steepest step between neighbouring frames of the untouched tone. It is taken before the
  // dialog runs, as the tuner may rewrite part of the data.
  for (int32_t i = 1; i < s.Length; ++i) ownStep = std::max(ownStep, double(std::fabs(s.GetValue(i, 0) - s.GetValue(i - 1, 0))));
  InDialog({[] {
              auto* t = Tool<TMELoopToolForm>();
              t->SnapWheel->SetValue(5, true);
              t->UpdateTimerTimer(nullptr);
            },
            [] { headless::KeyPress(VK_RETURN); }},
           [this] { Keys({kVkCtrl}, 'L'); });
  const double period = 44100.0 / 440.0;
  const int32_t start = s.Loop.RegionStart, end = s.GetRegionEnd(-1);
  const double length = double(end) - start + 1;
  const double periods = length / period;
  // A period is about 100.23 frames, so whole periods seldom fall on a whole frame and one frame
  // of slack is needed. For example, 496 periods, a multiple of 8, are about 49712.7 frames.
  EXPECT_NEAR(length, std::round(periods) * period, 1.0);
  EXPECT_EQ(int64_t(std::round(periods)) % 8, 0);
  // The wrap from the loop end back to its start.
  EXPECT_LE(std::fabs(s.GetValue(end, 0) - s.GetValue(start, 0)), ownStep * 1.0001);
}

// ---- blur ----------------------------------------------------------------------------------

TEST_F(SampleEditorTools, BlurLengthRunsFrom50msThroughAboutASecondTo10s) {
  EXPECT_NEAR(TMEBlurToolForm::BlurLength(0), 50, 1e-9);
  EXPECT_NEAR(TMEBlurToolForm::BlurLength(5000), 1000, 10);
  EXPECT_NEAR(TMEBlurToolForm::BlurLength(10000), 10000, 1e-6);
  SetFrames(1, std::vector<float>(44100, 0.1f));
  int32_t frames = 0;
  InDialog({[&] {
    auto* b = Tool<TMEBlurToolForm>();
    b->AmountWheel->SetValue(0, true);
    frames = b->ImpulseFrames(44100);
  }},
           [this] { Ed->BlurMenu->Click(); });
  // The lowest wheel position means 50 ms, and 0.05 x 44100 is 2205 frames.
  EXPECT_EQ(frames, 2205);
}

TEST_F(SampleEditorTools, BlurWithoutOutsideDataKeepsTheRangesLoudness) {
  std::vector<float> v(44100 * 3);
  // A tone that falls to a fifth of its level for every second 2500 frames, giving the blur a
  // pattern to smear.
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.3 * std::sin(i * 0.05) * (i % 5000 < 2500 ? 1 : 0.2));
  SetFrames(1, v);
  SelectFrames(30000, 90000);
  // Measured before the dialog opens, because accepting overwrites these frames.
  const float before = Form->Sample().GetRMS(30000, 90000);
  InDialog({[] {
              auto* b = Tool<TMEBlurToolForm>();
              b->AmountWheel->SetValue(2000, true);
              b->MixWheel->SetValue(256, true);
              b->UseOutsideBox->SetChecked(false);
              // The loudness kept within 1 % depends on the noise drawn: one impulse, every run.
              b->NoiseSeed = 1234;
            },
            [] { ClickOn(ActiveToolForm->OkBtn); }},
           [this] { Ed->BlurMenu->Click(); });
  TWAVSample& s = Form->Sample();
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "blur");
  EXPECT_NEAR(s.GetRMS(30000, 90000) / before, 1.0, 0.01);
  // Outside the range (and its click-free seams) nothing moved.
  EXPECT_EQ(s.GetValue(20000, 0), v[20000]);
  EXPECT_EQ(s.GetValue(100000, 0), v[100000]);
  // Smeared: the on-off pattern of the input is gone.
  double changed = 0;
  // Stays 5000 frames inside the range, so a change confined to the seams cannot satisfy the
  // check.
  for (int32_t i = 35000; i < 85000; ++i) changed = std::max(changed, double(std::fabs(s.GetValue(i, 0) - v[size_t(i)])));
  EXPECT_GT(changed, 0.05);
}

// ---- convolution reverb --------------------------------------------------------------------

TEST_F(SampleEditorTools, ReverbWithoutWetOnlyScalesTheDryAudioAndItsTailIsSilent) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string impulse = Sox("imp.wav", 1, {"synth", "0.2", "whitenoise", "vol", "0.3"});
  std::vector<float> v(44100);
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.4 * std::sin(i * 0.03));
  SetFrames(1, v);
  SelectFrames(10000, 20000);
  // With click-free edges the seams would be blended, and the exact gains expected at 10000 and
  // 20000 would not hold.
  Ed->SetClickFree(false);
  InDialog({[&] {
              auto* r = Tool<TMEReverbToolForm>();
              // An ASSERT inside a lambda returns from that lambda alone. The next step still
              // clicks OK, so a failed load does not leave the dialog open.
              ASSERT_TRUE(r->LoadImpulse(impulse));
              // Half way means a gain of 0.5 here, unlike the amp tool's curve, where 128 gives
              // about 0.366.
              r->DryWheel->SetValue(128, true);
              r->WetWheel->SetValue(0, true);
              r->AddTailBox->SetChecked(true);
            },
            [] { ClickOn(ActiveToolForm->OkBtn); }},
           [this] { Keys({kVkCtrl}, 'R'); });
  const TWAVSample& s = Form->Sample();
  EXPECT_EQ(Ed->UndoItemAt(0)->Description, "reverb");
  ASSERT_EQ(s.Length, 44100);
  // The frames sit in pairs on both edges of the selection to catch a range that is off by one.
  // Those after 20000 must keep their full level, as the added tail holds no sound with the wet
  // part at 0.
  for (int32_t i : {9999, 10000, 15000, 20000, 20001, 25000, 40000})
    EXPECT_NEAR(s.GetValue(i, 0), (i >= 10000 && i <= 20000 ? 0.5f : 1.0f) * v[size_t(i)], 1e-6) << i;
}

TEST_F(SampleEditorTools, ReverbOfAClickTrainEqualsNumpysEnergyScaledConvolution) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // One click and its padding last 0.25 seconds, and three repeats after the first make 1 second,
  // or 44100 frames.
  const std::string clicks =
      Sox("clicks.wav", 1, {"synth", "0.0005", "square", "1000", "pad", "0", "0.2495", "repeat", "3"});
  const std::string impulse =
      Sox("impulse.wav", 1, {"synth", "0.5", "whitenoise", "vol", "0.3", "fade", "q", "0", "0.5", "0.5"});
  ASSERT_TRUE(Form->OpenFile(clicks));
  Ed->SetClickFree(false);
  const std::string expected = Dir.File("numpy.wav");
  // The reference divides the full convolution by the square root of the impulse's summed squares,
  // so the impulse counts as having unit energy however loud its file is. The arguments are the
  // clicks, the impulse and the output file, in that order.
  const std::string script =
      "import sys, numpy as np, subprocess\n"
      "def read(f):\n"
      "    raw = subprocess.run(['sox', f, '-t', 'f32', '-'], capture_output=True, check=True).stdout\n"
      "    return np.frombuffer(raw, dtype='<f4').astype(np.float64)\n"
      "x, h = read(sys.argv[1]), read(sys.argv[2])\n"
      "y = np.convolve(x, h) / np.sqrt(np.sum(h * h))\n"
      "subprocess.run(['sox', '-t', 'f32', '-r', '44100', '-c', '1', '-', '-b', '32', '-e', 'floating-point',"
      " sys.argv[3]], input=y.astype('<f4').tobytes(), check=True)\n";
  int code = -1;
  test::RunPython(script, {clicks, impulse, expected}, &code);
  ASSERT_EQ(code, 0);
  InDialog({[&] {
              auto* r = Tool<TMEReverbToolForm>();
              ASSERT_TRUE(r->LoadImpulse(impulse));
              // Dry off and wet at 256, so the result is the convolution alone and can be compared
              // with numpy's directly.
              r->DryWheel->SetValue(0, true);
              r->WetWheel->SetValue(256, true);
              r->AddTailBox->SetChecked(true);
            },
            [] { ClickOn(ActiveToolForm->OkBtn); }},
           [this] { Keys({kVkCtrl}, 'R'); });
  TWAVSample ref;
  ASSERT_EQ(LoadWAVFile(ref, expected), 0);
  const TWAVSample& s = Form->Sample();
  // The tail has to lengthen the sample: 44100 frames with a half second impulse of 22050 convolve
  // to 66149. The check below allows 2 frames of difference from the reference.
  ASSERT_GT(s.Length, 44100);
  EXPECT_LE(std::abs(s.Length - ref.Length), 2);
  double d = 0;
  for (int32_t i = 0; i < std::min(s.Length, ref.Length); ++i)
    d = std::max(d, double(std::fabs(s.GetValue(i, 0) - ref.GetValue(i, 0))));
  EXPECT_LE(d, 1e-4);
}

}  // namespace
}  // namespace kw
