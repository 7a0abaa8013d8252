/*
 * Lays out a row of buttons as tabs, shapes their corners and keeps one of them looking active.
 * Property changes, resizing and rebuilds lead to Arrange, which measures the visible buttons,
 * places them from left to right, sets their stacking order and lets UpdateButtonState give them
 * colours, height and pressed look. The base class reaches the tabs through GetBtn and
 * GetTabIndex, so the layout does not depend on where they come from. TQuickTabSelector makes one
 * button per text of its string list and replaces them all when the list, button style or font
 * changes.
 */
#include "gui/controls/QuickTabSelector.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "core/VectorTypes.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPaintList.h"
#include "gui/vcl/Graphics.h"
#include "gui/vcl/Messages.h"

namespace kw {

namespace {

// The button frame styles from here on are drawn by the vector painter.
constexpr int kTabVectorStyle = 14;

// Under the default rounding mode a tie goes to the even number: 10.5 gives 10 and 11.5 gives 12.
int32_t TabRound(double x) { return int32_t(std::nearbyint(x)); }

}  // namespace

// ---- TQuickCustomTabSelector ---------------------------------------------------------------------

TQuickCustomTabSelector::TQuickCustomTabSelector(TComponent* owner) : TQuickBorderedControl(owner) {
  CreateQuickFont();
  SetQuickFlags(QuickFlags() | qcNoFlicker);
  // GetBtn is still pure virtual while this constructor runs. If the new size brings on Arrange,
  // the empty button list makes it return before it would call GetBtn or GetTabIndex.
  SetBounds(Left(), Top(), 200, 24);
}

// Values below 1 mean no limit. With tsFillWidth a positive limit shrinks tabs that exceed it but
// does not stretch shorter ones.
void TQuickCustomTabSelector::SetMaxWidth(int32_t value) {
  fMaxWidth = value;
  Arrange();
}

void TQuickCustomTabSelector::SetStyle(TTabSelectorStyle value) {
  fStyle = value;
  Arrange();
}

// Buttons that already exist keep the style CreateButton gave them, which is why TQuickTabSelector
// overrides this to make them anew.
void TQuickCustomTabSelector::SetBtnStyle(TBtnFrameStyle value) {
  fBtnStyle = value;
  Arrange();
  SetTransparent(value >= kTabVectorStyle);
}

void TQuickCustomTabSelector::SetBtnBorderStyle(TQuickBorderStyle value) {
  fBtnBorderStyle = value;
  Arrange();
}

void TQuickCustomTabSelector::SetOptions(TTabSelectorOptions value) {
  fOptions = value;
  Arrange();
}

TQuickBtn* TQuickCustomTabSelector::CreateButton(TComponent* owner, const std::string& caption) {
  auto* b = new TQuickBtn(owner);
  b->SetQuickFont(QuickFont());
  SetQuickControlFlags(b, b->QuickFlags() | qcSubControl);
  // Parked far to the left, so the button does not show at a wrong place before Arrange gives it
  // its bounds.
  b->SetLeft(-1000);
  b->SetParent(this);
  b->SetHeight(ClientHeight());
  b->SetStyle(fBtnStyle);
  b->SetCaption(caption);
  TTransBtnOptions o = b->Options();
  o |= (fOptions & tsActiveUp) ? tbDirectClick | tbNoLostFocus : tbDirectClick | tbNoRelease | tbNoLostFocus;
  if (fOptions & tsShowPressed) o |= tbShowPressed;
  b->SetStayDown(fOptions & tsStayDown);
  b->SetBorderStyle(fBtnBorderStyle);
  if (fBtnBorderStyle != bsNone) o |= tbBorder;
  b->SetOptions(o);
  if (fBtnStyle >= kTabVectorStyle) b->SetTransparent(true);
  if (fOptions & (tsLeftAlign | tsRightAlign)) {
    // Arrange adds the whole TextSpacing to the width, so aligned text takes half of it as its
    // distance from the edge: 10 gives 5.
    b->SetSpacing(std::max(0, TextSpacing / 2));
    b->SetTextAlign((fOptions & tsLeftAlign) ? ttaLeft : ttaRight);
  } else {
    b->SetSpacing(0);
  }
  b->OnClick = MakeNotify<&TQuickCustomTabSelector::ButtonClick>(this);
  // The wheel finds the tab under the mouse first; it steps the selector's tabs.
  b->OnMouseWheel = MakeEvent<&TQuickCustomTabSelector::ButtonWheel>(this);
  return b;
}

// Sets the look, top and height of one tab but keeps its left edge and width, which belong to
// Arrange. A null button is accepted because GetBtn may return one.
void TQuickCustomTabSelector::UpdateButtonState(TQuickBtn* b, bool active) {
  if (!b) return;
  const TDispMetrics& dm = ControlDispMetrics(this);
  // tsActiveUp turns the meaning round: the active tab is then up and the others are down.
  if (fOptions & tsStayDown) b->SetDown(active != bool(fOptions & tsActiveUp));
  const uint32_t text = QuickFont().Color();
  if (active) {
    // When either flag is set, both states must set a border, or a tab would keep the one from its
    // former state.
    if (fOptions & tsActiveNoBorder) b->SetBorderStyle(bsRoomSingle);
    else if (fOptions & tsInactiveNoBorder) b->SetBorderStyle(fBtnBorderStyle);
    // A colour of -1 means unset; the pressed colour is then derived from the selector's own
    // colour.
    TColor c = BtnPressedColor;
    if (c == -1) {
      if (fBtnStyle == FS_Plain) c = TColor(ColorAdd(ColorToRGB(Color()), -32));
      else if (fBtnStyle < kTabVectorStyle) c = Color();
      else c = TColor(ColorAdd(ColorToRGB(Color()), -8));
    }
    b->SetColor(c);
    if (TextPressedColor != -1) b->QuickFont().SetColor(uint32_t(ColorToRGB(TextPressedColor)));
    else if (fBtnStyle >= kTabVectorStyle && text != 0xFFFFFFFFu) b->QuickFont().SetColor(ColorAdd(text, 24));
    else b->QuickFont().SetColor(text);
    // With tsConnectToPanel the active tab is one line taller than the selector and so reaches
    // over its lower edge.
    const int32_t h = Height() + ((fOptions & tsConnectToPanel) ? dm.LineWidth : 0);
    b->SetBounds(b->Left(), 0, b->Width(), h);
    b->BringToFront();
  } else {
    if (fOptions & tsInactiveNoBorder) b->SetBorderStyle(bsRoomSingle);
    else if (fOptions & tsActiveNoBorder) b->SetBorderStyle(fBtnBorderStyle);
    b->SetColor(BtnColor >= 0 ? BtnColor : Color());
    b->QuickFont().SetColor(text);
    // The active tab looks taller because the others start lower: with a line width of 1 and a
    // height of 24 they start at 2 and are 22 high.
    const int32_t top = (fOptions & tsEnlargeActive) ? 2 * dm.LineWidth : 0;
    b->SetBounds(b->Left(), top, b->Width(), Height() - top);
  }
  b->Invalidate();
}

void TQuickCustomTabSelector::ButtonClick(TObject* sender) {
  // In the other modes the clicked button's look is applied again here, because a click on the tab
  // that is already active changes no index and SetTabIndex would return at once.
  if ((fOptions & tsStayDown) && !(fOptions & tsActiveUp)) return;
  if (auto* b = dynamic_cast<TQuickBtn*>(sender)) {
    for (int32_t i = 0; i < BtnCount(); ++i)
      if (GetBtn(i) == b) UpdateButtonState(b, i == GetTabIndex());
  }
}

void TQuickCustomTabSelector::Arrange() {
  // SetWidth below can lead back here through Resize, and an OnArrange handler may call a setter;
  // both calls end at this test.
  if (fArranging) return;
  fArranging = true;
  const TDispMetrics& dm = ControlDispMetrics(this);
  const int32_t lw = dm.LineWidth;
  const bool vector = fBtnStyle >= kTabVectorStyle;
  // From the vector styles on, neighbours overlap by their border: with BtnGap 0, a border of 1
  // and a line width of 1, g is -1. The other styles leave one pixel more than BtnGap.
  const int32_t g = vector ? BtnGap - QuickBorderWidth(fBtnBorderStyle) * lw : BtnGap + 1;
  const int32_t H = ClientHeight() + ((fOptions & tsConnectToPanel) ? lw : 0);
  const int32_t least = 3 * H / 4;
  int32_t first = -1, last = -1, n = 0;
  for (int32_t i = 0; i < BtnCount(); ++i) {
    TQuickBtn* b = GetBtn(i);
    if (!b || !b->Visible()) continue;
    if (first < 0) first = i;
    last = i;
    ++n;
  }
  if (n == 0) {
    fArranging = false;
    return;
  }
  const uint8_t end = fStyle == tsAltItalic ? BC_AltSkew_H : BC_Skew_H;
  // mid shapes the corners where tabs meet, end the outer corner of the last slanted tab. Slanted
  // tabs standing closer than 5 scaled units take the sharp form between them.
  uint8_t mid = end;
  if (fStyle == tsClassic || fStyle == tsClassicClipped) mid = BC_Skew_H;
  else if (fStyle == tsAltClassic) mid = BC_AltSkew_H;
  else if (BtnGap < dm.ScaleInt(5)) mid = BC_SharpSkew_H;
  const bool up = fOptions & tsBottomUp;
  // Corner indexes: top-left 0, top-right 1, bottom-right 2, bottom-left 3; tabs hanging from
  // the top edge take the slants on the other corners.
  const int UL = up ? 3 : 0, UR = up ? 2 : 1, LL = up ? 0 : 3;
  const bool fixed = fOptions & tsFixedWidth, fill = fOptions & tsFillWidth;
  int32_t fixedWidth = 0, widest = 0, X = 0, x = 0;
  // Pass 0 finds the widest tab for tsFixedWidth, pass 1 the room left over for tsFillWidth, and
  // pass 2 places the buttons. The first two run only when their option is set, and all share the
  // same width calculation so that measured and placed widths agree.
  for (int pass = 0; pass < 3; ++pass) {
    if ((pass == 0 && !fixed) || (pass == 1 && !fill)) continue;
    x = 0;
    int32_t v = 0;
    for (int32_t k = first; k <= last; ++k) {
      TQuickBtn* b = GetBtn(k);
      if (!b || !b->Visible()) continue;
      const int32_t border = b->GetBorderWidth();
      int32_t w = std::max(b->GetTextWidth() + 2 * border + TextSpacing, least);
      const double D = 2.0 * border;
      const int32_t startX = x;
      TTabSelectorStyle s = fStyle;
      if (s == tsAltNormalLeft && k == last) s = tsHybridLeft;
      if (s == tsAltNormalRight && k == 0) s = tsHybridRight;
      uint8_t c[4] = {BC_Square, BC_Square, BC_Square, BC_Square};
      bool shaped = false;
      switch (s) {
        case tsRoundEnds:
          if (k == 0) c[0] = c[3] = BC_Rounded_Rel_Light;
          if (k == last) c[1] = c[2] = BC_Rounded_Rel_Light;
          break;
        case tsItalic:
        case tsAltItalic: {
          // With H 24, a border of 1 and a line width of 1, E is 11 and F 7.6, doubled to 15.2
          // after the first tab, which slants on one side only. The tab grows by 15, and the next
          // one starts 9 pixels further left so that the slants interlock.
          const double E = (H - D) / 2;
          double F = 0.6 * E + 1;
          if (k > first) F *= 2;
          w += TabRound(F);
          if (k > first) c[LL] = mid;
          c[UR] = k == last ? end : mid;
          if (k != last) x -= TabRound(E - 4.0 / 3.0 * lw - 0.5);
          shaped = true;
          break;
        }
        case tsClassic:
        case tsClassicClipped:
        case tsAltClassic:
          w += TabRound((H - D) / 2 * 4 / 3) + 2;
          c[UL] = c[UR] = mid;
          if (s == tsClassicClipped) {
            if (k == 0) c[UL] = BC_Square;
            if (k == last) c[UR] = BC_Square;
          }
          shaped = true;
          break;
        case tsHybridLeft:
        case tsHybridRight:
        case tsHybrid2Left:
        case tsHybrid2Right:
          w += TabRound(TabRound((H - D) / 2 - 0.5) * 0.6) + 1;
          if (s == tsHybridLeft || s == tsHybrid2Left) {
            c[UR] = BC_AltSkew_H;
            // This asks fStyle, not s: the last tab of tsAltNormalLeft borrows the slanted side of
            // tsHybridLeft without its rounded corner.
            if (fStyle == tsHybridLeft) c[UL] = BC_Rounded_Medium;
          } else {
            c[UL] = BC_Skew_H;
            if (fStyle == tsHybridRight) c[UR] = BC_Rounded_Medium;
          }
          shaped = true;
          break;
        case tsArrow:
        case tsArrowEndless: {
          // With H 24 and a border of 1, a middle tab gains 4 for the notch and 2.75 for the
          // point, rounded to 7, and the next tab moves 3 pixels left into the point.
          const double E = (H - D) / 2;
          double t = 0;
          if (k > first) {
            c[0] = c[3] = BC_Arrow_In_H;
            t = TabRound(0.371 * E);
          }
          if (k < last || (s == tsArrowEndless && k == last)) {
            c[1] = c[2] = BC_Arrow_Out_H;
            t += 0.25 * E;
            if (k < last) x -= TabRound(0.25 * E);
          }
          w += TabRound(t);
          shaped = true;
          break;
        }
        default: break;
      }
      if (fixed && pass > 0) w = fixedWidth;
      else widest = std::max(widest, w);
      // The differences add up to exactly X, so no pixel is lost to division: X 10 over three tabs
      // gives 3, 4 and 3. A negative X shrinks the tabs in the same way.
      if (pass == 2 && fill) w += ((v + 2) * X) / n - ((v + 1) * X) / n;
      x += w + g;
      if (pass == 2) {
        for (int i = 0; i < 4; ++i) b->SetCorner(i, c[i]);
        // Top and height are provisional; UpdateButtonState sets the final ones below.
        b->SetBounds(startX, 0, w, H);
        const uint32_t f = b->QuickFlags();
        SetQuickControlFlags(b, shaped && !(fOptions & tsRoughHitTest) ? f | qcPreciseHitTest : f & ~qcPreciseHitTest);
      }
      ++v;
    }
    if (pass == 0) fixedWidth = widest;
    // x has one gap too many after the last tab, hence x - g.
    if (pass == 1) X = fMaxWidth < 1 ? ClientWidth() - (x - g) : std::min(0, fMaxWidth - (x - g));
  }
  const int32_t active = GetTabIndex();
  // Earlier tabs lie on top unless later ones are asked for; the active one above them all.
  std::vector<TQuickBtn*> order;
  for (int32_t i = 0; i < BtnCount(); ++i)
    if (TQuickBtn* b = GetBtn(i)) order.push_back(b);
  // The button raised last lies on top, so the reversed order leaves the first tab uppermost.
  if (!(fOptions & tsAltZOrder)) std::reverse(order.begin(), order.end());
  for (TQuickBtn* b : order) {
    UpdateButtonState(b, false);
    b->BringToFront();
  }
  if (TQuickBtn* b = active >= 0 && active < BtnCount() ? GetBtn(active) : nullptr) UpdateButtonState(b, true);
  if (OnArrange) OnArrange(this);
  // The selector fits its width to the tabs only where its alignment leaves the width free, and
  // not when the tabs themselves fill the given width.
  const TAlign a = Align();
  if ((a == TAlign::alNone || a == TAlign::alLeft || a == TAlign::alRight || a == TAlign::alCustom) &&
      (fMaxWidth > 0 || !fill) && x > 0)
    SetWidth((x - g) + 2 * QuickBorderWidth(BorderStyle()));
  fArranging = false;
}

void TQuickCustomTabSelector::Resize() {
  TQuickBorderedControl::Resize();
  if (!IsLoading()) Arrange();
}

bool TQuickCustomTabSelector::DoMouseWheel(TShiftState, int32_t delta, TPoint) {
  StepTab(delta > 0 ? -1 : delta < 0 ? 1 : 0);
  return true;
}

void TQuickCustomTabSelector::ButtonWheel(TObject*, TShiftState shift, int32_t delta, TPoint mousePos, bool& handled) {
  handled = DoMouseWheel(shift, delta, mousePos);
}

void TQuickCustomTabSelector::Paint() {
  if (QuickFlags() & qcTransparent) return;
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  // The styles below the vector ones stand on opaque black, which shows as a line in the gap
  // between the tabs.
  const uint32_t fillColour = fBtnStyle < kTabVectorStyle ? 0xFF000000u : 0xFF000000u | SwapRB(ColorToRGB(Color()));
  dib->FillRect(ClientRect(), fillColour, 256);
}

TColor TQuickCustomTabSelector::GetBackColor() {
  if (QuickFlags() & qcTransparent) return TColor(ColorToRGB(GetParentBackColor(this)));
  return TQuickBorderedControl::GetBackColor();
}

void TQuickCustomTabSelector::ChangeScale(int32_t m, int32_t d) {
  if (d != 0 && m != d) {
    // Scaled before the inherited call, so that a layout brought on by the new size already uses
    // the new distances. Division truncates: 10 at 120 to 96 becomes 12.
    TextSpacing = TextSpacing * m / d;
    fMaxWidth = fMaxWidth * m / d;
    BtnGap = BtnGap * m / d;
  }
  TQuickBorderedControl::ChangeScale(m, d);
}

void TQuickCustomTabSelector::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCHITTEST) {
    // Between and beside the tabs the mouse reaches what lies underneath.
    const TPoint p = ScreenToClient(LParamToPoint(m.LParam));
    for (int32_t i = 0; i < BtnCount(); ++i) {
      TQuickBtn* b = GetBtn(i);
      if (b && b->Visible() && PointInRect(b->BoundsRect(), p)) {
        m.Result = HTCLIENT;
        return;
      }
    }
    m.Result = HTTRANSPARENT;
    return;
  }
  TQuickBorderedControl::Dispatch(m);
  // The tabs are drawn in the selector's colour: a new one reaches them at once.
  if (m.Msg == CM_COLORCHANGED) {
    const int32_t active = GetTabIndex();
    for (int32_t i = 0; i < BtnCount(); ++i)
      if (i != active) UpdateButtonState(GetBtn(i), false);
    if (active >= 0 && active < BtnCount()) UpdateButtonState(GetBtn(active), true);
  }
}

