// Laying out the children of a window control: anchored controls keep their distances to
// the parent's sides, aligned ones fill the client area in the order top, bottom, left,
// right, client, custom; and scaling.
#include <algorithm>

#include "gui/vcl/WinControl.h"

namespace kw {

namespace {

// The product is formed in 64 bits, so a large v times m cannot overflow before the division. The
// result is cut toward zero, not rounded: 5 scaled by 3/2 gives 7, and -5 gives -7. A zero d
// returns v unchanged.
int32_t MulDivTrunc(int32_t v, int32_t m, int32_t d) { return d ? int32_t(int64_t(v) * m / d) : v; }

// Whether c1 goes nearer the edge of its alignment than c2 (ties keep the children's order).
// A newly aligned control goes after those already there.
bool Before(TControl* c1, TControl* c2, TAlign kind) {
  // When just one of the two is newly aligned, the older one wins. Two new ones answer false both
  // ways, so they stay in child order whatever their present positions.
  const bool new1 = c1->ControlState & csNewlyAligned, new2 = c2->ControlState & csNewlyAligned;
  if (new1 != new2) return new2;
  if (new1) return false;
  switch (kind) {
    case TAlign::alTop: return c1->Top() < c2->Top();
    // The far edges count here: a control ending at 90 goes before one ending at 70 and so lands
    // lower.
    case TAlign::alBottom: return c1->Top() + c1->Height() > c2->Top() + c2->Height();
    case TAlign::alLeft: return c1->Left() < c2->Left();
    case TAlign::alRight: return c1->Left() + c1->Width() > c2->Left() + c2->Width();
    default: return false;
  }
}

}  // namespace

void TWinControl::DisableAlign() { ++fAlignLevel; }

void TWinControl::EnableAlign() {
  // A surplus call leaves the level at zero. Layout runs only when the outermost lock is released
  // and a request was put off in the meantime.
  if (fAlignLevel > 0 && --fAlignLevel == 0 && (ControlState & csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* control) {
  if (ComponentState() & csDestroying) return;
  // The request is remembered as a flag, not queued, so many changes under one lock cost a single
  // pass over all the children.
  if (fAlignLevel > 0 || IsLoading()) {
    ControlState |= csAlignmentNeeded;
    return;
  }
  // Moving the children can ask for alignment again. With the level raised, such a request only
  // sets the flag instead of starting a pass inside this one.
  DisableAlign();
  TRect r = ClientRect();
  AlignControls(control, r);
  // The flag must be cleared before EnableAlign, which would otherwise take requests raised by
  // this very pass as a reason to run Realign again.
  ControlState &= ~csAlignmentNeeded;
  EnableAlign();
}

void TWinControl::AdjustClientRect(TRect& r) {
  r.Left += fPadding.Left();
  r.Top += fPadding.Top();
  r.Right -= fPadding.Right();
  r.Bottom -= fPadding.Bottom();
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  AdjustClientRect(rect);
  DoAnchors(rect);
  // Each kind gets what the earlier ones left of rect. In a 200 by 100 area, a top control 20 high
  // and a left one 50 wide leave 150 by 80 for alClient.
  for (TAlign kind : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient,
                      TAlign::alCustom})
    DoAlign(kind, control, rect);
  // This comes last because CanAutoSize measures where the children ended up.
  if (AutoSize()) AdjustSize();
}

void TWinControl::DoAnchors(const TRect&) {
  // Anchors measure from the whole client rectangle, so the padding taken off the passed rectangle
  // has no effect on them.
  const TRect pc = ClientRect();
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Align() != TAlign::alNone || !c->Visible()) continue;
    const TAnchors a = c->Anchors();
    if (a == (akLeft | akTop)) continue;
    if (c->fAnchorParentSize.X == 0 && c->fAnchorParentSize.Y == 0) {
      c->UpdateAnchorRules();  // the parent's size was not known when the rules were taken
      continue;
    }
    // The new place is worked out from the recorded bounds and parent size, not from the current
    // ones, so the halves lost in dw / 2 do not add up over many resizes. With the parent going
    // from 200 to 260 wide, a control at 20..80 becomes 20..140 when anchored on both sides,
    // 80..140 on the right only, and 50..110 on neither.
    const TRect o = c->fAnchorBounds;
    const int32_t dw = pc.Width() - c->fAnchorParentSize.X, dh = pc.Height() - c->fAnchorParentSize.Y;
    int32_t left = o.Left, right = o.Right, top = o.Top, bottom = o.Bottom;
    if ((a & akRight) && (a & akLeft)) right += dw;
    else if (a & akRight) left += dw, right += dw;
    else if (!(a & akLeft)) left += dw / 2, right += dw / 2;
    if ((a & akBottom) && (a & akTop)) bottom += dh;
    else if (a & akBottom) top += dh, bottom += dh;
    else if (!(a & akTop)) top += dh / 2, bottom += dh / 2;
    c->ControlState |= csAnchorMoving;
    c->SetBounds(left, top, right - left, bottom - top);
    c->ControlState &= ~csAnchorMoving;
  }
}

