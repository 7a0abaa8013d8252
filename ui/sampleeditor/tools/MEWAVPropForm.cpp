/*
 * Edits a sample's title, rate, format, note mapping and tempo. Init copies the sample's values
 * into the controls and Apply writes them back under one undo step; most handlers in between
 * change only the controls. The tempo and beats fields are linked through SolveBeatsOrTempo and
 * the length in RefLength, with fSyncing keeping one from setting off the other in a loop.
 * TempoDetect2 and TempoDetect3 are different: they change the sample straight away and save undo
 * steps of their own.
 */
#include "ui/sampleeditor/tools/MEWAVPropForm.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/DSP_PitchDetection.h"
#include "audio/DSP_TempoDetection2.h"
#include "audio/DSP_TempoDetection3.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Menus.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Menu item kinds, kept above the item's own tag.
enum : intptr_t { kRateItem = 1, kLimitItem = 2, kDetectItem = 3 };
// The low 24 bits hold the value, enough for the highest rate of 192000, and the kind sits above
// them.
constexpr intptr_t kItemShift = 24;

}  // namespace

std::string TMEWAVPropForm::NoteName(int32_t note) {
  // Octaves count from 0 at note 0, so 60 is "C5" and 69 is "A5".
  static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[((note % 12) + 12) % 12]) + std::to_string(note / 12);
}

