// The title window: a frameless picture that floats in the middle of the screen while the
// engine starts, until the main window is ready or the first message box opens. Drawing,
// the picture file and the fade belong to the window layer, behind TTitleWindowPresenter;
// the state and the per-frame arithmetic are here.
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
  bool Ending = false;    // its fade-out has begun
};

// The title window while it exists, else null.
extern TAboutForm* AboutForm;

// Shows it unless it exists already.
void ShowTitleWindow();
// Ends it with its fade-out; nothing without one.
void HideTitleWindow();
// True while the window exists and is not fading out.
bool TitleWindowShown();

// The per-frame callback: elapsedMs since the window appeared.
void TitleFrame(TAboutForm& window, double elapsedMs);

// What the window layer does for the title window. The headless presenter (the default)
// has a 1920 x 1080 screen at scale 1, a picture of 0 x 0 pixels, and ends the window at
// once instead of fading it.
class TTitleWindowPresenter {
 public:
  virtual ~TTitleWindowPresenter() = default;
  // Loads the named skin picture; its size in pixels, false when it cannot be loaded.
  virtual bool LoadSkinBitmap(const std::string& name, int32_t& width, int32_t& height) = 0;
  virtual void ScreenSize(int32_t& width, int32_t& height) = 0;
  // The main display's pixel density over 96.
  virtual double DisplayScale() = 0;
  virtual void Show(TAboutForm& window) = 0;
  // Starts the fade-out; when it is over the window layer calls CloseTitleWindow.
  virtual void EndDrag(TAboutForm& window) = 0;
};

// Installs a presenter (null: the headless one); returns the previous one.
TTitleWindowPresenter* SetTitleWindowPresenter(TTitleWindowPresenter* presenter);
// The installed presenter; null while the headless one shows.
TTitleWindowPresenter* InstalledTitleWindowPresenter();
// Frees the window after its fade-out.
void CloseTitleWindow(TAboutForm* window);

}  // namespace kw
