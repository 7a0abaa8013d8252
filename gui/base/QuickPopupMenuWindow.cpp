/*
 * Lays out, paints, hit-tests and animates one window of an open popup menu, showing the children
 * of one menu item. Layout comes first: it measures the children into fItems and fColumns, and
 * painting, hit tests, highlighting and column moves read those. Item rectangles are stored
 * unscrolled, so code that turns one into a place in the window subtracts fScrollOffset.
 * SetHighlight changes the current item and queues the old and new ones in fAnimated, which
 * AnimationStep then advances along with the opening sweep and the opacity fade. StartFlash ends
 * this life: the window keeps a picture of one item, leaves its menu, fades and releases itself.
 */
#include "gui/base/QuickPopupMenuWindow.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "core/HintBar.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickScroller.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Graphics.h"
#include "platform/CodePage.h"
#include "platform/WinRegion.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// Rounds to the nearest integer, then sets the lowest bit, so the result is odd and a centre pixel
// exists. 17 * 1.25 = 21.25 gives 21; 17 * 1.5 = 25.5 gives 26 and then 27.
int32_t MenuOddRound(float v) { return int32_t(std::lround(v)) | 1; }

// Items of another class carry no such flags and count as having none set.
uint16_t MenuItemFlagsOf(TMenuItem* item) {
  auto* q = dynamic_cast<TQuickMenuItem*>(item);
  return q ? q->Flags : 0;
}

// The text of an item's right column: its shortcut, else its secondary text.
std::string RightColumnText(const TMenuItem* item) {
  // The shortcut wins: an item with both never shows its secondary text. Measuring and drawing
  // both call this, so the reserved width fits the drawn text.
  return item->ShortCutKey() != scNone ? ShortCutToText(item->ShortCutKey()) : item->SecondaryText;
}

// The caption without its "&" marks ("&&" stays one "&").
std::string MenuPlainCaption(const std::string& caption, bool normal) {
  if (normal) return caption;
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Skips the mark and copies the character after it unseen, which is how "&&" leaves one "&":
    // "Save && E&xit" becomes "Save & Exit". A lone "&" at the very end has nothing to mark and is
    // kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

constexpr uint32_t kMenuTextPlain = 0x8000;
// Icons are drawn centred without a prefix; the measure-only bit is left out, or nothing would show.
constexpr uint32_t kMenuIconTextFlags = 0x0801A;

// The high half of an item's image index is its icon's character in the glyph font (0xFFFF none).
uint32_t MenuIconChar(TMenuItem* item) { return (uint32_t(item->ImageIndex()) >> 16) & 0xFFFF; }

std::string MenuIconText(uint32_t icon) {
  std::string text;
  AppendUtf8(text, char32_t(icon));
  return text;
}

}  // namespace

int32_t MenuScrollBarHeight(float scale) { return MenuOddRound(17 * scale); }
int32_t MenuScrollArrowsWidth(float scale) { return MenuOddRound(23 * scale); }

TQuickPopupMenuWindow::TQuickPopupMenuWindow(TQuickPopupMenu* menu, TMenuItem* shownItem, int32_t level,
                                             const TQuickMenuProp& props)
    : TCustomWPForm(menu), fMenu(menu), fShownItem(shownItem), fLevel(level) {
  // The window works on its own fProps because layout writes a measured value, IconColumnWidth,
  // into it.
  fProps.Assign(props);
  fPulseDecay = AnimDecayFactor(750);
  fHoverOutDecay = AnimDecayFactor(300);
  fSweepDecay = AnimDecayFactor(200);
  // The sweep runs from 1 down to 0 while the window opens. Starting at 0 means no opening
  // animation, so items are drawn in place at once.
  fSweep = FancyAnimationsLevel > 2 ? 1 : 0;
  FitOnShow = false;  // the menu places its windows by its own rules
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetFormStyle(TFormStyle::fsStayOnTop);
  SetColor(clMenu);
  fScrollBar = new TNumBar(this);
  fScrollBar->SetVisible(false);
  fScrollBar->SetOrientation(TTrackBarOrientation::trHorizontal);
  fScrollBar->SetOptions(nbInteger | nbElastic | nbAutoElastic | nbSlideKnob | nbUpdateOnChange | nbPaint_Arrows |
                         nbPaint_Handle);
  fScrollBar->SetMinInt(0);
  // The maximum, line and page sizes set here are only starting values; Layout replaces them when
  // the columns do not fit and the bar is shown.
  fScrollBar->SetMaxInt(100);
  fScrollBar->SetLineSizeInt(50);
  fScrollBar->SetPageSizeInt(100);
  fScrollBar->SetMoveMaxInt(5);
  fScrollBar->MoveSpeed = 32;
  fScrollBar->SetSmoothingTime(350);
  fScrollBar->SetInertiaTime(1500);
  fScrollBar->SetBtnStyle(FS_VectorTransparent);
  fScrollBar->SetStyle(TQuickScrollerStyle::ssSimpleOpaque);
  fScrollBar->OnChange = MakeEvent<&TQuickPopupMenuWindow::ScrollBarChange>(this);
  fScrollBar->OnSetKnobWidth = MakeEvent<&TQuickPopupMenuWindow::ScrollBarSetKnobWidth>(this);
  fScrollBar->SetParent(this);
}

TQuickPopupMenuWindow::~TQuickPopupMenuWindow() {
  // The timer holds a callback bound to this object and CurrentMenuWindow is a plain pointer, so
  // both must let go before the memory does.
  AnimTimerRemoveObject(this);
  if (CurrentMenuWindow == this) CurrentMenuWindow = nullptr;
}

// ---- fades and the click flash ------------------------------------------------------------------

namespace {
// The per-tick factor of the running fades: quick towards more opacity, slow towards less.
double gMenuFadeFactor = 0;
}  // namespace

