// The "Drum(loop) stretcher": tempo and pitch of percussive audio changed slice by slice by the
// drum stretcher, the hits kept whole and the gaps filled. Its two variants first replace the
// selection by other audio, level-matched (the clipboard's, or a file dropped on the selection),
// and then stretch that audio in place. A preview tool.
#pragma once

#include <memory>
#include <string>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TMEDrumStretchToolForm : public TMEBaseModalForm {
 public:
  explicit TMEDrumStretchToolForm(TComponent* owner);
  ~TMEDrumStretchToolForm() override;

  TVectorWheel *TimeMulWheel = nullptr, *PitchMulWheel = nullptr, *TransWheel = nullptr, *TailSlopeWheel = nullptr,
               *TailSmoothWheel = nullptr;
  TQuickEdit *TimeEdit = nullptr, *TempoEdit = nullptr;
  TVectorSlider *PitchCoarseWheel = nullptr, *PitchFineWheel = nullptr;
  TVectorCheckBox *AutoSliceBox = nullptr, *InsBox = nullptr, *BlurBox = nullptr, *RandBox = nullptr,
                  *LoopBox = nullptr;
  TQuickCombo *FillModeSelect = nullptr, *EnvModeSelect = nullptr;
  TQuickLabel *TimeLabel = nullptr, *TempoLabel = nullptr, *TimePanel = nullptr, *FillingPanel = nullptr,
              *TailPanel = nullptr;

  // 0 the selection, 1 replaced by the clipboard's audio, 2 by a dropped file's.
  int32_t Variant = 0;
  std::string UndoText = "Drum(loop) stretch";
  std::unique_ptr<TWAVSample> Replacement;
  bool Whole = false;

  // The drum stretcher's tail slope of the slope wheel: 1 at 1000, 4 at 0, 0 at 2000.
  static double TailSlopeOf(int32_t value);

  // Chooses the variant before Init; the drop variant loads the file. False when a variant
  // found no audio.
  bool SetVariant(int32_t variant, const std::string& fileName = std::string());
  void Init(TMEnvEditor* frame) override;
  void Process(TWAVSample& sample, int32_t first, int32_t last) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void EnvModeSelectChange(TObject* sender);
  void BlurBoxClick(TObject* sender);
  void CFWheelRelease(TObject* sender);
};

}  // namespace kw