TMEWAVPropForm::TMEWAVPropForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEWAVPropForm");
  SetCaption("Sample properties");
  constexpr int32_t w = 380, row = 28;
  // `y` runs down the form a row at a time and finally gives the content height.
  int32_t y = 0;
  AddLabel("Title", 0, y, 90);
  NameEdit = AddEdit("NameEdit", 90, y, w - 90, false);
  y += row;
  AddLabel("Comments", 0, y, 90);
  InfoEdit = new TQuickMemo(this);
  InfoEdit->SetName("InfoEdit");
  InfoEdit->SetParent(this);
  InfoEdit->SetOptions(InfoEdit->Options() | qmWordBreak | qmUseTab);
  // Two rows high less a margin, which is why `y` then moves on by two rows.
  InfoEdit->SetBounds(NameEdit->Left(), NameEdit->Top() + row, w - 90, 2 * row - 6);
  y += 2 * row;
  AddLabel("Samplerate (Hz)", 0, y, 90);
  SmpRateEdit = AddEdit("SmpRateEdit", 90, y, 90, true);
  // ResampleBox does not exist yet; SmpRateEditChange returns early while Frame is null, so a
  // change during construction does not reach it.
  SmpRateEdit->OnChange = MakeNotify<&TMEWAVPropForm::SmpRateEditChange>(this);
  SmpRateSetBtn = AddButton("SmpRateSetBtn", "...", 184, y, 26);
  ResampleBox = AddCheck("ResampleBox", "Resample", 216, y, 100);
  ResampleBox->SetHint("|Resample to this samplerate");
  y += row;
  FormatSel = AddCombo("FormatSel", {"16Bit int", "32Bit float"}, 1, 0, y, 120);
  NumChansSel = AddCombo("NumChansSel", {"Mono", "Stereo"}, 1, 130, y, 100);
  y += row;
  std::vector<std::string> notes;
  // Notes are added in order from 0, so a selector's value is the MIDI note itself and Apply can
  // store it directly.
  for (int32_t i = 0; i < 128; ++i) notes.push_back(NoteName(i));
  MiddleNoteSel = AddCombo("MiddleNoteSel", notes, 60, 0, y, 70);
  LowNoteSel = AddCombo("LowNoteSel", notes, 0, 80, y, 70);
  HighNoteSel = AddCombo("HighNoteSel", notes, 127, 160, y, 70);
  for (TQuickCombo* c : {MiddleNoteSel, LowNoteSel, HighNoteSel})
    for (int32_t i = 0; i < 128; ++i) c->Hints().Add("MIDI note " + std::to_string(i));
  MiddleNoteSel->SetHint("|Middle mapping note");
  LowNoteSel->SetHint("|Low mapping note");
  HighNoteSel->SetHint("|High mapping note");
  y += row;
  AddLabel("Fine tune", 0, y, 60);
  FineTuneEdit = AddEdit("FineTuneEdit", 60, y, 60, true);
  PitchDefBtn = AddButton("PitchDefBtn", "Default", 130, y, 70);
  PitchDetectBtn = AddButton("PitchDetectBtn", "Autodetect", 205, y, 85);
  RoundPitchBtn = AddButton("RoundPitchBtn", "Round", 295, y, 60);
  PitchDefBtn->OnClick = MakeNotify<&TMEWAVPropForm::PitchDefBtnClick>(this);
  PitchDetectBtn->OnClick = MakeNotify<&TMEWAVPropForm::PitchDetectBtnClick>(this);
  RoundPitchBtn->OnClick = MakeNotify<&TMEWAVPropForm::RoundPitchBtnClick>(this);
  y += row;
  AddLabel("Tempo", 0, y, 60);
  TempoEdit = AddEdit("TempoEdit", 60, y, 80, true);
  TempoEdit->SetHint("|If you know the tempo");
  TempoEdit->OnChange = MakeNotify<&TMEWAVPropForm::TempoEditChange>(this);
  BPMDefBtn = AddButton("BPMDefBtn", "Default", 145, y, 65);
  BPMDefBtn->SetHint("|Default (project's) tempo");
  BPMDefBtn->OnClick = MakeNotify<&TMEWAVPropForm::BPMDefBtnClick>(this);
  RoundTempoBtn = AddButton("RoundTempoBtn", "Round", 215, y, 55);
  RoundTempoBtn->OnClick = MakeNotify<&TMEWAVPropForm::RoundTempoBtnClick>(this);
  TempoLimitBtn = AddButton("TempoLimitBtn", "Limit", 275, y, 50);
  y += row;
  BeatLengthLabel = AddLabel("Length (beats)", 0, y, 60);
  NumBeatsEdit = AddEdit("NumBeatsEdit", 60, y, 80, true);
  NumBeatsEdit->SetHint("|If you know the length");
  NumBeatsEdit->OnChange = MakeNotify<&TMEWAVPropForm::NumBeatsEditChange>(this);
  RoundNumBeatsBtn = AddButton("RoundNumBeatsBtn", "Round", 215, y, 55);
  // Shares the tempo button's handler, which tells the two apart by the sender.
  RoundNumBeatsBtn->OnClick = MakeNotify<&TMEWAVPropForm::RoundTempoBtnClick>(this);
  BPMDetectBtn = AddButton("BPMDetectBtn", "Autodetect", 275, y, 85);
  BPMDetectBtn->SetHint("|Detect by scanning audio content (for songs)");
  y += row;
  TempoSyncBox = AddCheck("TempoSyncBox", "Tempo-sync", 60, y, 120);
  TempoSyncBox->SetHint("|Check for rhythmic content");
  TempoSyncBox->OnClick = MakeNotify<&TMEWAVPropForm::TempoSyncBoxClick>(this);
  y += row;

  // Ties a popup menu to a button so that a left click opens it below; the form owns the menu.
  const auto menu = [this](TQuickBtn* button) {
    auto* m = new TQuickPopupMenu(this);
    button->SetPopupMenu(m);
    button->PopupAlign = TPopupAlign::Popup_Bottom;
    button->PopupButton = TMouseButton::mbLeft;
    return m;
  };
  const auto item = [this](TQuickPopupMenu* m, const std::string& caption, intptr_t kind, int32_t tag,
                           const std::string& hint) {
    auto* i = new TMenuItem(m);
    i->SetCaption(caption);
    // Packs kind and value into one number for MenuItemClick to split again, so a value must stay
    // below 2^24.
    i->Tag = (kind << kItemShift) | tag;
    i->Hint = hint;
    i->OnClick = MakeNotify<&TMEWAVPropForm::MenuItemClick>(this);
    m->Items()->Add(i);
  };
  SmpRateSetMenu = menu(SmpRateSetBtn);
  static const struct {
    int32_t Rate;
    const char* Hint;
  } kRates[] = {{8000, ""},  {11025, ""},           {16000, ""}, {22050, "|FM radio quality"}, {32000, ""},
                {44100, "|CD quality"}, {48000, "|DVD quality"}, {88200, ""}, {96000, ""}, {192000, ""}};
  for (const auto& r : kRates) item(SmpRateSetMenu, std::to_string(r.Rate), kRateItem, r.Rate, r.Hint);
  TempoLimitMenu = menu(TempoLimitBtn);
  // A limit stands for one octave of tempo, from the number itself to its double: "75 to 150".
  for (int32_t limit : {50, 75, 100, 150})
    item(TempoLimitMenu, std::to_string(limit) + " to " + std::to_string(2 * limit), kLimitItem, limit, "");
  TempoDetectMenu = menu(BPMDetectBtn);
  // The last number picks the method TempoDetect1, 2 or 3, which is not the order of the menu.
  item(TempoDetectMenu, "Quick estimation for short loops", kDetectItem, 1, "");
  item(TempoDetectMenu, "Detection for songs with constant tempo", kDetectItem, 3, "");
  item(TempoDetectMenu, "Detection for songs with variable tempo", kDetectItem, 2, "");

  AddButtonRow(false, false);
  SetContentSize(w, y);
}

