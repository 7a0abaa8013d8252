// The program's one drop target for files dragged in from other programs. Whoever installs
// it (the main window) hears the whole drag: the files once as it enters, every pointer
// position with the effects the source offers (answering the effect it would take), the
// leave, and the drop. Without one installed a drop goes as WM_DROPFILES to the window at
// the drop point that accepts files. Everything here runs on the GUI thread; the display's
// backend and the headless scripts drive it through the Device* entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kw {

// The effects of a drag: a bit set of what the source offers, one bit as the answer.
enum : int32_t { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4 };

class TFileDropTarget {
 public:
  virtual ~TFileDropTarget() = default;
  // The drag came over the program's windows with these files (whole UTF-8 paths).
  virtual void DragEnter(const std::vector<std::string>& files) = 0;
  // The pointer at a screen point, the source offering these effects: the effect taken (0 refuses).
  virtual int32_t DragOver(TPoint screen, int32_t offered) = 0;
  virtual void DragLeave() = 0;
  // The files dropped at a screen point: the effect taken (0: nothing was done with them).
  virtual int32_t Drop(TPoint screen, int32_t offered) = 0;
};

// Installs the target (null removes it); the previous one.
TFileDropTarget* SetFileDropTarget(TFileDropTarget* target);
TFileDropTarget* FileDropTarget();

// ---- the drag as the display (or a script) reports it ----------------------------------------

void DeviceDragEnter(const std::vector<std::string>& files);
int32_t DeviceDragOver(TPoint screen, int32_t offered);
void DeviceDragLeave();
// Ends the drag; the effect taken.
int32_t DeviceDragDrop(TPoint screen, int32_t offered);
// Whether a drag from outside is over the program's windows now.
bool DeviceDragActive();

// ---- files dragged out to other programs ---------------------------------------------------

// The display's side of a drag of the program's files that leaves its windows: the window of
// another program under the pointer hears it and may take the files. Headless there is none,
// and a drag reaches the program's own windows only. GUI thread only.
class TFileDragOut {
 public:
  virtual ~TFileDragOut() = default;
  // A drag of these files (whole paths) begins, offered as a copy, or as a link when the
  // offered effects hold no copy.
  virtual void DragOutBegin(const std::vector<std::string>& files, int32_t offered) = 0;
  // The pointer at a screen point: whether another program's window there takes the files,
  // as it last answered (false over the program's own windows and over nothing).
  virtual bool DragOutOver(TPoint screen) = 0;
  // Dropped at the point: true once the other program answered that it took the files.
  virtual bool DragOutDrop(TPoint screen) = 0;
  // The drag ends (dropped, cancelled or taken by the program itself); the window it was over
  // hears that it left.
  virtual void DragOutEnd() = 0;
};

// Installs the bridge (null removes it); the previous one.
TFileDragOut* SetFileDragOut(TFileDragOut* bridge);
TFileDragOut* FileDragOut();

}  // namespace kw
