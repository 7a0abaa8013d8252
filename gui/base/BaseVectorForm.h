// The fixed-size dialog base: a vector form whose template carries a caption bar with five
// system buttons. Every dialog of the program derives from it and shows the buttons it needs.
#pragma once

#include "gui/base/NewCaption.h"
#include "gui/base/SysBtn.h"
#include "gui/base/VectorForm.h"

namespace kw {

class TKwBaseVectorForm : public TVectorForm {
 public:
  explicit TKwBaseVectorForm(TComponent* owner);
  TNewCaption* NewCaption = nullptr;
  TSysBtn *MaxBtn = nullptr, *MinBtn = nullptr, *MenuBtn = nullptr, *CaptionizeBtn = nullptr, *CloseBtn = nullptr;

  // Tag order decides the order of controls aligned alike. Dialogs with a layout of their own
  // override both.
  virtual void FormAlignInsertBefore(TWinControl* sender, TControl* c1, TControl* c2, bool& before);
  // Custom-aligned controls tagged 100 to 130 sit on the align rectangle's top line, 100 at
  // its left, the others at its right.
  virtual void FormAlignPosition(TWinControl* sender, TControl* control, int32_t& left, int32_t& top, int32_t& width,
                         int32_t& height, TRect& alignRect, const TAlignInfo& info);
};

// The caption buttons' colours: close and menu, the window-state buttons.
constexpr TColor kCaptionBtnBlue = 0x3796FF, kCaptionBtnOrange = 0xFEB438;
// One system button of a caption bar in the template's look (size 21 at 96 PPI, bean
// corners, fading on hover), aligned in the bar; glyph: a character of the glyph font.
TSysBtn* MakeCaptionSysBtn(TComponent* form, TNewCaption* caption, TAlign align, const char* name, const char* hint,
                           const char* glyph, TSysCommand command, TColor colour, bool visible);

}  // namespace kw
