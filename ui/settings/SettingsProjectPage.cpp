// The Settings dialog's Project page beyond the time division: the pan law, truncated notes
// in clips and the project's data folder, all stored with the project.
#include <filesystem>
#include <string>

#include "audio/SoundProcs.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/UserFolders.h"
#include "engine/Channel.h"
#include "engine/FXTrack.h"
#include "engine/FileLocator.h"
#include "engine/MixerParams.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/FolderDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSheet.h"
#include "platform/MessageBox.h"
#include "song/ProjectSettings.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

// Below the time division's three rows.
constexpr int32_t kProjTop = 10 + 4 * 25, kProjRow = 25, kProjLabelWidth = 150;

// An empty folder stays empty, so "no data folder" does not turn into the root "/". Otherwise
// "/a/b" becomes "/a/b/" and "/a/b/" is returned as it is, which lets a file name be appended
// directly.
std::string ProjFolderWithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

// Only creates and wires the controls. Their values come from ShowProjectExtras, which uses these
// pointers unchecked, so this has to run first.
void TMIDIForm::BuildProjectPage() {
  TVectorSheet* page = Pages[spProject];
  // Rows count from kProjTop (110) in steps of 25: row 0 sits at y = 110, row 2 at y = 160. The 3
  // pixels taken off the height leave a gap between rows.
  auto label = [&](const char* caption, int32_t row) {
    auto* l = new TQuickLabel(this);
    l->SetCaption(caption);
    l->SetParent(page);
    l->SetBounds(10, kProjTop + row * kProjRow, kProjLabelWidth, kProjRow - 3);
    return l;
  };
  label("Panning law", 0);
  PanLawSelect = new TQuickCombo(this);
  PanLawSelect->SetName("PanLawSelect");
  // The order matters: ShowProjectExtras and PanLawSelectChange use the item index as the pan law,
  // 0 for Circular and 1 for Triangular.
  PanLawSelect->Items().Add("Circular");
  PanLawSelect->Items().Add("Triangular");
  PanLawSelect->SetParent(page);
  PanLawSelect->SetBounds(10 + kProjLabelWidth, kProjTop, 120, kProjRow - 3);
  PanLawSelect->OnChange = MakeNotify<&TMIDIForm::PanLawSelectChange>(this);
  TruncateClipNotesBox = new TVectorCheckBox(this);
  TruncateClipNotesBox->SetName("TruncateClipNotesBox");
  TruncateClipNotesBox->SetCaption("Play truncated notes in clips");
  TruncateClipNotesBox->SetParent(page);
  TruncateClipNotesBox->SetBounds(10, kProjTop + kProjRow, 270, kProjRow - 3);
  TruncateClipNotesBox->OnClick = MakeNotify<&TMIDIForm::TruncateClipNotesBoxClick>(this);
  label("Data folder", 2);
  ProjDataPathLabel = new TQuickLabel(this);
  ProjDataPathLabel->SetName("ProjDataPathLabel");
  ProjDataPathLabel->SetParent(page);
  ProjDataPathLabel->SetBounds(10 + kProjLabelWidth, kProjTop + 2 * kProjRow, 500, kProjRow - 3);
  // Each entry holds the address of the form's member, so the loop can store the button it creates
  // there.
  const struct {
    TQuickBtn** Btn;
    const char* Name;
    const char* Caption;
    TNotifyEvent Click;
  } buttons[] = {
      {&ProjDataPathBtn, "ProjDataPathBtn", "Browse...", MakeNotify<&TMIDIForm::ProjDataPathBtnClick>(this)},
      {&ProjDataPathClearBtn, "ProjDataPathClearBtn", "Clear", MakeNotify<&TMIDIForm::ProjDataPathClearBtnClick>(this)},
      {&AutoProjDataPathBtn, "AutoProjDataPathBtn", "Auto", MakeNotify<&TMIDIForm::AutoProjDataPathBtnClick>(this)},
  };
  // The buttons line up with the fields above: x = 160, 260 and 360, each 90 wide with a gap of
  // 10.
  int32_t x = 10 + kProjLabelWidth;
  for (const auto& b : buttons) {
    auto* btn = new TQuickBtn(this);
    btn->SetName(b.Name);
    btn->SetCaption(b.Caption);
    StyleSettingsButton(btn);
    btn->SetParent(page);
    btn->SetBounds(x, kProjTop + 3 * kProjRow, 90, kProjRow - 3);
    btn->OnClick = b.Click;
    *b.Btn = btn;
    x += 100;
  }
}

