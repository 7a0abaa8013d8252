// The drawing tools of the component model: platform colours (red in the low byte, or a
// system colour), the platform font a control carries, and the pen and brush of a canvas.
// Each tool tells OnChange after every change.
#pragma once

#include <cstdint>
#include <string>

#include "gui/base/QuickFont.h"
#include "gui/vcl/Component.h"

namespace kw {

// A platform colour: 0x00BBGGRR, or 0xFF0000nn for system colour nn.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clSystemColor = int32_t(0xFF000000);
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3, clMenu = clSystemColor | 4,
                 clWindow = clSystemColor | 5, clCaptionText = clSystemColor | 9,
                 clInactiveCaptionText = clSystemColor | 19,
                 clWindowFrame = clSystemColor | 6, clWindowText = clSystemColor | 8,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16,
                 clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18,
                 clBtnHighlight = clSystemColor | 20, clInfoText = clSystemColor | 23,
                 clInfoBk = clSystemColor | 24;

// The colour as 0x00BBGGRR (system colours looked up; clNone and clDefault give black).
uint32_t ColorToRGB(TColor colour);
// The colour as an opaque bitmap pixel (blue in the low byte).
uint32_t ColorToPixel(TColor colour);

// Font style bits.
constexpr uint8_t fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8;

class TFont : public TPersistent {
 public:
  TFont();
  const std::string& Name() const { return fName; }
  void SetName(const std::string& name);
  // Pixels; negative: the character height without the internal leading.
  int32_t Height() const { return fHeight; }
  void SetHeight(int32_t height);
  // Points at PixelsPerInch.
  int32_t Size() const;
  void SetSize(int32_t points);
  uint8_t Style() const { return fStyle; }
  void SetStyle(uint8_t style);
  TColor Color() const { return fColor; }
  void SetColor(TColor colour);
  int32_t PixelsPerInch = 96;

  // What the toolkit's fonts read of it.
  TPlatformFont ToPlatformFont() const;
  bool Assign(const TPersistent* source) override;
  bool SameAs(const TFont& other) const;

  TNotifyEvent OnChange;

 protected:
  void Changed();

 private:
  std::string fName;
  int32_t fHeight = -11;
  uint8_t fStyle = 0;
  TColor fColor = clWindowText;
};

enum class TPenStyle { psSolid, psDash, psDot, psClear };
enum class TBrushStyle { bsSolid, bsClear };

class TPen : public TPersistent {
 public:
  TColor Color() const { return fColor; }
  void SetColor(TColor colour);
  int32_t Width() const { return fWidth; }
  void SetWidth(int32_t width);
  TPenStyle Style() const { return fStyle; }
  void SetStyle(TPenStyle style);
  bool Assign(const TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  TColor fColor = clBlack;
  int32_t fWidth = 1;
  TPenStyle fStyle = TPenStyle::psSolid;
  void Changed();
};

class TBrush : public TPersistent {
 public:
  TColor Color() const { return fColor; }
  void SetColor(TColor colour);
  TBrushStyle Style() const { return fStyle; }
  void SetStyle(TBrushStyle style);
  bool Assign(const TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  TColor fColor = clWhite;
  TBrushStyle fStyle = TBrushStyle::bsSolid;
  void Changed();
};

}  // namespace kw
