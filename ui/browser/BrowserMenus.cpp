// The browser's item and folder menus: what a right press on a row offers, shown by the row's
// kind and file type, and the commands behind the items.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/AllTools.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "engine/ChannelLoad.h"
#include "engine/DSPPlugin.h"
#include "engine/ExPlugin.h"
#include "engine/PluginDatabase.h"
#include "engine/PreviewChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickTree.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Trash.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/ExternalTools.h"

namespace kw {

namespace {

// The tag is the item's only parameter: handlers shared by several items read it back from their
// sender, and the folder menu compares it with the row's kind.
TMenuItem* AddMenuItem(TMenuItem* parent, const char* name, const std::string& caption, int32_t tag,
                       const TNotifyEvent& onClick) {
  TMenuItem* item = AddQuickMenuItem(parent, -1, caption, onClick);
  item->SetName(name);
  item->Tag = tag;
  return item;
}

std::string FileTitle(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

// The extension is compared in upper case, so kick.Wav gives 0. The result -1 means no sample
// type, and ItemMenuPopup then hides the sampler, granulizer and chopper items. A code added here
// must also be weighed in IsEditableAudioType.
int32_t SampleTypeOfFile(const std::string& fileName) {
  const std::string ext = UpperCaseAscii(std::filesystem::path(fileName).extension().string());
  if (ext == ".WAV") return 0;
  if (ext == ".XI") return 1;
  if (ext == ".SYN") return 2;
  if (ext == ".DS") return 3;
  if (ext == ".SPEECH") return 4;
  if (ext == ".RX2" || ext == ".REX" || ext == ".RCY") return 5;
  if (ext == ".MP3") return 6;
  if (ext == ".AIF" || ext == ".AIFF" || ext == ".SND") return 7;
  if (ext == ".OGG") return 8;
  if (ext == ".WV") return 9;
  return -1;
}

// Codes 1 to 4 (.XI, .SYN, .DS and .SPEECH) are sample types but not editable audio. This also
// decides whether the external tools are listed.
bool IsEditableAudioType(int32_t code) { return code == 0 || (code >= 5 && code <= 9); }

// The word EFFECT anywhere in the file's folder path, in any case, picks Effects; everything else
// goes to Generators. So /packs/Effects/Echo.tst ends as Effects/Echo.tst below the database
// folder. That folder is joined without a separator, so it has to end in a slash. An empty result
// means there is no database folder.
std::string PluginDatabaseTarget(const std::string& file) {
  const std::string folder = UpperCaseAscii(std::filesystem::path(file).parent_path().string());
  const char* kind = folder.find("EFFECT") != std::string::npos ? "Effects" : "Generators";
  const std::string database = PluginDatabaseFolder();
  return database.empty() ? std::string() : database + kind + "/" + std::filesystem::path(file).filename().string();
}

// Builds both menus once with all their items; the two OnPopup handlers later only show, hide and
// check them, apart from the external tools, which are added anew at each opening.
void TSampleListForm::MakeMenus() {
  ItemMenu = new TQuickPopupMenu(this);
  ItemMenu->SetName("ItemMenu");
  ItemMenu->OnPopup = MakeNotify<&TSampleListForm::ItemMenuPopup>(this);
  TMenuItem* items = ItemMenu->Items();
  const TNotifyEvent send = MakeNotify<&TSampleListForm::SBSendMenuClick>(this);
  const TNotifyEvent newChannel = MakeNotify<&TSampleListForm::SBONewMenuClick>(this);
  const TNotifyEvent edit = MakeNotify<&TSampleListForm::SBItemEditMenuClick>(this);
  SBOpenMenu = AddMenuItem(items, "SBOpenMenu", "&Open", 0, send);
  SBSendMenu = AddMenuItem(items, "SBSendMenu", "&Send to selected channel or focused plugin", 0, send);
  SBONewMenu = AddMenuItem(items, "SBONewMenu", "&Open in new channel", 0, newChannel);
  SBAddToPDBMenu = AddMenuItem(items, "SBAddToPDBMenu", "Add to plugin database (flag as favorite)", 0,
                               MakeNotify<&TSampleListForm::SBAddToPDBMenuClick>(this));
  SBEditMenu = AddMenuItem(items, "SBEditMenu", "&Edit in audio editor", 0, edit);
  SBEditPitchMenu = AddMenuItem(items, "SBEditPitchMenu", "Edit in pitch corrector", 1, edit);
  // Shares tag 0 with "Open in new channel", so both items run the same branch of SBONewMenuClick.
  SBONewSamplerMenu = AddMenuItem(items, "SBONewSamplerMenu", "Open in new sampler channel", 0, newChannel);
  // The tags of the next three items index kPresets in SBONewMenuClick: 1 slicer, 2 granulizer, 3
  // chopper. They do not follow the menu order.
  SBONewGranMenu = AddMenuItem(items, "SBONewGranMenu", "Open in new Tarlo Granulizer channel", 2, newChannel);
  SBONewSlicerMenu = AddMenuItem(items, "SBONewSlicerMenu", "Open in new Tarlo Slicer channel", 1, newChannel);
  SBONewChopperMenu = AddMenuItem(items, "SBONewChopperMenu", "Open in new Tarlo Chopper channel", 3, newChannel);
  // The desktop has no shell menu of a file: the item stays hidden.
  SBShellMenu_File = AddMenuItem(items, "SBShellMenu_File", "&Windows shell menu", 0, TNotifyEvent());
  SBDeleteMenu_File = AddMenuItem(items, "SBDeleteMenu_File", "Delete file...", 0,
                                  MakeNotify<&TSampleListForm::SBDeleteMenu_FileClick>(this));
  // Must stay the last item made here: ItemMenuPopup deletes everything behind it before listing
  // the tools again, and would delete a fixed item placed after it too.
  SBToolsHeading = AddMenuItem(items, "SBToolsHeading", "-External tools", 0, TNotifyEvent());

  FolderMenu = new TQuickPopupMenu(this);
  FolderMenu->SetName("FolderMenu");
  FolderMenu->OnPopup = MakeNotify<&TSampleListForm::FolderMenuPopup>(this);
  TMenuItem* folder = FolderMenu->Items();
  FolderExpandMenu = AddMenuItem(folder, "FolderExpandMenu", "&Expand all", 0,
                                 MakeNotify<&TSampleListForm::FolderExpandMenuClick>(this));
  FolderCollapseMenu = AddMenuItem(folder, "FolderCollapseMenu", "&Collapse all", 0,
                                   MakeNotify<&TSampleListForm::FolderCollapseMenuClick>(this));
  FolderSearchMenu = AddMenuItem(folder, "SBSearchInMenu", "Smart &find in this folder...", 0,
                                 MakeNotify<&TSampleListForm::SBSearchInMenuClick>(this));
  AddMenuItem(folder, "FolderSystemHeading", "-System", 0, TNotifyEvent());
  SBShellMenu_Folder = AddMenuItem(folder, "SBShellMenu_Folder", "&Windows shell menu", kSBKindFolder, TNotifyEvent());
  SBOpenMenu_Folder = AddMenuItem(folder, "SBOpenMenu_Open", "&Open", kSBKindFolder,
                                  MakeNotify<&TSampleListForm::SBOpenMenu_OpenClick>(this));
  SBOpenMenu_Folder->Hint = "|Open folder in Windows explorer";
  HBClearMenu = AddMenuItem(folder, "HBClearMenu", "Clear", kSBKindRecent,
                            MakeNotify<&TSampleListForm::HBClearMenuClick>(this));
  // The current project's rows: each item belongs to the row kind in its tag.
  PBShowEmptyMenu = AddMenuItem(folder, "PBShowEmptyMenu", "Show &empty patterns", kSBKindPatterns,
                                MakeNotify<&TSampleListForm::PBOptionMenuClick>(this));
  PBAutomationOnlyMenu = AddMenuItem(folder, "PBAutomationOnlyMenu", "&Show automation only", kSBKindPatterns,
                                     MakeNotify<&TSampleListForm::PBOptionMenuClick>(this));
  PBResetHistoryMenu = AddMenuItem(folder, "PBResetHistoryMenu", "&Reset history", kSBKindHistory,
                                   MakeNotify<&TSampleListForm::PBResetHistoryMenuClick>(this));
  PBViewEditorMenu = AddMenuItem(folder, "PBViewEditorMenu", "&View editor", kSBKindPlugin,
                                 MakeNotify<&TSampleListForm::PBViewEditorMenuClick>(this));
}

// Fits the menu to the row OpenItemMenu stored in MenuNode. The row's kind chooses between opening
// and sending, while the file's extension chooses the audio, sampler and database items.
void TSampleListForm::ItemMenuPopup(TObject*) {
  const TSBNodeInfo* info = fModel->Info(MenuNode);
  if (!info) return;
  const int32_t kind = info->Kind;
  const std::string ext = UpperCaseAscii(std::filesystem::path(info->Path).extension().string());
  const int32_t code = SampleTypeOfFile(info->Path);
  // Kinds 1 and 3 get the single Open item in place of the send and new channel items; kind 2 is
  // treated like an ordinary file here.
  const bool project = kind == 1 || kind == 3;
  SBOpenMenu->SetVisible(project);
  SBSendMenu->SetVisible(!project);
  SBONewMenu->SetVisible(!project);
  SBAddToPDBMenu->SetVisible(ext == ".TST");
  SBEditMenu->SetVisible(IsEditableAudioType(code));
  SBEditPitchMenu->SetVisible(IsEditableAudioType(code));
  SBONewSamplerMenu->SetVisible(code >= 0);
  SBONewGranMenu->SetVisible(code >= 0);
  SBONewChopperMenu->SetVisible(code >= 0);
  SBONewSlicerMenu->SetVisible(false);
  SBShellMenu_File->SetVisible(false);
  SBDeleteMenu_File->SetVisible(true);
  // The tools that take a file follow their heading, rebuilt at each opening.
  TMenuItem* items = ItemMenu->Items();
  while (items->Count() > SBToolsHeading->MenuIndex() + 1) delete items->Items(items->Count() - 1);
  bool anyTool = false;
  // Tools are offered for editable audio only, and of those just the ones that take a file and
  // have a program set.
  if (IsEditableAudioType(code))
    for (int32_t n = 0; n < kToolCount; ++n)
      if ((ExternalTools[n].Params & kToolWithFile) && !ExternalTools[n].FileName.empty()) {
        // The tag keeps the tool's index in ExternalTools, not its place in the menu, because
        // skipped tools leave gaps. With tools 0 and 3 listed, the second item carries 3.
        AddMenuItem(items, "", ExternalTools[n].Name, n, MakeNotify<&TSampleListForm::ToolMenuClick>(this));
        anyTool = true;
      }
  SBToolsHeading->SetVisible(anyTool);
}

// Expand, collapse and find are not touched here, so they stay available for each kind of folder
// row.
void TSampleListForm::FolderMenuPopup(TObject*) {
  const TSBNodeInfo* info = fModel->Info(MenuNode);
  if (!info) return;
  // Every item from the system heading on belongs to one kind of folder row.
  SBShellMenu_Folder->SetVisible(false);
  // An item shows when its tag equals the row's kind: a patterns row gets the two pattern options
  // and loses the other four. A new item of this sort needs its kind as tag and a place in this
  // list.
  for (TMenuItem* item : {SBOpenMenu_Folder, HBClearMenu, PBShowEmptyMenu, PBAutomationOnlyMenu, PBResetHistoryMenu, PBViewEditorMenu})
    item->SetVisible(item->Tag == info->Kind);
  PBShowEmptyMenu->SetChecked(ShowEmptyPatterns);
  PBAutomationOnlyMenu->SetChecked(ShowAutomationOnly);
  // The editor's check mark is read from the plugin at each opening, as the window can be opened
  // or closed by other means.
  if (info->Kind == kSBKindPlugin)
    if (TDSPPlugin* holder = PluginHolderFromID(info->ID)) PBViewEditorMenu->SetChecked(holder->EditorVisible());
}

// RecentFiles has to return the live list by reference, or only a copy would be emptied.
void TSampleListForm::HBClearMenuClick(TObject*) {
  RecentFiles().clear();
  RefreshRecentFiles();
}

// MenuNode must be set before Popup, because the popup handlers and the folder commands read it.
// The menu opens slightly right of the press and at the row's middle: at scale 1.5, a press at x
// 100 on a row from 40 to 60 gives 112, 50 in the tree's coordinates.
void TSampleListForm::OpenItemMenu(TVirtualNode* node, bool folder) {
  MenuNode = node;
  const TRect r = SBTree->GetDisplayRect(node);
  const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
  MenuPoint = SBTree->ClientToScreen({fPressPoint.X + int32_t(8 * scale), (r.Top + r.Bottom) / 2});
  (folder ? FolderMenu : ItemMenu)->Popup(MenuPoint.X, MenuPoint.Y);
}

// Item commands work on the row focused at the moment of the click and overwrite the MenuNode
// stored by OpenItemMenu. Folder commands skip this and keep the pressed row. Callers must check
// for null before using the result.
TSBNodeInfo* TSampleListForm::TakeMenuNode() {
  MenuNode = SBTree->FocusedNode();
  return fModel->Info(MenuNode);
}

// Serves both Open and Send; OpenNode gets the same arguments for either.
void TSampleListForm::SBSendMenuClick(TObject*) {
  if (TakeMenuNode()) OpenNode(MenuNode, true);
}

void TSampleListForm::SBONewMenuClick(TObject* sender) {
  const TSBNodeInfo* info = TakeMenuNode();
  if (!info) return;
  // A call without a sender counts as tag 0. Otherwise the sender must be a menu item, as the cast
  // is not checked.
  const int32_t tag = sender ? static_cast<TMenuItem*>(sender)->Tag : 0;
  if (tag == 0) {
    // A plain sampler channel: the main window's new channel for a file.
    if (OnOpenInNewChannel) OnOpenInNewChannel(info->Path);
    return;
  }
  // The slicing and granular instruments are plugins of their own, not installed here: their
  // channel presets are missing, and nothing pretends to have made one.
  static const char* const kPresets[] = {"SamplerTrack.tst", "SlicerTrack.tst", "GranulizerTrack.tst",
                                         "ChopperTrack.tst"};
  // The clamp keeps an unexpected tag inside the four names. Tag 2, for example, reports
  // GranulizerTrack.tst.
  MsgBox("Error||" + std::string(kPresets[std::clamp(tag, 0, 3)]) + "|\rwas not found in Data/System/.", MB_ICONHAND,
         SetMsgTextHighlighted);
}

void TSampleListForm::SBItemEditMenuClick(TObject* sender) {
  const TSBNodeInfo* info = TakeMenuNode();
  if (!info) return;
  // The pitch corrector is a plugin of its own that is not installed here: its holder reports
  // it missing.
  if (sender && static_cast<TMenuItem*>(sender)->Tag == 1) OpenInPitchCorrector(false, info->Path, -1);
  else OpenInEditorPlugin(false, info->Path, -1, "Sondrel", "AudioEditorTrack.tst");
}

void TSampleListForm::SBAddToPDBMenuClick(TObject*) {
  const TSBNodeInfo* info = TakeMenuNode();
  // The type is tested again although the popup hides the item for other files, since the focused
  // row decides here and not the row the popup looked at.
  if (!info || UpperCaseAscii(std::filesystem::path(info->Path).extension().string()) != ".TST") return;
  const std::string target = PluginDatabaseTarget(info->Path);
  if (target.empty()) return;
  // The target's parent folder is Effects or Generators, so the question names the database the
  // file will really go to.
  const std::string word = std::filesystem::path(target).parent_path().filename().string();
  // Has to be set before the MsgBox call below, which passes MSG_DONTSHOW.
  DontShowIdent = "SBAddToPDB";
  const int32_t answer = MsgBox(
      "Warning|This is a quick way to add a plugin to the database, however doing it from the plugin's own window "
      "instead allows you to:\r\r|Verify that it is working.|\r|Categorize it.|\r|Save a thumbnail along with it.|\r|"
      "Save your favorite preset along with it.|\r\r\rWould you like to send |" +
          FileTitle(info->Path) + "| to the root of the " + LowerCaseAscii(word) + " database anyway?",
      MB_ICONEXCLAMATION | MB_YESNO | MSG_DONTSHOW, SetMsgTextHighlighted);
  // IDYES and 512 both go on to the copy; any other answer leaves the database as it was.
  if (answer != IDYES && answer != 512) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  // Replaces a file of the same name in the database. The call also overwrites ec, so a folder
  // that could not be made shows up as a failed copy, and one message covers both.
  std::filesystem::copy_file(info->Path, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) MsgBox("Error||" + info->Path + "|\rcould not be copied.", MB_ICONHAND, SetMsgTextHighlighted);
  Reread();
}

void TSampleListForm::SBDeleteMenu_FileClick(TObject*) {
  TSBNodeInfo* info = TakeMenuNode();
  // The focused row may be a folder, which this command must never send to the trash.
  if (!info || IsSBFolderKind(info->Kind)) return;
  // A copy of the path, so the messages and the trash call do not depend on the row's data.
  const std::string file = info->Path;
  if (MsgBox("Confirm||" + std::filesystem::path(file).filename().string() + "|\ris about to be deleted.",
             MB_OKCANCEL | MB_ICONEXCLAMATION, SetMsgTextHighlighted) != IDOK)
    return;
  // Focusing a file previews it, so the preview channel is reset before the file is moved.
  ResetPreviewChannel();
  // Only the trash takes it: a file the trash refuses stays where it is.
  if (!RecycleFile(file)) {
    MsgBox("Error||" + file + "|\rcould not be moved to the trash.", MB_ICONHAND, SetMsgTextHighlighted);
    return;
  }
  // Reached only once the trash took the file, so a refused file keeps its row. One row is removed
  // without rereading the tree.
  SBTree->DeleteNode(MenuNode);
}

// Acts on the pressed row from MenuNode, not on the focused one, and only for real folders on
// disk, not for recent files or project rows.
void TSampleListForm::SBOpenMenu_OpenClick(TObject*) {
  const TSBNodeInfo* info = fModel->Info(MenuNode);
  if (!info || info->Kind != kSBKindFolder) return;
  // The desktop's file manager shows the folder; the path is one argument, never a command line.
  RunProcess({"xdg-open", info->Path}, false);
}

// The tag is the tool's index that ItemMenuPopup stored when it listed the tools.
void TSampleListForm::ToolMenuClick(TObject* sender) {
  const TSBNodeInfo* info = TakeMenuNode();
  if (info && sender) LaunchExternalTool(static_cast<TMenuItem*>(sender)->Tag, info->Path);
}

// Works from the parent down. When expanding, the children are read only after EnterFolder, so
// rows it adds are walked too; where it returns false, the branch is neither opened nor walked.
void TSampleListForm::ExpandAll(TVirtualNode* node, bool expand) {
  if (!node) return;
  if (expand) {
    // A folder link back to one of its own parents is not entered: the expansion ends.
    if (!EnterFolder(node)) return;
    SBTree->SetExpanded(node, true);
  } else if (node->Expanded) {
    SBTree->SetExpanded(node, false);
  }
  // Collapsing also walks below rows that are already closed, so nested folders do not reappear
  // open later. The calls for the children must not add or remove rows in this node's own list
  // while the loop runs over it.
  for (auto& child : node->Children) ExpandAll(child.get(), expand);
}

// BeginUpdate and EndUpdate must stay paired around the walk, which can change a great many rows.
// A null MenuNode makes ExpandAll return at once.
void TSampleListForm::FolderExpandMenuClick(TObject*) {
  SBTree->BeginUpdate();
  ExpandAll(MenuNode, true);
  SBTree->EndUpdate();
}

// The pressed folder itself is closed along with everything below it.
void TSampleListForm::FolderCollapseMenuClick(TObject*) {
  SBTree->BeginUpdate();
  ExpandAll(MenuNode, false);
  SBTree->EndUpdate();
}

void TSampleListForm::SBSearchInMenuClick(TObject*) {
  // The pressed row is handed over as the place to search; without one, no search starts.
  if (MenuNode) StartSearch(nullptr, MenuNode, true);
}

}  // namespace kw
