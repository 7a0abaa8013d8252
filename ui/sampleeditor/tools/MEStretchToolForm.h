// The "Time stretch / pitch shift" tool: the selection gets a new length and pitch, either by
// plain resampling (both change together) or through the time-stretching library in one of its
// modes, optionally keeping the formants. Its paste variant ("Paste stretch") takes the audio
// on the clipboard instead, fitted to the selection's length. A preview tool.
#pragma once

#include <memory>
#include <string>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TMEStretchToolForm : public TMEBaseModalForm {
 public:
  explicit TMEStretchToolForm(TComponent* owner);
  ~TMEStretchToolForm() override;

  TQuickCombo* StretchModeSelect = nullptr;
  TVectorWheel *TimeMulWheel = nullptr, *PitchMulWheel = nullptr, *FPMulWheel = nullptr, *FPOrderWheel = nullptr;
  TQuickEdit* TimeEdit = nullptr;
  TVectorSlider *PitchCoarseWheel = nullptr, *PitchFineWheel = nullptr, *FPCoarseWheel = nullptr,
                *FPFineWheel = nullptr;
  TVectorCheckBox* InsBox = nullptr;
  TQuickBtn* CopyFromPitchBtn = nullptr;
  TQuickLabel *TimeLabel = nullptr, *TimePanel = nullptr, *FormantPanel = nullptr;

  // 0 the selection itself, 1 the clipboard's audio fitted to the selection.
  int32_t Variant = 0;
  std::string UndoText = "time stretch / pitch shift";
  // The clipboard's audio in the paste variant (32-bit float).
  std::unique_ptr<TWAVSample> ClipSample;

  // The stretcher's method of a value of the method selector: 0 resamples, the others are
  // the library's modes (1, 2, 6 to 9).
  static int32_t MethodOf(int32_t selectValue);
  // Shared with the other tools that stretch: the selector's rows and hints.
  static void FillMethods(TQuickCombo* select, bool lowerHeadings);

  // Chooses the variant before Init; the paste variant reads the clipboard.
  void SetVariant(int32_t variant);
  void Init(TMEnvEditor* frame) override;
  void Process(TWAVSample& sample, int32_t first, int32_t last) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void CopyFromPitchBtnClick(TObject* sender);
  void StretchModeSelectChange(TObject* sender);
  void CFWheelRelease(TObject* sender);

 private:
  int32_t fReference = 0;  // the reference length in frames
};

// Puts a stretched (or resampled) copy of source frames first..last into a new sample of
// `outLength` frames, its regions and loop moved and scaled by `factor` (those starting
// outside the range dropped). Method 0 copies the frames unchanged for the caller to resample.
// False, with nothing made, when the stretcher cannot start for the method.
bool StretchFramesInto(TWAVSample& source, int32_t first, int32_t last, TWAVSample& out, int32_t outLength,
                       double factor, int32_t method, double pitch, int32_t formantOrder, double formantFactor);

// The hint of a pitch control: "+3 semitones", "-1 cent".
std::string PitchStepHint(int32_t value, bool semitones);

// The hint a stretch that could not run leaves.
extern const char* const kStretchFailedHint;

}  // namespace kw
