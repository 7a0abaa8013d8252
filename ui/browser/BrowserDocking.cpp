// The browser's window form: docked in a site of the main window or floating in a window of its
// own, moved (and docked) by its caption bar, folded to its caption, and auto-hidden.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/ColorTools.h"
#include "gui/base/BaseVectorForm.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickDockForm.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/QuickTimer.h"
#include "gui/base/SysBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/BtnFrame.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/DragDockObject.h"
#include "gui/vcl/Menus.h"
#include "platform/WinCursor.h"
#include "platform/WinMessages.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {

float DockScale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0f; }

// The window a floating browser stands in: a plain top-level window that takes the focus (the
// tree's keys) and goes once the browser has left it.
class TSBFloatForm : public TCustomWPForm {
 public:
  explicit TSBFloatForm(TComponent* owner) : TCustomWPForm(owner) {
    ScreenSnap = true;
    SetName("SBFloatForm");
  }
  bool GetSiteInfo(TControl*, TRect&, TPoint) override { return false; }
  // Owned by the main window, it stays in front of it when the main window takes the focus
  // (as auto-hide gives it when it folds the browser).
  void CreateParams(TCreateParams& params) override {
    TCustomWPForm::CreateParams(params);
    if (auto* main = dynamic_cast<TWinControl*>(Owner()); main && !main->Parent() && main->HandleAllocated())
      params.WndParent = main->Handle();
  }
  void DoAddDockClient(TControl* client, const TRect& rect) override {
    TCustomWPForm::DoAddDockClient(client, rect);
    client->SetBounds(0, 0, client->Width(), client->Height());
    // A browser as tall as the main window's work area would end below the screen.
    int32_t height = client->Height();
    TMonitorInfo info;
    const TRect r{Left(), Top(), Left() + client->Width(), Top() + height};
    if (GetMonitorInfo(MonitorFromRect(r, MONITOR_DEFAULTTONEAREST), info))
      height = std::max(std::min(height, info.Work.Bottom - Top() - FrameHeight()), client->Height() / 4);
    SetInnerBounds(kKeepPosition, kKeepPosition, client->Width(), height);
    client->SetAlign(TAlign::alClient);
    if (!IsLoading()) ShowNoActivate();
  }
  void DoRemoveDockClient(TControl* client) override {
    TCustomWPForm::DoRemoveDockClient(client);
    if (DockClientCount() == 0 && HandleAllocated() && !(ComponentState() & csDestroying))
      PostMessage(Handle(), CM_RELEASE, 0, 0);
  }
  void Dispatch(TMessage& m) override {
    // Moved again, the browser floats on in the same window.
    if (m.Msg == CM_RELEASE && DockClientCount() > 0) return;
    TCustomWPForm::Dispatch(m);
  }
};

// The drag's image: only the main window's sides take the browser; over anything else (a tool
// bar's bar) it would float.
class TSBDragObject : public TDragDockObjectEx_AlphaBlend {
 public:
  explicit TSBDragObject(TSampleListForm* browser) : TDragDockObjectEx_AlphaBlend(browser), fBrowser(browser) {}
  void AdjustDockRect(TRect& r) override {
    const auto& targets = fBrowser->DockTargets;
    if (DragTarget && std::find(targets.begin(), targets.end(), DragTarget) == targets.end()) {
      DragTarget = nullptr;
      r = {DragPos.X - Grab.X, DragPos.Y - Grab.Y, DragPos.X - Grab.X + Control->Width(),
           DragPos.Y - Grab.Y + Control->Height()};
    }
    // A strip at a side stays where the side is; a floating window snaps.
    if (!DragTarget) TDragDockObjectEx_AlphaBlend::AdjustDockRect(r);
  }

 private:
  TSampleListForm* fBrowser;
};

}  // namespace

void TSampleListForm::MakeWindowButtons() {
  // From the bar's right edge: close, then captionize; both only while floating.
  CloseBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "CloseBtn", "|^^Escape^Close", "m",
                               TSysCommand::scNone, kCaptionBtnBlue, false);
  CloseBtn->OnClick = MakeNotify<&TSampleListForm::CloseBtnClick>(this);
  CaptionizeBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "CaptionizeBtn", "|Captionize", "q",
                                    TSysCommand::scNone, kCaptionBtnOrange, false);
  CaptionizeBtn->OnClick = MakeNotify<&TSampleListForm::CaptionizeBtnClick>(this);
  for (TSysBtn* b : {CloseBtn, CaptionizeBtn}) b->Margins().SetBounds(0, 1, -2, 1);
  NewCaption->OnMouseDown = MakeEvent<&TSampleListForm::NewCaptionMouseDown>(this);
  NewCaption->OnMouseMove = MakeEvent<&TSampleListForm::NewCaptionMouseMove>(this);
  NewCaption->OnMouseUp = MakeEvent<&TSampleListForm::NewCaptionMouseUp>(this);
  DragKind = TDragKind::dkDock;
  FloatingDockSiteClass = [](TControl* browser) -> TWinControl* {
    // A floating browser moved again stays in its window.
    if (auto* form = dynamic_cast<TSBFloatForm*>(browser->HostDockSite())) return form;
    return new TSBFloatForm(browser->Owner());
  };
  LeaveTimer = new TQuickTimer(this);
  LeaveTimer->SetInterval(100);
  LeaveTimer->SetEnabled(false);
  LeaveTimer->OnTimer = MakeNotify<&TSampleListForm::LeaveTimerTimer>(this);
}

