// The title window of the start as the window layer shows it: the skin's title picture as a
// threaded drag image in the middle of the screen, driven each frame by the title window's
// arithmetic (core/TitleWindow's TitleFrame) on a copy of its state the image owns, faded out
// when the start is over. Installed only where the windows have a display.
#pragma once

#include <string>

#include "core/TitleWindow.h"
#include "gui/base/DIB.h"

namespace kw {

class TDragThumbForm;

class TTitleThumbPresenter : public TTitleWindowPresenter {
 public:
  TTitleThumbPresenter();
  // Where the skin's pictures are found: the default skin of the program folder until the
  // skins can be chosen.
  std::string SkinFolder;

  bool LoadSkinBitmap(const std::string& name, int32_t& width, int32_t& height) override;
  void ScreenSize(int32_t& width, int32_t& height) override;
  double DisplayScale() override;
  void Show(const TAboutForm& window) override;
  void EndDrag() override;
  // The image that shows the title window or fades it out (null when none).
  TDragThumbForm* Image() const { return fImage; }

 private:
  friend class TTitleThumbForm;
  TDIB fPicture;
  TDragThumbForm* fImage = nullptr;
};

TTitleThumbPresenter& TitleThumbPresenter();

}  // namespace kw
