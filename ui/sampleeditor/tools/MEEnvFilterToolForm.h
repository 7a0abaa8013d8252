// "Filter": the frame's curve rendered, convolved with a drawn impulse shape and rebuilt with
// fewer points. A live curve tool; the shape is edited in an embedded editor and carries over
// to the next filter dialog of the program.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TMMap;
class TQuickLabel;
class TQuickTimer;

// The kernel's length in curve render points for a width of 0..1000: (w / 1000)^2 x 1000, at
// least 3, rounded up to an odd count; exact gives the unrounded length.
int32_t EnvFilterKernelLength(int32_t width, double* exact = nullptr);
// The curve convolved with the shape over the kernel of that width, shifted by offset / 2000
// kernels (-1000..1000) and decimated at the threshold of decimate (0..1000).
void FilterEnvCurve(TCustomMEnvelope& curve, const TCustomMEnvelope& shape, int32_t width, int32_t offset,
                    int32_t decimate);

class TMEEnvFilterToolForm : public TMEBaseModalForm {
 public:
  explicit TMEEnvFilterToolForm(TComponent* owner);
  ~TMEEnvFilterToolForm() override;

  TVectorSlider *DecimateWheel = nullptr, *OfsWheel = nullptr, *WidthWheel = nullptr;
  TMEnvEditor* EnvEditor = nullptr;
  // The shape's heading: a press opens a shape file into the embedded editor.
  TQuickLabel* ImpulseBox = nullptr;
  TQuickTimer* UpdateTimer = nullptr;

  // The program's shape, reset from "Maps/Env filter - Default.ziv" in the editor's data folder.
  static TMMap& SharedShape();
  // The shape this dialog edits, written back into the shared one when it closes.
  TMMap& Shape() { return *fShape; }

  void Init(TMEnvEditor* frame) override;
  void Apply(bool process, bool saveUndo) override;
  void StoreControls(bool save, TQuickRegIniFile* file) override;
  void ResetBtnClick(TObject* sender) override;
  void WheelChange(TObject* sender);
  void ImpulseBoxMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void UpdateTimerTimer(TObject* sender);

 private:
  std::unique_ptr<TMMap> fShape;
  void Schedule();
  void ShapeEndUpdate(TObject* sender, TMEUpdate flags);
};

}  // namespace kw
