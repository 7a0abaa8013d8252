// What the browser does with a row: the preview of a selected file, opening or sending a row
// by its kind, stepping to the previous or next file, and the presses and keys that lead there.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/AllTools.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/PreviewChannel.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/GenericAnimForm.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Control.h"
#include "platform/WinTypes.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {
// The load a file sent to a channel makes: named after the file, the editor refreshed, the
// sample fitted.
constexpr int32_t kSendLoadMode = 7;
constexpr int32_t kMaxSendSteps = 64;

// The flight of a sent row's picture: it slides the last stretch in its direction (DriftX) to
// where it lands, then fades.
constexpr double kFlyMs = 240, kFadeMs = 260;
constexpr int32_t kFlyDistance = 64;

bool FlyStep(TGenericAnimForm& form) {
  const double t = form.ElapsedTime;
  const double travel = std::min(1.0, t / kFlyMs);
  // Eased out: fast from the browser's side, slowing as it lands.
  const double left = (1 - travel) * (1 - travel);
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  const int32_t dx = -int32_t(std::lround(left * kFlyDistance * scale * (form.DriftX < 0 ? -1 : 1)));
  const TRect& s = form.StartRect;
  form.SetBounds({s.Left + dx, s.Top, s.Right + dx, s.Bottom}, false);
  const double fade = t <= kFlyMs ? 1.0 : std::max(0.0, 1 - (t - kFlyMs) / kFadeMs);
  form.Alpha = int32_t(std::lround(255 * fade));
  form.Refresh();
  return fade > 0;
}

bool IsTextFile(const std::string& file) {
  const std::string ext = UpperCaseAscii(std::filesystem::path(file).extension().string());
  return ext == ".TXT" || ext == ".RTF";
}
}  // namespace

// ---- the tree's keys ---------------------------------------------------------------------------

void TSBTree::Dispatch(TMessage& message) {
  if (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN || message.Msg == WM_KEYUP || message.Msg == WM_SYSKEYUP)
    fKeyData = message.LParam;
  TQuickTree::Dispatch(message);
}

void TSBTree::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnBrowserKey && OnBrowserKey(key, shift, fKeyData)) {
    key = 0;
    return;
  }
  TQuickTree::KeyDown(key, shift);
}

void TSBTree::KeyUp(uint16_t& key, TShiftState shift) {
  const bool taken = OnBrowserKeyUp && OnBrowserKeyUp(key, fKeyData);
  TQuickTree::KeyUp(key, shift);
  if (taken) key = 0;
}

bool TSampleListForm::BrowserKey(uint16_t key, TShiftState shift, intptr_t keyData) {
  // The main window sees the tree's keys first and takes a few of them (its transport's Space,
  // the typing keyboard); the rest are the tree's.
  if (OnMainWindowKey && OnMainWindowKey(key, keyData)) return true;
  const bool repeat = (keyData >> 30) & 1;
  const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
  if (key == VK_RETURN && mods == 0) {
    // A held Enter opens the file once.
    if (!repeat) OpenNode(SBTree->FocusedNode(), true);
    return true;
  }
  if ((key == VK_UP || key == VK_DOWN) && mods == ssShift) {
    SendAdjacent(key == VK_UP ? -1 : 1);
    return true;
  }
  // The panes: 1..9 and 0 for "Auto"; Backspace steps back through the pane's views, with
  // Shift forward; Ctrl+Up closes every folder (a frozen pane goes back to its file).
  if (key >= '0' && key <= '9' && mods == 0) {
    if (!repeat) SelectPane(key == '0' ? kBrowserAutoPane : key - '1');
    return true;
  }
  if (key == VK_BACK && (mods == 0 || mods == ssShift)) {
    GoHistory(mods == 0 ? -1 : 1);
    return true;
  }
  if (key == VK_UP && mods == ssCtrl) {
    CollapseStructure();
    return true;
  }
  if (key == 'R' && mods == ssCtrl) {
    if (!repeat) Reread();
    return true;
  }
  // The view options' keys: file extensions shown, unknown file types shown.
  if ((key == 'E' || key == 'U') && mods == ssCtrl) {
    if (!repeat) key == 'E' ? SBShowExtMenuClick(nullptr) : SBShowAllFilesMenuClick(nullptr);
    return true;
  }
  // The search keys: Alt+F strict, Ctrl+F smart, Shift+F smart in the selected folder, F2
  // and F3 the previous and next match.
  if (key == 'F' && mods == ssAlt) StartSearch(nullptr, nullptr, false);
  else if (key == 'F' && mods == ssCtrl) StartSearch(nullptr, nullptr, true);
  else if (key == 'F' && mods == ssShift) SearchInSelectedFolder();
  else if ((key == VK_F2 || key == VK_F3) && mods == 0) Search(key == VK_F2 ? -1 : 1);
  else return false;
  return true;
}

