// The "Amp" tool: volume, left and right gain, panning with a choice of law and stereo
// separation of the selection in one step, by a 2 x 2 gain matrix. A preview tool.
#pragma once

#include <array>
#include <string>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TMEAmpToolForm : public TMEBaseModalForm {
 public:
  explicit TMEAmpToolForm(TComponent* owner);
  ~TMEAmpToolForm() override;

  TVectorSlider *VolWheel = nullptr, *LVolWheel = nullptr, *RVolWheel = nullptr;
  TVectorWheel *PanWheel = nullptr, *SSWheel = nullptr;
  TQuickCombo* CircPanBox = nullptr;
  double VolGain = 1, LeftGain = 1, RightGain = 1;

  // The gain of a volume slider's value: 256 is 1, 512 is 4, 0 silence, negative inverts.
  static double SliderGain(int32_t value);
  void ComputeGains();
  // The eight matrix entries the controls give (LL, RR, left from right, right from left,
  // then four steps of 0).
  std::array<float, 8> Matrix();
  void Process(TWAVSample& sample, int32_t first, int32_t last) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void WheelChange(TObject* sender);
};

}  // namespace kw