void TMEWAVPropForm::MenuItemClick(TObject* sender) {
  const intptr_t tag = static_cast<TMenuItem*>(sender)->Tag;
  // The mask undoes the packing: (3 << 24) | 2 gives kind 3 and value 2, which runs TempoDetect2.
  const int32_t value = int32_t(tag & ((intptr_t(1) << kItemShift) - 1));
  switch (tag >> kItemShift) {
    case kRateItem: SmpRateEdit->SetText(std::to_string(value)); break;
    case kLimitItem: TempoLimit(value); break;
    case kDetectItem:
      if (value == 1) TempoDetect1();
      else if (value == 2) TempoDetect2();
      else TempoDetect3();
      break;
    default: break;
  }
}

void TMEWAVPropForm::SetNumber(TQuickEdit* edit, double value) {
  // The two edits fill each other; writing one must not start the other's handler.
  const bool syncing = fSyncing;
  fSyncing = true;
  edit->SetText(ToolNumberText(value));
  // Restores the earlier state rather than false, so a nested call cannot lift the guard too soon.
  fSyncing = syncing;
}

void TMEWAVPropForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  TWAVSample& s = *frame->Sample();
  NameEdit->SetText(s.Title);
  InfoEdit->SetText(s.Comment);
  SmpRateEdit->SetText(ToolNumberText(s.SampleRate));
  // Anything but 16-bit integer is shown as 32-bit float.
  FormatSel->SetValue(s.SampleType == kSampleInt16 ? 0 : 1, false);
  // A sample with more than two channels is shown as stereo.
  NumChansSel->SetValue(std::clamp<int32_t>(s.Channels, 1, 2) - 1, false);
  int32_t first = 0, last = -1;
  frame->GetSelectionFrames(first, last);
  // Set before the tempo text below, because TempoEditChange computes the beats from it.
  RefLength = double(last) - first + 1;
  if (RefLength != s.Length) BeatLengthLabel->SetCaption("Sel (beats)");
  // Without a tempo the field stays empty, which TempoSyncBoxClick takes as the cue to fill in the
  // default.
  if (s.Tempo > 0) TempoEdit->SetText(ToolNumberText(s.Tempo));
  TempoSyncBox->SetChecked(s.TempoSync);
  MiddleNoteSel->SetValue(std::clamp(s.RootNote, 0, 127), true);
  LowNoteSel->SetValue(std::clamp(s.KeyLow, 0, 127), true);
  HighNoteSel->SetValue(std::clamp(s.KeyHigh, 0, 127), true);
  if (s.FineTune != 0) FineTuneEdit->SetText(ToolNumberText(s.FineTune));
  // Brings ResampleBox in line with the rate; the box is of use only once the two differ.
  SmpRateEditChange(nullptr);
  StoreSettings(false);
}

void TMEWAVPropForm::Apply(bool process, bool saveUndo) {
  // Nothing is previewed here, so a call without process has nothing to put back.
  if (!Frame || !Frame->Sample() || !process) return;
  TWAVSample& s = *Frame->Sample();
  // Saved before the first property changes, so the undo step holds the old state.
  if (saveUndo) Frame->SaveAudioUndo("edit properties", 0);
  Frame->BeginUpdate(MEUpdate_All);
  {
    TWaitCursorScope wait;
    s.Title = NameEdit->Text();
    s.Comment = InfoEdit->Text();
    // Starts from the sample's own rate, as tempo and fine tune below start from theirs, so the
    // parse begins with a usable value.
    double rate = s.SampleRate;
    ParseToolNumber(SmpRateEdit->Text(), rate);
    rate = std::clamp(rate, 1.0, 100000000.0);
    ThreadProgress.Caption = "Resampling to " + std::to_string(std::llround(rate)) + "Hz";
    // The disabled state counts too: a box left checked must not resample when the rate is
    // unchanged.
    s.SetSampleRate(ResampleBox->Checked() && ResampleBox->Enabled() ? 10 : 0, rate);
    Frame->DoShowHint("");
    // Selector values 0 and 1 stand for one and two channels.
    s.ConvertFormat(uint8_t(NumChansSel->Value() + 1), FormatSel->Value() == 0 ? kSampleInt16 : kSampleFloat32, false,
                    false);
    double tempo = std::max(s.Tempo, 0.0);
    ParseToolNumber(TempoEdit->Text(), tempo);
    // A tempo of 0 is the sample without one.
    s.Tempo = std::clamp(tempo, 0.0, 960.0);
    s.TempoSync = TempoSyncBox->Checked();
    double fine = s.FineTune;
    ParseToolNumber(FineTuneEdit->Text(), fine);
    s.FineTune = fine;
    s.RootNote = MiddleNoteSel->Value();
    s.KeyLow = LowNoteSel->Value();
    s.KeyHigh = HighNoteSel->Value();
  }
  Frame->RefreshMetrics();
  Frame->UpdateTimeBase();
  // Closes the BeginUpdate above, after metrics and time base have taken in the new rate and
  // length.
  Frame->EndUpdate(false);
}

