// The "Convolution reverb" tool: the selection convolved with an impulse sample loaded from a
// file and edited in an embedded editor, with dry and wet levels, an offset and an optional
// tail after the selection. A preview tool; the last impulse file is kept for the next one.
#pragma once

#include <memory>
#include <string>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TMEReverbToolForm : public TMEBaseModalForm {
 public:
  explicit TMEReverbToolForm(TComponent* owner);
  ~TMEReverbToolForm() override;

  TVectorSlider *DelayWheel = nullptr, *DryWheel = nullptr, *WetWheel = nullptr;
  TVectorCheckBox *UseOutsideBox = nullptr, *AddTailBox = nullptr;
  TMEnvEditor* WAVEditor = nullptr;
  std::unique_ptr<TWAVSample> ImpulseSample;

  // The impulse file of the last reverb dialog ("" before the first: the default file).
  static std::string& LastImpulseFile();
  // Loads an impulse file into the embedded editor; false when it did not load.
  bool LoadImpulse(const std::string& fileName);

  void Init(TMEnvEditor* frame) override;
  void Process(TWAVSample& sample, int32_t first, int32_t last) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void CFWheelRelease(TObject* sender);
  void EditorDispatch(TObject* sender, int32_t id, int32_t index, intptr_t value, int32_t& answer);
};

}  // namespace kw