void TWinControl::DoAlign(TAlign kind, TControl* control, TRect& rect) {
  // An insertion sort: a control goes in front of the first entry it must precede, and otherwise
  // to the end, so ties keep child order.
  std::vector<TControl*> list;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Align() != kind || !c->Visible()) continue;
    size_t at = 0;
    if (kind == TAlign::alCustom) {
      while (at < list.size() && !CustomAlignInsertBefore(c, list[at])) ++at;
    } else {
      while (at < list.size() && !Before(c, list[at], kind)) ++at;
    }
    list.insert(list.begin() + long(at), c);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    TControl* c = list[i];
    const bool withMargins = c->AlignWithMargins();
    const int32_t ml = withMargins ? c->Margins().Left() : 0, mt = withMargins ? c->Margins().Top() : 0,
                  mr = withMargins ? c->Margins().Right() : 0, mb = withMargins ? c->Margins().Bottom() : 0;
    int32_t left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
    // Margins wider than the space left give a size of zero, not a negative one.
    const int32_t rw = std::max(0, rect.Width() - ml - mr), rh = std::max(0, rect.Height() - mt - mb);
    switch (kind) {
      case TAlign::alTop:
        left = rect.Left + ml, top = rect.Top + mt, width = rw;
        break;
      case TAlign::alBottom:
        left = rect.Left + ml, top = rect.Bottom - mb - height, width = rw;
        break;
      case TAlign::alLeft:
        left = rect.Left + ml, top = rect.Top + mt, height = rh;
        break;
      case TAlign::alRight:
        left = rect.Right - mr - width, top = rect.Top + mt, height = rh;
        break;
      case TAlign::alClient:
        left = rect.Left + ml, top = rect.Top + mt, width = rw, height = rh;
        break;
      case TAlign::alCustom: {
        // The handler gets rect itself, so it can take space off for the custom controls after
        // this one; the switch after SetBounds does not touch rect for this kind.
        TAlignInfo info{&list, int32_t(i), kind};
        CustomAlignPosition(c, left, top, width, height, rect, info);
        break;
      }
      default: break;
    }
    c->ControlState |= csAligning;
    c->SetBounds(left, top, std::max(0, width), std::max(0, height));
    // Once placed, the control is sorted by its position in later passes like the others.
    c->ControlState &= ~(csAligning | csNewlyAligned);
    // What the control took (its constraints may have kept another size).
    switch (kind) {
      // The near margin is already part of the control's position, so only the far one is added:
      // height 30 with margins of 5 moves Top from 0 to 40. The limit keeps rect from turning
      // inside out when a control is taller than the space.
      case TAlign::alTop: rect.Top = std::min(rect.Bottom, c->Top() + c->Height() + mb); break;
      case TAlign::alBottom: rect.Bottom = std::max(rect.Top, c->Top() - mt); break;
      case TAlign::alLeft: rect.Left = std::min(rect.Right, c->Left() + c->Width() + mr); break;
      case TAlign::alRight: rect.Right = std::max(rect.Left, c->Left() - ml); break;
      default: break;
    }
  }
  (void)control;
}

void TWinControl::CustomAlignPosition(TControl* control, int32_t& left, int32_t& top, int32_t& width,
                                      int32_t& height, TRect& alignRect, const TAlignInfo& info) {
  if (OnAlignPosition) OnAlignPosition(this, control, left, top, width, height, alignRect, info);
}

bool TWinControl::CustomAlignInsertBefore(TControl* c1, TControl* c2) {
  // With no handler the answer stays false and custom controls keep child order.
  bool before = false;
  if (OnAlignInsertBefore) OnAlignInsertBefore(this, c1, c2, before);
  return before;
}

bool TWinControl::CanAutoSize(int32_t& width, int32_t& height) {
  if (ControlCount() == 0) return true;
  int32_t right = 0, bottom = 0;
  bool any = false;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // An alClient child takes its size from this control, so counting it would stop the control
    // from ever shrinking.
    if (!c->Visible() || c->Align() == TAlign::alClient) continue;
    any = true;
    const int32_t mr = c->AlignWithMargins() ? c->Margins().Right() : 0;
    const int32_t mb = c->AlignWithMargins() ? c->Margins().Bottom() : 0;
    right = std::max(right, c->Left() + c->Width() + mr);
    bottom = std::max(bottom, c->Top() + c->Height() + mb);
  }
  if (!any) return true;
  const TRect client = ClientRect();
  // Only the difference between needed and present client size is added, which preserves the part
  // of width outside the client area. With width 120, client width 110, children reaching 150 and
  // right padding 5, the result is 120 + 155 - 110 = 165.
  width += right + Padding().Right() - client.Width();
  height += bottom + Padding().Bottom() - client.Height();
  return true;
}

void TWinControl::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  // The lock holds off layout while children, padding and the control itself are at different
  // scales.
  DisableAlign();
  for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->ChangeScale(m, d);
  fPadding.SetBounds(MulDivTrunc(fPadding.Left(), m, d), MulDivTrunc(fPadding.Top(), m, d),
                     MulDivTrunc(fPadding.Right(), m, d), MulDivTrunc(fPadding.Bottom(), m, d));
  TControl::ChangeScale(m, d);
  // The children were scaled with the parent: their anchors measure from the new sizes.
  for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->UpdateAnchorRules();
  // The anchor rules must be renewed before this call, as a postponed layout may run here and
  // would otherwise place anchored children from their old sizes.
  EnableAlign();
}

}  // namespace kw
