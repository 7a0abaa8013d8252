/*
 * Draws a menu bar from the visible top-level items of a mirrored menu and runs its popups.
 * SetMirrorMenu copies the items into fItems and LayoutItems gives them columns, which painting
 * and hit testing then read. Mouse and keyboard do not open a popup directly: they post
 * WM_NEWMENU_OPENITEM, and OpenItemMessage later marks the item hot and opens it. HotIndex and
 * Opening carry the state between these steps. Indexes refer to fItems, not to the menu, so code
 * that rebuilds or shortens the list must reset HotIndex and lay out again.
 */
#include "gui/controls/NewMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Graphics.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Messages.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {
// b darkened by amount/256 of its own luma.
uint32_t NewMenuShade(uint32_t colour, int32_t amount) {
  return ColorAdd(colour, -(amount * ColorLuma(colour) / 256));
}

// A vertical gradient, one row at a time, from the bottom colour up to the top colour.
void NewMenuStrip(TDIB& dib, const TRect& r, uint32_t bottom, uint32_t top, int32_t bottomOpacity, int32_t topOpacity) {
  const int32_t h = r.Height();
  for (int32_t y = 0; y < h; ++y) {
    // Five rows give 0, 64, 128, 192 and 256, so both end values are reached exactly. A single row
    // takes the bottom values, which also avoids a division by zero.
    const int32_t t = h > 1 ? 256 * y / (h - 1) : 0;  // 0 at the bottom row, 256 at the top
    const uint32_t c = ColorBlend(top, bottom, t);
    const int32_t opacity = bottomOpacity + (topOpacity - bottomOpacity) * t / 256;
    if (opacity > 0) dib.FillRect({r.Left, r.Bottom - 1 - y, r.Right, r.Bottom - y}, c, opacity);
  }
}
}  // namespace

TNewMenu::TNewMenu(TComponent* owner) : TQuickCustomControl(owner) {
  SetQuickFlags(QuickFlags() | qcNoFlicker | qcNoCanvasHandle);
  ControlStyle &= ~csDoubleClicks;
}

TNewMenu::~TNewMenu() {
  // If the bar is destroyed while its popup runs, the popup code must not keep a pointer to it.
  if (Opening) SetPopupMenuBar(nullptr);
}

void TNewMenu::SetStyle(TNewMenuStyle style) {
  fStyle = style;
  const uint32_t flags = QuickFlags();
  SetQuickFlags(style == TNewMenuStyle::CS_Transparent ? flags | qcTransparent : flags & ~qcTransparent);
  Invalidate();
}

void TNewMenu::SetMirrorMenu(TMenu* menu) {
  fMirrorMenu = menu;
  fItems.clear();
  HotIndex = -1;
  if (menu && menu->Items()) {
    TMenuItem* root = menu->Items();
    for (int32_t i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Items(i);
      if (!item->Visible()) continue;
      std::string caption;
      for (char ch : item->Caption())
        if (ch != '&') caption += char(std::toupper(static_cast<unsigned char>(ch)));
      fItems.push_back({item, 0, 0, caption});
    }
  }
  LayoutItems(-1, 0);
  Invalidate();
}

double TNewMenu::MeasureItem(const std::string& caption) {
  double w = 0, h = 0;
  QuickFont().MeasureTextF(caption, w, h, 0);
  return w;
}

bool TNewMenu::IsSeparator(int32_t index) const {
  return index >= 0 && index < int32_t(fItems.size()) && !fItems[index].Caption.empty() && fItems[index].Caption[0] == '-';
}

// Every column, separators included, gets the same extra. In a bar 300 wide, texts of 40, 60 and
// 50 leave 150, so each gains 50 and the right edges fall at 90, 200 and 300. When the texts need
// more than the bar has, extra is negative and the columns shrink.
void TNewMenu::LayoutItems(int32_t width, int32_t lineWidth) {
  if (fItems.empty()) return;
  std::vector<double> widths;
  double sum = 0;
  for (int32_t i = 0; i < int32_t(fItems.size()); ++i) {
    const double w = IsSeparator(i) ? lineWidth : width >= 0 ? width : MeasureItem(fItems[i].Caption);
    widths.push_back(w);
    sum += w;
  }
  const double extra = (Width() - sum) / double(fItems.size());
  double x = 0;
  int32_t left = 0;
  for (size_t i = 0; i < fItems.size(); ++i) {
    x += widths[i] + extra;
    fItems[i].Left = left;
    // The running sum is rounded, not each width, so rounding errors do not add up and the last
    // column ends at the bar's width.
    fItems[i].Right = int32_t(std::lround(x));
    left = fItems[i].Right;
  }
}