// ---- TQuickTabSelector -----------------------------------------------------------------------------

TQuickTabSelector::TQuickTabSelector(TComponent* owner)
    : TQuickCustomTabSelector(owner), fTabs(std::make_unique<TStringList>()) {
  fTabs->OnChange = MakeNotify<&TQuickTabSelector::TabsChanged>(this);
}

TQuickTabSelector::~TQuickTabSelector() {
  fDestroying = true;
  // The list must not call back into a selector that is being destroyed.
  fTabs->OnChange = {};
  FreeButtons();
}

void TQuickTabSelector::FreeButtons() {
  std::vector<TComponent*> old;
  // The list is emptied before the first delete, so that nobody asking for a button meanwhile gets
  // a freed one.
  old.swap(fList);
  for (TComponent* b : old) delete b;
}

TQuickBtn* TQuickTabSelector::GetBtn(int32_t index) {
  return index >= 0 && index < BtnCount() ? static_cast<TQuickBtn*>(fList[size_t(index)]) : nullptr;
}

void TQuickTabSelector::RebuildButtons() {
  FreeButtons();
  for (int32_t i = 0; i < fTabs->Count(); ++i) {
    TQuickBtn* b = CreateButton(this, fTabs->Get(i));
    fList.push_back(b);
    UpdateButtonState(b, false);
  }
  if (fDestroying) return;
  Arrange();
  // The old index again, on the new buttons, held to the new list, told to nobody.
  const int32_t old = std::min(std::max(fTabIndex, -1), BtnCount() - 1);
  const TNotifyEvent kept = OnChange;
  OnChange = {};
  // -2 differs from every value old can have, so SetTabIndex does not return early, and GetBtn
  // finds no button for it.
  fTabIndex = -2;
  SetTabIndex(old);
  OnChange = kept;
}

