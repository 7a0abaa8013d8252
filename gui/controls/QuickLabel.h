// The toolkit's text label: a windowless control that draws its caption with its quick font.
// It can size itself to its text, let the text overflow its bounds (the painted area follows
// the text), draw an etched look and shift its text sideways by a fraction of a pixel.
#pragma once

#include <cstdint>

#include "gui/base/QuickControl.h"

namespace kw {

using TQuickLabelOptions = uint16_t;
constexpr TQuickLabelOptions loAutoSize = 1u << 0, loAutoWidth = 1u << 1, loKeepInside = 1u << 2,
                             loVCenter = 1u << 3, loVCenterUpper = 1u << 4, loWordWrap = 1u << 5,
                             loEndEllipsis = 1u << 6, loPathEllipsis = 1u << 7, loTransparent = 1u << 8,
                             loNoFlicker = 1u << 9, loNoClicks = 1u << 10, loShowDisabled = 1u << 11,
                             loNoMoveUp = 1u << 12, loHCenter = 1u << 13;

class TQuickLabel : public TQuickGraphicControl {
 public:
  explicit TQuickLabel(TComponent* owner);

  uint32_t TextFlags() const { return fTextFlags; }
  int32_t TextOpacity = 272;
  float TextOffset() const { return fTextOffset; }
  void SetTextOffset(float x);
  TQuickLabelOptions Options() const { return fOptions; }
  void SetOptions(TQuickLabelOptions value);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return fLayout; }
  void SetLayout(TTextLayout value);
  TRect VisibleRect() const { return fVisible; }

  void UpdatePaintBounds() override;
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  void Loaded() override;
  void Resize() override;

 private:
  uint32_t fTextFlags = 0x8000;
  TRect fVisible;
  float fTextOffset = 0;
  TQuickLabelOptions fOptions = loAutoSize;
  TAlignment fAlignment = TAlignment::taLeftJustify;
  TTextLayout fLayout = TTextLayout::tlTop;
  bool fScaling = false;

  bool Sizing() const { return fOptions & (loAutoSize | loAutoWidth); }
  void AutoSizeToText();
  void UpdateVisibleRect();
  TRect ComputeVisibleRect();
};

}  // namespace kw
