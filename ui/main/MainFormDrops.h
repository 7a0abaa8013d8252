// Files dragged in from other programs, heard by the main window for every window of the
// program: the effect a window would take, the help while dragging (the channel rack's
// insert marker, the view buttons that open their window when the pointer rests on them),
// and the drop handed to the window under the pointer (its DropFiles).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinDropTarget.h"

namespace kw {

class TControl;
class TCustomWPForm;
class TTarlomixMainForm;

class TMainDropTarget : public TFileDropTarget {
 public:
  explicit TMainDropTarget(TTarlomixMainForm* form) : fForm(form) {}

  // The view buttons of the main window's tool bar (the mixer's, the channel rack's, the
  // playlist's) and the audio editor button: whoever makes them sets them here; the drag
  // help and the main window's drop use those that are set.
  TControl *ViewFXBtn = nullptr, *ViewSSBtn = nullptr, *ViewPLBtn = nullptr, *EditAudioBtn = nullptr;
  // The files of the drag in progress.
  const std::vector<std::string>& Files() const { return fFiles; }

  // The program's form under a screen point (null: none of the program's).
  static TCustomWPForm* FormAt(TPoint screen);
  // The effect the form would take for the offered ones.
  int32_t GetDropEffect(TCustomWPForm* form, int32_t offered) const;

  void DragEnter(const std::vector<std::string>& files) override;
  int32_t DragOver(TPoint screen, int32_t offered) override;
  void DragLeave() override;
  int32_t Drop(TPoint screen, int32_t offered) override;

 private:
  TTarlomixMainForm* fForm;
  std::vector<std::string> fFiles;
  TCustomWPForm* fOver = nullptr;  // the form the pointer was last over
  void Help(TCustomWPForm* form, TPoint screen);
};

// Whether a control is showing and the screen point lies in its client area.
bool ControlHasScreenPoint(TControl* control, TPoint screen);

}  // namespace kw
