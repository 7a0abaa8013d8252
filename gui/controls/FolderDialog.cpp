/*
 * Lets the user pick a folder from a tree whose levels are listed as they are opened.
 * TFolderDialog::Execute creates a TFolderBrowserForm on the stack, sets it up by the options,
 * fills the tree and runs it modally; fBrowser points at the form just for that time, so the
 * setters work both before and during a run. A selection travels from the tree through
 * FocusChanged to SelectionChanged, which keeps the path in fCurrentPath, and Execute turns that
 * into Directory and DisplayName once OK ends the window. Tree nodes hold an index into the form's
 * fItems, where paths and names are kept.
 */
#include "gui/controls/FolderDialog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ColorTools.h"
#include "core/FileNames.h"
#include "core/MsgForm.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickTree.h"
#include "gui/vcl/Screen.h"
#include "platform/MessageBox.h"
#include "platform/XdgFolders.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// Sizes at 96 dpi.
constexpr int32_t kFolderFormWidth = 340, kFolderFormHeight = 430, kFolderMargin = 10, kFolderRowHeight = 20,
                  kFolderIndent = 16;
constexpr int32_t kNewFolderBtnWidth = 130;
constexpr const char* kComputerNodeName = "Computer";
constexpr const char* kNewFolderName = "New folder";

