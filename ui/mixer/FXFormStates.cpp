// The mixer window's track state files: "&Save mixer track state as..." and "&Open mixer track
// state..." in the window menu, and ".tst" files dropped on the window (on an effect slot into
// that slot, elsewhere into the strip's track); the save item dragged out of the menu as a file,
// and the shortcuts that load the audio editor plugin. engine/MixerTrackStates reads and writes
// the files.
#include <filesystem>
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "core/ExclusiveFile.h"
#include "core/FileNames.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/UserFolders.h"
#include "core/UserQuestions.h"
#include "engine/ChannelLoad.h"
#include "engine/HolderPresets.h"
#include "engine/MixerSelection.h"
#include "engine/MixerTrackStates.h"
#include "engine/PluginHostHooks.h"
#include "gui/base/DroppedFiles.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Menus.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/ProjectFile.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"

namespace kw {

namespace {

constexpr const char* kStateFilter = "Tarlomix state file (*.tst)|*.tst";

}  // namespace

void TFXForm::CreateStateMenu(TMenuItem* parent) {
  auto add = [&](const char* name, const char* caption, TNotifyEvent click) {
    TQuickMenuItem* i = AddQuickMenuItem(parent, -1, caption, click);
    i->SetName(name);
    return i;
  };
  add("StateSepMenu", "-", TNotifyEvent());
  TQuickMenuItem* save =
      add("SaveStateMenu", "&Save mixer track state as...", MakeNotify<&TFXForm::SaveStateMenuClick>(this));
  save->Hint = "|Save current mixer track as a preset";
  // The item may be dragged out of the menu as a file.
  save->Flags |= qmfDraggable;
  add("OpenStateMenu", "&Open mixer track state...", MakeNotify<&TFXForm::OpenStateMenuClick>(this))->Tag = 1;
  add("BrowseStatesMenu", "Browse states", MakeNotify<&TFXForm::BrowseStatesMenuClick>(this));
  add("OpenAudioEditorMenu", "Open audio editor", MakeNotify<&TFXForm::OpenEditorPluginMenuClick>(this))->Tag = 0;
  add("OpenAudioLoggerMenu", "Open audio logger", MakeNotify<&TFXForm::OpenEditorPluginMenuClick>(this))->Tag = 1;
}

void TFXForm::OpenEditorPluginMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const bool logger = item && item->Tag == 1;
  // Found where it is already loaded, else loaded into the current track's first free slot;
  // the audio editor's own state opens the program's audio editor window where it can.
  OpenInEditorPlugin(true, std::string(), SelectedTrack, "Sondrel",
                     logger ? "AudioLoggerTrack.tst" : "AudioEditorTrack.tst");
  UpdateAllSlotControls();
  InvalidateStrip(SelectedTrack);
}

std::string TFXForm::StateDragFileName(int32_t track) {
  std::string name = MakeValidFileName(GetMixerTrackName(track));
  if (name.empty() || name == "Forbidden filename") name = MakeValidFileName(GetMixerTrackName(track, true));
  return MakeUniqueFileName(GetStateSavePath("Data/Patches/Sliced beats/") + name + ".tst");
}

// The save item dragged out of the menu: written where it drops, nothing elsewhere.
bool TFXForm::DragStateOut() {
  const int32_t track = SelectedTrack;
  return DragNewFileOut(*EffectsMenu, StateDragFileName(track), [track](const std::string& file) {
           return SaveMixerTrackState(track, file) == kKwPDone;
         }) != kDropEffectNone;
}

std::string MixerStatesFolder() { return UserDataFolder() + "Data/Patches/Mixer presets/"; }

void TFXForm::BrowseStatesMenuClick(TObject*) {
  // The browser selects the folder (nothing happens while no browser window fills the hook).
  PluginHostHooks().BrowseToFile(MixerStatesFolder());
}

void TFXForm::Activate() {
  TKwBaseVectorForm::Activate();
  OfferStatesFolder();
}

void TFXForm::OfferStatesFolder() {
  // A browser that follows the focused window shows the states the mixer works with; posted, so
  // the browser's tree is not rebuilt in the middle of the activation.
  if (Visible() && !GUIUpdatesSuspended && ModelHooks().BrowserFollowsFocus())
    PostMessage(Handle(), kMixerBrowseStates, 0, 0);
}

void TFXForm::SaveStateMenuClick(TObject*) {
  if (EffectsMenu->Dragging()) {
    DragStateOut();
    return;
  }
  std::string file = LastMixerStateFile;
  int32_t filter = 1;
  if (!FileDialog(true, "Save mixer track state", kStateFilter, filter, file)) return;
  LastMixerStateFile = file;
  const int32_t result = SaveMixerTrackState(SelectedTrack, file);
  if (result == kKwPDone) PluginHostHooks().BrowseToFile(file);
}

void TFXForm::OpenStateMenuClick(TObject*) {
  std::string file = LastMixerStateFile;
  int32_t filter = 1;
  if (!FileDialog(false, "Open mixer track state", kStateFilter, filter, file)) return;
  LastMixerStateFile = file;
  LoadMixerTrackState(SelectedTrack, file);
  RebuildTracks();
}

void TFXForm::CreateWnd() {
  TKwBaseVectorForm::CreateWnd();
  DragAcceptFiles(Handle(), true);
}

bool TFXForm::DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) {
  TKwBaseVectorForm::DropFiles(files, point, effect);
  return FilesDropped(files, point);
}

bool TFXForm::FilesDropped(const std::vector<std::string>& files, TPoint screen) {
  if (files.empty()) return false;
  const std::string& file = files.front();
  const size_t dot = file.find_last_of('.'), slash = file.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  if (UpperCaseAscii(file.substr(dot)) != ".TST") return false;
  // Loading a state replaces a track's setup: the autosave kept for risky operations first.
  if (MainForm) MainForm->AutoSaveProject(1);
  TPluginRack* slot = nullptr;
  const int32_t track = FindTrackStripAt(screen);
  if (track >= 0) {
    SelectTrack(track, kSelectScroll);
    TMixerTrackBtn* strip = Controls[size_t(track)].Strip;
    slot = strip->SlotAtPoint(strip->ScreenToClient(screen));
  } else {
    for (const TSlotRow& row : SlotRows) {
      if (!row.NameBtn || !row.NameBtn->Visible()) continue;
      const TPoint p = row.NameBtn->ScreenToClient(screen);
      if (p.X >= 0 && p.Y >= 0 && p.X < row.NameBtn->Width() && p.Y < row.NameBtn->Height()) slot = row.NameBtn->Holder;
    }
  }
  if (slot) {
    LoadPreset(*slot, -1, file, std::string());
    slot->UpdateTrackEffectsState();
  } else {
    LoadMixerTrackState(SelectedTrack, file);
  }
  RebuildTracks();
  return true;
}

}  // namespace kw
