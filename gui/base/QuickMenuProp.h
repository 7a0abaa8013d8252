// The look of one popup menu level: fonts, colours and metrics. Each menu window owns a copy;
// DefaultQuickMenuProp is the program-wide set the copies start from.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/QuickFont.h"
#include "platform/Geometry.h"

namespace kw {

class TQuickMenuProp {
 public:
  TQuickMenuProp();
  ~TQuickMenuProp();
  TQuickMenuProp(const TQuickMenuProp&) = delete;
  TQuickMenuProp& operator=(const TQuickMenuProp&) = delete;

  std::unique_ptr<TQuickFont> ItemFont, DefaultItemFont, HeadingFont, ShortcutFont, GlyphFont;
  uint32_t BorderColor = 0, BackColor = 0xC7C2B9, TextColor = 0, SelColor = 0x756C5E, SelTextColor = 0,
           DisabledTextColor = 0, SeparatorColor = 0, HeadingTextColor = 0, FaintSelColor = 0;
  int32_t Alpha = 255;
  int32_t AlphaStep = 40;
  float Scale = 1;
  TRect Margins;  // the popup margins (left, top, right, bottom)
  // The laid-out width times this (its lowest bit kept): a menu whose items are short but
  // whose texts grow later (news headlines) opens wider.
  float WidthScale = 1;
  int32_t MinWidth = 0, ItemHeight = 0, TextPadding = 0, BorderWidth = 2, ColumnGap = 1, GutterWidth = 16,
          NarrowGutterWidth = 3, ArrowWidth = 16, NoArrowPadding = 8, IconColumnWidth = 0, IconPadding = 8,
          HeadingIndent = 3, HeadingHeight = 0, SeparatorThickness = 1, SeparatorMargin = 3, ShortcutGap = 22;

  void Assign(const TQuickMenuProp& source);
  // The defaults of the current popup scale.
  void SetDefaults();
  void ApplyDisplayScale();
  void SetScale(float scale);
  void SetColors(uint32_t back, uint32_t sel, int32_t mode);
  void SetColorsEx(uint32_t back, uint32_t sel, uint32_t text, uint32_t selText, int32_t mode);
  // One base colour gives the whole set: a light one makes a dark menu with light text.
  void SetBaseColor(uint32_t colour, uint32_t sel = 0x756C5E);
  void TintColors(uint32_t tint);
  void FadeTextColors(int32_t amount);
};

// The program-wide default set (made at load time, freed at the end).
extern TQuickMenuProp* DefaultQuickMenuProp;
void InitQuickMenuProp();
void DoneQuickMenuProp();

}  // namespace kw
