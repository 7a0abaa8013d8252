#include "ui/browser/SampleListForm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/DebugLog.h"
#include "core/DirectoryWatch.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "engine/GlobalTransport.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/BtnFrame.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Canvas.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinTypes.h"
#include "platform/CodePage.h"
#include "ui/browser/BrowserRecent.h"

namespace kw {

namespace {
float DisplayScale() { return MainDispMetrics ? MainDispMetrics->Scale : 1.0f; }
// The pictures' drop shadow: its opacity at the picture's edge (of 256).
constexpr int32_t kShadowOpacity = 72;
// The browser-stop key (XF86Stop under X).
constexpr uint32_t kBrowserStopKey = 0xA9;
// The browser that exists (one per program), for the transport's focused-window question.
TSampleListForm* gBrowser = nullptr;
}  // namespace

HWND FocusedBrowserWindow() {
  if (!gBrowser || !gBrowser->Showing() || !gBrowser->SBTree->Focused() || !gBrowser->HandleAllocated()) return 0;
  return gBrowser->Handle();
}

bool BrowserFollowingFocus() { return gBrowser && gBrowser->FollowsFocus(); }

bool BrowserStopKeyHeld() { return GetAsyncKeyState(VK_ESCAPE) < 0 || GetAsyncKeyState(kBrowserStopKey) < 0; }

void BrowserMetricsChanged() {
  if (gBrowser) gBrowser->SetItemSize(gBrowser->Metrics().Level);
}

void BrowserAddRecentFile(const std::string& fileName) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return;
  PushRecentFile(RecentFiles(), fileName);
  if (gBrowser) gBrowser->RefreshRecentFiles();
}

void BrowserRefreshFolderOf(const std::string& fileName) {
  if (!gBrowser || fileName.empty()) return;
  const std::string folder = std::filesystem::path(fileName).parent_path().string();
  TVirtualNode* node = gBrowser->Model().FindNode(folder, nullptr, false);
  const TSBNodeInfo* info = node ? gBrowser->Model().Info(node) : nullptr;
  // A folder not read yet shows the file when it is opened; one already read is read again.
  if (info && (info->Flags & kSBChildrenRead)) RequestGUIUpdate(TRefresh::Browser);
}

