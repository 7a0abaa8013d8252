// The main window's own frame: the window buttons at the control tool bar's right end, the
// caption label that moves and maximizes the window, the frame painted around the work panel,
// the tool bars' grips, and panning the work panel's windows.
#include <algorithm>
#include <climits>
#include <memory>

#include "core/ColorTools.h"
#include "core/GUIUpdate.h"
#include "engine/SongTransport.h"
#include "gui/base/BaseVectorForm.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/SysBtn.h"
#include "gui/base/WPControl.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Application.h"
#include "platform/WinCursor.h"
#include "platform/WinScreen.h"
#include "platform/WinWindows.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/PluginForm.h"

namespace kw {

namespace {

// The frame's colour and the corner glyph's (pixel colours).
constexpr uint32_t kFrameColour = 0xFF4C555A, kCornerGlyphColour = 0xFF444D52;
// How far the plugin windows' union may leave the panel, and the margins a window may pass
// the panel's edges by before it is brought back (right, bottom, left, top).
constexpr int32_t kReachMargin = 1600;
constexpr int32_t kKeepRight = 32, kKeepBottom = 16, kKeepLeft = -16, kKeepTop = -32;

TSysBtn* MakeWindowButton(TTarlomixMainForm* form, const char* name, const char* hint, const char* glyph,
                          TSysCommand command, TColor colour) {
  auto* b = new TSysBtn(form);
  b->SetName(name);
  b->SetOptions((b->Options() & ~tbAutoSize) | tbTransparent);
  b->SetStyle(FS_SoberOutlineTransparent);
  b->SetFXType(TFXType::FX_Blend);
  b->FXWhen = TFXWhen::FX_OnOver;
  b->SetAllCorners(BC_Bean);
  b->SetHint(hint);
  b->SetCaption(glyph);
  b->QuickFont().SetName("P_QmGlyphs");
  b->SetSysCommand(command);
  b->SetColor(colour);
  b->SetAnchors(akTop | akRight);
  b->SetParent(form->ControlToolBar);
  return b;
}

}  // namespace

void TTarlomixMainForm::ToolBarPaint(TObject* sender) {
  auto* bar = dynamic_cast<TQuickToolBar*>(sender);
  TDIB* dib = bar ? bar->Canvas().DIB : nullptr;
  if (!dib) return;
  const uint32_t back = ColorToRGB(bar->Color());
  dib->FillRect({0, 0, bar->Width(), bar->Height()}, SwapRBOpaque(back), 256);
  // The grip: a rounded tab at the left edge, darker than the bar, darker still while dragged;
  // flat while the bars are locked, else shaded.
  const double unit = OnlineToolBar ? double(OnlineToolBar->Height()) : double(bar->Height());
  const float width = float(std::max(2.0, unit * 0.1)), round = float(std::max(1.0, unit * 0.15));
  const bool locked = bar->HandleSize < 0;
  const float left = locked ? 1.0f : std::max(1.0f, (float(bar->HandleSize) - width) / 2);
  const TRectF grip{left, round / 2 + 1, left + width, float(bar->Height()) - round / 2 - 1};
  const uint32_t colour = ColorAdd(back, -64 - (bar->Dragging() ? 48 : 0));
  dib->FillRectAA(grip, SwapRBOpaque(colour), 256, int(round));
  if (!locked) {
    // The shading: a lighter left half.
    const TRectF light{grip.Left, grip.Top, grip.Left + width / 2, grip.Bottom};
    dib->FillRectAA(light, SwapRBOpaque(ColorAdd(colour, 24)), 256, int(round));
  }
}

void TTarlomixMainForm::ToolBarDragChanged(TObject* sender) {
  if (auto* bar = dynamic_cast<TControl*>(sender)) bar->Invalidate();
}

void TTarlomixMainForm::MakeWindowButtons() {
  for (TQuickToolBar* bar : ToolBars) {
    bar->OnPaint = MakeNotify<&TTarlomixMainForm::ToolBarPaint>(this);
    bar->OnDragChanged = MakeNotify<&TTarlomixMainForm::ToolBarDragChanged>(this);
  }
  // From the right end: close, maximize, minimize.
  CloseBtn = MakeWindowButton(this, "CloseBtn", "|Close", "m", TSysCommand::scClose, kCaptionBtnBlue);
  MaxBtn = MakeWindowButton(this, "MaxBtn", "|Maximize / restore", "o", TSysCommand::scMaximize, kCaptionBtnOrange);
  MinBtn = MakeWindowButton(this, "MinBtn", "|Minimize", "n", TSysCommand::scMinimize, kCaptionBtnOrange);
  const TMouseEvent press = MakeEvent<&TTarlomixMainForm::WindowBtnMouseDown>(this);
  MaxBtn->OnMouseDown = press;
  CloseBtn->OnMouseDown = press;
  CaptionLabel->OnMouseDown = MakeEvent<&TTarlomixMainForm::CaptionBoxMouseDown>(this);
  OnResize = MakeNotify<&TTarlomixMainForm::FormResize>(this);
  WorkPanel->OnMouseMove = MakeEvent<&TTarlomixMainForm::WorkPanelMouseMove>(this);
  WorkPanel->OnMouseUp = MakeEvent<&TTarlomixMainForm::WorkPanelMouseUp>(this);
  UpdateMaxButton();
}

// A third of the bar's inner height: stacked at the bar's right end they take less of its width
// than a row would, so the bar keeps the width it has without them and the tool bars beside it
// their rows.
int32_t TTarlomixMainForm::WindowButtonSide() const { return std::max((ControlToolBar->Height() - 4) / 3, 8); }

int32_t TTarlomixMainForm::WindowButtonsWidth() const {
  if (!CloseBtn) return 0;
  return WindowButtonSide() + 4;
}

void TTarlomixMainForm::PlaceWindowButtons() {
  if (!CloseBtn) return;
  const int32_t side = WindowButtonSide();
  const int32_t left = ControlToolBar->Width() - 2 - side;
  int32_t top = (ControlToolBar->Height() - 3 * side) / 2;
  // Close in the corner, as in a window's caption.
  for (TSysBtn* b : {CloseBtn, MaxBtn, MinBtn}) {
    b->SetBounds(left, top, side, side);
    top += side;
  }
}

void TTarlomixMainForm::UpdateMaxButton() {
  if (MaxBtn) MaxBtn->SetCaption(Maximized() ? "p" : "o");
}

void TTarlomixMainForm::FormResize(TObject*) {
  UpdateMaxButton();
  // The frame's bands change with the window state.
  InvalidateForm();
}

void TTarlomixMainForm::PaintForm(TDIB& dib) {
  TVectorForm::PaintForm(dib);
  FormPaint(dib);
}

void TTarlomixMainForm::FormPaint(TDIB& dib) {
  const int32_t line = std::max(WindowBorder().Left > 0 ? 1 : 0, 0);
  if (Maximized() && WorkPanel) {
    const TRect work = WorkPanel->BoundsRect();
    dib.FillRect({0, 0, Width(), work.Top}, kFrameColour, 256);
    dib.FillRect({0, work.Bottom, Width(), Height()}, kFrameColour, 256);
  } else {
    // Inside the thin frame line the toolkit draws.
    dib.FillRect({line, line, Width() - line, Height() - line}, kFrameColour, 256);
  }
  if (!TopDockSite) return;
  if (!fCornerFont) {
    fCornerFont = std::make_shared<TQuickFont>();
    fCornerFont->SetName("P_QmGlyphs");
  }
  const float height = std::clamp(0.51f * float(std::max(TopDockSite->Height(), 1)), 1.0f, 1000.0f);
  if (fCornerFont->Height() != height) fCornerFont->SetHeight(height);
  const int32_t opacity = 100 + int32_t(156 * std::clamp(FocusLevel(), 0.0f, 1.0f));
  dib.DrawTextAt(*fCornerFont, "O", Width() - WindowBorder().Right - 2, WindowBorder().Top + 2, 1, kCornerGlyphColour,
                 opacity);
}

void TTarlomixMainForm::CaptionBoxMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x,
                                            int32_t y) {
  if (button != TMouseButton::mbLeft) return;
  if (shift & ssDouble) {
    SetMaximized(!Maximized());
    return;
  }
  // Undocked, the control tool bar's caption drags the bar instead.
  if (ControlToolBar->Floating()) {
    ControlToolBar->HandlePress(shift, 0, y);
    return;
  }
  if (!Maximized()) BeginFormFrameDrag(this, dynamic_cast<TControl*>(sender), shift, 0, x, y);
}

