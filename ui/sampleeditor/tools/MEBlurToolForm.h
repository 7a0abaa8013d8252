// The "Blur" tool: the selection convolved with a burst of Gaussian noise shaped by an
// editable curve, levelled to the loudness of the unprocessed audio. A preview tool; the
// shape is one curve of the whole program, kept from one blur dialog to the next.
#pragma once

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TMMap;

class TMEBlurToolForm : public TMEBaseModalForm {
 public:
  explicit TMEBlurToolForm(TComponent* owner);
  ~TMEBlurToolForm() override;

  TVectorSlider *AmountWheel = nullptr, *DelayWheel = nullptr, *MixWheel = nullptr;
  TVectorCheckBox* UseOutsideBox = nullptr;
  TMEnvEditor* EnvEditor = nullptr;
  // The noise impulse's seed; below 0 a fresh one each run (a test fixes it to compare runs).
  int32_t NoiseSeed = -1;

  // The blur length in ms of an amount: 50 at 0, about 1000 at 5000, 10000 at 10000.
  static double BlurLength(int32_t amount);
  // The impulse's frames at the rate.
  int32_t ImpulseFrames(double rate) const;
  // The program's impulse shape (made on first use, flat until edited).
  static TMMap& ImpulseMap();
  static void ResetImpulseMap();

  void Init(TMEnvEditor* frame) override;
  void Process(TWAVSample& sample, int32_t first, int32_t last) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void CFWheelRelease(TObject* sender);
};

}  // namespace kw