TSampleListForm::TSampleListForm(TComponent* owner) : TWPControl(owner) {
  gBrowser = this;
  SetName("SampleListForm");
  SetColor(TColor(SBColor(10) & 0xFFFFFF));
  MakeCaptionBar();
  SBScroller = new TQuickScroller(this);
  SBScroller->SetName("SBScroller");
  SBScroller->SetOrientation(TTrackBarOrientation::trVertical);
  SBScroller->SetParent(this);
  SBScroller->SetSmoothingTime(kSBSmoothingMs);
  SBScroller->SetOptions(SBScroller->Options() | nbPaint_Handle | nbPaint_Arrows);
  SBScroller->OnPaintKnob = MakeEvent<&TSampleListForm::SBScrollerPaintKnob>(this);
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
    if (node == fPatternsNode) fPatternsNode = nullptr;
    if (node == fHistoryNode) fHistoryNode = nullptr;
    if (node == fEffectsNode) fEffectsNode = nullptr;
    if (node == fGeneratorsNode) fGeneratorsNode = nullptr;
    if (fModel && node == fModel->ProjectRoot()) ForgetProjectBranch();
  };
  fModel->OnInitOwnedNode = [this](TVirtualNode* node) { InitProjectNode(node); };
  // A listing stops while Escape or the browser-stop key is held.
  fModel->AbortRequested = [] { return BrowserStopKeyHeld(); };
  SBTree->OnBeforeItemPaint = MakeEvent<&TSampleListForm::PaintRow>(this);
  SBTree->OnGetNodeWidth = MakeEvent<&TSampleListForm::TreeGetNodeWidth>(this);
  SBTree->OnHotChange = MakeEvent<&TSampleListForm::TreeHotChange>(this);
  SBTree->OnPaintBackground = MakeEvent<&TSampleListForm::TreePaintBackground>(this);
  SBTree->OnScroll = MakeNotify<&TSampleListForm::TreeScroll>(this);
  SBTree->OnMouseDown = MakeEvent<&TSampleListForm::TreeMouseDown>(this);
  SBTree->OnMouseMove = MakeEvent<&TSampleListForm::TreeMouseMove>(this);
  SBTree->OnMouseUp = MakeEvent<&TSampleListForm::TreeMouseUp>(this);
  SBTree->OnFocusChanged = MakeEvent<&TSampleListForm::TreeChange>(this);
  // A hint the keys showed has no pointer to leave it: switching to another program hides it.
  if (Application) Application->HookMainWindow(MakeEvent<&TSampleListForm::AppMessage>(this));
  SBTree->OnBrowserKey = [this](uint16_t key, TShiftState shift, intptr_t data) { return BrowserKey(key, shift, data); };
  SBTree->OnBrowserKeyUp = [this](uint16_t key, intptr_t data) { return OnMainWindowKeyUp && OnMainWindowKeyUp(key, data); };
  SBTree->OnSizeWheel = [this](int32_t delta) {
    SetItemSize(fMetrics.Level + (delta > 0 ? 1 : -1));
    return true;
  };
  SBTree->OnExpanding = MakeEvent<&TSampleListForm::TreeExpanding>(this);
  SBTree->OnExpandedChange = MakeEvent<&TSampleListForm::TreeExpandedChange>(this);
  MakeMenus();
  MakeBrowserMenu();
  SetItemSize(2);
  LoadPanes();
  UpdateCaption();
  UpdateLayout(true);
}

// The model lets go of the tree's events before the tree goes with the other children.
TSampleListForm::~TSampleListForm() {
  if (gBrowser == this) gBrowser = nullptr;
  if (Application) Application->UnhookMainWindow(MakeEvent<&TSampleListForm::AppMessage>(this));
  HideOverflowHint();
  // Too late for a box: a failure only reaches the debug log.
  if (!fPanesSaved)
    for (const std::string& failed : SavePanes()) AddDebugLogLine("The browser's file was not saved: " + failed);
  SBTree->OnFocusChanged = {};
  SBTree->OnHotChange = {};
  SBTree->OnScroll = {};
  SBTree->OnExpanding = {};
  SBTree->OnExpandedChange = {};
  fModel.reset();
}

int32_t TSampleListForm::RowHeight(const TSBNodeInfo& info) {
  int32_t height = IsSBFolderKind(info.Kind) ? fMetrics.FolderHeight : fMetrics.ItemHeight;
  if (TDIB* picture = RowPicture(info))
    height += fMetrics.PictureGap + picture->GetHeight() + 2 * fMetrics.ShadowOffset;
  return height + info.HeightOffset;
}

void TSampleListForm::SetItemSize(int32_t level) {
  level = std::clamp(level, 0, kSBSizeLevels - 1);
  // The item font comes first: its row height decides whether the rows are odd.
  TBrowserMetrics m = ComputeBrowserMetrics(level, DisplayScale(), false);
  TQuickFont& font = SBTree->QuickFont();
  if (font.Size() != float(m.NameFontSize)) font.SetSize(float(m.NameFontSize));
  const float aspect = std::min(0.95f, 3.8f / std::sqrt(float(m.NameFontSize) / 1.3333f));
  if (font.Aspect() != aspect) font.SetAspect(aspect);
  if ((font.GetLineAdvance() & 1) != 0) m = ComputeBrowserMetrics(level, DisplayScale(), true);
  const bool changed = m.Level != fMetrics.Level || m.ItemHeight != fMetrics.ItemHeight;
  fMetrics = m;
  fModel->Options.SizeLevel = level;
  SBTree->DefaultNodeHeight = m.ItemHeight;
  // Row heights and pictures depend on the size: the tree is read again.
  if (changed && TreeBuilt) Reread();
}

