/*
 * Builds two small slider dialogs and turns the slider position into the number an export needs.
 * The constructors create the controls, Init attaches the editor frame and loads the stored
 * settings, and the getters compute their answer from the slider at the moment they are called.
 * The change handlers ignore their sender, so the code also calls them with nullptr to bring the
 * text label in line after construction or loading.
 */
#include "ui/sampleeditor/tools/MEExportOptionsForm.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSlider.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

// ---- Ogg Vorbis quality / WavPack word size -------------------------------------------------

TMEOggOptionsForm::TMEOggOptionsForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEOggOptionsForm");
  SetCaption("Ogg Vorbis export");
  BitrateLabel2 = AddLabel("Quality", 0, 0, 70);
  BitrateLabel = AddLabel("", 220, 0, 70);
  BitrateWheel = AddSlider("BitrateWheel", 0, 10000, 5000, 70, 0, 150);
  BitrateWheel->SetHint("|Smoothing envelope time");
  BitrateWheel->MoveSpeed = 400;
  BitrateWheel->OnChange = MakeNotify<&TMEOggOptionsForm::BitrateWheelChange>(this);
  AddButtonRow(false, false);
  SetContentSize(290, 22);
  BitrateWheelChange(nullptr);
}

// Frame is assigned in Init, so the test covers a dialog destroyed before it was ever initialised.
TMEOggOptionsForm::~TMEOggOptionsForm() {
  if (Frame) Frame->PreviewSample(nullptr);
}

void TMEOggOptionsForm::Init(TMEnvEditor* frame) { Init(frame, Mode); }

// The WavPack range, default and name must be in place before StoreSettings, so that the stored
// value is read under the right name and into the 1..25 scale.
void TMEOggOptionsForm::Init(TMEnvEditor* frame, int32_t mode) {
  Frame = frame;
  Mode = mode;
  if (Mode == 1) {
    // Its own name keeps the word size apart from the Ogg quality in the settings.
    SetName("MEWVOptionsForm");
    SetCaption("WavPack export");
    BitrateWheel->SetMin(1);
    BitrateWheel->SetMax(25);
    BitrateWheel->SetDefaultValue(25);
    BitrateWheel->SetValue(25, false);
    BitrateWheel->MoveSpeed = 16;
  }
  StoreSettings(false);
  BitrateWheelChange(nullptr);
}

// Ogg divides by 10000, so the slider's 5000 gives -0.5. In WavPack mode positions 1 to 24 give -1
// to -24, and the top position 25 stands for lossless and gives 0.
float TMEOggOptionsForm::GetQuality() const {
  const int32_t v = BitrateWheel->Value();
  if (Mode == 1) return v >= 25 ? 0.0f : -float(v);
  return -float(v) / 10000.0f;
}

// Works from GetQuality, so the label shows the value the caller will get: 5000 reads "0.50", and
// WavPack position 24 reads "24bits". The two slider colours change only in WavPack mode, where
// they set lossless apart from a reduced word size.
void TMEOggOptionsForm::BitrateWheelChange(TObject*) {
  char buf[32];
  if (Mode == 1) {
    const int32_t n = int32_t(std::lround(-GetQuality()));
    if (n == 0) std::snprintf(buf, sizeof buf, "lossless");
    else std::snprintf(buf, sizeof buf, "%d%s", n, n == 1 ? "bit" : "bits");
    const bool lossless = BitrateWheel->Value() > 24;
    BitrateWheel->SetColorByIndex(0, lossless ? 16763982 : 255);
    BitrateWheel->SetColorByIndex(1, lossless ? 14592064 : 4227327);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", double(-GetQuality()) + 0.0);
  }
  BitrateLabel->SetCaption(buf);
}

void TMEOggOptionsForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({BitrateWheel}, save, file);
  // Loading may have moved the slider, so the label is written again; saving leaves it alone.
  if (!save) BitrateWheelChange(nullptr);
}

// ---- MP3 bit rate -----------------------------------------------------------------------------

TMEMP3OptionsForm::TMEMP3OptionsForm(TComponent* owner) : TMEBaseModalForm(owner) {
  SetName("MEMP3OptionsForm");
  SetCaption("MP3 export");
  BitrateLabel2 = AddLabel("Bitrate", 0, 0, 70);
  BitrateLabel = AddLabel("", 220, 0, 70);
  BitrateWheel = AddSlider("BitrateWheel", 32, 320, 160, 70, 0, 150);
  BitrateWheel->SetHint("|Smoothing envelope time");
  BitrateWheel->MoveSpeed = 16;
  // The MPEG-1 layer III rates between the two ends, where the slider also stops.
  BitrateWheel->SetPauses({40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256});
  BitrateWheel->OnChange = MakeNotify<&TMEMP3OptionsForm::BitrateWheelChange>(this);
  AddButtonRow(false, false);
  SetContentSize(290, 22);
  BitrateWheelChange(nullptr);
}

TMEMP3OptionsForm::~TMEMP3OptionsForm() {
  if (Frame) Frame->PreviewSample(nullptr);
}

void TMEMP3OptionsForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  StoreSettings(false);
  BitrateWheelChange(nullptr);
}

// The slider already counts in kbit/s, so no conversion is needed and the label shows this same
// number.
int32_t TMEMP3OptionsForm::GetBitrate() const { return BitrateWheel->Value(); }

void TMEMP3OptionsForm::BitrateWheelChange(TObject*) {
  BitrateLabel->SetCaption(std::to_string(GetBitrate()) + "kbps");
}

void TMEMP3OptionsForm::StoreControls(bool save, TQuickRegIniFile* file) {
  StoreControlList({BitrateWheel}, save, file);
  if (!save) BitrateWheelChange(nullptr);
}

}  // namespace kw