TCustomWPForm* TSampleListForm::FloatForm() const {
  return Floating() ? dynamic_cast<TCustomWPForm*>(HostDockSite()) : nullptr;
}

void TSampleListForm::UpdateLayout(bool dockedLeft) {
  // The rows move with the docking: a hint over the old place would be stale.
  HideOverflowHint();
  const bool floating = FloatForm() != nullptr;
  fDockedLeft = dockedLeft && !floating;
  // The scroller is odd-sized so its arrows have a middle pixel; a floating window's is wider.
  const int32_t width = int32_t((floating ? 18 : 13) * DockScale()) | 1;
  SBScroller->SetWidth(width);
  SBScroller->SetAlign(fDockedLeft ? TAlign::alLeft : TAlign::alRight);
  SBTree->SetAlign(TAlign::alClient);
  if (CloseBtn) {
    CloseBtn->SetVisible(floating);
    CaptionizeBtn->SetVisible(floating && !AutoHideOn);
    // Close stays the rightmost button.
    if (CaptionizeBtn->Visible()) CaptionizeBtn->SetLeft(CloseBtn->Left() - 1);
  }
}

void TSampleListForm::DoStartDock(TDragDockObject*& dragObject) {
  TWPControl::DoStartDock(dragObject);
  if (auto* form = FloatForm()) form->ScreenSnap = false;
  // The image snaps and shows where the browser lands.
  dragObject = new TSBDragObject(this);
}

void TSampleListForm::DoEndDock(TWinControl* target, int32_t x, int32_t y) {
  TWPControl::DoEndDock(target, x, y);
  if (TCustomWPForm* form = FloatForm()) {
    form->ScreenSnap = true;
    // A floating browser is never folded by a move, and stays in its window's bounds.
    SetAlign(TAlign::alClient);
  } else {
    fCollapsed = false;
  }
  if (OnDocked) OnDocked(Floating() ? nullptr : HostDockSite());
  UpdateLayout(fDockedLeft);
  // The pane's button makes room for the window buttons or takes theirs.
  UpdateCaption();
}

void TSampleListForm::NewCaptionMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t, int32_t) {
  UpdatePaneButtons();
  if (button != TMouseButton::mbLeft) return;
  if (shift & ssDouble) {
    if (FloatForm() && !AutoHideOn) SetCollapsed(!fCollapsed);
    return;
  }
  LeaveTimer->SetEnabled(false);
  BeginDockDrag(false);
  // The bar keeps the mouse and hands its moves and release to the drag.
  NewCaption->SetMouseCapture(true);
}

// The bar keeps the mouse it was pressed with: its moves and its release drive the window's drag.
void TSampleListForm::NewCaptionMouseMove(TObject*, TShiftState, int32_t, int32_t) {
  TMessage m{WM_MOUSEMOVE, 0, 0, 0};
  DockDragMouseMessage(this, m);
}

void TSampleListForm::NewCaptionMouseUp(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // The capture moving between the bar and the browser ends a press at (-1, -1): not a release.
  if (button != TMouseButton::mbLeft || (x == -1 && y == -1)) return;
  TMessage m{WM_LBUTTONUP, 0, 0, 0};
  DockDragMouseMessage(this, m);
  NewCaption->SetMouseCapture(false);
}

void TSampleListForm::SetCollapsed(bool on) {
  TCustomWPForm* form = FloatForm();
  if (!form || on == fCollapsed) return;
  HideOverflowHint();
  if (on) {
    fRestoreHeight = form->Height();
    fCollapsed = true;
    // The pane buttons go first, so the bar is one row; it and the frame remain.
    UpdateCaption();
    form->SetBounds(form->Left(), form->Top(), form->Width(), NewCaption->Height() + form->FrameHeight());
  } else {
    fCollapsed = false;
    form->SetBounds(form->Left(), form->Top(), form->Width(), std::max(fRestoreHeight, NewCaption->Height()));
    UpdateCaption();
  }
}