TDIB* TSampleListForm::RowPicture(const TSBNodeInfo& info) {
  if (info.PictureFile.empty()) return nullptr;
  const float scale = DisplayScale();
  if (scale != fPictureScale) {
    fPictures.clear();
    fPictureScale = scale;
  }
  auto it = fPictures.find(info.PictureFile);
  if (it == fPictures.end()) {
    auto picture = std::make_unique<TDIB>();
    try {
      picture->LoadFromFile(info.PictureFile);
      // The picture keeps its size in inches on the display.
      picture->SetPixelsPerInch(int32_t(std::lround(96 * scale)));
    } catch (...) {
      picture.reset();  // a picture that does not load is left out
    }
    if (picture && picture->GetEmpty()) picture.reset();
    it = fPictures.emplace(info.PictureFile, std::move(picture)).first;
  }
  return it->second.get();
}
void TSampleListForm::Hint(const std::string& text) {
  // A listing's wait hint went through the shared hint text: the message follows it there, so
  // the main window's next refresh does not bring the wait hint back.
  ShowHintBarText(text);
  if (OnHintText) OnHintText(text);
}

void TSampleListForm::Reread() {
  // A picture changed on disk is loaded again.
  fPictures.clear();
  const double before = HoldViewForRebuild();
  SBTree->BeginUpdate();
  const bool first = !TreeBuilt;
  if (first) {
    // The first reading builds the roots through the current pane, which opens its folders.
    ApplyPane(false);
  } else {
    const std::vector<std::string> state = GetTreeState();
    fModel->BuildRoots(PatchesFolder, ExtraFolders, ProjectsFolder, BackupFolder, DatabaseFolder);
    SetTreeState(state);
  }
  SBTree->EndUpdate();
  GlideBackFrom(before);
  TreeBuilt = true;
  ++RereadCount;
  if (first) {
    StartFolderWatch();
    Hint(fBuildMessage);
  } else {
    Hint("Browser refreshed");
  }
}

// The rebuilt tree restores its place at once; the view glides there from where it was.
// A glide still running ends at its place first: the tree's state is taken from there.
double TSampleListForm::HoldViewForRebuild() {
  SBScroller->StopSmoothScroll(true);
  const double before = SBScroller->Position();
  SBScroller->SetSmoothingTime(0);
  return before;
}

void TSampleListForm::GlideBackFrom(double before) {
  const double target = SBScroller->Position();
  SBScroller->ScrollTo(0, before);
  SBScroller->SetSmoothingTime(kSBSmoothingMs);
  // A place further than three rows away is jumped to: a long glide would only blur the rows.
  const bool far = std::fabs(target - before) > 3.0 * SBTree->DefaultNodeHeight;
  SBScroller->ScrollTo(far ? 0 : sfSmooth, target);
}

void TSampleListForm::StartFolderWatch() {
  const std::string folder = PatchesFolder.size() > 1 && PatchesFolder.back() == '/'
                                 ? PatchesFolder.substr(0, PatchesFolder.size() - 1)
                                 : PatchesFolder;
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  try {
    if (!fWatch) {
      fWatch = std::make_unique<TDirectoryWatch>();
      fWatch->SetWatchSubDirs(true);
      fWatch->OnChange = [](TDirectoryWatch&) {
        RequestGUIUpdate(TRefresh::Browser);
        AddDebugLogLine("Browser refreshed due to activity in monitored folders");
      };
    }
    fWatch->SetActive(false);
    fWatch->SetDirectory(folder);
    fWatch->SetActive(true);
  } catch (const std::exception&) {
    // The browser works without following the disk.
    AddDebugLogLine("Problem in directory watcher.");
  }
}

