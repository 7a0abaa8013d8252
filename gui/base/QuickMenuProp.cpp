/*
 * Derives the fonts, colours and measurements of popup menus from a display scale and a few base
 * colours. SetDefaults picks the fonts, runs SetColors and ends with SetScale, which sizes the
 * fonts and computes the pixel measurements, reading row heights back from the sized fonts. The
 * colour methods write over the same fields, so a tint or fade has to follow the scheme it
 * adjusts. One shared instance lives between InitQuickMenuProp and DoneQuickMenuProp.
 */
#include "gui/base/QuickMenuProp.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPopupMenu.h"

namespace kw {

namespace {

int32_t RoundI(double x) { return int32_t(std::nearbyint(x)); }

void SetHeightIfChanged(TQuickFont& font, float height) {
  // Uses the limits of SetHeight, so the comparison is with the value the font would really store.
  height = std::clamp(height, 1.0f, 1000.0f);
  if (font.Height() != height) font.SetHeight(height);
}

void SetNameIfChanged(TQuickFont& font, const char* name) {
  // An equal name skips SetName, which for a style would copy its values over the font's own
  // adjustments.
  if (font.Name() != name) font.SetName(name);
}

}  // namespace

TQuickMenuProp::TQuickMenuProp()
    : ItemFont(std::make_unique<TQuickFont>()),
      DefaultItemFont(std::make_unique<TQuickFont>()),
      HeadingFont(std::make_unique<TQuickFont>()),
      ShortcutFont(std::make_unique<TQuickFont>()),
      GlyphFont(std::make_unique<TQuickFont>()) {}

TQuickMenuProp::~TQuickMenuProp() = default;

void TQuickMenuProp::Assign(const TQuickMenuProp& s) {
  // Copies into the existing font objects, so their OnChange handlers stay in place and pointers
  // to them remain valid.
  ItemFont->AssignFont(*s.ItemFont);
  DefaultItemFont->AssignFont(*s.DefaultItemFont);
  HeadingFont->AssignFont(*s.HeadingFont);
  ShortcutFont->AssignFont(*s.ShortcutFont);
  GlyphFont->AssignFont(*s.GlyphFont);
  BorderColor = s.BorderColor, BackColor = s.BackColor, TextColor = s.TextColor, SelColor = s.SelColor;
  SelTextColor = s.SelTextColor, DisabledTextColor = s.DisabledTextColor, SeparatorColor = s.SeparatorColor;
  HeadingTextColor = s.HeadingTextColor, FaintSelColor = s.FaintSelColor;
  Alpha = s.Alpha, AlphaStep = s.AlphaStep, Scale = s.Scale, Margins = s.Margins, MinWidth = s.MinWidth;
  WidthScale = s.WidthScale;
  ItemHeight = s.ItemHeight, TextPadding = s.TextPadding, BorderWidth = s.BorderWidth, ColumnGap = s.ColumnGap;
  GutterWidth = s.GutterWidth, NarrowGutterWidth = s.NarrowGutterWidth, ArrowWidth = s.ArrowWidth;
  NoArrowPadding = s.NoArrowPadding, IconColumnWidth = s.IconColumnWidth, IconPadding = s.IconPadding;
  HeadingIndent = s.HeadingIndent, HeadingHeight = s.HeadingHeight, SeparatorThickness = s.SeparatorThickness;
  SeparatorMargin = s.SeparatorMargin, ShortcutGap = s.ShortcutGap;
}

void TQuickMenuProp::SetDefaults() {
  const float popupScale = PopupDispMetrics ? PopupDispMetrics->Scale : 1.0f;
  SetNameIfChanged(*ItemFont, popupScale >= 2 ? "P_NormalLight" : "P_Normal");
  // ItemFont must be settled first, as three fonts start as copies of it and then change weight,
  // slant or aspect.
  DefaultItemFont->AssignStyle(*ItemFont);
  if (DefaultItemFont->Weight() != 0.5f) DefaultItemFont->SetWeight(0.5f);
  HeadingFont->AssignStyle(*ItemFont);
  if (HeadingFont->Weight() != 0.2f) HeadingFont->SetWeight(0.2f);
  HeadingFont->XSpacing = HeadingFont->Weight() + 0.3;
  ShortcutFont->AssignStyle(*ItemFont);
  if (ShortcutFont->Italic() != 0.75f) ShortcutFont->SetItalic(0.75f);
  if (ShortcutFont->Aspect() != 0.97f) ShortcutFont->SetAspect(0.97f);
  if (ShortcutFont->Weight() != 0.25f) ShortcutFont->SetWeight(0.25f);
  SetNameIfChanged(*GlyphFont, "P_QmGlyphs");
  SetColors(0xC7C2B9, 0x756C5E, 1);
  Alpha = LayeredAnimMode > 0 ? 251 : 255;
  AlphaStep = 40;
  MinWidth = 0;
  WidthScale = 1;
  TextPadding = 0;
  // Comes last, since SetName and AssignStyle above overwrite the font heights.
  ApplyDisplayScale();
}

void TQuickMenuProp::ApplyDisplayScale() { SetScale(PopupDispMetrics ? PopupDispMetrics->Scale : 1.0f); }

void TQuickMenuProp::SetScale(float scale) {
  // The floor keeps the item font at 11 x 9/11 = 9 pixels or more, while e keeps paddings from
  // shrinking below their size at scale 1.
  Scale = std::max(scale, 9.0f / 11);
  const float x = Scale, e = std::max(x, 1.0f);
  SetHeightIfChanged(*ItemFont, 11 * x);
  SetHeightIfChanged(*DefaultItemFont, 11 * x);
  // Needs the item height set above. Scale 1 gives 11, scale 1.5 gives 14 (16.5 capped), and scale
  // 2 gives 17.6, where the 0.8 share passes the cap.
  SetHeightIfChanged(*ShortcutFont, std::max(std::min(ItemFont->Height(), 14.0f), 11 * x * 0.8f));
  SetHeightIfChanged(*HeadingFont, 9 * x);
  SetHeightIfChanged(*GlyphFont, 16 * e);
  const int32_t m = RoundI(2 * Scale);
  Margins = {m, m, m, m};
  ItemHeight = ItemFont->GetRowHeight(1.25f);
  // At scale 1, 1.4 rounds to 1 and is raised to 2; at scale 2, 2.8 gives 3.
  BorderWidth = std::max(2, RoundI(1.4 * e));
  ColumnGap = RoundI(0.6 * e);
  GutterWidth = RoundI(GlyphFont->Height());
  NarrowGutterWidth = RoundI(3 * e);
  ArrowWidth = RoundI(GlyphFont->Height());
  NoArrowPadding = RoundI(8 * e);
  IconColumnWidth = 0;
  IconPadding = RoundI(8 * e);
  HeadingIndent = RoundI(3 * e);
  HeadingHeight = HeadingFont->GetRowHeight(1.25f);
  SeparatorThickness = std::max(1, RoundI(0.45 * e));
  SeparatorMargin = RoundI(3 * e);
  ShortcutGap = RoundI(22 * e);
}

void TQuickMenuProp::SetColors(uint32_t back, uint32_t sel, int32_t mode) {
  SetColorsEx(back, sel, 0, ColorAdd(sel, 136), mode);
}

void TQuickMenuProp::SetColorsEx(uint32_t back, uint32_t sel, uint32_t text, uint32_t selText, int32_t mode) {
  BorderColor = ColorAdd(back, -168);
  BackColor = back;
  SelColor = sel;
  TextColor = text;
  SelTextColor = selText;
  FaintSelColor = ColorBlend(sel, back, 32);
  // Modes other than 0 and 1 leave the disabled, separator and heading colours as they were.
  if (mode == 0) {
    DisabledTextColor = ColorBlend(text, back, 58);
    SeparatorColor = 0;
    HeadingTextColor = ColorBlend(back, 0, 192);
  } else if (mode == 1) {
    const uint32_t d = ColorBlend(sel, back, 110);
    DisabledTextColor = SeparatorColor = d;
    HeadingTextColor = ColorAdd(d, 68);
  }
}

void TQuickMenuProp::SetBaseColor(uint32_t colour, uint32_t sel) {
  const int32_t luma = ColorLuma(colour);
  // Luma 100 gives -68 and luma 10 gives 22, both aiming at 32; above 196 the step stops at -164.
  const int32_t d = std::max(32 - luma, -164);
  // Sets every colour field, so the overrides below must follow it; two of them read the new
  // SelColor and BackColor.
  SetColors(ColorAdd(colour, d), sel, 1);
  BorderColor = ColorAdd(colour, 16 - luma);
  SeparatorColor = ColorAdd(colour, d + 20);
  HeadingTextColor = ColorAdd(colour, d + 112);
  TextColor = ColorAdd(colour, 16);
  SelTextColor = ColorAdd(SelColor, 152);
  DisabledTextColor = ColorAdd(colour, d + 24);
  FaintSelColor = ColorAdd(BackColor, 6);
  Margins = {0, 0, 0, 0};
  Alpha = 236;
}

void TQuickMenuProp::TintColors(uint32_t tint) {
  // Starts from the current colours, so repeated tints add up, and derives the other colours anew,
  // which drops earlier fades.
  SetColors(ColorizeHSL(BackColor, tint, 0.3f), ColorizeHSL(SelColor, tint, 0.3f), 1);
}

void TQuickMenuProp::FadeTextColors(int32_t amount) {
  TextColor = ColorBlend(TextColor, BackColor, amount);
  DisabledTextColor = ColorBlend(DisabledTextColor, BackColor, amount);
  HeadingTextColor = ColorBlend(HeadingTextColor, SeparatorColor, amount);
  SelTextColor = ColorBlend(SelTextColor, SelColor, amount);
}

void InitQuickMenuProp() {
  if (DefaultQuickMenuProp) return;
  DefaultQuickMenuProp = new TQuickMenuProp();
  // Needs the styles registered by now; otherwise SetName would take "P_Normal" for a font file.
  DefaultQuickMenuProp->SetDefaults();
}

void DoneQuickMenuProp() {
  // Destroying the fonts releases their handles, so this has to run before FreeQuickFontStyles
  // unloads the glyph cache.
  delete DefaultQuickMenuProp;
  DefaultQuickMenuProp = nullptr;
}

}  // namespace kw
