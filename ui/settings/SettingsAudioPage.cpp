// The Settings dialog's Audio page: the output device, the mixing rate and the stream buffer
// length, each applied to the open output at once, and the status line of what opened.
#include <cmath>
#include <optional>
#include <string>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "engine/ASIOOutput.h"
#include "engine/AudioOutput.h"
#include "engine/OutputSettings.h"
#include "engine/SongTransport.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorSlider.h"
#include "platform/MessageBox.h"
#include "platform/MultiChannelDriver.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

const char* const kSampleRateWarning =
    "Warning|Changing the sample rate can generate oddities or cause some plugins to sound very different.\r"
    "It is recommended that you keep the default 44100Hz sample rate unless it is absolutely needed.\r\r"
    "The current project needs to be closed before the sample rate can be changed.";

namespace {

std::string Span(char32_t mark, const std::string& text) {
  std::string s;
  AppendCodePoint(s, mark);
  s += text;
  AppendCodePoint(s, kEndMark);
  return s;
}

// "at 48000Hz", in the warning span when the device runs at another rate than the engine.
std::string RatePart(int32_t deviceRate) {
  const std::string text = "at " + std::to_string(deviceRate) + "Hz";
  return deviceRate != MixingRate ? Span(kWarningMark, text) : text;
}

// Milliseconds of frames at the engine's rate, rounded up.
int64_t CeilMs(int64_t frames) { return MixingRate > 0 ? (frames * 1000 + MixingRate - 1) / MixingRate : 0; }

}  // namespace

std::string OutputStatusText() {
  const std::string open = Span(kEmphasisMark, "Open");
  switch (OutputKind()) {
    case okOwnDevice: {
      // The stream device is opened at the engine's rate, two channels.
      const int32_t bits = OutputSettings.DSFloat ? 32 : 16;
      return open + " " + RatePart(MixingRate) + ", " + std::to_string(bits) + "Bit stereo";
    }
    case okMultiChannel: {
      TMultiChannelDriver* driver = ASIODriver();
      if (!driver) return open;
      double rate = 0;
      std::string ratePart = "at unknown frequency";
      if (driver->GetSampleRate(rate) == dcOK && rate > 0) ratePart = RatePart(int32_t(std::lround(rate)));
      const int32_t output = DeviceOutputLatency.load();
      return open + " " + ratePart + ", " + driver->DriverName() + ", " +
             std::to_string(ASIOChannelDetails.Outputs / 2) + "x2 outputs, " +
             std::to_string(ASIOChannelDetails.Inputs / 2) + "x2 inputs available\rLatency: input: " +
             std::to_string(ASIOInputLatency) + "smp, output: " + std::to_string(output) +
             "smp, output + plugins: " + std::to_string(output) + "smp (" + std::to_string(CeilMs(output)) + "ms)";
    }
    case okHostDevice: {
      const bool valid = SelectedOutput >= 0 && SelectedOutput < int32_t(OutputList.size());
      return "Linked to " + (valid ? OutputList[size_t(SelectedOutput)].Name : std::string());
    }
    default: {
      std::string s;
      AppendCodePoint(s, kWarningMark);
      return s + "Disabled";
    }
  }
}

void TMIDIForm::BuildAudioPage() {
  TVectorSheet* page = Pages[spAudio];
  // The second column's free rows, under the persisting controls placed there.
  constexpr int32_t x = kSettingsColumnX, width = 330, labelWidth = 110, row = 25;
  int32_t y = 10 + 7 * row;
  auto addLabel = [&](const char* caption) {
    auto* label = new TQuickLabel(this);
    label->SetCaption(caption);
    label->SetParent(page);
    label->SetBounds(x, y, labelWidth, 22);
  };
  addLabel("Output");
  AudioOutSelect = new TQuickCombo(this);
  AudioOutSelect->SetName("AudioOutSelect");
  AudioOutSelect->SetParent(page);
  AudioOutSelect->SetBounds(x + labelWidth, y, width - labelWidth, 22);
  AudioOutSelect->OnChange = MakeNotify<&TMIDIForm::AudioOutSelectChange>(this);
  y += row;
  addLabel("Sample rate");
  SmpRateBox = new TQuickCombo(this);
  SmpRateBox->SetName("SmpRateBox");
  for (int32_t rate : kSampleRates) SmpRateBox->Items().Add(std::to_string(rate));
  SmpRateBox->SetParent(page);
  SmpRateBox->SetBounds(x + labelWidth, y, 90, 22);
  SmpRateBox->OnChange = MakeNotify<&TMIDIForm::SmpRateBoxChange>(this);
  y += row;
  addLabel("Buffer length");
  BufLSlider = new TVectorSlider(this);
  BufLSlider->SetName("BufLSlider");
  BufLSlider->SetMin(0);
  BufLSlider->SetMax(8192);
  BufLSlider->SetDefaultValue(4096);
  BufLSlider->SetValue(OutputSettings.BufferFrames, false);
  BufLSlider->SetParent(page);
  BufLSlider->SetBounds(x + labelWidth, y, width - labelWidth, 22);
  BufLSlider->OnChange = MakeNotify<&TMIDIForm::BufLSliderChange>(this);
  y += row;
  WaveStatusLabel = new TQuickLabel(this);
  WaveStatusLabel->SetName("WaveStatusLabel");
  WaveStatusLabel->SetParent(page);
  WaveStatusLabel->SetOptions(WaveStatusLabel->Options() | loWordWrap);
  WaveStatusLabel->SetBounds(x, y, width, 3 * 22);
  y += 3 * 22 + 3;
  UnderrunsLabel = new TQuickLabel(this);
  UnderrunsLabel->SetName("UnderrunsLabel");
  UnderrunsLabel->SetParent(page);
  UnderrunsLabel->SetBounds(x, y, width, 22);
}