// The mounted file systems of real devices, beside "/", by mount point.
std::vector<std::string> MountedDrives() {
  std::vector<std::string> out;
  std::ifstream in("/proc/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point;
    fields >> device >> point;
    // A line "/dev/sda1 /media/usb ..." passes, one for "tmpfs" or "proc" does not. "/" is left
    // out because Fill adds it itself.
    if (device.rfind("/dev/", 0) != 0 || point == "/") continue;
    // Blanks in a mount point are written as "\040".
    for (size_t at; (at = point.find("\\040")) != std::string::npos;) point.replace(at, 4, " ");
    std::error_code ec;
    // A device can be mounted twice at one point, so duplicates are dropped. With an error code, a
    // mount point that can't be examined is skipped instead of throwing.
    if (fs::is_directory(point, ec) && std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Four roots have a folder here; the others give an empty path, which Fill takes as "/" unless the
// root is sfoMyComputer.
std::string ShellFolderPath(TShellFolder folder) {
  std::string path;
  switch (folder) {
    case TShellFolder::sfoDesktopDirectory: path = XdgUserDir("DESKTOP"); break;
    case TShellFolder::sfoPersonal: path = XdgUserDir("DOCUMENTS"); break;
    case TShellFolder::sfoTemplates: path = XdgUserDir("TEMPLATES"); break;
    case TShellFolder::sfoAppData: path = XdgConfigHome(); break;
    default: return {};
  }
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec) ? FolderWithoutSlash(path) : std::string();
}

// ---- the window ----

TFolderBrowserForm::TFolderBrowserForm(TComponent* owner) : TCommonDialogForm(owner) {
  SetName("FolderBrowserForm");
  SetCaption(kFolderBrowserCaption);
  Position = TPosition::poScreenCenter;
  SetBounds(Left(), Top(), kFolderFormWidth, kFolderFormHeight);
  const int32_t inner = kFolderFormWidth - 2 * kFolderMargin;
  TextLabel = new TQuickLabel(this);
  TextLabel->SetName("TextLabel");
  TextLabel->SetOptions(loWordWrap | loTransparent);
  TextLabel->SetBounds(kFolderMargin, 34, inner, 34);
  TextLabel->SetParent(this);
  StatusLabel = new TQuickLabel(this);
  StatusLabel->SetName("StatusLabel");
  StatusLabel->SetOptions(loPathEllipsis | loTransparent);
  StatusLabel->SetBounds(kFolderMargin, 70, inner, 18);
  StatusLabel->SetParent(this);
  Tree = new TQuickTree(this);
  Tree->SetName("Tree");
  // Room for the index into fItems that AddFolderNode copies in; the two sizes must agree.
  Tree->NodeDataSize = sizeof(uint32_t);
  Tree->DefaultNodeHeight = kFolderRowHeight;
  Tree->SetBounds(kFolderMargin, 92, inner - 16, 256);
  Tree->SetParent(this);
  Tree->OnInitChildren = MakeEvent<&TFolderBrowserForm::InitChildren>(this);
  Tree->OnBeforeItemPaint = MakeEvent<&TFolderBrowserForm::PaintItem>(this);
  // The row colour has red and blue the other way round from TColor and carries an alpha byte, so
  // the two are swapped and the top byte is masked off.
  Tree->SetColor(TColor(SwapRB(kDialogRowColour) & 0xFFFFFF));
  TreeScroller = new TQuickScroller(this);
  TreeScroller->SetName("TreeScroller");
  TreeScroller->SetBounds(kFolderMargin + inner - 16, 92, 16, 256);
  TreeScroller->SetParent(this);
  Tree->SetLinkedVNumBar(TreeScroller);
  EditBox = new TQuickEdit(this);
  EditBox->SetName("EditBox");
  EditBox->SetOptions(EditBox->Options() | qmSingleLine | qmNoUnfocus);
  EditBox->SetBounds(kFolderMargin, 354, inner, 22);
  EditBox->SetParent(this);
  FirstFocus = Tree;
  // Must come before the New Folder button, which copies the top and height of OkBtn.
  PlaceButtons(kFolderFormWidth, kFolderFormHeight);
  NewFolderBtn = new TQuickBtn(this);
  NewFolderBtn->SetName("NewFolderBtn");
  NewFolderBtn->SetCaption("Make New Folder");
  // With auto-sizing left on, the caption rather than kNewFolderBtnWidth could decide the width.
  NewFolderBtn->SetOptions(NewFolderBtn->Options() & ~tbAutoSize);
  NewFolderBtn->SetBounds(kFolderMargin, OkBtn->Top(), kNewFolderBtnWidth, OkBtn->Height());
  NewFolderBtn->SetVisible(false);
  NewFolderBtn->SetParent(this);
}

TVirtualNode* TFolderBrowserForm::AddFolderNode(TVirtualNode* parent, const std::string& path,
                                                const std::string& name, bool file) {
  TVirtualNode* node = Tree->AddChild(parent);
  // The index is the list's size before the item is appended. Items of deleted nodes stay in
  // fItems until the next Fill, so the indices in other nodes remain valid.
  const uint32_t index = uint32_t(fItems.size());
  std::memcpy(Tree->GetNodeData(node), &index, sizeof index);
  fItems.push_back({path, name});
  // Its subfolders are listed when it is first opened.
  if (!path.empty() && !file) Tree->SetHasChildren(node, true);
  return node;
}

// Tree and items are cleared together, since the indices in old nodes would otherwise point at the
// wrong folders. IncludeFiles has to be set by now, because expanding the top node already lists
// its entries.
void TFolderBrowserForm::Fill(TShellFolder root, const std::string& rootPath) {
  Tree->Clear();
  fItems.clear();
  if (root == TShellFolder::sfoMyComputer) {
    TVirtualNode* computer = AddFolderNode(nullptr, "", kComputerNodeName);
    AddFolderNode(computer, "/", "/");
    for (const std::string& drive : MountedDrives()) AddFolderNode(computer, drive, FolderDisplayName(drive));
    Tree->SetExpanded(computer, true);
    return;
  }
  const std::string top = rootPath.empty() ? "/" : rootPath;
  Tree->SetExpanded(AddFolderNode(nullptr, top, FolderDisplayName(top)), true);
}

// Runs when a node marked by SetHasChildren needs its children. It adds them directly and leaves
// the count parameter alone; folders come before files, and "Computer" returns early because Fill
// has given it its children.
void TFolderBrowserForm::InitChildren(TObject*, TVirtualNode* node, uint32_t&) {
  const std::string folder = NodePath(node);
  if (folder.empty()) return;
  std::vector<std::string> folders, files;
  ListFolderEntries(folder, folders, files);
  for (const std::string& name : folders) AddFolderNode(node, JoinFolderPath(folder, name), name);
  if (IncludeFiles)
    for (const std::string& name : files) AddFolderNode(node, JoinFolderPath(folder, name), name, true);
}

// Marks the node as unlisted and closes and reopens it, so that InitChildren reads the folder
// again. Pointers to nodes below this one are invalid afterwards; the node itself stays.
void TFolderBrowserForm::Refresh(TVirtualNode* node) {
  if (!node || NodePath(node).empty()) return;
  Tree->DeleteChildren(node);
  Tree->SetHasChildren(node, true);
  Tree->SetExpanded(node, false);
  Tree->SetExpanded(node, true);
}

// Empty as well when the node has no data or its index is outside fItems.
std::string TFolderBrowserForm::NodePath(TVirtualNode* node) {
  const auto* index = static_cast<const uint32_t*>(Tree->GetNodeData(node));
  return index && *index < fItems.size() ? fItems[*index].Path : std::string();
}

std::string TFolderBrowserForm::NodeName(TVirtualNode* node) {
  const auto* index = static_cast<const uint32_t*>(Tree->GetNodeData(node));
  return index && *index < fItems.size() ? fItems[*index].Name : std::string();
}

// Walks down from the top level, picking the one node per level that contains the wanted path and
// expanding it so that its children exist. It ends with null once no child contains the path.
TVirtualNode* TFolderBrowserForm::FindFolder(const std::string& path) {
  const std::string want = FolderWithoutSlash(path);
  if (want.empty() || want[0] != '/') return nullptr;
  // Names compare exactly: "/a/Music" never finds "/a/music".
  const auto holds = [&](const std::string& p) {
    // The added slash keeps "/home/an" from claiming "/home/anna". "/" is a case of its own, as
    // "//" would match no ordinary path.
    return !p.empty() && (p == want || p == "/" || want.rfind(p + "/", 0) == 0);
  };
  std::vector<TVirtualNode*> level;
  for (auto& child : Tree->RootNode()->Children) level.push_back(child.get());
  while (!level.empty()) {
    // The computer node stands for what it holds: "/" and the drives.
    std::vector<TVirtualNode*> candidates;
    for (TVirtualNode* n : level) {
      if (!NodePath(n).empty()) {
        candidates.push_back(n);
        continue;
      }
      Tree->SetExpanded(n, true);
      for (auto& c : n->Children) candidates.push_back(c.get());
    }
    // The deepest folder on the way: a drive before "/".
    TVirtualNode* best = nullptr;
    // For "/media/usb/Music" both "/" and "/media/usb" match, and the longer path wins, so the
    // search goes on in the drive's own node.
    for (TVirtualNode* n : candidates)
      if (holds(NodePath(n)) && (!best || NodePath(n).size() > NodePath(best).size())) best = n;
    if (!best) return nullptr;
    if (NodePath(best) == want) return best;
    // Expanding makes InitChildren list the folder; without it Children could still be empty.
    Tree->SetExpanded(best, true);
    level.clear();
    for (auto& c : best->Children) level.push_back(c.get());
  }
  return nullptr;
}

// Paints the whole row, background included, so the focused row's colour replaces the plain one.
void TFolderBrowserForm::PaintItem(TObject*, TCanvas* canvas, TVirtualNode* node, const TRect& rect, bool&) {
  TDIB* dib = static_cast<TQuickControlCanvasEx*>(canvas)->DIB;
  if (!dib) return;
  const bool focused = node == Tree->FocusedNode();
  dib->FillRect(rect, focused ? 0xFF3A5A80u : kDialogRowColour, 256);
  const int32_t level = Tree->GetNodeLevel(node);
  // The text is indented by level: a node at level 2 starts 4 + 2 * 16 = 36 pixels from the row's
  // left edge.
  TRectD r{double(rect.Left + 4 + level * kFolderIndent), double(rect.Top), double(rect.Right), double(rect.Bottom)};
  TQuickFont& font = Tree->QuickFont();
  dib->DrawTextF(font, NodeName(node), r, 0x8000 | 0x18 | 0x40, font.GetARGBColor(), 256);
}

// ---- the dialog ----

TFolderDialog::TFolderDialog(TComponent* owner) : TCommonDialog(owner) {}

// Before Execute this just stores the starting folder; while the browser runs it also moves the
// selection and shows the path, even if the tree has no such folder.
void TFolderDialog::SetDirectory(const std::string& path) {
  fDirectory = path;
  if (!fBrowser) return;
  SelectPath(path);
  SetStatusText(path);
}

void TFolderDialog::SetTitle(const std::string& text) {
  fTitle = text;
  if (fBrowser && !text.empty()) fBrowser->SetCaption(text);
}

void TFolderDialog::SetStatusText(const std::string& text) {
  fStatusText = text;
  if (fBrowser) fBrowser->StatusLabel->SetCaption(text);
}

void TFolderDialog::EnableOK(bool on) {
  if (fBrowser) fBrowser->OkBtn->SetEnabled(on);
}

// Leaves the selection as it was when the folder isn't in the tree. FindFolder comes first because
// it expands the ancestors, which gives the node a row to measure and scroll to. Focusing the node
// then leads to FocusChanged, as a click does.
void TFolderDialog::SelectPath(const std::string& path) {
  if (!fBrowser) return;
  TVirtualNode* node = fBrowser->FindFolder(path);
  if (!node) return;
  TQuickTree* tree = fBrowser->Tree;
  // The preselected folder is shown: scrolled to the top when it is out of sight.
  const TRect r = tree->GetDisplayRect(node, false);
  if (r.Top < 0 || r.Bottom > tree->ClientHeight()) tree->SetTopNode(node);
  tree->SetFocusedNode(node);
}

void TFolderDialog::FocusChanged(TObject*, TVirtualNode* node) {
  if (!fBrowser) return;
  const std::string path = node ? fBrowser->NodePath(node) : std::string();
  // The edit takes the node's name before SelectionChanged runs, so an OnChange handler finds both
  // in step. OkPressed later compares with this name to tell whether something was typed.
  if (Has(bfEditBox)) fBrowser->EditBox->SetText(node ? fBrowser->NodeName(node) : std::string());
  SelectionChanged(path);
}

// A node without a path disables OK under bfFileSysDirsOnly and leaves fCurrentPath at the folder
// selected before. The New Folder button also goes off for a listed file, as nothing can be made
// in it.
void TFolderDialog::SelectionChanged(const std::string& path) {
  if (Has(bfFileSysDirsOnly)) EnableOK(!path.empty());
  std::error_code ec;
  if (fBrowser) fBrowser->NewFolderBtn->SetEnabled(!path.empty() && fs::is_directory(path, ec));
  if (!path.empty()) {
    if (Has(bfShowPathInStatusArea)) SetStatusText(path);
    // Status line and path are set before OnChange, so a handler can read CurrentPath and put its
    // own status text over the default.
    fCurrentPath = path;
    if (OnChange) OnChange(this);
  } else if (Has(bfFileSysDirsOnly) || Has(bfShowPathInStatusArea)) {
    SetStatusText("");
  }
}

void TFolderDialog::OkPressed(TObject*) {
  // A name typed into the edit chooses that folder (beside the selection, or a whole path)
  // when it exists.
  if (Has(bfEditBox)) {
    TVirtualNode* node = fBrowser->Tree->FocusedNode();
    const std::string typed = fBrowser->EditBox->Text();
    // Text equal to the selected node's name counts as untouched: with "Music" selected, "Music"
    // means that folder and not a "Music" inside it.
    if (!typed.empty() && (!node || typed != fBrowser->NodeName(node))) {
      const std::string selected = node ? fBrowser->NodePath(node) : std::string();
      // With "/data" selected, "Songs" becomes "/data/Songs", while "/tmp" is taken as it stands.
      // A relative name without a selected folder gives an empty candidate, which counts as not
      // found.
      const std::string candidate =
          typed[0] == '/' ? typed : selected.empty() ? std::string() : JoinFolderPath(selected, typed);
      std::error_code ec;
      const bool found = !candidate.empty() && (fs::is_directory(candidate, ec) ||
                                                (Has(bfBrowseIncludeFiles) && fs::exists(candidate, ec)));
      // ModalResult stays unset, so the window remains open for another try.
      if (!found) return;
      fCurrentPath = FolderWithoutSlash(candidate);
      fBrowser->ModalResult = mrOk;
      return;
    }
  }
  fBrowser->ModalResult = mrOk;
}

void TFolderDialog::NewFolderClick(TObject*) {
  TVirtualNode* node = fBrowser ? fBrowser->Tree->FocusedNode() : nullptr;
  const std::string parent = node ? fBrowser->NodePath(node) : std::string();
  std::error_code ec;
  if (parent.empty() || !fs::is_directory(parent, ec)) return;
  // "New folder", then "New folder (2)" and on, so no folder there is taken over.
  std::string made;
  for (int32_t n = 1; n < 1000 && made.empty(); ++n) {
    const std::string path =
        JoinFolderPath(parent, n == 1 ? std::string(kNewFolderName) : kNewFolderName + std::string(" (") +
                                                                          std::to_string(n) + ")");
    if (fs::exists(path, ec)) continue;
    // Any failure other than a taken name ends the loop, since the next number would most likely
    // fail too; made stays empty and the message below is shown.
    if (!fs::create_directory(path, ec) || ec) break;
    made = path;
  }
  if (made.empty()) {
    MsgBox(fBrowser->Caption() + "|The folder could not be made in\r" + parent, MB_ICONEXCLAMATION);
    return;
  }
  // The parent is listed again first; SelectPath could not find the new folder among the old
  // nodes.
  fBrowser->Refresh(node);
  SelectPath(made);
}

void TFolderDialog::PositionWindow() {
  if (!fBrowser) return;
  const int32_t w = fBrowser->Width(), h = fBrowser->Height();
  TWinControl* owner = OwnerControl();
  int32_t x = 0, y = 0;
  // Centred across the owner and a quarter of its height down: for an owner at (100, 100) of 800 x
  // 600 and a window 340 wide, x = 100 + 230 = 330 and y = 100 + 150 = 250. The owner's bounds are
  // relative to its parent, hence the conversion to screen coordinates.
  if (Has(bfParentCenter) && owner) {
    const TRect o = owner->BoundsRect();
    const TPoint at = owner->Parent() ? owner->Parent()->ClientToScreen({o.Left, o.Top}) : TPoint{o.Left, o.Top};
    x = at.X + (o.Width() - w) / 2;
    y = at.Y + o.Height() / 4;
  } else if (Has(bfScreenCenter)) {
    TMonitor* m = owner && owner->HandleAllocated() ? Screen->MonitorFromWindow(owner->Handle()) : nullptr;
    if (!m) m = Screen->PrimaryMonitor();
    if (m) {
      // A third of the spare height goes above the window, so it sits a little over the middle.
      x = m->Left() + (m->Width() - w) / 2;
      y = m->Top() + (m->Height() - h) / 3;
    }
  } else if (owner && owner->HandleAllocated()) {
    const TPoint at = owner->ClientToScreen({0, 0});
    x = at.X;
    y = at.Y;
  }
  fBrowser->SetBounds(x, y, w, h);
}

bool TFolderDialog::Execute() {
  fCurrentPath.clear();
  // Without an owner control the chosen root is ignored and the tree starts at "/".
  const TShellFolder root = OwnerControl() ? fRootFolder : TShellFolder::sfoDesktopExpanded;
  TFolderBrowserForm form(nullptr);
  fBrowser = &form;
  fForm = &form;
  form.TextLabel->SetCaption(Text);
  form.StatusLabel->SetVisible(Has(bfStatusText));
  form.EditBox->SetVisible(Has(bfEditBox));
  form.NewFolderBtn->SetVisible(Has(bfNewFolderButton));
  form.NewFolderBtn->OnClick = MakeNotify<&TFolderDialog::NewFolderClick>(this);
  form.NewFolderBtn->SetEnabled(false);
  form.IncludeFiles = Has(bfBrowseIncludeFiles);
  form.Fill(root, ShellFolderPath(root));
  // Connected after Fill, so building the tree is not reported as a selection.
  form.Tree->OnFocusChanged = MakeEvent<&TFolderDialog::FocusChanged>(this);
  form.OnOk = MakeNotify<&TFolderDialog::OkPressed>(this);
  if (Has(bfFileSysDirsOnly)) EnableOK(false);
  // The browser is set up (placed, preselected, titled, announced) only for a preselection.
  if (!fDirectory.empty()) {
    PositionWindow();
    // The form starts as poScreenCenter, which would override the place just set when it is shown.
    form.Position = TPosition::poDesigned;
    SelectPath(fDirectory);
    // SelectPath may already have replaced fStatusText by the path; if not, the caller's own text
    // appears here.
    SetStatusText(fStatusText);
    if (!fTitle.empty()) form.SetCaption(fTitle);
    DoShow();
  }
  bool accepted = false;
  // An exception from the modal loop counts as Cancel, so the pointers to the local form are still
  // reset below.
  try {
    accepted = form.ShowModal() == mrOk;
  } catch (...) {
    accepted = false;
  }
  // Cleared first, so after Cancel Directory is empty and the starting folder has to be set again
  // for the next run.
  fDirectory.clear();
  DisplayName.clear();
  if (accepted && !fCurrentPath.empty()) {
    fDirectory = fCurrentPath;
    DisplayName = FolderDisplayName(fCurrentPath);
  }
  fBrowser = nullptr;
  fForm = nullptr;
  fCurrentPath.clear();
  return !fDirectory.empty();
}

}  // namespace kw
