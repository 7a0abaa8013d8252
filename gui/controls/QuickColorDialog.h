// The program's own colour dialog, a modal form always fully open: a field of hue (across) and
// saturation (down), a lightness bar beside it, 16 custom colour swatches, an edit for the
// colour as six hexadecimal digits (red, green, blue), OK and Cancel.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gui/base/BaseVectorForm.h"
#include "gui/base/DIB.h"

namespace kw {

class TQuickBtn;
class TQuickEdit;
class TStrings;
class TQuickColorDialog;

// A surface the colour is picked on: a press and the drag after it pick at the mouse.
class TColorPickArea : public TQuickGraphicControl {
 public:
  explicit TColorPickArea(TQuickColorDialog* dialog);

 protected:
  TQuickColorDialog* fDialog;
  virtual void PickAt(int32_t x, int32_t y) = 0;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  bool fPicking = false;
};

// The hue and saturation field: the colours at lightness 1/2, the picked point ringed.
class TColorHueSatField : public TColorPickArea {
 public:
  using TColorPickArea::TColorPickArea;

 protected:
  void Paint() override;
  void PickAt(int32_t x, int32_t y) override;

 private:
  TDIB fField;
};

// The lightness bar: the picked hue and saturation from white (top) to black (bottom).
class TColorLightBar : public TColorPickArea {
 public:
  using TColorPickArea::TColorPickArea;

 protected:
  void Paint() override;
  void PickAt(int32_t x, int32_t y) override;
};

// One custom colour; a click picks it.
class TColorSwatch : public TQuickGraphicControl {
 public:
  explicit TColorSwatch(TComponent* owner);
  uint32_t Swatch = 0;

 protected:
  void Paint() override;
};

class TQuickColorDialog : public TKwBaseVectorForm {
 public:
  explicit TQuickColorDialog(TComponent* owner);

  TColorHueSatField* Field = nullptr;
  TColorLightBar* LightBar = nullptr;
  std::array<TColorSwatch*, 16> Swatches{};
  TQuickEdit* HexEdit = nullptr;
  TQuickBtn *OkBtn = nullptr, *CancelBtn = nullptr;

  // The colour (red in the low byte).
  uint32_t Colour() const { return fColour; }
  void SetColour(uint32_t colour);
  float Hue() const { return fHue; }
  float Saturation() const { return fSat; }
  float Lightness() const { return fLight; }
  void SetHSL(float hue, float saturation, float lightness);
  // Lines "ColorA=" .. "ColorP=" with the colour as 8 hexadecimal digits (red in the low
  // byte); missing or unreadable lines leave their swatch white.
  void SetCustomColors(const TStrings& lines);
  // Runs modally; true with the colour picked when the user confirmed.
  bool Execute(uint32_t& colour);

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  uint32_t fColour = 0;
  float fHue = 0, fSat = 0, fLight = 0;
  bool fShowingHex = false;
  void ColourChanged(bool fromEdit);
  void HexEditChange(TObject* sender);
  void SwatchClick(TObject* sender);
  void OkClick(TObject* sender);
  void CancelClick(TObject* sender);
};

// Six hexadecimal digits "RRGGBB", a leading # allowed, as a colour with red in the low byte.
bool ParseHexRGB(const std::string& text, uint32_t& colour);
std::string FormatHexRGB(uint32_t colour);

}  // namespace kw