void TMIDIForm::FillOutputSelect() {
  TStringList& items = AudioOutSelect->Items();
  items.Clear();
  // Row i is entry i of the list: its headers are the combo's headings.
  for (const TOutputInfo& o : OutputList) items.Add(o.Name);
  if (SelectedOutput >= 0 && SelectedOutput < int32_t(OutputList.size())) AudioOutSelect->SetItemIndex(SelectedOutput);
}

void TMIDIForm::UpdateFormatLabel() {
  if (WaveStatusLabel) WaveStatusLabel->SetCaption(OutputStatusText());
}

void TMIDIForm::UpdateUnderrunLabel() {
  if (UnderrunsLabel) UnderrunsLabel->SetCaption("Underruns " + std::to_string(UnderrunCount.load()));
}

void TMIDIForm::ShowCurrentSampleRate() {
  int32_t index = -1;
  for (int32_t i = 0; i < int32_t(std::size(kSampleRates)); ++i)
    if (kSampleRates[i] == MixingRate) index = i;
  SmpRateBox->SetItemIndex(index);
}

void TMIDIForm::AudioOutSelectChange(TObject* sender) {
  if (OutputList.empty()) return;
  CloseAudioOutput();
  const int32_t index = AudioOutSelect->GetItemIndex();
  // Any row but a heading: "(none)" leaves the output closed.
  if (index >= 0 && index < int32_t(OutputList.size()) && !IsOutputHeading(OutputList[size_t(index)]))
    SelectedOutput = index;
  // Chosen anew by the user, the driver starts at its own preferred length.
  if (sender == AudioOutSelect) ASIOBufferFrames = -1;
  OpenAudioOutput();
  ResetUnderruns();
  if (!Hosted) StoreAudioOutputChoice();
  ShowOutputControls();
}

void TMIDIForm::ShowOutputControls() {
  const int32_t kind = OutputKind();
  BufLLabel->SetVisible(kind >= okOwnDevice && kind <= okHostDevice);
  BufLSlider->SetVisible(kind == okOwnDevice || kind == okMultiChannel);
  UpdateBufferLabels();
  SmpRateBox->SetEnabled(kind != okHostDevice);
  UpdateFormatLabel();
}

void TMIDIForm::BufLSliderChange(TObject* sender) {
  const int32_t kind = OutputKind();
  if (kind == okOwnDevice) OutputSettings.BufferFrames = std::max(BufLSlider->Value(), 1);
  else if (kind == okMultiChannel) ASIOBufferFrames = std::max(BufLSlider->Value(), 1);
  if (sender && !fLoading) {
    // The output takes the new length while paused, so the audio thread never sees half of it.
    const bool playing = PlayState == 1;
    if (playing) SetTransportState(2, 0);
    SetBufferLength(1024, true, true);
    if (playing) SetTransportState(1, 0);
    if (!Hosted) StoreAudioOutputChoice();
  }
  UpdateBufferLabels();
}

void TMIDIForm::SmpRateBoxChange(TObject*) {
  const int32_t rate = StrToIntDef(SmpRateBox->Caption(), 44100);
  bool refused = rate == MixingRate || rate <= 0;
  // One save question for the change: a "No" holds for the new project it ends with.
  std::optional<TTarlomixMainForm::TSaveQuestionScope> saveQuestion;
  if (MainForm) saveQuestion.emplace(*MainForm);
  // Inside a host the host's rate rules: no warning and no project to close.
  if (!refused && !Hosted) {
    refused = rate != 44100 && MsgBox(kSampleRateWarning, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK;
    if (!refused) refused = ModelHooks().AskSaveChanges() == IDCANCEL;
  }
  if (refused) {
    ShowCurrentSampleRate();
    return;
  }
  SetTransportState(0, 0);
  {
    TMixerLockScope lock;
    SetMixingRate(rate);
  }
  UpdateBufferLabels();
  AudioOutSelectChange(AudioOutSelect);
  // The samples per tick follow the new rate.
  SetTempo(SongTempo, true);
  ModelHooks().ProcessMessageQueue();
  // The project was offered to be saved above; it is closed for a new one at the new rate.
  if (!Hosted && MainForm) MainForm->NewProject(MainForm->CurrentTemplate);
  ShowCurrentSampleRate();
}

}  // namespace kw
