// The "Loop tuner": moves a sample's loop start so that the loop holds whole pitch periods,
// crossfades the loop's end into the audio before its start and can blur the loop with delayed
// copies of itself. A live tool: the sample and its loop change while the dialog is open, and
// every run starts again from the copy taken at opening.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TQuickTimer;

// The tuner's settings as the dialog's wheels hold them.
struct TLoopTuneSettings {
  int32_t Crossfade = 2500;  // 1/100 % of the loop length
  int32_t Tension = 250;
  int32_t Snap = 5;          // index into the period table: 1 none, 2..7 1 to 32 periods
  int32_t BlurOrder = 1;     // copies; 1 off
  int32_t BlurScale = -250;  // tension of the copies' weights
  int32_t Amp = 128;         // blur gain, 128 = 1
};

// What a run did: the new loop start and the crossfade length in frames.
struct TLoopTuneResult {
  int32_t Start = 0, Crossfade = 0;
};

// One run on the sample's frames loopStart..loopEnd; period is the root note's period in
// frames (a period that is not positive snaps to single frames). The sample becomes 32-bit float.
TLoopTuneResult TuneLoop(TWAVSample& sample, int32_t loopStart, int32_t loopEnd, double period,
                         const TLoopTuneSettings& settings);
// The blur copies' weights w(1 - h / order) for h = 0 .. order - 1, before normalising.
double LoopBlurWeight(double x, int32_t scale);

class TMELoopToolForm : public TMEBaseModalForm {
 public:
  explicit TMELoopToolForm(TComponent* owner);
  ~TMELoopToolForm() override;

  TVectorSlider *CFWheel = nullptr, *TensionWheel = nullptr, *SnapWheel = nullptr, *BlurOrderWheel = nullptr,
                *BlurWheel = nullptr, *AmpWheel = nullptr;
  TQuickTimer* UpdateTimer = nullptr;
  int32_t LoopStart = 0, LoopEnd = 0;
  double Period = 0;
  TLoopTuneResult Last;

  TLoopTuneSettings Settings() const;
  void Init(TMEnvEditor* frame) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  // Any wheel's change: the run is due 50 ms after the last movement.
  void CFWheelRelease(TObject* sender);
  void UpdateTimerTimer(TObject* sender);

 private:
  std::unique_ptr<TWAVSample> fCopy;
  double fSelStart = -1, fSelEnd = -1;
};

}  // namespace kw
