#include "gui/base/TitleThumbPresenter.h"

#include "core/QmLibrary.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/DragThumbForm.h"
#include "platform/ThreadPriority.h"
#include "platform/WinScreen.h"

namespace kw {

// The drag image of the title window: each frame runs the title window's arithmetic on the
// image's own copy of its state for the wobble, the opacity and the scale, and keeps the
// window where it was put. The copy is the paint thread's alone.
class TTitleThumbForm : public TDragThumbForm {
 public:
  TTitleThumbForm(TTitleThumbPresenter& presenter, const TAboutForm& about)
      : TDragThumbForm(nullptr), fPresenter(presenter) {
    fAbout.Left = about.Left, fAbout.Top = about.Top, fAbout.Width = about.Width, fAbout.Height = about.Height;
    fAbout.Tilt = about.Tilt;
    fAbout.ScaleX = about.ScaleX, fAbout.ScaleY = about.ScaleY;
    fAbout.Opacity = about.Opacity;
    OnMoveThumb = MakeEvent<&TTitleThumbForm::Frame>(this);
  }
  ~TTitleThumbForm() override {
    StopThread();
    if (fPresenter.fImage == this) fPresenter.fImage = nullptr;
  }

 private:
  TTitleThumbPresenter& fPresenter;
  TAboutForm fAbout;

  void Frame(TDragThumbForm*) {
    const float tilt = fAbout.Tilt;
    TitleFrame(fAbout, RunningTime);
    Tilt += fAbout.Tilt - tilt;
    TargetX = fAbout.TargetLeft + fAbout.TargetWidth / 2.0 + 1;
    TargetY = fAbout.TargetTop + fAbout.TargetHeight / 2.0 + 1;
    AlphaValue = TargetAlpha = float(fAbout.Opacity);
    Scale = TargetScale = fAbout.ScaleX;
  }
};

TTitleThumbPresenter::TTitleThumbPresenter() : SkinFolder(ProgramFolder() + "Artwork/Skins/Default/") {}

TTitleThumbPresenter& TitleThumbPresenter() {
  static TTitleThumbPresenter presenter;
  return presenter;
}

bool TTitleThumbPresenter::LoadSkinBitmap(const std::string& name, int32_t& width, int32_t& height) {
  try {
    fPicture.LoadPNG(SkinFolder + name);
    fPicture.SetBitCount(32);
  } catch (...) {
    width = height = 0;
    return false;
  }
  width = fPicture.GetWidth();
  height = fPicture.GetHeight();
  return width > 0 && height > 0;
}

void TTitleThumbPresenter::ScreenSize(int32_t& width, int32_t& height) {
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
}

double TTitleThumbPresenter::DisplayScale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0; }

void TTitleThumbPresenter::Show(const TAboutForm& window) {
  // Nothing to show: no image, and nothing to end later.
  if (window.Width <= 0 || window.Height <= 0 || fPicture.GetEmpty()) return;
  // The title shows before the program blocks its termination signals for the thread that
  // waits for them: the threads made here (the paint thread, the timer's, the thread bank's)
  // must not take them.
  TBlockedSignalsScope noSignals;
  TDIB scaled(window.Width, window.Height, 32);
  fPicture.ResizeTo(scaled, fPicture.GetBoundsRect(), scaled.GetBoundsRect(), InterLinear);
  auto* image = new TTitleThumbForm(*this, window);
  image->SetThreaded(window.Threaded);
  fImage = image;
  image->BeginDrag(scaled, window.Left, window.Top);
}

void TTitleThumbPresenter::EndDrag() {
  // The image fades and releases itself (Image() answers it until then).
  if (fImage) fImage->EndDrag(1);
}

}  // namespace kw