void TMEWAVPropForm::TempoEditChange(TObject*) {
  // fSyncing is set while the other field is writing this one; answering then would send the two
  // back and forth.
  if (fSyncing || !Frame || !Frame->Sample()) return;
  // The project's tempo is the starting value before the field is parsed.
  double tempo = Frame->DefaultTempo;
  ParseToolNumber(TempoEdit->Text(), tempo);
  tempo = std::clamp(tempo, 0.0, 100000.0);
  double beats = 0;
  // Beats go in as 0, the unknown to be solved from the tempo and the reference length.
  Frame->Sample()->SolveBeatsOrTempo(beats, tempo, RefLength);
  SetNumber(NumBeatsEdit, beats);
}

void TMEWAVPropForm::NumBeatsEditChange(TObject*) {
  if (fSyncing || !Frame || !Frame->Sample()) return;
  double beats = 0;
  ParseToolNumber(NumBeatsEdit->Text(), beats);
  double tempo = 0;
  // The reverse of TempoEditChange: here the tempo is the unknown.
  Frame->Sample()->SolveBeatsOrTempo(beats, tempo, RefLength);
  SetNumber(TempoEdit, tempo);
}

void TMEWAVPropForm::BPMDefBtnClick(TObject*) {
  if (!Frame) return;
  TempoEdit->SetText(ToolNumberText(Frame->DefaultTempo));
  TempoSyncBox->SetChecked(true);
}

void TMEWAVPropForm::TempoSyncBoxClick(TObject*) {
  // A tempo already entered is kept; the default only fills an empty field.
  if (TempoSyncBox->Checked() && TempoEdit->Text().empty()) BPMDefBtnClick(nullptr);
}

void TMEWAVPropForm::RoundTempoBtnClick(TObject* sender) {
  TQuickEdit* edit = sender == RoundNumBeatsBtn ? NumBeatsEdit : TempoEdit;
  double v = 0;
  ParseToolNumber(edit->Text(), v);
  // Written without SetNumber, so the field's change handler can bring the other one up to date.
  edit->SetText(ToolNumberText(std::round(v)));
}

void TMEWAVPropForm::TempoLimit(int32_t limit) {
  double a = 0;
  ParseToolNumber(TempoEdit->Text(), a);
  // Besides being no usable tempo, a value of 0 would never leave the doubling loop.
  if (a <= 1 || limit < 1) return;
  // Moves the tempo by octaves until it fits: with a limit of 75, 60 becomes 120, while 320 goes
  // through 160 to 80.
  if (a <= 2.0 * limit) {
    while (a < limit) a *= 2;
  } else {
    while (a > 2.0 * limit) a /= 2;
  }
  TempoEdit->SetText(ToolNumberText(a));
}

// Estimates from the length alone, without reading the audio. At a project tempo of 120 the unit
// is 2000 ms, so a loop of 3200 ms has the ratio 1.6, which rounds to 2 units or 8 beats.
void TMEWAVPropForm::TempoDetect1() {
  if (!Frame || !Frame->Sample()) return;
  const TWAVSample& s = *Frame->Sample();
  // Four beats at the project tempo are the unit a loop is measured in.
  const double base = s.MsToSamples(240000.0 / std::max(Frame->DefaultTempo, 1e-9));
  double beats = 4;
  if (RefLength > 0) {
    const double ratio = RefLength / base;
    // Below three quarters of a unit the loop counts as 2 beats; above that the result is a
    // multiple of 4.
    beats = ratio < 0.75 ? 2 : std::round(ratio) * 4;
    // Multiples of 4 above 252 start at 256, so this caps longer material at 256 beats.
    if (beats > 252 && beats != 256) beats = 256;
  }
  double tempo = 0;
  s.SolveBeatsOrTempo(beats, tempo, RefLength);
  // A tempo outside 30..240 discards the estimate: 0 beats are shown and tempo sync is switched
  // off.
  if (tempo < 30 || tempo > 240) beats = 0;
  // Only the beats are written; NumBeatsEditChange derives the tempo field from them.
  NumBeatsEdit->SetText(std::to_string(int64_t(beats)));
  TempoSyncBox->SetChecked(beats > 0);
}