// An index without a button is accepted and leaves no tab active. OnChange also follows changes
// made by code, except while loading.
void TQuickTabSelector::SetTabIndex(int32_t value) {
  if (value == fTabIndex) return;
  if (TQuickBtn* b = GetBtn(fTabIndex)) UpdateButtonState(b, false);
  fTabIndex = value;
  if (TQuickBtn* b = GetBtn(fTabIndex)) UpdateButtonState(b, true);
  if (!IsLoading() && OnChange) OnChange(this);
}

void TQuickTabSelector::StepTab(int32_t delta) {
  const int32_t count = fTabs->Count();
  if (count == 0) return;
  // Wraps round at both ends. The added multiple of count keeps the dividend positive: from tab 0
  // of 3, a step of -1 gives 2999 % 3 = 2.
  SetTabIndex(int32_t((int64_t(delta) + int64_t(count) * 1000 + fTabIndex) % count));
}

void TQuickTabSelector::ButtonClick(TObject* sender) {
  TQuickCustomTabSelector::ButtonClick(sender);
  for (int32_t i = 0; i < BtnCount(); ++i)
    if (GetBtn(i) == sender) {
      SetTabIndex(i);
      return;
    }
}

void TQuickTabSelector::SetBtnStyle(TBtnFrameStyle value) {
  TQuickCustomTabSelector::SetBtnStyle(value);
  // Style and font reach a button when CreateButton makes it, so a change needs new buttons.
  RebuildButtons();
}

void TQuickTabSelector::SetQuickFont(const TQuickFont& font) {
  TQuickCustomTabSelector::SetQuickFont(font);
  RebuildButtons();
}

}  // namespace kw