// ---- preview -----------------------------------------------------------------------------------

void TSampleListForm::RequestPreview() {
  fPreviewWanted = true;
  RequestGUIUpdate(TRefresh::BrowserPreview);
}

void TSampleListForm::TreeChange(TObject*, TVirtualNode* node) {
  if (fQuietFocus > 0) return;
  ShowOverflowHint(node);
  const TSBNodeInfo* info = fModel->Info(node);
  // A plugin parameter's row is a tweak target, not something to hear.
  if (!info || info->Kind == kSBKindParam) return;
  RequestPreview();
}

void TSampleListForm::FocusQuietly(TVirtualNode* node) {
  ++fQuietFocus;
  SBTree->SetFocusedNode(node);
  --fQuietFocus;
}

std::string TSampleListForm::PreviewFocused() {
  if (!fPreviewWanted) return std::string();
  fPreviewWanted = false;
  const TSBNodeInfo* info = fModel->Info(SBTree->FocusedNode());
  if (!info) return std::string();
  std::string file = info->PreviewFile;
  if (file.empty()) {
    // Folders, projects, archives and project items play nothing of their own.
    if (info->Kind <= 3) return std::string();
    file = info->Path;
  }
  if (IsTextFile(file)) ShowTextFileHint(file);
  else PlayPreviewFile(file);
  return file;
}

// ---- opening -----------------------------------------------------------------------------------

void TSampleListForm::SendFileToTarget(const std::string& file, bool animate) {
  // A plugin window the user works in takes the file when it can.
  bool pluginWindow = false;
  TCustomWPForm* target = OnTargetForm ? OnTargetForm(pluginWindow) : nullptr;
  if (pluginWindow && target) {
    std::vector<std::string> files{file};
    TPoint at{0, 0};
    int32_t effect = 1;
    if (target->DropFiles(files, at, effect)) {
      if (animate) {
        ++AnimatedOpens;
        const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
        FlyNodeImage(target, {int32_t(std::lround(-6 * scale)), int32_t(std::lround(36 * scale))}, 1);
      }
      return;
    }
  }
  TPublicChannel* channel = GetSelectedChannel(0, 0);
  if (!channel) return;
  channel->LoadFile(file, kSendLoadMode);
  RequestGUIUpdate(TRefresh::ChannelRack);
  if (!animate) return;
  ++AnimatedOpens;
  if (OnFlashChannel) OnFlashChannel(channel);
  TPoint at{};
  if (TControl* button = OnChannelButton ? OnChannelButton(channel, at) : nullptr) FlyNodeImage(button, at, 1);
}