int32_t TNewMenu::PreferredWidth(int32_t padding) {
  double sum = 0;
  for (int32_t i = 0; i < int32_t(fItems.size()); ++i)
    sum += IsSeparator(i) ? 2 * padding : MeasureItem(fItems[i].Caption) + 2 * padding;
  return int32_t(std::ceil(sum));
}

// The caption is taken as given, neither upper-cased nor stripped of '&'; one that starts with '-'
// turns the item into a separator.
void TNewMenu::SetItemCaption(TMenuItem* item, const std::string& caption) {
  for (TNewMenuItem& i : fItems)
    if (i.Item == item) i.Caption = caption;
  LayoutItems(-1, 0);
  Invalidate();
}

void TNewMenu::HideItem(TMenuItem* item) {
  std::erase_if(fItems, [item](const TNewMenuItem& i) { return i.Item == item; });
  // Items after the removed one have moved down by one index, so the old hot index could point at
  // a different item.
  HotIndex = -1;
  LayoutItems(-1, 0);
  Invalidate();
}

bool TNewMenu::SetHotItem(int32_t index) {
  // An index that is no longer an item (the bar was mirrored again meanwhile) is none.
  if (index < -1 || index >= int32_t(fItems.size())) index = -1;
  if (index == HotIndex || IsSeparator(index)) return false;
  HotIndex = index;
  Invalidate();
  return true;
}

// Posting lets the current mouse or key handler return before the popup opens. Without a window
// handle the request is dropped.
void TNewMenu::PostOpen(int32_t index) {
  if (HandleAllocated()) PostMessage(Handle(), WM_NEWMENU_OPENITEM, uintptr_t(index), 0);
}

void TNewMenu::ActivateMenuBar() {
  if (IsQuickPopupOpen() || Opening) return;
  // SetHotItem also returns false when item 0 is hot already, so only an empty bar or a leading
  // separator stops here.
  if (!SetHotItem(0) && HotIndex != 0) return;
  if (OnPopup) OnPopup(this);
  PostOpen(0);
}

void TNewMenu::OpenItemMessage(int32_t index) {
  if (Opening) return;
  if (index < 0 || index >= int32_t(fItems.size())) return;
  SetPopupMenuBar(this);
  // Opening has to span the whole call: it blocks a nested open and lets MouseMove walk the bar
  // without a held button.
  Opening = true;
  SetHotItem(index);
  OpenHotItem();
  Opening = false;
  SetPopupMenuBar(nullptr);
  SetHotItem(-1);
}

void TNewMenu::OpenHotItem() {
  auto* menu = dynamic_cast<TQuickPopupMenu*>(fMirrorMenu);
  if (HotIndex < 0 || HotIndex >= int32_t(fItems.size()) || !menu) return;
  const int32_t b = ControlDispMetrics(this).LineWidth;
  // The popup starts one line width above the bar's lower edge, so it overlaps the bar's bottom
  // line.
  const TPoint p = ClientToScreen({fItems[HotIndex].Left, Height() - b});
  menu->PopupAt(p.X, p.Y, fItems[HotIndex].Item, this);
}

void TNewMenu::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickCustomControl::MouseDown(button, shift, x, y);
  MouseMove(shift, x, y);
}

void TNewMenu::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  // Outside a running menu only a held button walks the bar.
  const bool running = Opening || IsQuickPopupOpen();
  if (running || MouseCapture()) {
    if (!running && OnPopup) OnPopup(this);
    if (x >= 0 && y >= 0 && x < Width() && y < Height() && !fItems.empty()) {
      int32_t index = 0;
      for (int32_t i = 0; i < int32_t(fItems.size()); ++i)
        if (fItems[i].Left <= x) index = i;
      // Staying on the same item or crossing a separator gives false, which leaves the open popup
      // alone.
      if (SetHotItem(index)) {
        CloseOpenQuickPopup();
        PostOpen(index);
      }
    }
  }
  TQuickCustomControl::MouseMove(shift, x, y);
}

