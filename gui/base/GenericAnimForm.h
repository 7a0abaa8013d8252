// Small animated layered windows at the pointer: floating texts or pictures that stay a moment
// and drift away while fading (a value shown where it was changed), and a ring that fills
// while a button is held. Each is a generic animation form driven by a step routine on the
// animation timer, on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/LayeredControl.h"

namespace kw {

class TQuickFont;
class TGenericAnimForm;

class TBaseAnimForm : public TLightweightLayeredControl {
 public:
  using TLightweightLayeredControl::TLightweightLayeredControl;
};

// Answers whether to continue.
using TGenericAnimStep = bool (*)(TGenericAnimForm& form);

class TGenericAnimForm : public TBaseAnimForm {
 public:
  explicit TGenericAnimForm(TComponent* owner);
  ~TGenericAnimForm() override;

  int32_t Elapsed = 0;  // ms since the start
  TGenericAnimStep StepRoutine = nullptr;
  TPoint StartPoint;  // where it was made; for the hold ring X holds the duration in ms
  TGenericAnimForm** OwnerRef = nullptr;  // cleared when the form closes
  TRect StartRect;
  double ElapsedTime = 0;  // Elapsed as the step routine sees it
  float DriftX = 0, DriftY = 0;  // pixels per ms

  // Clears the owner reference when it points here, then releases the form.
  void Close();

 protected:
  void TimerStep() override;
};

// None without the system's layered windows or at an animation level of 1 or less, and when
// the animation timer refuses the step.
TGenericAnimForm* CreateGenericAnim(const TRect& r, TDIB* bitmap, TGenericAnimStep step);
TGenericAnimForm* CreateGenericAnimAt(TPoint p, TDIB& bitmap, TGenericAnimStep step);
// A floating picture; those already floating from the same point drift away at once.
TGenericAnimForm* FloatBitmapAt(TPoint p, TDIB& bitmap, float driftX, float driftY);
// The text with a dark glow at a screen point (font null: a small Tahoma); colour is a pixel
// colour. None for an empty text.
TGenericAnimForm* ShowFloatingText(TPoint p, const std::string& text, TQuickFont* font, uint32_t colour, float driftX,
                                   float driftY);
// A ring at the pointer that fills in durationMs.
TGenericAnimForm* ShowHoldIndicator(int32_t durationMs);
void CloseHoldIndicators();

bool FloatingTextStep(TGenericAnimForm& form);
bool HoldRingStep(TGenericAnimForm& form);
// The open generic animation forms.
const std::vector<TGenericAnimForm*>& GenericAnimForms();

}  // namespace kw
