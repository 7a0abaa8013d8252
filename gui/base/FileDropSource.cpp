#include "gui/base/FileDropSource.h"

#include <filesystem>
#include <system_error>

#include "core/ExclusiveFile.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "gui/base/DIB.h"
#include "gui/base/DragThumbForm.h"
#include "gui/base/QuickPopupMenu.h"
#include "platform/WinCursor.h"
#include "platform/WinDropTarget.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// Whether a window at the point, or one of its ancestors, takes dropped files.
bool DropTargetAt(TPoint screen) {
  for (HWND wnd = WindowFromPoint(screen); wnd; wnd = GetParent(wnd))
    if (GetWindowLongPtr(wnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return true;
  return false;
}

// A hidden window that holds the mouse capture while a drag runs, so that the release
// reaches the drag wherever it happens.
HWND DragCaptureWindow() {
  static const char* const kClass = "KwFileDragCapture";
  TWndClass wc;
  if (!GetClassInfo(kClass, wc)) {
    wc = TWndClass{};
    wc.ClassName = kClass;
    wc.Proc = DefWindowProc;
    RegisterClass(wc);
  }
  return CreateWindowEx(0, kClass, "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr);
}

}  // namespace

int32_t TFileDropSource::Execute() {
  if (Files.empty() || GetKeyState(VK_LBUTTON) >= 0) return kDropEffectNone;
  const HWND capture = DragCaptureWindow();
  SetCapture(capture);
  ShowImage();
  int32_t result = kDropEffectNone;
  try {
    result = RunDrag();
  } catch (...) {
    EndDrag(capture, kDropEffectNone);
    throw;
  }
  EndDrag(capture, result);
  return result;
}

void TFileDropSource::EndDrag(HWND capture, int32_t result) {
  if (TFileDragOut* out = FileDragOut()) out->DragOutEnd();
  if (GetCapture() == capture) ReleaseCapture();
  DestroyWindow(capture);
  // The image sinks onto a drop and rises when the drag was cancelled, then frees itself; it
  // forgets this source, which is gone before it is.
  if (TDragThumbForm* image = fImage) {
    fImage = nullptr;
    image->OwnerRef = nullptr;
    image->EndDrag(result == kDropEffectCopy ? 0 : 1);
  }
}

void TFileDropSource::ShowImage() {
  if (!Image || Image->GetEmpty()) return;
  TPoint cursor;
  if (!GetCursorPos(cursor)) return;
  fImage = new TDragThumbForm(nullptr);
  // Cleared when the image ends, so a drag never reaches a freed image.
  fImage->OwnerRef = &fImage;
  fImage->BeginDrag(*Image, cursor.X - Hotspot.X, cursor.Y - Hotspot.Y);
  // This image stands in for the desktop's drag picture: it shows even while the program's
  // other drag images are kept hidden for the drag's length.
  fImage->SetVisibleAnim(true);
}

int32_t TFileDropSource::RunDrag() {
  TFileDragOut* out = FileDragOut();
  if (out) out->DragOutBegin(Files, Offered);
  while (true) {
    TMsg msg;
    if (!PeekMessage(msg, 0, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (msg.Message == WM_QUIT) {
      PostQuitMessage(int32_t(msg.WParam));
      return kDropEffectNone;
    }
    if (msg.Message == WM_KEYDOWN && msg.WParam == VK_ESCAPE) return kDropEffectNone;
    if (msg.Message == WM_LBUTTONUP || msg.Message == WM_RBUTTONDOWN || msg.Message == WM_CANCELMODE) {
      if (msg.Message != WM_LBUTTONUP) return kDropEffectNone;
      TPoint p{int16_t(msg.LParam & 0xFFFF), int16_t((msg.LParam >> 16) & 0xFFFF)};
      ClientToScreen(msg.Wnd, p);
      if (DropTargetAt(p)) {
        if (out) out->DragOutEnd();
        if (OnDrop && !OnDrop(p)) return kDropEffectNone;
        DeviceDropFiles(p, Files);
        return kDropEffectCopy;
      }
      // Another program's window: only when it said it takes the files, and only files that
      // exist then, so that it never reads a name with nothing behind it.
      if (!out || !out->DragOutOver(p)) return kDropEffectNone;
      if (OnDrop && !OnDrop(p)) return kDropEffectNone;
      for (const std::string& f : Files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(f, ec)) return kDropEffectNone;
      }
      return out->DragOutDrop(p) ? kDropEffectCopy : kDropEffectNone;
    }
    // Meanwhile the pointer only moves the drag: the windows see no mouse input; a window of
    // another program under it hears where it is.
    if (msg.Message == WM_MOUSEMOVE && out) {
      TPoint p;
      if (GetCursorPos(p)) out->DragOutOver(p);
    }
    if (msg.Message >= WM_MOUSEFIRST && msg.Message <= WM_MOUSELAST) continue;
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
}

int32_t DragNewFileOut(TQuickPopupMenu& menu, const std::string& fileName,
                       const std::function<bool(const std::string&)>& write) {
  TFileDropSource source;
  source.Files = {fileName};
  source.OnDrop = [&](TPoint) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ec);
    if (!CreateFileExclusively(fileName)) return false;
    if (!write || !write(fileName)) {
      std::filesystem::remove(fileName, ec);
      return false;
    }
    return true;
  };
  ShowHintBarText("Dragging " + std::filesystem::path(fileName).filename().string());
  const int32_t result = menu.ExecuteDrag(source);
  // A file written for another program that then refused it stays: it may be reading it.
  std::error_code ec;
  if (std::filesystem::exists(fileName, ec)) RequestGUIUpdate(TRefresh::Browser);
  return result;
}

}  // namespace kw