void TMEWAVPropForm::TempoDetect2() {
  if (!Frame || !Frame->Sample() || Frame->Sample()->IsEmpty()) return;
  TWAVSample& s = *Frame->Sample();
  {
    TWaitCursorScope wait;
    TTempoDetector detector(&s);
    ThreadProgress.Caption = "Detecting tempo...";
    // Only beats found change the sample and keep an undo step.
    if (detector.Analyse() < 1) return;
    // The order matters: the undo step must hold the sample as it was before the detector writes
    // to it.
    Frame->SaveAudioUndo("detect tempo", 0);
    Frame->BeginUpdate(MEUpdate_Format);
    detector.Apply(3);
    Frame->EndUpdate(false);
    Frame->UpdateTimeBase();
    Frame->RefreshMetrics();
  }
  // The detector has stored its tempo in the sample, so the field is read back from there.
  TempoEdit->SetText(ToolNumberText(s.Tempo));
  TempoSyncBox->SetChecked(s.Tempo != 0);
}

void TMEWAVPropForm::TempoDetect3() {
  if (!Frame || !Frame->Sample() || Frame->Sample()->IsEmpty()) return;
  TWAVSample& s = *Frame->Sample();
  {
    TWaitCursorScope wait;
    TTempoDetectorEx detector;
    // The whole sample has to last at least a second, whatever the selection, for the detection to
    // run.
    if (s.SamplesToMs(s.Length) >= 1000) {
      ThreadProgress.Caption = "Adapting spectrum...";
      detector.Detect(&s);
      ThreadProgress.Caption = "Done.";
    }
    Frame->SaveAudioUndo("detect tempo", 0);
    Frame->BeginUpdate(MEUpdate_Format);
    // Applies only a detector that has a source, since the detection above may have been skipped.
    if (detector.Source) detector.Apply();
    Frame->EndUpdate(false);
    Frame->UpdateTimeBase();
    Frame->RefreshMetrics();
  }
  TempoEdit->SetText(ToolNumberText(s.Tempo));
  TempoSyncBox->SetChecked(s.Tempo != 0);
}

void TMEWAVPropForm::PitchDetectBtnClick(TObject*) {
  if (!Frame || !Frame->Sample() || Frame->Sample()->IsEmpty()) return;
  // A negative pitch means none was found, and the fields then stay as they are.
  float p = -1;
  {
    TWaitCursorScope wait;
    ThreadProgress.Caption = "Detecting middle note...";
    TPitchDetector detector(Frame->Sample());
    p = detector.Detect(0);
  }
  if (p >= 0) {
    // Rounded to whole cents before splitting, so 59.999 becomes note 60 with 0 cents instead of
    // 59 with 100. A pitch of 69.25 gives 6925, note 69 and fine tune 25.
    const int64_t a = std::llround(double(p) * 100);
    FineTuneEdit->SetText(std::to_string(a % 100));
    MiddleNoteSel->SetValue(int32_t(std::min<int64_t>(a / 100, 127)), true);
  }
  Frame->DoShowHint("");
}

void TMEWAVPropForm::PitchDefBtnClick(TObject*) {
  // Middle note 60 over the full range 0..127, the same defaults the constructor gives the
  // selectors.
  MiddleNoteSel->SetValue(60, true);
  LowNoteSel->SetValue(0, true);
  HighNoteSel->SetValue(127, true);
  FineTuneEdit->SetText("");
}

void TMEWAVPropForm::RoundPitchBtnClick(TObject*) {
  double x = 0;
  ParseToolNumber(FineTuneEdit->Text(), x);
  // Moves the fine tune into the note to the nearest semitone and drops the rest: note 60 with 60
  // cents becomes 61, with 40 cents it stays 60. The clamp keeps the result a MIDI note.
  MiddleNoteSel->SetValue(std::clamp(int32_t(std::lround(x / 100)) + MiddleNoteSel->Value(), 0, 127), true);
  FineTuneEdit->SetText("0");
}

void TMEWAVPropForm::SmpRateEditChange(TObject*) {
  if (!Frame || !Frame->Sample()) return;
  double rate = Frame->Sample()->SampleRate;
  ParseToolNumber(SmpRateEdit->Text(), rate);
  // Resampling makes sense only towards a different rate, and Apply checks this state along with
  // the tick.
  ResampleBox->SetEnabled(rate != Frame->Sample()->SampleRate);
}

}  // namespace kw