std::vector<std::string> TSampleListForm::GetTreeState() {
  std::vector<std::string> state(2);
  if (TSBNodeInfo* focused = fModel->Info(SBTree->FocusedNode())) state[0] = focused->Path;
  if (TSBNodeInfo* top = fModel->Info(SBTree->TopNode())) state[1] = top->Path;
  for (TVirtualNode* node = SBTree->GetFirst(); node; node = SBTree->GetNext(node))
    if (node->Expanded)
      if (TSBNodeInfo* info = fModel->Info(node)) state.push_back(info->Path);
  // Only opened folders shown: the closed top-level rows that stay are starred.
  if (fModel->Options.OpenedOnly)
    for (auto& child : SBTree->RootNode()->Children)
      if (TSBNodeInfo* info = fModel->Info(child.get()); info && !child->Expanded) state.push_back("*" + info->Path);
  return state;
}

void TSampleListForm::CollapseAll() {
  for (TVirtualNode* node = SBTree->GetFirst(); node; node = SBTree->GetNext(node))
    if (node->Expanded) {
      // Closing from the top down: the walk goes on past the closed row's children.
      SBTree->SetExpanded(node, false);
    }
}

void TSampleListForm::SetTreeState(const std::vector<std::string>& state) {
  FocusQuietly(nullptr);
  if (state.size() < 2) {
    CollapseAll();
    SBTree->SetOffsetY(0);
    return;
  }
  std::vector<std::string> opened(state.begin() + 2, state.end());
  TVirtualNode* top = nullptr;
  TVirtualNode* focused = nullptr;
  SBTree->BeginUpdate();
  CollapseAll();
  // The state's folders all open, however many share a parent.
  const bool oneFolder = fModel->Options.OneFolder;
  fModel->Options.OneFolder = false;
  for (TVirtualNode* node = SBTree->GetFirst(); node; node = SBTree->GetNext(node)) {
    TSBNodeInfo* info = fModel->Info(node);
    if (!info || info->Path.empty()) continue;
    const auto it =
        std::find_if(opened.begin(), opened.end(), [&](const std::string& p) { return SameBrowserPath(p, info->Path); });
    if (it != opened.end()) {
      // Opening reads the folder; the walk goes on into what it read.
      SBTree->SetExpanded(node, true);
      opened.erase(it);
    }
    if (!focused && SameBrowserPath(info->Path, state[0])) focused = node;
    if (!top && SameBrowserPath(info->Path, state[1])) top = node;
  }
  if (fModel->Options.OpenedOnly) {
    // Top-level rows neither opened nor starred go.
    std::vector<TVirtualNode*> gone;
    for (auto& child : SBTree->RootNode()->Children) {
      TSBNodeInfo* info = fModel->Info(child.get());
      if (!info || child->Expanded) continue;
      const auto it = std::find_if(opened.begin(), opened.end(),
                                   [&](const std::string& p) {
                                     return p.starts_with('*') && SameBrowserPath(p.substr(1), info->Path);
                                   });
      if (it != opened.end()) opened.erase(it);
      else gone.push_back(child.get());
    }
    for (TVirtualNode* node : gone) {
      if (node == top) top = nullptr;
      if (node == focused) focused = nullptr;
      SBTree->DeleteNode(node);
    }
  }
  fModel->Options.OneFolder = oneFolder;
  SBTree->EndUpdate();
  if (focused) FocusQuietly(focused);
  if (top) SBTree->SetTopNode(top);
}

void TSampleListForm::RefreshRecentFiles() {
  TVirtualNode* root = fModel->RecentRoot();
  TSBNodeInfo* info = fModel->Info(root);
  if (!info) return;
  if (root->Expanded) {
    fModel->FillRecentFiles(root);
    return;
  }
  if (!(info->Flags & kSBChildrenRead)) return;
  SBTree->DeleteChildren(root);
  info->Flags &= uint8_t(~kSBChildrenRead);
  root->ChildrenInitialized = false;
  SBTree->SetHasChildren(root, true);
}

