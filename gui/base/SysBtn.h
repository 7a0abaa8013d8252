// Three small descendants of the toolkit button: TVectorCheckBox draws its check as a vector
// LED or flat shape; TSysBtn is a caption-bar button that runs a window command on the form
// that owns it; TQuickFocusBtn wraps a button in a window so that it can take the focus.
#pragma once

#include <cstdint>

#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"

namespace kw {

enum class TVectorCheckBoxCheckStyle : uint8_t { VCS_RoundLed, VCS_RoundLed2, VCS_Flat, VCS_FlatRound };

class TVectorCheckBox : public TQuickCheckBox {
 public:
  explicit TVectorCheckBox(TComponent* owner);
  int32_t CheckSize = 0;  // 0: from the height and the font's row
  TVectorCheckBoxCheckStyle CheckStyle = TVectorCheckBoxCheckStyle::VCS_RoundLed;
  TColor CheckOffColor = 0x4B4841, CheckOnColor = 0x2850E8, CheckGlossColor = 0xE0FFFF;
  // The side of the square check cell now.
  int32_t CheckCellSize() const { return fCell; }
  void UpdateCheckSize();
  void Loaded() override;
  void ChangeScale(int32_t m, int32_t d) override;
  void DrawGlyph(const TRect& rect) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

 private:
  int32_t fCell = 0;
  void DrawLed(TDIB& dib, float cx, float cy);
  void DrawFlat(TDIB& dib, float cx, float cy);
};

enum class TSysCommand : uint8_t { scNone, scSystemMenu, scMinimize, scMaximize, scCaptionize, scHelp, scClose, scModalOk };

class TSysBtn : public TQuickBtn {
 public:
  explicit TSysBtn(TComponent* owner);
  TSysCommand SysCommand() const { return fSysCommand; }
  void SetSysCommand(TSysCommand value);
  // Runs the command on the owning form (the click runs it before OnClick).
  void Execute();
  void Click() override;
  void DblClick() override;

 protected:
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  TSysCommand fSysCommand = TSysCommand::scSystemMenu;
};

class TQuickFocusBtn : public TQuickCustomControl {
 public:
  explicit TQuickFocusBtn(TComponent* owner);
  TColor FocusColor = clHighlight, FocusFontColor = clHighlightText;
  TQuickBtn* Btn() const { return fBtn; }

 protected:
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  TColor fSavedColor = 0;
  uint32_t fSavedFontColor = 0;
  TQuickBtn* fBtn;
};

}  // namespace kw