bool TSampleListForm::IsOnRightHalf() const {
  const TCustomWPForm* form = FloatForm();
  if (!form) return false;
  const TRect r{form->Left(), form->Top(), form->Left() + form->Width(), form->Top() + form->Height()};
  TMonitorInfo info;
  if (!GetMonitorInfo(MonitorFromRect(r, MONITOR_DEFAULTTONEAREST), info)) return false;
  return r.Left > (info.Monitor.Left + info.Monitor.Right) / 2;
}

void TSampleListForm::AutoHide(bool hide) {
  TCustomWPForm* form = FloatForm();
  const bool shown = form ? form->Visible() : Showing();
  if (!shown || !AutoHideOn) return;
  if (hide) {
    if (fAutoHidden) return;
    HideOverflowHint();
    if (SBTree->Focused() && OnFocusAway) OnFocusAway();
    fAutoHidden = true;
    if (form) {
      // Folded on the right half, the window keeps its right edge (its width does not change).
      SetCollapsed(true);
    } else if (OnDockedAutoHide) {
      OnDockedAutoHide(true);
    }
  } else {
    if (fAutoHidden) {
      fAutoHidden = false;
      if (form) SetCollapsed(false);
      else if (OnDockedAutoHide) OnDockedAutoHide(false);
      if (SBTree->CanFocus()) SBTree->SetFocus();
    }
  }
  LeaveTimer->SetEnabled(true);
}

void TSampleListForm::FilesDraggedOver(bool over, bool ended) {
  if (ended) {
    // Dropped on it, the browser stays open; the leave timer folds it once the pointer goes.
    if (over) {
      fOpenedForDrag = false;
      return;
    }
  } else if (over) {
    // Only a floating window folded by auto-hide opens for the files.
    if (fOpenedForDrag || !AutoHideOn || !fAutoHidden || !FloatForm()) return;
    AutoHide(false);
    fOpenedForDrag = true;
    return;
  }
  if (!fOpenedForDrag) return;
  fOpenedForDrag = false;
  AutoHide(true);
}

void TSampleListForm::LeaveTimerTimer(TObject*) {
  if (!AutoHideOn) {
    LeaveTimer->SetEnabled(false);
    return;
  }
  // Nothing changes while a control holds the mouse (a press, a drag, a scroll).
  if (GetCaptureControl()) return;
  TPoint p;
  GetCursorPos(p);
  const TPoint o = ClientToScreen({0, 0});
  const TRect r{o.X, o.Y, o.X + Width(), o.Y + Height()};
  if (fAutoHidden) {
    // The pointer came into the folded window: it opens.
    if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) AutoHide(false);
    return;
  }
  const int32_t margin = int32_t(24 * DockScale());
  if (p.X < r.Left - margin || p.X >= r.Right + margin || p.Y < r.Top - margin || p.Y >= r.Bottom + margin)
    AutoHide(true);
}

void TSampleListForm::SBAutoHideMenuClick(TObject*) {
  AutoHideOn = !AutoHideOn;
  if (!AutoHideOn && fAutoHidden) {
    // Switched off while hidden: the browser comes back whole.
    AutoHideOn = true;
    AutoHide(false);
    AutoHideOn = false;
  }
  LeaveTimer->SetEnabled(AutoHideOn);
  UpdateLayout(fDockedLeft);
  UpdateCaption();
}

void TSampleListForm::CaptionizeBtnClick(TObject*) { SetCollapsed(!fCollapsed); }

void TSampleListForm::CloseBtnClick(TObject*) {
  if (OnCloseRequest) OnCloseRequest();
}

void TSampleListForm::SBScrollerPaintKnob(TObject*, TQuickControlCanvasEx* canvas, const TRect& rect,
                                          int32_t drawWhat, int32_t state) {
  TDIB* dib = canvas ? canvas->DIB : nullptr;
  if (!dib || drawWhat == -1) return;
  // A flat framed part in the scroller's own shades, a step lighter while it is held.
  const TColorShade& shade = SBScroller->Shade();
  const bool active = state > 0;
  dib->FillFramedRect(rect, SwapRBOpaque(ShadeColor(shade, active ? 3.0f : 1.0f)),
                      SwapRBOpaque(ShadeColor(shade, active ? 2.0f : 0.0f)), 256, 1);
  if (drawWhat < 0 || drawWhat > 3) return;
  // The arrows by tag: left, right, up, down.
  constexpr float kPi = std::numbers::pi_v<float>;
  const float angles[4] = {kPi, 0, kPi / 2, 1.5f * kPi};
  const float size = kSBArrowPercent * float(std::min(rect.Width(), rect.Height())) / 100.0f;
  DrawVectorArrow(*dib, SwapRBOpaque(ShadeColor(shade, 6.0f)), 0, float(rect.Left + rect.Right - 1) / 2.0f,
                  float(rect.Top + rect.Bottom - 1) / 2.0f, size, 1, 0, angles[drawWhat]);
}

}  // namespace kw