void TSampleListForm::PaintRow(TObject*, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool&) {
  TDIB* dib = static_cast<TQuickControlCanvasEx*>(canvas)->DIB;
  TSBNodeInfo* info = fModel->Info(node);
  if (!dib || !info) return;
  const bool folder = IsSBFolderKind(info->Kind);
  const bool hot = node == SBTree->HotNode();
  uint32_t back = SwapRB(SBColor(10)) | 0xFF000000u;
  if (folder) back = SwapRB(ColorBlend(info->Color, SBColor(10), 96)) | 0xFF000000u;
  if (hot) back = SwapRB(ColorBlend(info->Color, SBColor(10), 64)) | 0xFF000000u;
  dib->FillRect(rect, back, 256);
  const int32_t indent = BrowserRowIndent(fMetrics, folder, SBTree->GetNodeLevel(node));
  int32_t left = rect.Left;
  if (!folder && fDockedLeft) {
    // Beside the scroller a file row keeps a dark edge line off it; the content moves past it.
    const uint32_t rgb = hot ? ColorBlend(info->Color, SBColor(10), 64) : SBColor(10);
    dib->FillRect({left, rect.Top, left + 1, rect.Bottom}, SwapRB(ColorAdd(rgb, -7)) | 0xFF000000u, 256);
    ++left;
  }
  int32_t start = left + fMetrics.LeftGap + indent;
  const float middle = float(rect.Top + rect.Bottom) / 2.0f;
  if (!folder && node == SBTree->FocusedNode()) {
    // The focused file's accent bar at the row's left, its arrow pointing at the name.
    const int32_t bar = fMetrics.AccentWidth;
    dib->FillRect({left, rect.Top, left + bar, rect.Bottom}, SwapRB(SBLit(SBColor(10), 24)) | 0xFF000000u, 256);
    DrawVectorArrow(*dib, SwapRB(SBColor(10)) | 0xFF000000u, 0, float(left) + float(bar) / 2.0f, middle,
                    0.8f * float(bar), 1, 0, 0);
    start += bar;
  }
  // Files always have their icon column; folders only with "Show folder icons".
  const bool icon = !folder || fModel->Options.FolderIcons;
  if (icon) start += fMetrics.IconColumn;
  // The text stands in the row above its picture strip.
  TDIB* picture = RowPicture(*info);
  int32_t textBottom = rect.Bottom;
  if (picture) textBottom -= fMetrics.PictureGap + picture->GetHeight() + 2 * fMetrics.ShadowOffset;
  TQuickFont& font = SBTree->QuickFont();
  double right = double(rect.Right - fMetrics.RightMargin);
  if (folder && node->Expanded) {
    // An open folder's down arrow at its right end; the name ends before it.
    const float arrow = float(fMetrics.ExpandedArrow);
    DrawVectorArrow(*dib, SwapRB(ColorAdd(kSBBandColour, -32)) | 0xFF000000u, 0, float(right) - 0.4f * arrow, middle,
                    0.8f * arrow, 0.92f, 0, 1.5f * std::numbers::pi_v<float>);
    right -= arrow;
  }
  std::string name, extension;
  if (SplitRowName(*info, name, extension)) {
    int32_t w = 0, h = 0;
    font.MeasureText(extension, w, h, 0);
    TRectD e{right - w, double(rect.Top), right, double(textBottom)};
    dib->DrawTextF(font, extension, e, 0x8000 | 0x18 | 0x40, SwapRB(SBLit(SBColor(10), 40)) | 0xFF000000u, 256);
    right -= w + 1;
  }
  const uint32_t nameColour = SwapRB(info->Color) | 0xFF000000u;
  TRectD r{double(start), double(rect.Top), std::max(double(start), right), double(textBottom)};
  dib->DrawTextF(font, name, r, 0x8000 | 0x18 | 0x40, nameColour, 256);
  // Icon 0 is a glyph too (a project file's).
  const int32_t iconNo = info->Icon;
  if (icon) {
    std::string glyph;
    AppendUtf8(glyph, char32_t(0xF100 + iconNo));
    uint32_t colour = ColorAdd(info->Color, -16);
    if (!folder && iconNo <= kSBIconColours) colour = SBIconColor(iconNo);
    if (!folder && hot) colour = SBLit(colour, 40);
    TRectD g{double(start + fMetrics.IconOffset), double(rect.Top), double(start), double(textBottom)};
    // No ellipsis: a glyph's em is wider than its column, and would be cut away whole.
    dib->DrawTextF(GlyphFont(), glyph, g, 0x8000 | 0x18, SwapRB(colour) | 0xFF000000u, 256);
  }
  if (picture) DrawRowPicture(*dib, *picture, start, textBottom + fMetrics.PictureGap);
}

