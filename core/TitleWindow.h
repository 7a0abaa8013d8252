// The title window: a frameless picture that floats in the middle of the screen while the
// engine starts, until the start is over or the first message box opens. Drawing, the
// picture file and the fade belong to the window layer, behind TTitleWindowPresenter, which
// this side only calls: the presenter is handed the window's first state and animates its own
// copy with TitleFrame, and never reports back.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TAboutForm {
 public:
  TAboutForm() = default;
  // Clears the global reference when it is the one.
  ~TAboutForm();
  TAboutForm(const TAboutForm&) = delete;
  TAboutForm& operator=(const TAboutForm&) = delete;

  // Screen rectangle of the window, and the target rectangle its animation keeps.
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t TargetLeft = 0, TargetTop = 0, TargetWidth = 0, TargetHeight = 0;
  bool Threaded = false;  // painted on the shared worker threads
  bool Layered = false;   // per-pixel alpha
  float StartValue = 0;   // the animation's start value
  float Tilt = 0;         // slow wobble, grown by every frame
  float ScaleX = 1, ScaleY = 1;
  int32_t Opacity = 0;    // 0..255
};

// The title window while it exists, else null.
extern TAboutForm* AboutForm;

// Shows it unless it exists already.
void ShowTitleWindow();
// Ends it: the presenter fades its picture out on its own, the window is gone at once here.
// Nothing without one.
void HideTitleWindow();
// True while the window exists.
bool TitleWindowShown();

// The per-frame arithmetic: the state at elapsedMs since the window appeared. The presenter
// runs it on its own copy of the window's state.
void TitleFrame(TAboutForm& window, double elapsedMs);

// What the window layer does for the title window. The headless presenter (the default)
// has a 1920 x 1080 screen at scale 1, a picture of 0 x 0 pixels, and shows nothing.
class TTitleWindowPresenter {
 public:
  virtual ~TTitleWindowPresenter() = default;
  // Loads the named skin picture; its size in pixels, false when it cannot be loaded.
  virtual bool LoadSkinBitmap(const std::string& name, int32_t& width, int32_t& height) = 0;
  virtual void ScreenSize(int32_t& width, int32_t& height) = 0;
  // The main display's pixel density over 96.
  virtual double DisplayScale() = 0;
  // Shows the picture from the window's first state (the presenter keeps a copy).
  virtual void Show(const TAboutForm& window) = 0;
  // Fades the shown picture out; it goes by itself when the fade is over.
  virtual void EndDrag() = 0;
};

// Installs a presenter (null: the headless one); returns the previous one.
TTitleWindowPresenter* SetTitleWindowPresenter(TTitleWindowPresenter* presenter);
// The installed presenter; null while the headless one shows.
TTitleWindowPresenter* InstalledTitleWindowPresenter();

}  // namespace kw
