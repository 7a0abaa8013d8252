// The main window's side of a tile dragged out of the picker: the picker hands the tile over
// and closes; the drag runs here, from the main window's file drag source.
#include <memory>

#include "gui/base/FileDropSource.h"
#include "gui/vcl/Messages.h"
#include "platform/WinInput.h"
#include "ui/browser/PickerForm.h"
#include "ui/main/MainMenu.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"

namespace kw {

void TTarlomixMainForm::WMStartPickerDrag(TMessage& m) {
  std::unique_ptr<TPlugItem> tile(reinterpret_cast<TPlugItem*>(m.LParam));
  m.Result = 0;
  if (!tile || tile->Path.empty()) return;
  // An effect is dropped on a mixer slot: the mixer comes up for it.
  if (tile->Kind == ptEffect) {
    if (FXForm && FXForm->Visible()) FXForm->BringToFront();
    else if (const TViewWindow* mixer = ViewWindow(vkMixer); mixer && mixer->Toggle) mixer->Toggle();
  }
  TFileDropSource source;
  source.Files = {tile->Path};
  if (tile->Bitmap) {
    source.Image = tile->Bitmap.get();
    source.Hotspot = tile->DragHotspot;
  }
  try {
    source.Execute();
  } catch (...) {
    // A failed drag ends silently; the tile goes with this message.
  }
}

}  // namespace kw