void TQuickPopupMenuWindow::RegisterAnimation() {
  // fRegistered keeps the callback from being added twice. It also tells SetAlphaTarget and
  // StartFlash whether ticks will come; without them a fade would never progress.
  if (!fRegistered) fRegistered = AnimTimerAdd(false, MakeProc<&TQuickPopupMenuWindow::AnimationStep>(this));
}

void TQuickPopupMenuWindow::SetAlphaTarget(int32_t alpha) {
  // A fade starts from the opacity now on screen, so a new target in the middle of a fade causes
  // no jump. A window without alpha blending counts as 255.
  fCurrentAlpha = AlphaBlend() ? AlphaBlendValue() : 255;
  fTargetAlpha = float(alpha);
  // Only a registered window in composited mode fades. Otherwise the opacity is set at once below,
  // and blending is switched off at 255. The fade factor is one variable for all menu windows, so
  // the latest call sets the pace for every running fade.
  if (LayeredAnimMode >= 2 && fRegistered) {
    gMenuFadeFactor = AnimDecayFactor(fTargetAlpha >= fCurrentAlpha ? 400 : 1800);
    return;
  }
  fCurrentAlpha = fTargetAlpha;
  SetAlphaBlendValue(uint8_t(std::clamp(alpha, 0, 255)));
  SetAlphaBlend(alpha < 255);
}

void TQuickPopupMenuWindow::AnimationStep() {
  // Counts ticks that have piled up, so a late callback catches up; at least one step is taken.
  const int32_t n = std::max(1, AnimTimerPendingSteps());
  if (fFlash) {
    fFlashSteps += n;
    const double t = double(GetAnimTimerInterval()) * fFlashSteps;
    // An exponential fall that starts at 5000 * fFlashFactor and reaches 0 when t equals
    // MenuFlashTime. With a factor of 0.051 it starts at 255 and is already down to about 4
    // halfway. A MenuFlashTime of 0 makes the result negative on the first step, which ends the
    // flash at once.
    const int32_t opacity = int32_t(std::lround((std::pow(5001.0, 1 - t / MenuFlashTime) - 1) * fFlashFactor));
    if (opacity <= 0) {
      // The callback goes before Release, so no further tick reaches a window that is on its way
      // out.
      AnimTimerRemoveObject(this);
      fRegistered = false;
      Release();
    } else if (fFlashSteps % 2 == 0) {
      SetAlphaBlendValue(uint8_t(std::min(opacity, 255)));
    }
    return;
  }
  StepItems(n);
  if (fSweep > 0) {
    for (int32_t i = 0; i < n; ++i) fSweep *= fSweepDecay;
    // A decay by a factor never reaches 0 by itself. The cut-off ends the sweep and with it the
    // repaint of the whole item area on each tick.
    if (fSweep < 1.0 / 65536) fSweep = 0;
    if (HandleAllocated()) InvalidateFormRect(ItemAreaRect());
  }
  if (fCurrentAlpha == fTargetAlpha) return;
  for (int32_t i = 0; i < n; ++i) fCurrentAlpha = fTargetAlpha + float(gMenuFadeFactor) * (fCurrentAlpha - fTargetAlpha);
  const int32_t opacity = int32_t(std::lround(fCurrentAlpha));
  SetAlphaBlendValue(uint8_t(std::clamp(opacity, 0, 255)));
  SetAlphaBlend(opacity < 255);
  // Once the rounded opacity equals the rounded target the value snaps to it, and the next tick
  // returns at the comparison above. With a target of 255, 254.6 rounds to 255, blending goes off
  // and the fade is over.
  if (opacity == int32_t(std::lround(fTargetAlpha))) fCurrentAlpha = fTargetAlpha;
}

// The hover slides the highlighted item's caption right and back when it loses the highlight;
// the arrow pulse decays. Items at rest leave the list.
void TQuickPopupMenuWindow::StepItems(int32_t steps) {
  // The full hover distance, 1.75 pixels at scale 1. DrawItem divides by the same product to
  // deepen the highlight, so the two must change together.
  const float top = 1.75f * fProps.Scale;
  // Runs backwards because entries are erased on the way; the ones still to be visited keep their
  // places.
  for (size_t k = fAnimated.size(); k-- > 0;) {
    TMenuItem* item = fAnimated[k];
    const int32_t i = IndexOf(item);
    if (!ValidIndex(i)) {
      fAnimated.erase(fAnimated.begin() + std::ptrdiff_t(k));
      continue;
    }
    TMenuInfo& inf = fItems[size_t(i)];
    for (int32_t s = 0; s < steps; ++s) inf.ArrowPulse *= float(fPulseDecay);
    if (inf.ArrowPulse < 1.0f / 1024) inf.ArrowPulse = 0;
    if (item == fHighlighted && item->Enabled()) {
      inf.Hover = top + float(fPulseDecay) * (inf.Hover - top);
      if (std::fabs(inf.Hover - top) < 1.0f / 1024) inf.Hover = top;
    } else {
      inf.Hover *= float(fHoverOutDecay);
      if (inf.Hover < 1.0f / 1024) inf.Hover = 0;
    }
    InvalidateItem(item);
    // Rest is tested with exact equality, which works only because the steps above snap the values
    // to 0 or top. A highlighted item rests at top, others at 0.
    if (inf.ArrowPulse == 0 && (inf.Hover == 0 || inf.Hover == top)) fAnimated.erase(fAnimated.begin() + std::ptrdiff_t(k));
  }
}

// The answer says whether animations are on, not whether the item was added: an item already in
// the list, or null, still gives true. The duplicate test keeps an item from being stepped twice
// in one tick.
bool TQuickPopupMenuWindow::AnimateItem(TMenuItem* item) {
  if (FancyAnimationsLevel <= 1 || fFlash) return false;
  if (item && !ItemAnimating(item)) fAnimated.push_back(item);
  return true;
}

