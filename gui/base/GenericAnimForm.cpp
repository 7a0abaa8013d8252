/*
 * Runs short animations, each in a small window of its own. TimerStep calls the form's step
 * function, which paints or moves the form according to ElapsedTime and returns false when it is
 * done, upon which the form closes itself. CreateGenericAnim puts a form on the timer and in
 * gGenericAnims, and the destructor takes it off the list. Floating text and the hold ring are the
 * two step functions here, and they use StartPoint differently.
 */
#include "gui/base/GenericAnimForm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/ColorTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickFont.h"
#include "platform/WinCursor.h"
#include "platform/WinScreen.h"

namespace kw {

namespace {

// Does not own the forms. A closed form stays listed until its destructor runs.
std::vector<TGenericAnimForm*> gGenericAnims;

float MainAnimScale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0f; }

}  // namespace

const std::vector<TGenericAnimForm*>& GenericAnimForms() { return gGenericAnims; }

TGenericAnimForm::TGenericAnimForm(TComponent* owner) : TBaseAnimForm(owner) { Options = lloAppOwned; }

TGenericAnimForm::~TGenericAnimForm() {
  gGenericAnims.erase(std::remove(gGenericAnims.begin(), gGenericAnims.end(), this), gGenericAnims.end());
  if (OwnerRef && *OwnerRef == this) *OwnerRef = nullptr;
}

void TGenericAnimForm::Close() {
  if (OwnerRef && *OwnerRef == this) *OwnerRef = nullptr;
  // Taken off the timer before the release, so no further step is due for a form on its way out.
  AnimTimerRemoveObject(this);
  Release();
}

void TGenericAnimForm::TimerStep() {
  if (Released()) return;
  // The step sees the time before this tick is added, so the first one gets 0. A false result at
  // time 0 is ignored, which gives every animation at least a second step.
  ElapsedTime = Elapsed;
  if (StepRoutine && !StepRoutine(*this) && Elapsed != 0) Close();
  Elapsed += GetAnimTimerInterval();
}

TGenericAnimForm* CreateGenericAnim(const TRect& r, TDIB* bitmap, TGenericAnimStep step) {
  // Callers must accept null: at this level and below no animation is made.
  if (FancyAnimationsLevel <= 1) return nullptr;
  auto* form = new TGenericAnimForm(nullptr);
  form->StepRoutine = step;
  form->SetBounds(r, true);
  form->StartRect = form->Rect();
  form->StartPoint = {r.Left, r.Top};
  if (bitmap) {
    // Converts the caller's own bitmap in place, not a copy.
    bitmap->SetBitCount(32);
    bitmap->CopyTo(*form->Bitmap(), 0, 0, bitmap->GetBoundsRect());
  }
  // Comes before Start and the list, so a form the timer refuses can simply be deleted.
  if (!AnimTimerAdd(true, form->StepProc())) {
    delete form;
    return nullptr;
  }
  AnimTimerKick();
  form->Start();
  gGenericAnims.push_back(form);
  return form;
}

TGenericAnimForm* CreateGenericAnimAt(TPoint p, TDIB& bitmap, TGenericAnimStep step) {
  return CreateGenericAnim({p.X, p.Y, p.X + bitmap.GetWidth(), p.Y + bitmap.GetHeight()}, &bitmap, step);
}

TGenericAnimForm* FloatBitmapAt(TPoint p, TDIB& bitmap, float driftX, float driftY) {
  // Older text at the same spot is advanced to 400 ms, where its drift begins, to make room for
  // the new one. Text already past that keeps its time.
  for (TGenericAnimForm* f : gGenericAnims)
    if (f->StepRoutine == &FloatingTextStep && f->StartPoint == p) f->Elapsed = std::max(f->Elapsed, 400);
  TGenericAnimForm* form = CreateGenericAnimAt(p, bitmap, &FloatingTextStep);
  if (form) {
    // The drift becomes pixels per millisecond: 1.2 gives 0.05, which is 20 pixels at 800 ms, 400
    // ms after the movement begins.
    form->DriftX = driftX / 24;
    form->DriftY = driftY / 24;
  }
  return form;
}

