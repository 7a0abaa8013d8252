/*
 * Creates the single title window, centres it and hands its first state to the current presenter,
 * and later deletes it. ShowTitleWindow asks the presenter for the picture size, the scale and the
 * screen size before it calls Show, so a presenter installed afterwards is not told of the window.
 * HideTitleWindow starts the fade and then drops the object, whose destructor clears AboutForm.
 * TitleFrame changes only the window passed to it and uses no shared state.
 */
#include "core/TitleWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kw {

TAboutForm* AboutForm = nullptr;

namespace {

class THeadlessTitlePresenter final : public TTitleWindowPresenter {
 public:
  bool LoadSkinBitmap(const std::string&, int32_t& width, int32_t& height) override {
    width = height = 0;
    return true;
  }
  void ScreenSize(int32_t& width, int32_t& height) override {
    width = 1920;
    height = 1080;
  }
  double DisplayScale() override { return 1.0; }
  void Show(const TAboutForm&) override {}
  void EndDrag() override {}
};

THeadlessTitlePresenter gHeadless;
TTitleWindowPresenter* gPresenter = &gHeadless;

}  // namespace

TAboutForm::~TAboutForm() {
  if (AboutForm == this) AboutForm = nullptr;
}

TTitleWindowPresenter* InstalledTitleWindowPresenter() { return gPresenter == &gHeadless ? nullptr : gPresenter; }

TTitleWindowPresenter* SetTitleWindowPresenter(TTitleWindowPresenter* presenter) {
  TTitleWindowPresenter* previous = gPresenter == &gHeadless ? nullptr : gPresenter;
  gPresenter = presenter ? presenter : &gHeadless;
  return previous;
}

void ShowTitleWindow() {
  if (AboutForm) return;
  auto* window = new TAboutForm();
  AboutForm = window;
  window->Threaded = true;
  window->Layered = true;
  window->StartValue = 8.0f;
  int32_t w = 0, h = 0;
  // When the picture cannot be loaded, the window still exists, with size 0 x 0; sizes the failed
  // call may have written are dropped.
  if (!gPresenter->LoadSkinBitmap("Title.png", w, h)) w = h = 0;
  // The picture is drawn at the display's density and a third larger.
  const double scale = gPresenter->DisplayScale() * 4.0 / 3.0;
  // A 300 x 150 picture at density 1.5 has scale 2.0 and becomes 600 x 300; on a 1920 x 1080
  // screen its corner is then at 660, 390.
  w = static_cast<int32_t>(std::lround(w * scale));
  h = static_cast<int32_t>(std::lround(h * scale));
  int32_t sw = 0, sh = 0;
  gPresenter->ScreenSize(sw, sh);
  window->Width = w;
  window->Height = h;
  window->Left = static_cast<int32_t>(std::lround(sw * 0.5 - w * 0.5));
  window->Top = static_cast<int32_t>(std::lround(sh * 0.5 - h * 0.5));
  window->TargetLeft = window->Left;
  window->TargetTop = window->Top;
  window->TargetWidth = w;
  window->TargetHeight = h;
  gPresenter->Show(*window);
}

void HideTitleWindow() {
  if (!AboutForm) return;
  gPresenter->EndDrag();
  delete AboutForm;
}

bool TitleWindowShown() { return AboutForm != nullptr; }

void TitleFrame(TAboutForm& window, double elapsedMs) {
  window.TargetLeft = window.Left;
  window.TargetTop = window.Top;
  window.TargetWidth = window.Width;
  window.TargetHeight = window.Height;
  // Tilt adds up over the calls, so it depends on the frame rate, while the scale depends on the
  // time alone. A step is at most 0.04 either way, and the sine repeats after about 22 seconds.
  window.Tilt += static_cast<float>(0.04 * std::sin(elapsedMs * 0.000285 + std::numbers::pi));
  window.Opacity = 255;
  // The lower bound keeps the square root defined; the upper one stops the shrinking after a
  // minute. The scale is 0.5 at 0 ms, about 0.417 at 10000 ms and about 0.336 from 60000 ms on.
  const double t = std::clamp(elapsedMs, 0.0, 60000.0);
  window.ScaleX = window.ScaleY = static_cast<float>(250.0 / (std::sqrt(t) + 500.0));
}

}  // namespace kw