void TSampleListForm::FlyNodeImage(TControl* target, TPoint at, int32_t direction) {
  if (!target || !MenuNode) return;
  TDIB image;
  TPoint hotspot{};
  if (!PaintDragImage(MenuNode, image, hotspot) || image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
  TPoint p = target->ClientToScreen(at);
  p.Y -= image.GetHeight() / 2;
  // Its leading edge lands on the point.
  if (direction > 0) p.X -= image.GetWidth();
  if (TGenericAnimForm* form = CreateGenericAnimAt(p, image, &FlyStep)) form->DriftX = float(direction);
}

bool TSampleListForm::OpenNode(TVirtualNode* node, bool animate) {
  TSBNodeInfo* info = fModel->Info(node);
  if (!info) return false;
  MenuNode = node;
  bool asFile = false;
  const int32_t kind = info->Kind;
  if (kind == 1 || kind == 3) {
    if (OnOpenProject) OnOpenProject(info->Path);
    asFile = true;
  } else if (kind >= 4) {
    SendFileToTarget(info->Path, animate);
    asFile = true;
  } else if (OpenProjectRow(node)) {
    // The current project's rows open what they stand for.
  } else if (IsSBFolderKind(kind)) {
    SBTree->SetExpanded(node, !node->Expanded);
  }
  SBTree->Invalidate();
  return asFile;
}

void TSampleListForm::MakeRowVisible(TVirtualNode* node) { SBTree->ScrollIntoView(node); }

bool TSampleListForm::SendStep(int32_t direction, bool animate) {
  TVirtualNode* focused = SBTree->FocusedNode();
  if (!focused) return false;
  // Inside the current project the siblings take turns.
  for (TVirtualNode* p = focused->Parent; p; p = p->Parent)
    if (p == fModel->ProjectRoot()) {
      TVirtualNode* parent = focused->Parent;
      const int64_t at = int64_t(focused->Index) + direction;
      if (at < 0 || at >= int64_t(parent->ChildCount())) return false;
      TVirtualNode* sibling = parent->Children[size_t(at)].get();
      SBTree->SetFocusedNode(sibling);
      OpenNode(sibling, animate);
      return true;
    }
  if (focused->HasChildren || focused->ChildCount() > 0) SBTree->SetExpanded(focused, true);
  // Sending stays among the files of the open folder: a folder row ends the step.
  for (TVirtualNode* node = focused;;) {
    node = direction > 0 ? SBTree->GetNextVisible(node) : SBTree->GetPreviousVisible(node);
    const TSBNodeInfo* info = fModel->Info(node);
    if (!node || !info || node->HasChildren || node->ChildCount() > 0 || IsSBFolderKind(info->Kind)) return false;
    if (OpenNode(node, animate)) {
      SBTree->SetFocusedNode(node);
      if (SBTree->CanFocus()) SBTree->SetFocus();
      MakeRowVisible(node);
      return true;
    }
  }
}

void TSampleListForm::SendAdjacent(int32_t n) {
  const int32_t steps = std::min(std::abs(n), kMaxSendSteps);
  const int32_t direction = n < 0 ? -1 : 1;
  for (int32_t i = 0; i < steps; ++i)
    if (!SendStep(direction, i == steps - 1)) break;
}

// ---- presses -----------------------------------------------------------------------------------

void TSampleListForm::TreeMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // The extra buttons: the first sends the next file, the second the previous.
  if (button == TMouseButton::mbDecrement || button == TMouseButton::mbIncrement) {
    SendAdjacent(button == TMouseButton::mbDecrement ? 1 : -1);
    return;
  }
  // A press in the tree gives it the keys (Enter, the search keys).
  if (!SBTree->Focused() && SBTree->CanFocus()) SBTree->SetFocus();
  TVirtualNode* node = SBTree->GetNodeAt(x, y);
  ShowOverflowHint(node);
  TSBNodeInfo* info = fModel->Info(node);
  // A left press starts a drag from here; a right press opens its menu beside it.
  if (button == TMouseButton::mbLeft || button == TMouseButton::mbRight) fPressPoint = {x, y};
  fDragArmed = button == TMouseButton::mbLeft;
  if (!info) return;
  // The current project's rows act by their kind.
  if (ProjectRowPress(node, button)) return;
  const bool openModifier = button == TMouseButton::mbMiddle || (button == TMouseButton::mbLeft && (shift & ssCtrl));
  const bool right = button == TMouseButton::mbRight;
  if (info->Kind >= 1) {
    if (right || openModifier) {
      // The press opens or offers a menu: the focus it gives plays nothing.
      fPreviewWanted = false;
      FocusQuietly(node);
      if (openModifier) OpenNode(node, true);
      else OpenItemMenu(node, false);
    } else if (button == TMouseButton::mbLeft && info->Kind > 3) {
      // A press on the focused file plays it again.
      RequestPreview();
    }
    return;
  }
  if (right) {
    if (!IsSBFolderKind(info->Kind)) return;
    SBTree->SetFocusedNode(node);
    OpenItemMenu(node, true);
    return;
  }
  if (button != TMouseButton::mbLeft || openModifier || !IsSBFolderKind(info->Kind)) return;
  // A click opens or closes a folder; what its reading found shows in the hint bar.
  const bool opening = !node->Expanded;
  SBTree->SetExpanded(node, opening);
  if (opening) Hint(fModel->LastMessage());
}

}  // namespace kw
