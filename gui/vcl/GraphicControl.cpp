#include "gui/vcl/GraphicControl.h"

namespace kw {

namespace {

// The paint message with a bitmap: the canvas draws into it while Paint runs.
template <class F>
void PaintIntoBitmap(TCanvas& canvas, TMessage& m, F paint) {
  canvas.SetBitmap(reinterpret_cast<TDIB*>(m.LParam));
  paint();
  canvas.SetBitmap(nullptr);
  m.Result = 1;
}

}  // namespace

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), fCanvas(new TControlCanvas(this)) {}

TGraphicControl::~TGraphicControl() {
  Destroying();
  delete fCanvas;
  fCanvas = nullptr;
}

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT && m.WParam) {
    // The parent hands its context over, moved to this control and clipped to it.
    fCanvas->SetHandle(HDC(m.WParam));
    Paint();
    fCanvas->SetHandle(0);
    return;
  }
  if (m.Msg == CM_PAINTBITMAP) {
    PaintIntoBitmap(*fCanvas, m, [this] { Paint(); });
    return;
  }
  TControl::Dispatch(m);
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), fCanvas(new TControlCanvas(this)) {}

TCustomControl::~TCustomControl() {
  Destroying();
  delete fCanvas;
  fCanvas = nullptr;
}

void TCustomControl::Dispatch(TMessage& m) {
  if (m.Msg == CM_PAINTBITMAP) {
    PaintIntoBitmap(*fCanvas, m, [this] { Paint(); });
    return;
  }
  TWinControl::Dispatch(m);
}

void TCustomControl::PaintWindow(HDC dc) {
  fCanvas->SetHandle(dc);
  Paint();
  fCanvas->SetHandle(0);
}

}  // namespace kw