void TNewMenu::KeyDown(uint16_t& key, TShiftState shift) {
  const int32_t step = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
  const int32_t count = int32_t(fItems.size());
  if (step && HotIndex >= 0 && count > 0) {
    // With four items, Left from item 0 gives (0 - 1 + 4) % 4 = 3; if 3 is a separator the loop
    // goes on to 2. After count steps the index is back at its start, so the loop ends even when
    // there is no other item to open. HotIndex is not changed here; OpenItemMessage sets it when
    // the posted message arrives.
    int32_t index = HotIndex;
    for (int32_t n = 0; n < count; ++n) {
      index = (index + step + count) % count;
      if (!IsSeparator(index)) break;
    }
    if (!IsSeparator(index)) {
      CloseOpenQuickPopup();
      PostOpen(index);
    }
    return;
  }
  TQuickCustomControl::KeyDown(key, shift);
}

void TNewMenu::PaintHotItem(TDIB& dib, const TRect& column, int32_t index, uint32_t back) {
  const uint32_t c = DefaultQuickMenuProp ? DefaultQuickMenuProp->BorderColor & 0xFFFFFF : 0;
  const TDispMetrics& metrics = ControlDispMetrics(this);
  if (fStyle == TNewMenuStyle::CS_Transparent) {
    // The lower half glows from the bottom; thin edges fade upwards.
    const int32_t mid = (column.Top + column.Bottom) / 2;
    // The integer arithmetic gives 256 - 80 = 176 as the opacity at the bottom, fading to 0 at mid
    // height.
    NewMenuStrip(dib, {column.Left, mid, column.Right, column.Bottom}, c, c, 256 - 0x50 * 256 / 255, 0);
    NewMenuStrip(dib, {column.Left, column.Top, column.Left + 1, column.Bottom}, c, c, 256, 0);
    NewMenuStrip(dib, {column.Right - 1, column.Top, column.Right, column.Bottom}, c, c, 256, 0);
    return;
  }
  const uint32_t h = NewMenuShade(back, 88);
  const uint32_t half = ColorBlend(h, c, 128);
  const int32_t line = metrics.LineWidth;
  dib.FillRect(column, h, 256);
  dib.FillRect({column.Left, column.Top, column.Right, column.Top + line}, half, 256);
  dib.FillRect({column.Left, column.Bottom - line, column.Right, column.Bottom}, c, 256);
  // The edges join the opened menu's border below.
  const int32_t bw = DefaultQuickMenuProp ? DefaultQuickMenuProp->BorderWidth : 2;
  const TRect strip{column.Left, column.Top + line, column.Left + bw, column.Bottom};
  NewMenuStrip(dib, strip, c, index == 0 ? half : ColorBlend(h, c, 171), 256, 256);
  const bool last = index == int32_t(fItems.size()) - 1;
  NewMenuStrip(dib, {column.Right - bw, strip.Top, column.Right, column.Bottom}, c, last ? half : h, 256, 256);
}

void TNewMenu::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const uint32_t b = ColorToPixel(Color());
  const uint32_t d = NewMenuShade(b, 72);
  const int32_t line = ControlDispMetrics(this).LineWidth;
  if (fStyle != TNewMenuStyle::CS_Transparent) dib->FillFramedRect({0, 0, Width(), Height()}, d, b, 256, line);
  TQuickFont& font = QuickFont();
  for (int32_t i = 0; i < int32_t(fItems.size()); ++i) {
    const TRect column{fItems[i].Left, 0, fItems[i].Right, Height()};
    if (IsSeparator(i)) {
      // The separator line covers the middle third: at height 30 it runs from 10 to 20.
      const int32_t r = int32_t(std::lround(Height() / 3.0));
      const int32_t x = (column.Left + column.Right) / 2;
      dib->FillRect({x, column.Top + r, x + 1, column.Bottom - r}, d, 256);
      continue;
    }
    if (i == HotIndex) PaintHotItem(*dib, column, i, b);
    TRectD r{double(column.Left), double(column.Top), double(column.Right), double(column.Bottom)};
    const uint32_t colour = i == HotIndex ? ColorToPixel(ExtraColor) | 0xFF000000u : font.GetARGBColor();
    dib->DrawTextF(font, fItems[i].Caption, r, 34, colour, 272);
  }
}

void TNewMenu::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NEWMENU_OPENITEM: OpenItemMessage(int32_t(m.WParam)); return;
    // Asks for the arrow keys, which dialog key handling would otherwise use to move the focus
    // before KeyDown sees them.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case CM_FONTCHANGED:
    case WM_SIZE:
      // The inherited handling goes first because LayoutItems reads the bar's current width and
      // font.
      TQuickCustomControl::Dispatch(m);
      LayoutItems(-1, 0);
      return;
    default: break;
  }
  TQuickCustomControl::Dispatch(m);
}

}  // namespace kw
