#include "ui/main/WindowDocking.h"

#include "gui/base/WPControl.h"
#include "gui/vcl/Form.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

void ToggleWindowDocking(TCustomForm* form) {
  if (!form || !MainForm || !MainForm->WorkPanel) return;
  TWinControl* parent = form->Parent();
  // The window's corner on the screen, from its parent's client area when docked.
  const TPoint screen =
      parent ? parent->ClientToScreen({form->Left(), form->Top()}) : TPoint{form->Left(), form->Top()};
  const int32_t w = form->Width(), h = form->Height();
  const bool shown = form->Visible();
  form->Hide();
  if (parent) {
    form->SetParent(nullptr);
    form->SetBounds(screen.X, screen.Y, w, h);
  } else {
    // The desktop window goes: the window is made anew inside the work area.
    form->DestroyHandle();
    TWPControl* work = MainForm->WorkPanel;
    const TPoint p = work->ScreenToClient(screen);
    form->SetParent(work);
    form->SetBounds(p.X, p.Y, w, h);
  }
  if (shown) form->Show();
}

}  // namespace kw
