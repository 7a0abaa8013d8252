// A playlist editor window as the user sees it, for the repaint benchmarks: sized, shown (a
// hidden window paints nothing), its containers bound and its panels laid out.
#pragma once

#include <cstdint>

#include "ui/editors/EventEditForm.h"

inline kw::TEventEditForm* MakeShownPlaylistEditor(int32_t width, int32_t height) {
  auto* form = new kw::TEventEditForm(nullptr, kw::kPlaylistEditor);
  form->SetBounds(0, 0, width, height);
  form->HandleNeeded();
  form->Show();
  form->BindContainers();
  form->LayoutPanels();
  form->UpdateLength(0);
  return form;
}
