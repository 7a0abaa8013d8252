// The floating hint bar: a translucent panel near the bottom of the main window that shows the
// hint bar's text and the progress of a long operation while the program is busy, then fades
// out. It paints from the main window's hint text; only its round button takes the mouse (to
// move the bar while the tool bars are unlocked), a click anywhere else on it goes to the
// window below.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/LayeredForm.h"

namespace kw {

class TQuickFont;
class TCustomForm;

class TKwHintBarForm : public TLayeredForm {
 public:
  explicit TKwHintBarForm(TComponent* owner);
  ~TKwHintBarForm() override;

  // 1: the button moves the bar; 0: locked tool bars; -1 while input is pumped for the stop
  // button (no move zone then).
  int32_t Interactive = 1;
  // 0..255: lowered while the pointer is over the bar, raised again when it leaves.
  int32_t BaseOpacity = 255;
  // Milliseconds since the bar last had to be shown; the fade starts at 10000.
  int32_t FadeCounter = 0;

  // The round button, in client coordinates.
  const TRect& ButtonRect() const { return fButton; }
  // Left edge 1 unit right of the form's client left, bottom edge 8 units above its client
  // bottom, in screen coordinates.
  void PlaceOver(TCustomForm* form);
  // Shown without taking the activation, at full opacity, the fade started over.
  void ShowBusy();
  // One tick of t ms: the opacity follows the pointer; one second after the fade counter
  // passed 9000 the bar fades out over five seconds and closes.
  void Tick(int32_t t);
  void CloseBar() { SetVisible(false); }
  // Repaints the whole bar from the main window's hint now.
  void RepaintNow();

  int32_t FrameHitTest(int32_t x, int32_t y) override;
  void Dispatch(TMessage& message) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void PaintForm(TDIB& dib) override;

 private:
  TRect fButton;
  int32_t fUnitsWidth = 400, fUnitsHeight = 82;
  std::unique_ptr<TQuickFont> fMainFont, fSmallFont, fIconFont;

  float Unit() const;
  void MakeBackground();
  void PaintBar(TDIB& dib);
  void ApplyDrawnOpacity();
};

// The floating hint bar while it exists (made last by the start, freed with the engine).
extern TKwHintBarForm* KwHintBarForm;

}  // namespace kw