bool TQuickPopupMenuWindow::ItemAnimating(TMenuItem* item) const {
  return std::find(fAnimated.begin(), fAnimated.end(), item) != fAnimated.end();
}

void TQuickPopupMenuWindow::StartArrowPulse(TMenuItem* item) {
  const int32_t i = IndexOf(item);
  if (ValidIndex(i) && AnimateItem(item)) fItems[size_t(i)].ArrowPulse = 1;
}

double TQuickPopupMenuWindow::DrawAnimationOfCurrentItem(float& arrowPulse, float& hover) const {
  // Without a valid drawing index the two outputs stay as they were, which is why
  // GetMenuDrawAnimation zeroes them first. DrawItemContent sets the index just before it calls an
  // item's draw handler, so a handler that asks gets the values of its own item.
  if (ValidIndex(fDrawingIndex)) {
    arrowPulse = fItems[size_t(fDrawingIndex)].ArrowPulse;
    hover = fItems[size_t(fDrawingIndex)].Hover;
  }
  return fSweep;
}

double GetMenuDrawAnimation(float& arrowPulse, float& hover) {
  arrowPulse = hover = 0;
  TQuickPopupMenuWindow* w = CurrentMenuWindow;
  if (!w) return 0;
  return w->DrawAnimationOfCurrentItem(arrowPulse, hover);
}