void TTarlomixMainForm::SetMaximized(bool on) {
  if (!on) FullMonitorMaximized = false;
  TVectorForm::SetMaximized(on);
  UpdateMaxButton();
}

void TTarlomixMainForm::MaximizeOverMonitor() {
  TMonitorInfo info;
  if (!GetMonitorInfo(MonitorFromRect(BoundsRect(), MONITOR_DEFAULTTONEAREST), info)) return;
  FullMonitorMaximized = true;
  if (!Maximized()) SetMaximized(true);
  SetBoundsRect(info.Monitor);
  UpdateMaxButton();
}

void TTarlomixMainForm::WindowBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button != TMouseButton::mbRight) return;
  if (sender == MaxBtn) {
    MaximizeOverMonitor();
  } else if (sender == CloseBtn && SysMenu) {
    const TPoint at = CloseBtn->ClientToScreen({0, CloseBtn->Height()});
    SysMenu->Popup(at.X, at.Y);
  }
}

std::vector<TControl*> TTarlomixMainForm::WorkPanelWindows() const {
  std::vector<TControl*> windows;
  if (!WorkPanel) return windows;
  for (int32_t i = 0; i < WorkPanel->ControlCount(); ++i) {
    TControl* c = WorkPanel->Controls(i);
    if (dynamic_cast<TCustomWPForm*>(c) && c->Visible()) windows.push_back(c);
  }
  return windows;
}