bool FloatingTextStep(TGenericAnimForm& form) {
  const double t = form.ElapsedTime;
  // Stays at 255 until about 447 ms, falls to 75 at 1000 ms and reaches 0 at about 1150 ms, which
  // ends the animation.
  const int32_t alpha = std::clamp(300 - int32_t(std::nearbyint((0.015 * t) * (0.015 * t))), 0, 255);
  form.Alpha = alpha;
  if (t > 400) {
    const TRect& s = form.StartRect;
    // Measured from StartRect rather than the current position, so rounding errors do not add up.
    const int32_t dx = int32_t(std::nearbyint((t - 400) * form.DriftX));
    const int32_t dy = int32_t(std::nearbyint((t - 400) * form.DriftY));
    form.SetBounds({s.Left + dx, s.Top + dy, s.Right + dx, s.Bottom + dy}, false);
  }
  form.Refresh();
  return alpha > 0;
}

TGenericAnimForm* ShowFloatingText(TPoint p, const std::string& text, TQuickFont* font, uint32_t colour, float driftX,
                                   float driftY) {
  if (text.empty()) return nullptr;
  TQuickFont own;
  if (!font) {
    own.SetName("Tahoma");
    own.SetHeight(float(RoundDownSingle(14 * MainAnimScale())));
    own.SetWeight(0.25f);
    own.XSpacing = 0.25;
    font = &own;
  }
  TDIB bitmap(16, 16, 32);
  TRect box{0, 0, 10000, 10000};
  bitmap.DrawGlowText(*font, text, box, 0, colour, 0xFF000000u, 256, 6);
  const int32_t right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  // Pulls the text back inside the right edge of the virtual screen: with the edge at 1920 and a
  // width of 100, an X of 1900 becomes 1820. The other edges are not checked.
  p.X = std::min(p.X - 5, right - bitmap.GetWidth());
  p.Y -= bitmap.GetHeight() / 2 - 1;
  return FloatBitmapAt(p, bitmap, driftX, driftY);
}

bool HoldRingStep(TGenericAnimForm& form) {
  // For the hold ring, StartPoint.X carries the duration in milliseconds, not a position.
  const int32_t duration = form.StartPoint.X;
  // A duration of zero or less leaves p at 0 and avoids the division.
  const double p = duration > 0 ? std::min(1.0, form.ElapsedTime / duration) : 0.0;
  TDIB& bitmap = *form.Bitmap();
  bitmap.ResetClipRect();
  bitmap.FillRect(bitmap.GetBoundsRect(), 0, 256);
  const float c = bitmap.GetWidth() / 2.0f, m = c - 0.5f;
  const float pi = std::numbers::pi_v<float>;
  const uint32_t colour = ColorScaleARGB(0xFFFFFFFFu, int32_t(std::nearbyint(p * 192 + 64)));
  // The end angle starts one full turn past the start angle and falls back to it: 2.5 pi at p = 0,
  // 1.5 pi at 0.5 and pi / 2 at 1.
  bitmap.FillArcAA(colour, m, m, m - c / 16, 1, m, m, c + 0.5f, 1, pi / 2, float((1.25 - p) * 2 * pi), m, m, 1.0f);
  form.MoveToCursor({GetSystemMetrics(SM_CXCURSOR) / 4, GetSystemMetrics(SM_CYCURSOR)});
  form.Refresh();
  // The ring stays 25 ms past the duration, with p held at 1.
  return form.ElapsedTime < duration + 25;
}

TGenericAnimForm* ShowHoldIndicator(int32_t durationMs) {
  const int32_t size = RoundDownSingle(16 * MainAnimScale());
  TPoint at;
  GetCursorPos(at);
  at.X += GetSystemMetrics(SM_CXCURSOR) / 4;
  at.Y += GetSystemMetrics(SM_CYCURSOR);
  // Created without a step function, which is assigned only after the duration has replaced the X
  // coordinate in StartPoint; a step before that would read the coordinate as a time.
  TGenericAnimForm* form = CreateGenericAnim({at.X, at.Y, at.X + size, at.Y + size}, nullptr, nullptr);
  if (!form) return nullptr;
  form->StartPoint.X = durationMs;
  form->StepRoutine = &HoldRingStep;
  return form;
}

void CloseHoldIndicators() {
  // Loops over a copy, because a form's destructor erases it from gGenericAnims.
  const std::vector<TGenericAnimForm*> open = gGenericAnims;
  for (TGenericAnimForm* f : open)
    if (f->StepRoutine == &HoldRingStep) f->Close();
}

}  // namespace kw
