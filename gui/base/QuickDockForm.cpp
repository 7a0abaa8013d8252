/*
 * Gives a floating tool bar a window of its own and shows a frame where a dragged one would land.
 * TQuickDockForm takes its size from the client docked into it, passes presses on its body to that
 * client as a dock drag and posts its own release when the last client leaves.
 * TDragDockObjectEx_AlphaBlend owns the image window, snaps the dock rectangle and moves the
 * window to it.
 */
#include "gui/base/QuickDockForm.h"

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Graphics.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

// ---- TQuickDockForm ----------------------------------------------------------------------------

TQuickDockForm::TQuickDockForm(TComponent* owner) : TCustomWPForm(owner) {
  ScreenSnap = true;
  NoActivate = true;
  SetDockSite(true);
}

// Only an empty window accepts a client, so a second tool bar can't be dropped into it.
bool TQuickDockForm::GetSiteInfo(TControl*, TRect&, TPoint) { return DockClientCount() == 0; }

void TQuickDockForm::DoAddDockClient(TControl* client, const TRect& rect) {
  TCustomWPForm::DoAddDockClient(client, rect);
  client->SetBounds(0, 0, client->Width(), client->Height());
  // The window fits itself to the client and stays where it is: a tool bar of 200 by 26 gives an
  // inner area of 200 by 26.
  SetInnerBounds(kKeepPosition, kKeepPosition, client->Width(), client->Height());
  if (!IsLoading()) ShowNoActivate();
}

// The window goes once its last client has left.
void TQuickDockForm::DoRemoveDockClient(TControl* client) {
  TCustomWPForm::DoRemoveDockClient(client);
  // Posted rather than sent, so the undocking finishes before the form goes. A client may dock
  // again in the meantime, which is why CM_RELEASE checks the count once more.
  if (DockClientCount() == 0 && HandleAllocated() && !(ComponentState() & csDestroying))
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TQuickDockForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCHITTEST:
      TCustomWPForm::Dispatch(m);
      // Calling the body a caption makes a press there arrive as WM_NCLBUTTONDOWN, handled below.
      // Borders keep their own codes.
      if (m.Result == HTCLIENT) m.Result = HTCAPTION;
      return;
    case WM_NCLBUTTONDOWN:
      // A press on the body drags the tool bar in it, not the window.
      if (m.WParam == uintptr_t(HTCAPTION) && DockClientCount() > 0 && !Captionized()) {
        DockClients(0)->BeginDockDrag(true);
        return;
      }
      break;
    case WM_MOUSEACTIVATE:
      // A click raises the window without activating it, so the focus stays where the user was
      // working; MA_NOACTIVATE still lets the click through.
      SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      m.Result = MA_NOACTIVATE;
      return;
    case CM_RELEASE:
      if (DockClientCount() > 0) return;
      break;
    case CM_VISIBLECHANGED:
      // The tool bars in the window show and hide with it.
      TCustomWPForm::Dispatch(m);
      if (!(ComponentState() & csDestroying))
        for (int32_t i = 0; i < DockClientCount(); ++i) {
          TControl* c = DockClients(i);
          c->SetVisible(Visible());
          // The handler gets this form as its sender, not the tool bar.
          if (auto* bar = dynamic_cast<TQuickToolBar*>(c); bar && bar->OnVisibleChanged) bar->OnVisibleChanged(this);
        }
      return;
    default: break;
  }
  TCustomWPForm::Dispatch(m);
}

// ---- TDragDockObjectEx_AlphaBlend --------------------------------------------------------------

TDragDockObjectEx_AlphaBlend::TDragDockObjectEx_AlphaBlend(TControl* control) : TDragDockObject(control) {
  // Created without an owner, so the destructor must delete it.
  fImage = new TDragDockObjectForm(nullptr);
  fImage->OnPaint = MakeEvent<&TDragDockObjectEx_AlphaBlend::PaintImage>(this);
  fImage->SetTakesMouse(false);
  fImage->NoActivate = true;
  fImage->ScreenSnap = true;
}

TDragDockObjectEx_AlphaBlend::~TDragDockObjectEx_AlphaBlend() { delete fImage; }

void TDragDockObjectEx_AlphaBlend::AdjustDockRect(TRect& r) {
  TDragDockObject::AdjustDockRect(r);
  TPoint p{r.Left, r.Top};
  SnapFormMove(fImage, p);
  // Only the position snaps. The right side is worked out in full from the old rectangle before r
  // changes, so the size is kept.
  r = {p.X, p.Y, p.X + r.Width(), p.Y + r.Height()};
}

void TDragDockObjectEx_AlphaBlend::DrawDragDockImage() {
  // The bounds are set before the first showing, so the image doesn't flash up at an old place;
  // later calls just move it.
  fImage->SetBounds(DockRect.Left, DockRect.Top, DockRect.Width(), DockRect.Height());
  if (!fImage->Visible()) fImage->ShowNoActivate();
}

void TDragDockObjectEx_AlphaBlend::PaintImage(TObject*) {
  TDIB* dib = fImage->QuickCanvas ? fImage->QuickCanvas->DIB : nullptr;
  if (!dib) return;
  const uint32_t fill = ColorToPixel(fImage->Color());
  dib->FillFramedRect({0, 0, fImage->ClientWidth(), fImage->ClientHeight()}, ColorAdd(fill, -64), fill, 256, 1);
}

}  // namespace kw