TPoint TTarlomixMainForm::LimitWorkPanelShift(int32_t dx, int32_t dy) const {
  TRect u{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (TControl* c : WorkPanelWindows()) {
    if (!dynamic_cast<TPluginForm*>(c)) continue;
    const TRect r = c->BoundsRect();
    u = {std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right), std::max(u.Bottom, r.Bottom)};
  }
  if (u.Left > u.Right) return {dx, dy};
  const int32_t w = WorkPanel->ClientWidth(), h = WorkPanel->ClientHeight();
  // The right edge stays at or right of W - 1600, the left at or left of 1600; a union already
  // beyond a limit is not pushed further out.
  auto limit = [](int32_t d, int32_t nearEdge, int32_t farEdge, int32_t size) {
    return std::clamp(d, std::min(0, size - kReachMargin - farEdge), std::max(0, kReachMargin - nearEdge));
  };
  return {limit(dx, u.Left, u.Right, w), limit(dy, u.Top, u.Bottom, h)};
}

void TTarlomixMainForm::ShiftWorkPanelWindows(int32_t dx, int32_t dy) {
  // Channel settings and plugin windows are both plugin forms.
  std::vector<TControl*> windows;
  for (TControl* c : WorkPanelWindows())
    if (dynamic_cast<TPluginForm*>(c)) windows.push_back(c);
  for (TControl* c : windows)
    if (static_cast<TCustomWPForm*>(c)->Maximized()) return;
  const TPoint d = LimitWorkPanelShift(dx, dy);
  if (d.X == 0 && d.Y == 0) return;
  // All in one step: the panel is laid out and painted once.
  WorkPanel->DisableAlign();
  for (TControl* c : windows) c->SetBounds(c->Left() + d.X, c->Top() + d.Y, c->Width(), c->Height());
  WorkPanel->EnableAlign();
  WorkPanel->Invalidate();
}

void TTarlomixMainForm::KeepWindowInWorkPanel(TControl* window) {
  auto* plugin = dynamic_cast<TPluginForm*>(window);
  if (!plugin || plugin->Parent() != WorkPanel || plugin->DragZone() != kFrameZoneNone) return;
  const TRect r = plugin->BoundsRect();
  const int32_t w = WorkPanel->ClientWidth(), h = WorkPanel->ClientHeight();
  int32_t dx = 0, dy = 0;
  if (r.Right > w + kKeepRight) dx = w + kKeepRight - r.Right;
  else if (r.Left < kKeepLeft) dx = kKeepLeft - r.Left;
  if (r.Bottom > h + kKeepBottom) dy = h + kKeepBottom - r.Bottom;
  else if (r.Top < kKeepTop) dy = kKeepTop - r.Top;
  if (dx != 0 || dy != 0) ShiftWorkPanelWindows(dx, dy);
}

void TTarlomixMainForm::WorkPanelMouseMove(TObject*, TShiftState, int32_t x, int32_t y) {
  if (!fPanning) return;
  const TPoint p = WorkPanel->ClientToScreen({x, y});
  ShiftWorkPanelWindows(p.X - fPanLast.X, p.Y - fPanLast.Y);
  fPanLast = p;
}

void TTarlomixMainForm::WorkPanelMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { EndWorkPanelPan(); }

void TTarlomixMainForm::EndWorkPanelPan() {
  if (!fPanning) return;
  fPanning = false;
  WorkPanel->SetCursor(crDefault);
  WorkPanel->SetMouseCapture(false);
  // The holders keep the moved windows' places, so a window shown again or a saved project
  // puts them where the pan left them.
  for (TControl* c : WorkPanelWindows())
    if (auto* plugin = dynamic_cast<TPluginForm*>(c)) plugin->SaveState();
}

bool TTarlomixMainForm::HandleWorkPanelMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_KEEPCHILDINVIEW:
      if (WorkPanel)
        for (TControl* c : WorkPanelWindows())
          if (auto* form = dynamic_cast<TCustomForm*>(c); form && form->Active()) KeepWindowInWorkPanel(c);
      return true;
    case WM_ENDMULTILINK:
      GUIUpdateFlags.fetch_or(uint64_t(1) << int32_t(TRefresh::Multilink));
      if (MultiLinkBtn) MultiLinkBtn->SetDown(false);
      return true;
    case WM_SETSONGPOSITION:
      SetSongPosition(int32_t(m.WParam), double(int64_t(m.LParam)));
      return true;
    default: return false;
  }
}

}  // namespace kw
