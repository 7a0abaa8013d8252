#include "ui/main/WindowDocking.h"

#include "gui/base/WPControl.h"
#include "gui/vcl/Form.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

void MoveWindowKeepingPlace(TCustomForm* form, TWinControl* parent) {
  if (!form || parent == form->Parent()) return;
  TWinControl* old = form->Parent();
  // The window's corner on the screen, from its parent's client area when docked.
  const TPoint screen = old ? old->ClientToScreen({form->Left(), form->Top()}) : TPoint{form->Left(), form->Top()};
  // A floating window keeps its desktop window when given a parent, which would place it by
  // desktop coordinates: it is made anew inside the parent.
  if (!old) form->DestroyHandle();
  const TPoint at = parent ? parent->ScreenToClient(screen) : screen;
  form->SetParent(parent);
  form->SetBounds(at.X, at.Y, form->Width(), form->Height());
}

void ToggleWindowDocking(TCustomForm* form) {
  if (!form || !MainForm || !MainForm->WorkPanel) return;
  const bool shown = form->Visible();
  form->Hide();
  MoveWindowKeepingPlace(form, form->Parent() ? nullptr : MainForm->WorkPanel);
  if (shown) form->Show();
}

}  // namespace kw
