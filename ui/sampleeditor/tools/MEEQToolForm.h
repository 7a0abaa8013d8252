// The "Equalizer" tool: a gain curve drawn over frequency applied to the selection as one long
// FFT filter, mixed with the dry audio. In its second mode ("Spectral mask") the curve is a
// 0..1 magnitude mask that decides band by band how much of pasted audio replaces what is
// there. Each mode has one curve for the whole program, kept in Hz between uses so that it
// fits every sample rate.
#pragma once

#include <memory>
#include <string>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TDIB;
class TMEQMap;
class TQuickPopupMenu;

class TMEEQToolForm : public TMEBaseModalForm {
 public:
  explicit TMEEQToolForm(TComponent* owner);
  ~TMEEQToolForm() override;

  TVectorSlider *MixWheel = nullptr, *ScaleWheel = nullptr;
  TQuickLabel* MixLabel = nullptr;
  TVectorCheckBox *SmoothBox = nullptr, *PhasesBox = nullptr;
  TQuickBtn* OptionsBtn = nullptr;
  TQuickPopupMenu* OptionsMenu = nullptr;
  TMEnvEditor* EnvEditor = nullptr;
  int32_t Mode = 0;  // 0 equalizer, 1 spectral mask
  bool PhaseMode = false;

  // Chosen before Init.
  void SetMode(int32_t mode);
  TMEQMap* Map() const { return fMap; }
  // The program's curve of a mode, made and loaded from its default file on first use.
  static TMEQMap& ModeMap(int32_t mode);
  static void FreeModeMaps();
  static std::string DefaultCurveFile(int32_t mode);
  // The equalizer gain of a curve value: 0 silence, 0.5 unity, 1 four times (+12.04 dB).
  static double EQGain(double v);
  // The FFT size exponent for a rate: 2^k >= 2 x rate, 4..20.
  static int32_t BinsExponent(double rate);

  void Init(TMEnvEditor* frame) override;
  void Process(TWAVSample& sample, int32_t first, int32_t last) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  // The spectral mask over frames first..last: the curve (1 - curve with invert) as magnitudes.
  void ApplyMask(TWAVSample& sample, int32_t first, bool invert, int32_t last);
  // The comb of the sample's root note harmonics: 0 narrow, 1 normal, 2 wide.
  void FilterUnharmonics(int32_t width);
  void ScaleWheelChange(TObject* sender);
  void CFWheelRelease(TObject* sender);
  void PhasesBoxClick(TObject* sender);
  void GetValueHint(TObject* editor, double value, int32_t valueType, std::string& text);

 private:
  TMEQMap* fMap = nullptr;
  std::unique_ptr<TDIB> fBack;
  // The background under the curve: a spectrogram of the selection, frequency along the
  // curve's axis and time downwards, with margins and a line at unity gain.
  void PaintBackground(TObject* sender = nullptr);
  // The curve as a spectrum (magnitudes, phases) over 2^k + 1 bins filtering first..last.
  void Filter(TWAVSample& sample, int32_t first, int32_t last, int32_t kind, double wet, bool own);
  void OptionsMenuClick(TObject* sender);
};

}  // namespace kw