TQuickFont& TSampleListForm::GlyphFont() {
  if (!fGlyphFont) {
    fGlyphFont = std::make_unique<TQuickFont>();
    fGlyphFont->SetName("P_QmGlyphs");
  }
  if (fGlyphFont->Size() != float(fMetrics.GlyphFontSize)) fGlyphFont->SetSize(float(fMetrics.GlyphFontSize));
  return *fGlyphFont;
}

void TSampleListForm::DrawRowPicture(TDIB& dib, TDIB& picture, int32_t x, int32_t y) {
  const int32_t w = picture.GetWidth(), h = picture.GetHeight(), c = fMetrics.ShadowOffset;
  // A soft shadow down and right of the picture: a few offset bands, lighter outwards.
  for (int32_t i = c; i > 0; --i)
    dib.FillRect({x + i, y + i, x + w + i, y + h + i}, 0xFF000000u, kShadowOpacity / i);
  const TRect all = picture.GetBoundsRect();
  if (picture.BitCount() == 32) picture.DrawAlpha(dib, x, y, all, 256);
  else picture.CopyTo(dib, x, y, all);
}

int32_t TSampleListForm::BrowserCommand(int32_t command, int32_t value) {
  switch (command) {
    case 1:
    case 7: {
      // Arrow presses to the tree, at most a page of 128 rows.
      const uint16_t key = value <= 0 ? VK_UP : VK_DOWN;
      const int32_t n = int32_t(std::min(value < 0 ? -int64_t(value) : int64_t(value), int64_t(128)));
      for (int32_t i = 0; i < n; ++i) SBTree->Perform(WM_KEYDOWN, key, 0);
      return 1;
    }
    case 8:
      SendAdjacent(value);
      return 1;
    case 44:
    case 45:
      SetItemSize(fMetrics.Level + value);
      return 1;
    case 91: {
      TVirtualNode* node = SBTree->FocusedNode();
      TSBNodeInfo* info = fModel->Info(node);
      if (value <= 0 || !info) return 0;
      // As a right click at the row's right end.
      const TRect r = SBTree->GetDisplayRect(node);
      fPressPoint = {r.Right - 16 - int32_t(8 * DisplayScale()), (r.Top + r.Bottom) / 2};
      OpenItemMenu(node, IsSBFolderKind(info->Kind));
      return 1;
    }
    case 90: {
      if (value <= 0) return 0;
      TPoint p{};
      GetCursorPos(p);
      OpenBrowserMenu(p);
      return 1;
    }
    default: return 0;
  }
}

void TSampleListForm::Dispatch(TMessage& message) {
  if (message.Msg == WM_TRANSPORTCOMMAND) {
    message.Result = BrowserCommand(int32_t(message.WParam & 0xFFFF), int32_t(message.LParam));
    return;
  }
  TWPControl::Dispatch(message);
}

bool TSBTree::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  if ((shift & ssShift) && OnSizeWheel && OnSizeWheel(delta)) return true;
  return TQuickTree::DoMouseWheel(shift, delta, mousePos);
}

}  // namespace kw
