// The caption bar the program's windows have instead of a system title bar: it shows the
// form's caption, takes its colours from the form's focus level, moves the form when pressed
// and dragged, maximizes it on a double click and hands its gestures to a vector form.
#pragma once

#include <cstdint>

#include "gui/base/QuickControl.h"

namespace kw {

class TCustomWPForm;
class TUnpaintedWPForm;

enum class TNewCaptionStyle : uint8_t { CS_Normal, CS_OwnerDraw, CS_Sober, CS_SoberAlt };
using TNewCaptionOptions = uint8_t;
constexpr TNewCaptionOptions NC_NoTextAnim = 0x1;

class TNewCaption : public TQuickCustomControl {
 public:
  explicit TNewCaption(TComponent* owner);
  ~TNewCaption() override;

  TColor ActiveColor() const { return fActiveColor; }
  TColor InactiveColor() const { return fInactiveColor; }
  TColor TextActiveColor() const { return fTextActiveColor; }
  TColor TextInactiveColor() const { return fTextInactiveColor; }
  void SetActiveColor(TColor c);
  void SetInactiveColor(TColor c);
  void SetTextActiveColor(TColor c);
  void SetTextInactiveColor(TColor c);
  TNewCaptionOptions Options = 0;
  bool EasyMove = true;
  TNewCaptionStyle Style() const { return fStyle; }
  void SetStyle(TNewCaptionStyle style);
  TNotifyEvent OnPaint;
  int32_t TextLeft() const { return fTextLeft; }
  int32_t TextTop() const { return fTextTop; }
  void SetTextLeft(int32_t v);
  void SetTextTop(int32_t v);
  int32_t TextRightGap = 0;
  float FocusLevel() const { return fFocusLevel; }

  void SetFocusLevel(float x);
  // The owner form's active state as 1 or 0.
  void ApplyFocusLook();
  // Where the text starts: TextLeft, or right of the buttons aligned to the bar's left.
  int32_t TextStart();
  // The caption's width in the bar's font plus its start.
  int32_t GetTextWidth();
  // Where the caption's text is drawn (client coordinates).
  TRect TextRect();
  // The form the bar belongs to (its owner, else its parent form).
  TUnpaintedWPForm* OwnerForm() const;

  bool CanFocus() override { return false; }
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void DblClick() override;
  void DoGesture(const TGestureEventInfo& info, bool& handled) override;

 private:
  TColor fActiveColor = clActiveCaption, fInactiveColor = clInactiveCaption;
  TColor fTextActiveColor = clCaptionText, fTextInactiveColor = clInactiveCaptionText;
  TNewCaptionStyle fStyle = TNewCaptionStyle::CS_Normal;
  int32_t fTextLeft = 20, fTextTop = 0;
  float fFocusLevel = 0;
};

// The caption drag of a form that is not a vector form: the press point, then each move.
void BeginCaptionDrag(int32_t x, int32_t y);
void CaptionDragMove(TCustomForm* form, TNewCaption* bar, TShiftState shift, int32_t x, int32_t y);

}  // namespace kw
