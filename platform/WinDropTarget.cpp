#include "platform/WinDropTarget.h"

#include "platform/WinInput.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

struct TDragState {
  TFileDropTarget* Target = nullptr;
  bool Active = false;
  std::vector<std::string> Files;
  // The target the drag entered: a target installed in the middle of a drag never hears
  // its rest without its start.
  TFileDropTarget* Entered = nullptr;
  // A drop's files are being handed over now. Its handler may ask a question in a nested loop,
  // which runs the display's later drag messages: a drag that comes in meanwhile is refused to
  // its end rather than dropped into the middle of the first one's handling.
  bool Delivering = false;
  bool Refused = false;
};

TDragState& Drag() {
  static TDragState s;
  return s;
}

// The drag is over; the installed target stays.
void EndDrag(TDragState& d) {
  d.Active = false;
  d.Files.clear();
  d.Entered = nullptr;
  d.Refused = false;
}

// A window at the point takes files itself (WS_EX_ACCEPTFILES), or one of its parents does.
bool WindowTakesFiles(TPoint screen) {
  for (HWND h = WindowFromPoint(screen); h; h = (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : 0)
    if (GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return true;
  return false;
}

}  // namespace

TFileDropTarget* SetFileDropTarget(TFileDropTarget* target) {
  TFileDropTarget* old = Drag().Target;
  Drag().Target = target;
  if (Drag().Entered == old && old != target) Drag().Entered = nullptr;
  return old;
}

TFileDropTarget* FileDropTarget() { return Drag().Target; }

void DeviceDragEnter(const std::vector<std::string>& files) {
  auto& d = Drag();
  if (d.Active && d.Entered) d.Entered->DragLeave();
  d.Active = true;
  d.Files = files;
  d.Refused = d.Delivering;
  d.Entered = d.Refused ? nullptr : d.Target;
  if (d.Entered) d.Entered->DragEnter(d.Files);
}

int32_t DeviceDragOver(TPoint screen, int32_t offered) {
  auto& d = Drag();
  if (!d.Active || d.Refused || d.Files.empty() || !offered) return DROPEFFECT_NONE;
  if (d.Entered) return d.Entered->DragOver(screen, offered);
  return WindowTakesFiles(screen) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void DeviceDragLeave() {
  auto& d = Drag();
  if (d.Active && d.Entered) d.Entered->DragLeave();
  EndDrag(d);
}

int32_t DeviceDragDrop(TPoint screen, int32_t offered) {
  auto& d = Drag();
  if (!d.Active) return DROPEFFECT_NONE;
  int32_t effect = DROPEFFECT_NONE;
  const std::vector<std::string> files = std::move(d.Files);
  TFileDropTarget* target = d.Entered;
  const bool refused = d.Refused || d.Delivering;
  EndDrag(d);
  if (refused) return DROPEFFECT_NONE;
  if (files.empty() || !offered) {
    if (target) target->DragLeave();
    return DROPEFFECT_NONE;
  }
  struct TDelivering {
    TDragState& D;
    ~TDelivering() { D.Delivering = false; }
  } delivering{d};
  d.Delivering = true;
  if (target) {
    effect = target->Drop(screen, offered);
  } else if (DeviceSendDropFiles(screen, files) != 0) {
    effect = DROPEFFECT_COPY;  // taken by the window there
  }
  return effect;
}

bool DeviceDragActive() { return Drag().Active; }

namespace {
TFileDragOut* gDragOut = nullptr;
}  // namespace

TFileDragOut* SetFileDragOut(TFileDragOut* bridge) {
  TFileDragOut* old = gDragOut;
  gDragOut = bridge;
  return old;
}

TFileDragOut* FileDragOut() { return gDragOut; }

}  // namespace kw
