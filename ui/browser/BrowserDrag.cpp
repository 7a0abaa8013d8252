// The browser's rows dragged out onto the program's windows and other programs' windows, and
// files dropped onto the browser: into a folder row they are copied, otherwise they are shown.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/ColorTools.h"
#include "core/DebugLog.h"
#include "core/FileNames.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickTree.h"
#include "platform/WinDropTarget.h"
#include "platform/WinTypes.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {
// A press becomes a drag once the pointer went farther than this from it on either axis.
constexpr int32_t kDragThreshold = 8;
bool gBrowserDragging = false;
}  // namespace

bool BrowserDragging() { return gBrowserDragging; }

int32_t BrowserDragImageWidth(int32_t rowWidth, float scale) {
  const int32_t least = int32_t(std::lround(160 * scale)), most = int32_t(std::lround(1024 * scale));
  return std::clamp(rowWidth + 16, least, most) + 1;
}

void TSampleListForm::TreeMouseUp(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button == TMouseButton::mbLeft) fDragArmed = false;
}

void TSampleListForm::TreeMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y) {
  if (!fDragArmed || !(shift & ssLeft)) return;
  if (std::abs(x - fPressPoint.X) <= kDragThreshold && std::abs(y - fPressPoint.Y) <= kDragThreshold) return;
  // One drag per press.
  fDragArmed = false;
  DragNode(SBTree->FocusedNode(), shift, nullptr);
}

bool TSampleListForm::PaintDragImage(TVirtualNode* node, TDIB& image, TPoint& hotspot) {
  const TSBNodeInfo* info = fModel->Info(node);
  if (!info) return false;
  const TRect row = SBTree->GetDisplayRect(node, false);
  const int32_t rowHeight = row.Bottom - row.Top;
  if (rowHeight <= 0) return false;
  const bool folder = IsSBFolderKind(info->Kind);
  const int32_t indent = BrowserRowIndent(fMetrics, folder, SBTree->GetNodeLevel(node));
  // A deep row keeps only a left gap's worth of its indent, so the name stays in the picture.
  const int32_t kept = fMetrics.Level > 0 ? std::min(indent, fMetrics.LeftGap) : indent;
  const int32_t rowWidth = RowWidth(node) - (indent - kept);
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  const int32_t width = BrowserDragImageWidth(rowWidth, scale), height = rowHeight + 2;
  image.SetSizeAndDepth(width, height, 32);
  image.FillRect({0, 0, width, height}, SwapRB(ColorAdd(SBColor(10), -7)) | 0xFF000000u, 256);
  SBTree->PaintItemTo(image, node, {kept - indent, 1, width, 1 + rowHeight});
  hotspot = {fPressPoint.X - 2, fPressPoint.Y - row.Top + 2};
  return true;
}

bool TSampleListForm::DragNode(TVirtualNode* node, TShiftState shift, TDIB* picture) {
  const TSBNodeInfo* info = fModel->Info(node);
  // Only files that are there: projects and the rest, never folders or project items.
  if (!info || info->Kind < 1) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(info->Path, ec)) return false;
  TDIB image;
  TPoint hotspot{};
  if (picture) return PaintDragImage(node, *picture, hotspot);
  Hint("Dragging " + std::filesystem::path(info->Path).filename().string());
  TFileDropSource source;
  source.Files = {info->Path};
  // Alt offers a link only.
  source.Offered = (shift & ssAlt) ? kDropEffectLink : kDropEffectCopy | kDropEffectLink;
  if (PaintDragImage(node, image, hotspot)) {
    source.Image = &image;
    source.Hotspot = hotspot;
  }
  gBrowserDragging = true;
  try {
    source.Execute();
  } catch (...) {
    // A failed drag leaves nothing behind but its reset state.
  }
  gBrowserDragging = false;
  return true;
}

bool TSampleListForm::DropFiles(const std::vector<std::string>& files, TPoint screen, int32_t effect) {
  // The browser's own rows never drop back onto it.
  if (gBrowserDragging || files.empty()) return false;
  namespace fs = std::filesystem;
  const std::string& file = files.front();
  const TPoint p = SBTree->ScreenToClient(screen);
  const bool inTree = p.X >= 0 && p.Y >= 0 && p.X < SBTree->ClientWidth() && p.Y < SBTree->ClientHeight();
  if (effect != DROPEFFECT_MOVE || !inTree) return LocateFile(file);
  TVirtualNode* node = SBTree->GetNodeAt(p.X, p.Y);
  const TSBNodeInfo* info = fModel->Info(node);
  // A file row stands for its folder; a project file row (kinds 1 to 3) takes nothing.
  if (info && info->Kind > 3) info = fModel->Info(node->Parent);
  std::error_code ec;
  if (!info || info->Kind != kSBKindFolder || !fs::is_directory(info->Path, ec)) return false;
  if (!fs::is_regular_file(file, ec)) return false;
  // Offered as a move, the file is copied: the source stays where it was, whatever the
  // other program does with a move that it believes happened.
  const std::string target = MakeUniqueFileName((fs::path(info->Path) / fs::path(file).filename()).string());
  if (!fs::copy_file(file, target, fs::copy_options::none, ec) || ec) return false;
  AddDebugLogLine("Copied " + file + " to " + target + " in response to drop action on browser");
  Reread();
  SelectPath(target, nullptr, false);
  return true;
}

}  // namespace kw