// Turns the window into a fading picture of the item and cuts it loose from the menu. False means
// nothing was changed and the caller still has an ordinary menu window. It needs composited mode
// and a running timer callback, since AnimationStep does both the fade and the release.
bool TQuickPopupMenuWindow::StartFlash(TMenuItem* item, bool dragging) {
  const int32_t i = IndexOf(item);
  if (LayeredAnimMode < 2 || MenuFlashTime < 0 || !fRegistered || !ValidIndex(i) || !HandleAllocated()) return false;
  if ((fItems[size_t(i)].Flags & qmfNoAnim) || dragging) return false;
  // The fade curve starts at 5000, so dividing by 5000 makes the flash begin at the opacity the
  // window already has; 0.051 * 5000 is 255 for an opaque one.
  fFlashFactor = AlphaBlend() ? AlphaBlendValue() / 5000.0 : 0.051;
  const TMenuInfo& inf = fItems[size_t(i)];
  fFlashRect = {inf.Left - fScrollOffset, inf.Top, inf.Right - fScrollOffset, inf.Bottom};
  TPoint screen;
  // The picture must be taken while the window is still whole, because it is drawn from the item
  // and the layout. Once fFlash is set, PaintForm and AnimationStep take their flash branches and
  // no longer touch the menu items.
  fFlash = RenderItemImage(item, screen);
  fFlashSteps = 0;
  // Left and top stay and only the right and bottom are cut, so the item keeps its place on
  // screen. The region below then removes what remains above and to the left of it.
  SetBounds(Left(), Top(), fFlashRect.Right, fFlashRect.Bottom);
  SetAlphaBlendValue(uint8_t(std::clamp(int32_t(std::lround(fFlashFactor * 5000)), 0, 255)));
  SetAlphaBlend(true);
  SetWindowLongPtr(Handle(), GWL_EXSTYLE, GetWindowLongPtr(Handle(), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  // The system owns the region after this call; it must not be deleted or reused here.
  SetWindowRgn(Handle(), CreateRectRgnIndirect(fFlashRect), true);
  // It outlives the menu: the application owns it until its fade ends.
  if (Owner()) Owner()->RemoveComponent(this);
  if (Application) Application->InsertComponent(this);
  // From here on the menu may be freed at any time. The methods here test fMenu before using it.
  fMenu = nullptr;
  InvalidateForm();
  return true;
}

int32_t TQuickPopupMenuWindow::IndexOf(TMenuItem* item) const {
  // Gives -1 for null and for items of another menu level, so callers can pass any item and then
  // check with ValidIndex. The index fits fItems because Layout makes one entry per child, hidden
  // ones included.
  if (!item || item->Parent() != fShownItem) return -1;
  return item->MenuIndex();
}

void TQuickPopupMenuWindow::ScanGutterAndArrows() {
  // The hide options are only a wish: one child that needs the column brings it back for the whole
  // window. With poHideGutter set, a single checked item still shows the gutter. Hidden children
  // count too.
  fGutterShown = !fMenu || !(fMenu->Options & poHideGutter);
  fArrowsShown = !fMenu || !(fMenu->Options & poHideSubArrows);
  if (fGutterShown && fArrowsShown) return;
  for (int32_t i = 0; i < fShownItem->Count(); ++i) {
    TMenuItem* it = fShownItem->Items(i);
    if (it->Checked() || it->RadioItem() || it->AutoCheck || (it->ImageIndex() & 0xFFFF) != 0xFFFF)
      fGutterShown = true;
    if (it->Count() > 0) fArrowsShown = true;
  }
}

// Measures the text part of a row. The gutter, arrow and icon columns are left out here, because
// Layout adds them once per column.
void TQuickPopupMenuWindow::MeasureItem(TMenuItem* item, int32_t& width, int32_t& height) {
  const uint16_t flags = MenuItemFlagsOf(item);
  const int32_t kind = ItemSeparatorKind(item);
  width = 0;
  height = 0;
  if (kind == 1) {
    height = fProps.SeparatorThickness + 2 * fProps.SeparatorMargin;
  } else if (kind == 2) {
    height = fProps.HeadingHeight;
    if (!(flags & (qmfStartEllipsis | qmfEndEllipsis))) {
      int32_t w = 0, h = 0;
      fProps.HeadingFont->MeasureText(item->Caption().substr(1), w, h, kMenuTextPlain);
      // A heading runs over the gutter and arrow columns, so their widths are taken off now and
      // come back when Layout adds them. With text 100, padding 8, arrow 20, gutter 24 and indent
      // 10 this gives 97, then 93, and after Layout adds 44 it is 137, which is 100 + 17 + 20.
      // Headings with an ellipsis flag stay at width 0 and never widen a column.
      width = w + 2 * fProps.TextPadding + 1 - (fArrowsShown ? fProps.ArrowWidth : fProps.NoArrowPadding);
      if (fProps.HeadingIndent > 0)
        width += 2 * fProps.HeadingIndent - (fGutterShown ? fProps.GutterWidth : fProps.NarrowGutterWidth);
      else
        width += fProps.TextPadding;
    }
  } else {
    height = fProps.ItemHeight;
    TQuickFont& font = item->Default() ? *fProps.DefaultItemFont : *fProps.ItemFont;
    int32_t w = 0, h = 0;
    const bool normal = flags & qmfNormalCaption;
    font.MeasureText(MenuPlainCaption(item->Caption(), normal), w, h, kMenuTextPlain);
    width = w + 2 * fProps.TextPadding + 1;
    const uint32_t icon = MenuIconChar(item);
    if (icon != 0xFFFF) {
      fProps.GlyphFont->MeasureText(MenuIconText(icon), w, h, kMenuTextPlain);
      // One width for the whole window, the largest of its icons. Captions are moved right by it
      // with or without an icon of their own, so they stay aligned.
      fProps.IconColumnWidth = std::max(fProps.IconColumnWidth, fProps.IconPadding + w);
    }
    if (const std::string right = RightColumnText(item); !right.empty()) {
      fProps.ShortcutFont->MeasureText(right, w, h, kMenuTextPlain);
      width += w + fProps.ShortcutGap;
    }
  }
  // The handler comes last and gets the computed size, so it can adjust or replace it. It is
  // called for separators and headings too.
  if (item->OnMeasureItem) item->OnMeasureItem(item, width, height);
}

// Works in passes: measure the children and split them into columns, settle the column widths,
// place the rectangles, then size and place the window and pick the first highlight. Each pass
// relies on the one before.
void TQuickPopupMenuWindow::Layout(int32_t x, int32_t y, int32_t alignment) {
  CurrentMenuWindow = this;
  const int32_t bw = fProps.BorderWidth;
  fScrollBarHeight = MenuScrollBarHeight(fProps.Scale);
  fScrollBar->SetArrowsWidth(MenuScrollArrowsWidth(fProps.Scale));
  fScrollBar->SetVisible(false);
  ScanGutterAndArrows();
  fProps.IconColumnWidth = 0;

  // The monitor is chosen by the point where the menu was opened, not by this window's own x and
  // y, so submenus are fitted to the same screen as the root.
  TPoint probe = fMenu ? fMenu->PopupPoint : TPoint{x, y};
  probe.X += bw;
  probe.Y += bw;
  TRect work = GetPrimaryWorkArea();
  TMonitorInfo info;
  if (GetMonitorInfo(MonitorFromPoint(probe, MONITOR_DEFAULTTONEAREST), info)) work = info.Work;
  const TRect& edge = ScreenEdgeMargins;
  const int32_t availW = work.Width() - edge.Left - edge.Right;
  const int32_t availH = work.Height() - edge.Top - edge.Bottom - 2 * bw;
  const int32_t lowLeft = work.Left + edge.Left, lowTop = work.Top + edge.Top;
  const TRect& m = fProps.Margins;

  fColumns.assign(1, TColumnInfo{});
  fItems.assign(size_t(fShownItem->Count()), TMenuInfo{});
  int32_t cy = bw + m.Top, colH = m.Top + m.Bottom, tallest = 0;
  TMenuItem* highlight = nullptr;
  TMenuItem* checkedRadio = nullptr;
  bool allRadio = true, anyVisible = false;
  for (int32_t i = 0; i < fShownItem->Count(); ++i) {
    TMenuItem* it = fShownItem->Items(i);
    TMenuInfo& inf = fItems[size_t(i)];
    inf.Flags = MenuItemFlagsOf(it);
    // Such an item shows only in the root window. The change is made on the item itself and must
    // come before Selectable and the visibility test below, which read it.
    if ((inf.Flags & qmfHideIfChild) && it->Visible() != (fLevel == 0)) it->SetVisible(fLevel == 0);
    inf.SeparatorKind = uint8_t(ItemSeparatorKind(it));
    inf.Selectable = it->Visible() && it->Enabled() && inf.SeparatorKind == 0;
    inf.Column = int32_t(fColumns.size()) - 1;
    if (!it->Visible()) continue;
    anyVisible = true;
    if (it->Default() && inf.Selectable) highlight = it;
    if (it->RadioItem()) {
      if (it->Checked()) checkedRadio = it;
    } else {
      allRadio = false;
    }
    int32_t w = 0, h = 0;
    MeasureItem(it, w, h);
    // Room for the scroll bar is kept free even if none turns out to be needed, as that is known
    // only later. With availH 800 and a bar of 17 the limit is 784, and 784 + 17 - 1 is exactly
    // 800. The second test below keeps an item taller than the screen from leaving an empty column
    // before it.
    const bool overflow = availH - fScrollBarHeight + 1 < colH + h;
    const bool brk = it->Break() != TMenuBreak::mbNone;
    if ((overflow || brk) && colH > m.Top + m.Bottom) {
      // A plain break gets a dividing line only as wide as the border; the other break kind and an
      // overflow get ColumnGap. The margins on both sides are part of the gap, and PaintForm takes
      // them off again to find the line.
      const bool plain = brk && !overflow && it->Break() == TMenuBreak::mbBreak;
      fColumns.back().Gap = (plain ? bw : fProps.ColumnGap) + m.Left + m.Right;
      tallest = std::max(tallest, colH);
      fColumns.push_back({i, w, 0});
      colH = m.Top + m.Bottom + h;
      cy = bw + m.Top;
    } else {
      colH += h;
      fColumns.back().Width = std::max(fColumns.back().Width, w);
    }
    inf.Column = int32_t(fColumns.size()) - 1;
    // Left and right are provisional: the column's place and final width are known only after the
    // last item. A hidden item never gets here and keeps equal top and bottom, which other code
    // uses to skip it.
    inf.Left = 0;
    inf.Top = cy;
    inf.Right = w;
    inf.Bottom = cy + h;
    cy += h;
  }
  (void)anyVisible;
  int32_t height = std::max(tallest, colH) + 2 * bw;
  const int32_t extra = (fGutterShown ? fProps.GutterWidth : fProps.NarrowGutterWidth) +
                        (fArrowsShown ? fProps.ArrowWidth : fProps.NoArrowPadding) + fProps.IconColumnWidth;
  for (TColumnInfo& c : fColumns) c.Width += extra;
  int32_t total = 2 * bw + m.Left + m.Right;
  for (size_t c = 0; c < fColumns.size(); ++c) total += fColumns[c].Width + (c + 1 < fColumns.size() ? fColumns[c].Gap : 0);
  if (fProps.WidthScale != 1) {
    // Keeps the scaled width odd or even as it was. A total of 200 scaled to 241 becomes 240,
    // while 201 scaled to 241 stays 241. The difference goes to the last column.
    const int32_t wider = (int32_t(std::lround(float(total) * fProps.WidthScale)) & ~1) | (total & 1);
    fColumns.back().Width += wider - total;
    total = wider;
  }
  if (total < fProps.MinWidth) {
    fColumns.back().Width += fProps.MinWidth - total;
    total = fProps.MinWidth;
  }
  std::vector<int32_t> colX(fColumns.size());
  int32_t cx = bw + m.Left;
  for (size_t c = 0; c < fColumns.size(); ++c) {
    colX[c] = cx;
    cx += fColumns[c].Width + fColumns[c].Gap;
  }
  for (TMenuInfo& inf : fItems) {
    if (inf.Bottom == inf.Top) continue;
    inf.Left = colX[size_t(inf.Column)];
    inf.Right = inf.Left + fColumns[size_t(inf.Column)].Width;
  }
  int32_t width;
  const bool single = fMenu && (fMenu->Options & poSingleColumn);
  if (single) {
    int32_t widest = 0;
    for (const TColumnInfo& c : fColumns) widest = std::max(widest, c.Width);
    width = widest + 2 * bw + m.Left + m.Right;
  } else {
    width = std::min(total, availW);
  }
  // Only several columns can scroll. A single column wider than the screen is cut to availW
  // without a bar.
  const bool bar = fColumns.size() > 1 && (width < total || single);
  if (bar) {
    fScrollBar->SetMaxInt(total - width);
    fScrollBar->SetLineSizeInt(50);
    fScrollBar->SetPageSizeInt(200);
    height += fScrollBarHeight - 1;
  }
  if (fLevel == 0 && fMenu) {
    if (fMenu->PopupAlign == TPopupAlign::Popup_Left) x -= width;
    else if (fMenu->PopupAlign == TPopupAlign::Popup_Top) y -= height;
    if (alignment == 1) x = x - width + 1;
    else if (alignment == 2) x = x - width / 2;
  }
  // The right and bottom limits are applied first and the left and top ones last, so a window
  // larger than the work area still shows its top left corner.
  x = std::max(lowLeft, std::min(x, lowLeft + availW - width));
  // The window's own border is inside the bottom margin: 12 pixels stay free below it.
  y = std::max(lowTop, std::min(y, lowTop + availH + 2 * bw - height));
  SetBounds(x, y, width, height);
  if (bar) {
    fScrollBar->SetBounds(bw, height - bw - fScrollBarHeight, width - 2 * bw, fScrollBarHeight);
    fScrollBar->SetVisible(true);
  }
  // A selectable default item wins, the last one if there are several. Failing that, a checked
  // radio item is taken, but only if the visible children are all radio items, so the menu opens
  // on the current choice.
  if (!highlight && allRadio && checkedRadio) highlight = checkedRadio;
  if (highlight) {
    SetHighlight(highlight, true, false);
    // This must stay at the end: the item's rectangle and the window's bounds have to be final
    // before its children can be shown beside it.
    if (highlight->Count() > 0 && fMenu) fMenu->ActivateItem(highlight, true, 0);
  }
}

TRect TQuickPopupMenuWindow::ItemAreaRect() {
  const int32_t bw = fProps.BorderWidth;
  TRect r{bw, bw, Width() - bw, Height() - bw};
  if (fScrollBar->Visible()) r.Bottom -= fScrollBarHeight;
  return r;
}

int32_t TQuickPopupMenuWindow::ColumnAt(int32_t x) {
  int32_t c = fProps.BorderWidth + fProps.Margins.Left;
  for (size_t i = 0; i < fColumns.size(); ++i) {
    c += fColumns[i].Width + fColumns[i].Gap;
    // The dividing line and the right margin belong to the column on their left, the left margin
    // to the next one. With border 1, left margin 2, width 100 and gap 9, c is 112 and x up to 109
    // is in column 0. Past the last column the answer is -1.
    if (x + fScrollOffset < c - fProps.Margins.Left) return int32_t(i);
  }
  return -1;
}

TMenuItem* TQuickPopupMenuWindow::ItemAt(int32_t x, int32_t y) {
  const int32_t bw = fProps.BorderWidth;
  if (x < bw || x >= Width() - bw || y < bw) return nullptr;
  if (fScrollBar->Visible() && y >= Height() - bw - fScrollBarHeight) return nullptr;
  const int32_t column = ColumnAt(x);
  if (column < 0) return nullptr;
  for (size_t i = 0; i < fItems.size(); ++i) {
    const TMenuInfo& inf = fItems[i];
    if (inf.Column != column || inf.Bottom == inf.Top || !fShownItem->Items(int32_t(i))->Visible()) continue;
    // Items of a column are stored from top to bottom, so the first one that ends below y is the
    // hit. The top margin therefore counts as the first item. Disabled items and separators are
    // returned too; the caller must check for them.
    if (inf.Bottom > y) return fShownItem->Items(int32_t(i));
  }
  return nullptr;
}

TRect TQuickPopupMenuWindow::ItemScreenRect(TMenuItem* item) {
  const int32_t i = IndexOf(item);
  if (!ValidIndex(i)) return {};
  const TMenuInfo& inf = fItems[size_t(i)];
  TPoint p{inf.Left - fScrollOffset, inf.Top};
  p = ClientToScreen(p);
  return {p.X, p.Y, p.X + inf.Right - inf.Left, p.Y + inf.Bottom - inf.Top};
}

void TQuickPopupMenuWindow::InvalidateItem(TMenuItem* item) {
  const int32_t i = IndexOf(item);
  if (!ValidIndex(i) || !HandleAllocated()) return;
  const TMenuInfo& inf = fItems[size_t(i)];
  InvalidateFormRect({inf.Left - fScrollOffset, inf.Top, inf.Right - fScrollOffset, inf.Bottom});
}

void TQuickPopupMenuWindow::SetHighlight(TMenuItem* item, bool scrollIntoView, bool makeHot) {
  if (item != fHighlighted) {
    if (fMenu) fMenu->ClearDragPoint();
    if (fHighlighted) {
      AnimateItem(fHighlighted);  // its hover fades
      InvalidateItem(fHighlighted);
    }
    fHighlighted = item;
    if (item) InvalidateItem(item);
    const int32_t i = IndexOf(item);
    if (scrollIntoView && fScrollBar->Visible() && ValidIndex(i)) {
      const TMenuInfo& inf = fItems[size_t(i)];
      const int32_t bw = fProps.BorderWidth, lm = fProps.Margins.Left;
      const int32_t a = inf.Left + lm - bw, b = inf.Right + 2 * lm - bw, w = Width() - 2 * bw;
      // Scrolls by the edge that is out of view. With border 1, margin 2, an item from 303 to 403,
      // w 300 and offset 0, a is 304 and b 406, so the position becomes 106.
      if (fScrollOffset >= a) fScrollBar->SetPositionInt(a);
      else if (b >= w + fScrollOffset) fScrollBar->SetPositionInt(b - w);
      // Takes over the new target at once instead of waiting for the bar's event, so the repaint
      // below uses the right offset.
      ScrollBarChange(fScrollBar);
    }
    if (makeHot && fMenu) fMenu->SetHotWindow(this);
    if (HandleAllocated()) InvalidateForm();
    if (fMenu && fMenu->OnSelectItem) fMenu->OnSelectItem(fMenu, item);
    if (item) AnimateItem(item);
  }
  UpdateHint();
}

void TQuickPopupMenuWindow::UpdateHint() {
  const std::string hint = fHighlighted ? GetLongHint(fHighlighted->Hint) : std::string();
  // Compares texts, not items, so moving between items with the same hint does not set it again.
  // Without a highlight the hint is empty, which clears the one shown.
  if (hint == fLastHint) return;
  fLastHint = hint;
  if (!Visible()) return;
  Application->SetHint(hint);
  ShowHintBarText(hint);
}

TMenuItem* TQuickPopupMenuWindow::FindItemInAdjacentColumn(TMenuItem* item, int32_t direction) {
  const int32_t i = IndexOf(item);
  if (!ValidIndex(i) || fColumns.empty()) return nullptr;
  const int32_t n = int32_t(fColumns.size());
  // Wraps at both ends. The extra + n is needed because % keeps the sign: from column 0 to the
  // left with 3 columns, -1 becomes 2.
  const int32_t column = ((fItems[size_t(i)].Column + direction) % n + n) % n;
  // Looks for the selectable item level with the middle of the current one, or the nearest below.
  // If the column is too short for that, the second loop takes its lowest selectable item. Null
  // means the column has no selectable item.
  const int32_t mid = (fItems[size_t(i)].Top + fItems[size_t(i)].Bottom) / 2;
  for (size_t k = 0; k < fItems.size(); ++k)
    if (fItems[k].Column == column && fItems[k].Selectable && fItems[k].Bottom >= mid)
      return fShownItem->Items(int32_t(k));
  for (size_t k = fItems.size(); k-- > 0;)
    if (fItems[k].Column == column && fItems[k].Selectable && fItems[k].Top <= mid)
      return fShownItem->Items(int32_t(k));
  return nullptr;
}

void TQuickPopupMenuWindow::ScrollBarChange(TObject*) {
  // Windows opened from items here would no longer line up after scrolling, so they are closed
  // first, even when the offset turns out unchanged.
  if (fMenu) fMenu->CloseWindowsAbove(this);
  const int32_t target = fScrollBar->GetTargetPosition();
  if (target == fScrollOffset) return;
  fScrollOffset = target;
  if (HandleAllocated()) InvalidateFormRect(ItemAreaRect());
}

void TQuickPopupMenuWindow::ScrollBarSetKnobWidth(TObject*, int32_t& width) {
  const int32_t track = fScrollBar->Width() - 2 * fScrollBar->ArrowsWidth();
  // The two formulas meet at 504, where 504 / 4 + 2 is 128, so the knob does not jump in size as
  // the bar grows. A track of 400 gives 102.
  width = track < 504 ? track / 4 + 2 : 128;
}

std::unique_ptr<TDIB> TQuickPopupMenuWindow::RenderItemImage(TMenuItem* item, TPoint& screen) {
  const int32_t i = IndexOf(item);
  if (!ValidIndex(i)) return nullptr;
  const TMenuInfo& inf = fItems[size_t(i)];
  const int32_t w = inf.Right - inf.Left, h = inf.Bottom - inf.Top;
  auto image = std::make_unique<TDIB>(w, h, 32);
  // DrawItem fills the row only when its colour differs from the background, so the background has
  // to be there first.
  image->FillRect({0, 0, w, h}, ColorToPixel(fProps.BackColor), 256);
  DrawItem(*image, i, {0, 0, w, h});
  screen = ClientToScreen({inf.Left - fScrollOffset, inf.Top});
  return image;
}

void TQuickPopupMenuWindow::Dispatch(TMessage& m) {
  // A menu window never takes the focus from the window the user works in.
  if (m.Msg == WM_MOUSEACTIVATE) {
    m.Result = MA_NOACTIVATE;
    return;
  }
  TCustomWPForm::Dispatch(m);
}

// ---- painting -----------------------------------------------------------------------------------

void TQuickPopupMenuWindow::PaintForm(TDIB& dib) {
  if (fFlash) {
    fFlash->CopyTo(dib, fFlashRect.Left, fFlashRect.Top, {0, 0, fFlashRect.Width(), fFlashRect.Height()});
    return;
  }
  const int32_t bw = fProps.BorderWidth;
  const TRect client{0, 0, Width(), Height()};
  dib.FrameRect(client, ColorToPixel(fProps.BorderColor), 256, bw);
  const TRect kept = dib.GetClipRect();
  TRect inner = ItemAreaRect();
  // Layout makes the window one pixel less high than items and bar together need; this gives the
  // items that pixel back.
  if (fScrollBar->Visible()) inner.Bottom += 1;
  if (!dib.IntersectClipRect(inner)) {
    dib.SetClipRect(kept);
    return;
  }
  dib.FillRect(dib.GetClipRect(), ColorToPixel(fProps.BackColor), 256);
  const TRect& m = fProps.Margins;
  int32_t x = m.Left + bw - fScrollOffset;
  int32_t lastColumn = 0;
  for (size_t i = 0; i < fItems.size(); ++i) {
    const TMenuInfo& inf = fItems[i];
    if (!fShownItem->Items(int32_t(i))->Visible()) continue;
    // The divider is drawn when the first visible item of a new column comes up, and x then moves
    // to that column's start. Columns follow in order, so one that starts right of the clip ends
    // the loop.
    if (inf.Column != lastColumn) {
      const TColumnInfo& c = fColumns[size_t(lastColumn)];
      x += c.Width;
      dib.FillRect({x + m.Right, dib.GetClipRect().Top, x + c.Gap - m.Left, dib.GetClipRect().Bottom},
                   ColorToPixel(fProps.BorderColor), 256);
      x += c.Gap;
      lastColumn = inf.Column;
      if (x > dib.GetClipRect().Right) break;
    }
    const TRect r{inf.Left - fScrollOffset, inf.Top, inf.Right - fScrollOffset, inf.Bottom};
    // The clip test works on a copy, so DrawItem still gets the whole row and places its text by
    // the full rectangle.
    TRect hit = r;
    if (dib.ClipToClipRect(hit)) DrawItem(dib, int32_t(i), r);
  }
  dib.SetClipRect(kept);
}

void TQuickPopupMenuWindow::DrawItem(TDIB& dib, int32_t index, const TRect& r) {
  TMenuItem* item = fShownItem->Items(index);
  const TMenuInfo& inf = fItems[size_t(index)];
  uint32_t text = fProps.TextColor, back = fProps.BackColor;
  if (item == fHighlighted && inf.Selectable) {
    text = fProps.SelTextColor;
    // Above animation level 2 this is replaced by a blend whose weight is 176 without hover and
    // 256 at full hover.
    back = fProps.SelColor;
    // The highlight deepens as the hover grows.
    if (FancyAnimationsLevel > 2)
      back = ColorBlend(fProps.SelColor, fProps.BackColor,
                        int32_t(std::lround(inf.Hover * 80 / (fProps.Scale * 1.75f))) + 176);
  }
  if (!item->Enabled()) text = fProps.DisabledTextColor;
  if (inf.SeparatorKind == 2) {
    text = fProps.HeadingTextColor;
    back = fProps.SeparatorColor;
  }
  if (back != fProps.BackColor) dib.FillRect(r, ColorToPixel(back), 256);
  const TRect content{r.Left + (fGutterShown ? fProps.GutterWidth : fProps.NarrowGutterWidth), r.Top,
                      r.Right - (fArrowsShown ? fProps.ArrowWidth : fProps.NoArrowPadding), r.Bottom};
  DrawItemContent(dib, index, r, content, text);
  if (fGutterShown) {
    // One glyph per row, by priority: the drag mark, then the check or radio mark, then the item's
    // own image. An AutoCheck item takes the mark even when unchecked, and DrawGlyph dims it.
    int32_t glyph = 0xFFFF;
    if (inf.Flags & qmfDraggable) glyph = 3;
    else if (item->Checked() || item->AutoCheck) glyph = item->RadioItem() ? 9 : 1;
    else glyph = item->ImageIndex() & 0xFFFF;
    // While the window opens the gutter glyphs slide in from the left.
    const int32_t slide = fSweep > 0 ? int32_t(std::sqrt(fSweep) * 1.5 * fProps.Scale) : 0;
    if (glyph != 0xFFFF)
      DrawGlyph(dib, {r.Left - 1 - slide, r.Top, content.Left - slide, r.Bottom}, std::min(glyph, 11), 256, item, text);
  }
  if (fArrowsShown && item->Count() > 0) {
    // The pulse runs from 1 to 0 and the shift goes 3, 0, 3 at scale 1. It starts and ends at the
    // resting place, so the arrow swings once without a jump.
    const int32_t shift = int32_t(std::fabs(inf.ArrowPulse * 6 - 3) * fProps.Scale);
    DrawGlyph(dib, {content.Right - shift, r.Top, r.Right, r.Bottom}, 0, 256, item, text);
  }
}

void TQuickPopupMenuWindow::DrawGlyph(TDIB& dib, const TRect& r, int32_t index, int32_t opacity, TMenuItem* item,
                                      uint32_t colour) {
  static const char kGlyphs[] = "abcdefghijkl";
  // An unchecked mark is drawn faintly, at 72 instead of 256, and not at all on a disabled item;
  // index 1 changes to 2 for it. A checked radio item is drawn twice: its normal glyph, then a
  // second one on top.
  if ((index == 1 || index == 2 || index == 9) && (!item->Checked() || index == 9)) {
    if (!item->Checked()) {
      if (!item->Enabled()) return;
      if (index == 1) index = 2;
      opacity = opacity * 72 / 256;
    }
  }
  TRect box = r;
  dib.DrawText(*fProps.GlyphFont, std::string(1, kGlyphs[index]), box, 26, ColorToPixel(colour), opacity);
  if (index == 9 && item->Checked()) {
    box = r;
    dib.DrawText(*fProps.GlyphFont, "l", box, 26, ColorToPixel(colour), 256);
  }
}

void TQuickPopupMenuWindow::DrawItemContent(TDIB& dib, int32_t index, const TRect& r, const TRect& content,
                                            uint32_t textColour) {
  TMenuItem* item = fShownItem->Items(index);
  const TMenuInfo& inf = fItems[size_t(index)];
  // Both must be set before a handler runs, as GetMenuDrawAnimation reads them. A handler replaces
  // only the content; DrawItem still adds the gutter glyph and the arrow.
  CurrentMenuWindow = this;
  fDrawingIndex = index;
  if (item->OnAdvancedDrawItem) {
    TOwnerDrawState state = 0;
    if (item == fHighlighted) state |= odSelected;
    if (item->Default()) state |= odDefault;
    if (!item->Enabled()) state |= odDisabled;
    item->OnAdvancedDrawItem(item, dib, content, state);
    return;
  }
  if (item->OnDrawItem) {
    item->OnDrawItem(item, dib, content, item == fHighlighted);
    return;
  }
  const TRect kept = dib.GetClipRect();
  if (!dib.IntersectClipRect(r)) {
    dib.SetClipRect(kept);
    return;
  }
  const uint32_t colour = ColorToPixel(textColour);
  if (inf.SeparatorKind == 2) {
    uint32_t flags = 24;
    if (inf.Flags & qmfStartEllipsis) flags += 192;
    else if (inf.Flags & qmfEndEllipsis) flags += 64;
    if (inf.Flags & qmfNormalCaption) flags |= kMenuTextPlain;
    TRect box{fProps.HeadingIndent >= 0 ? r.Left + fProps.HeadingIndent : content.Left + fProps.TextPadding, r.Top,
              r.Right, r.Bottom};
    dib.DrawText(*fProps.HeadingFont, item->Caption().substr(1), box, flags, colour, 272);
  } else if (inf.SeparatorKind == 1) {
    dib.FillRect({r.Left, r.Top + fProps.SeparatorMargin, r.Right,
                  r.Top + fProps.SeparatorMargin + fProps.SeparatorThickness},
                 ColorToPixel(fProps.SeparatorColor), 256);
  } else {
    // Lower items come in later as the opening sweep decays.
    const double lower = 4.0 * content.Bottom / std::max<double>(Height(), fProps.Scale * 256);
    // f is how far an item still is from its place, 1 being invisible. At full sweep an item
    // ending at a quarter of a tall window has lower 1 and f 0.4, so its caption opacity is 0.6 *
    // 0.6 * 272, about 98. At the bottom lower is 4, and f stays at 1 until the sweep drops below
    // about 0.16.
    const double f = std::clamp(lower * lower * fSweep * 0.4, 0.0, 1.0);
    // The hover pushes the caption right while the opening sweep holds it back to the left, by up
    // to 5 pixels at scale 1. The right column below uses neither this offset nor the fade.
    const int32_t offset = int32_t(inf.Hover - (f > 0 ? std::sqrt(f) * 5 * fProps.Scale : 0));
    int32_t left = content.Left + fProps.TextPadding;
    const uint32_t fade = uint32_t(std::lround((1 - f) * (1 - f) * 226));
    if (const uint32_t icon = MenuIconChar(item); icon != 0xFFFF) {
      TRect iconBox{left - fProps.IconPadding + offset, r.Top, left + fProps.IconColumnWidth + offset, r.Bottom};
      dib.DrawText(*fProps.GlyphFont, MenuIconText(icon), iconBox, kMenuIconTextFlags, colour, int32_t(fade));
    }
    left += fProps.IconColumnWidth;
    const bool normal = inf.Flags & qmfNormalCaption;
    TQuickFont& font = item->Default() ? *fProps.DefaultItemFont : *fProps.ItemFont;
    TRect box{left + offset, r.Top, content.Right + offset, r.Bottom};
    dib.DrawText(font, MenuPlainCaption(item->Caption(), normal), box, normal ? 0x8018 : 24, colour,
                 int32_t(std::lround((1 - f) * (1 - f) * 272)));
    if (const std::string right = RightColumnText(item); !right.empty()) {
      TRect sc{content.Left, r.Top, content.Right - fProps.TextPadding, r.Bottom};
      dib.DrawText(*fProps.ShortcutFont, right, sc, 0x8019, colour, 188);
    }
  }
  dib.SetClipRect(kept);
}

}  // namespace kw
