// "Create sequence": the frame's curve replaced by a rhythm of attack-decay-sustain-release
// shapes drawn from a 32-step pattern. A live curve tool; the pattern is one for the whole
// program and stays as edited until it ends.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TQuickPaintBox;
class TQuickTabSelector;

// A step's six columns: state (0 off, 1 on, 2 hold, 3 stick), arpeggiator increment (0..5),
// attack level, decay slope, sustain level and release slope (0..65536).
struct TArpStep {
  std::array<int32_t, 6> Columns{};
};
using TArpPattern = std::array<TArpStep, 32>;
constexpr int32_t kArpColumnMax[6] = {3, 5, 65536, 65536, 65536, 65536};

// The program's pattern (steps 1-8 on at the start).
TArpPattern& ArpPattern();
// Writes the defaults: run when the program starts (unit row "MEArpTool").
void ResetArpPattern();
int32_t ArpColumnDefault(int32_t step, int32_t column);

// The generator's controls as the dialog's wheels hold them.
struct TMEArpSettings {
  int32_t TimeMul = 2;  // index into 0.125 .. 4 curve time units per step
  int32_t Swing = 0, Attack = 0, Decay = 500, Sustain = 800, Gate = 550;
  int32_t Mode = 0;  // 0 normal, 1 ping-pong
};
// The curve replaced by the pattern's sequence (reset when every step is off).
void CreateSequence(TCustomMEnvelope& curve, const TArpPattern& pattern, const TMEArpSettings& settings);

class TMEArpToolForm : public TMEBaseModalForm {
 public:
  explicit TMEArpToolForm(TComponent* owner);

  TVectorWheel *TimeMulWheel = nullptr, *SwingWheel = nullptr, *AttWheel = nullptr, *DecWheel = nullptr,
               *SusWheel = nullptr, *GateWheel = nullptr;
  TQuickCombo* ModeSel = nullptr;
  TQuickTabSelector* TargetSelect = nullptr;
  TQuickPaintBox *StepVisual = nullptr, *BreakVisual = nullptr, *LevelVisual = nullptr;
  TQuickBtn *RandBtn = nullptr, *HumanizeBtn = nullptr, *PatternResetBtn = nullptr;
  TSysBtn *FullResetBtn = nullptr, *FullRandBtn = nullptr;
  int32_t CellWidth = 16;

  TMEArpSettings Settings() const;
  // The level column the level view edits (2..5).
  int32_t TargetColumn() const;
  void Init(TMEnvEditor* frame) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void RandBtnClick(TObject* sender);
  void FullRandBtnClick(TObject* sender);
  void HumanizeBtnClick(TObject* sender);
  // Columns by bits: 1 state and increment, 4 attack, 8 decay, 16 sustain, 32 release.
  void Randomize(int32_t flags);
  void WheelChange(TObject* sender);
  void TargetSelectChange(TObject* sender);
  // The wheel anywhere on the dialog steps through the level columns.
  void FormMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint mousePos, bool& handled);

 private:
  std::mt19937 fRandom;
  bool fIncrements = false;
  int32_t fStep = -1, fPaint = -1, fAnchorStep = -1, fAnchorY = 0;
  void Changed();
  void StepPaint(TObject* sender);
  void StepMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void StepMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void ValuePaint(TObject* sender);
  void ValueMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ValueMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void ViewMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  int32_t ValueAt(const TQuickPaintBox* view, int32_t y) const;
  void SetValues(int32_t column, int32_t fromStep, int32_t fromValue, int32_t toStep, int32_t toValue);
};

}  // namespace kw
