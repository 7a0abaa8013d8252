// How wide the browser's rows are, the tree's background below them, and the pop-up that shows
// a row whose name the tree's width cuts.
#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/GenericAnimForm.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Canvas.h"
#include "platform/WinScreen.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {
float RowScale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0f; }
// How much darker the band gets from the tree's top to its bottom.
constexpr int32_t kSBBandFade = 16;
}  // namespace

bool TSampleListForm::SplitRowName(const TSBNodeInfo& info, std::string& name, std::string& extension) const {
  name = info.Name;
  extension.clear();
  if (IsSBFolderKind(info.Kind) || info.Kind < 1) return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  extension = name.substr(dot);
  name.resize(dot);
  // Shown with "Show file extensions", and always for an unknown type.
  return fModel->Options.ShowExtensions || info.Kind == kSBKindUnknownFile;
}

int32_t TSampleListForm::RowWidth(TVirtualNode* node) {
  const TSBNodeInfo* info = fModel->Info(node);
  if (!info) return 0;
  const bool folder = IsSBFolderKind(info->Kind);
  int32_t start = fMetrics.LeftGap + BrowserRowIndent(fMetrics, folder, SBTree->GetNodeLevel(node));
  // The focused file's accent bar before it, an open folder's arrow after its name.
  if (!folder && node == SBTree->FocusedNode()) start += fMetrics.AccentWidth;
  if (!folder || fModel->Options.FolderIcons) start += fMetrics.IconColumn;
  TQuickFont& font = SBTree->QuickFont();
  std::string name, extension;
  const bool withExtension = SplitRowName(*info, name, extension);
  int32_t w = 0, h = 0;
  font.MeasureText(name, w, h, 0);
  int32_t width = start + w + fMetrics.RightMargin;
  if (folder && node->Expanded) width += fMetrics.ExpandedArrow;
  if (withExtension) {
    font.MeasureText(extension, w, h, 0);
    width += w + 1;
  }
  if (TDIB* picture = RowPicture(*info)) width = std::max(width, start + picture->GetWidth() + 2 * fMetrics.ShadowOffset);
  return width;
}

void TSampleListForm::TreeGetNodeWidth(TObject*, TVirtualNode* node, int32_t& width) { width = RowWidth(node); }

void TSampleListForm::TreeHotChange(TObject*, TVirtualNode*, TVirtualNode* node) {
  HideOverflowHint();
  if (!node) return;
  if (const TSBNodeInfo* info = fModel->Info(node); info && !info->Tip.empty()) Hint(info->Tip);
  ShowOverflowHint(node);
}

void TSampleListForm::TreeScroll(TObject*) {
  // The row under the pointer is another one now, or none.
  ShowOverflowHint(SBTree->HotNode());
}

void TSampleListForm::TreePaintBackground(TObject*, TCanvas* canvas, const TRect& rect, bool& handled) {
  TDIB* dib = static_cast<TQuickControlCanvasEx*>(canvas)->DIB;
  if (!dib) return;
  // The band colour, darkening down the tree's height.
  const int32_t height = std::max(1, SBTree->ClientHeight());
  for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
    const uint32_t colour = ColorAdd(kSBBandColour, -(kSBBandFade * y / height));
    dib->FillRect({rect.Left, y, rect.Right, y + 1}, SwapRB(colour) | 0xFF000000u, 256);
  }
  handled = true;
}

void TSampleListForm::AppMessage(TMessage& m, bool&) {
  if (m.Msg == WM_ACTIVATEAPP && m.WParam == 0) HideOverflowHint();
}

void TSampleListForm::HideOverflowHint() {
  // The hint frees itself later, maybe after this browser: it must forget the browser's field now.
  if (TGenericAnimForm* hint = fOverflowHint) {
    fOverflowHint = nullptr;
    hint->OwnerRef = nullptr;
    hint->Close();
  }
}

void TSampleListForm::ShowOverflowHint(TVirtualNode* node) {
  HideOverflowHint();
  if (!node || !Showing() || fCollapsed || fAutoHidden || !Application || !Application->Active()) return;
  const TRect row = SBTree->GetDisplayRect(node, false);
  if (row.Bottom <= row.Top || row.Top < 0 || row.Bottom > SBTree->ClientHeight()) return;
  const int32_t rowWidth = SBTree->GetNodeWidth(node);
  if (rowWidth <= SBTree->ClientWidth()) return;
  const int32_t width = rowWidth + int32_t(6 * RowScale()), height = row.Bottom - row.Top;
  TDIB image(width, height, 32);
  SBTree->PaintItemTo(image, node, {0, 0, width, height});
  TPoint at = SBTree->ClientToScreen({0, row.Top});
  TMonitorInfo monitor;
  const TRect screenRow{at.X, at.Y, at.X + width, at.Y + height};
  if (GetMonitorInfo(MonitorFromRect(screenRow, MONITOR_DEFAULTTONEAREST), monitor))
    at.X = std::max(monitor.Work.Left, std::min(at.X, monitor.Work.Right - width));
  // Not an animation: it stays until the next hide, whatever the animation level.
  auto* form = new TGenericAnimForm(nullptr);
  form->SetBounds({at.X, at.Y, at.X + width, at.Y + height}, false);
  image.CopyTo(*form->Bitmap(), 0, 0, image.GetBoundsRect());
  form->Start();
  if (!form->Created()) {
    delete form;
    return;
  }
  form->OwnerRef = &fOverflowHint;
  fOverflowHint = form;
}

}  // namespace kw