// Copies the project's values into the controls. A pan law other than 1 shows as Circular.
void TMIDIForm::ShowProjectExtras() {
  PanLawSelect->SetItemIndex(PanLaw == 1 ? 1 : 0);
  TruncateClipNotesBox->SetValue(ProjectSettings.PlayTruncatedNotes ? 1 : 0, false);
  ProjDataPathLabel->SetCaption(ProjectSettings.DataFolder.empty() ? "(none)" : ProjectSettings.DataFolder);
  ProjDataPathClearBtn->SetEnabled(!ProjectSettings.DataFolder.empty());
}

// The law is set before the gains are recalculated, since they are worked out from it. An index
// other than 1, including no selection, counts as 0.
void TMIDIForm::PanLawSelectChange(TObject*) {
  SetPanLaw(PanLawSelect->GetItemIndex() == 1 ? 1 : 0);
  // Every gain that follows the law: the channels' and the mixer tracks'.
  RecalcAllChannels();
  {
    // The inner block ends the lock before the project is marked as modified.
    TMixerLockScope lock;
    for (int32_t t = 0; t < kMixerTrackCount; ++t) UpdateTrackGainMatrix(t);
  }
  MarkProjectModified();
}

void TMIDIForm::TruncateClipNotesBoxClick(TObject*) {
  ProjectSettings.PlayTruncatedNotes = TruncateClipNotesBox->Value() != 0;
  if (PlaylistForm) PlaylistForm->Invalidate();
  MarkProjectModified();
}

// Shared by the Browse, Clear and Auto buttons. The folder is stored as given, so callers add the
// slash, and it is stored first because ShowProjectExtras reads it back for the label and the
// Clear button.
void TMIDIForm::SetProjectDataFolder(const std::string& folder) {
  ProjectSettings.DataFolder = folder;
  ShowProjectExtras();
  MarkProjectModified();
  RequestGUIUpdate(TRefresh::ProjectBranch);
}

void TMIDIForm::ProjDataPathBtnClick(TObject*) {
  TFolderDialog dialog(this);
  dialog.SetTitle("Select a directory");
  dialog.Text = "Select the directory where your project data is to be stored...";
  // Without a data folder the user's projects folder, where Save as starts (the program
  // folder is only read).
  dialog.SetDirectory(ProjectSettings.DataFolder.empty() ? UserProjectsFolder() : ProjectSettings.DataFolder);
  // A cancelled dialog changes nothing.
  if (!dialog.Execute()) return;
  const std::string folder = ProjFolderWithSlash(dialog.Directory());
  SetProjectDataFolder(folder);
  // With an error code, is_directory returns false on failure instead of throwing.
  std::error_code ec;
  // A folder that does not exist is kept, but nothing is saved there.
  if (!MainForm || !std::filesystem::is_directory(folder, ec)) return;
  // Answering No keeps the new data folder and leaves the project's file name alone.
  if (MsgBox("Project data folder set|Would you like to save the current project in this folder?",
             MB_ICONQUESTION | MB_YESNO) != IDYES)
    return;
  // Only the last part of the name is kept: "/old/song.kwp" with the folder "/data/" gives
  // "/data/song.kwp".
  const std::string name = std::filesystem::path(MainForm->ProjectDisplayName).filename().string();
  // The new name has to be in place before the save starts.
  MainForm->SetProjectFileName(folder + name, folder + name);
  MainForm->SaveMenuClick();
}

void TMIDIForm::ProjDataPathClearBtnClick(TObject*) { SetProjectDataFolder(std::string()); }

void TMIDIForm::AutoProjDataPathBtnClick(TObject* sender) {
  const std::string saved = ProjectFilePath;
  const std::string name = std::filesystem::path(saved).filename().string();
  // A project never saved has no folder of its own to take: the user picks one.
  if (saved.empty() || name == "untitled.kwp") {
    ProjDataPathBtnClick(sender);
    return;
  }
  // parent_path drops the trailing slash, so it is added again: "/music/a/song.kwp" gives
  // "/music/a/".
  SetProjectDataFolder(ProjFolderWithSlash(std::filesystem::path(saved).parent_path().string()));
}

}  // namespace kw
