#include "ui/browser/SampleListForm.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Canvas.h"
#include "platform/WinInput.h"
#include "platform/WinTypes.h"

namespace kw {

namespace {
float DisplayScale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0f; }
constexpr int32_t kLevelIndent = 12;
// The browser-stop key (XF86Stop under X).
constexpr uint32_t kBrowserStopKey = 0xA9;
}  // namespace

TSampleListForm::TSampleListForm(TComponent* owner) : TWPControl(owner) {
  SetName("SampleListForm");
  SetColor(TColor(SBColor(10) & 0xFFFFFF));
  SBScroller = new TQuickScroller(this);
  SBScroller->SetName("SBScroller");
  SBScroller->SetOrientation(TTrackBarOrientation::trVertical);
  SBScroller->SetParent(this);
  SBTree = new TSBTree(this);
  SBTree->SetName("SBTree");
  SBTree->SetColor(TColor(SBColor(10) & 0xFFFFFF));
  SBTree->HotTrack = true;
  SBTree->SetParent(this);
  SBTree->SetLinkedVNumBar(SBScroller);
  fModel = std::make_unique<TBrowserTreeModel>(SBTree);
  fModel->RowHeight = [this](const TSBNodeInfo& info) { return RowHeight(info); };
  fModel->OnNodeFreed = [this](TVirtualNode* node) {
    if (node == MenuNode) MenuNode = nullptr;
    if (node == SearchFolder) SearchFolder = nullptr;
  };
  // A listing stops while Escape or the browser-stop key is held.
  fModel->AbortRequested = [] { return GetAsyncKeyState(VK_ESCAPE) < 0 || GetAsyncKeyState(kBrowserStopKey) < 0; };
  SBTree->OnBeforeItemPaint = MakeEvent<&TSampleListForm::PaintRow>(this);
  SBTree->OnMouseDown = MakeEvent<&TSampleListForm::TreeMouseDown>(this);
  SBTree->OnFocusChanged = MakeEvent<&TSampleListForm::TreeChange>(this);
  SBTree->OnBrowserKey = [this](uint16_t key, TShiftState shift, intptr_t data) { return BrowserKey(key, shift, data); };
  MakeMenus();
  SBTree->DefaultNodeHeight = int32_t(std::lround(18 * DisplayScale()));
  UpdateLayout(true);
}

// The model lets go of the tree's events before the tree goes with the other children.
TSampleListForm::~TSampleListForm() {
  SBTree->OnFocusChanged = {};
  fModel.reset();
}

int32_t TSampleListForm::RowHeight(const TSBNodeInfo& info) const {
  const int32_t base = IsSBFolderKind(info.Kind) ? 20 : 18;
  return int32_t(std::lround(base * DisplayScale())) + info.HeightOffset;
}

void TSampleListForm::UpdateLayout(bool dockedLeft) {
  fDockedLeft = dockedLeft;
  // The scroller is odd-sized so its arrows have a middle pixel.
  const int32_t width = int32_t(13 * DisplayScale()) | 1;
  SBScroller->SetWidth(width);
  SBScroller->SetAlign(dockedLeft ? TAlign::alLeft : TAlign::alRight);
  SBTree->SetAlign(TAlign::alClient);
}

void TSampleListForm::Hint(const std::string& text) {
  if (OnHintText) OnHintText(text);
}

void TSampleListForm::Reread() {
  fModel->BuildRoots(PatchesFolder, ExtraFolders, ProjectsFolder, BackupFolder);
  TreeBuilt = true;
  Hint(fModel->LastMessage());
}

void TSampleListForm::PaintRow(TObject*, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool&) {
  TDIB* dib = static_cast<TQuickControlCanvasEx*>(canvas)->DIB;
  TSBNodeInfo* info = fModel->Info(node);
  if (!dib || !info) return;
  const bool folder = IsSBFolderKind(info->Kind);
  uint32_t back = SwapRB(SBColor(10)) | 0xFF000000u;
  if (folder) back = SwapRB(ColorBlend(info->Color, SBColor(10), 96)) | 0xFF000000u;
  if (node == SBTree->HotNode()) back = SwapRB(ColorBlend(info->Color, SBColor(10), 64)) | 0xFF000000u;
  dib->FillRect(rect, back, 256);
  const float scale = DisplayScale();
  const int32_t indent = int32_t(std::lround((4 + kLevelIndent * SBTree->GetNodeLevel(node)) * scale));
  TRectD r{double(rect.Left + indent), double(rect.Top), double(rect.Right), double(rect.Bottom)};
  TQuickFont& font = SBTree->QuickFont();
  dib->DrawTextF(font, info->Name, r, 0x8000 | 0x18 | 0x40, SwapRB(info->Color) | 0xFF000000u, 256);
}

}  // namespace kw
