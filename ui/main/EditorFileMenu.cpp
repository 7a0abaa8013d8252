// The editor menu's "&File" submenu: the piano roll's notes saved and opened as score files,
// written as MIDI files and score sheets, and copied to other programs as MIDI; the event
// editor's automation saved and opened as automation files. A save item dragged out of the
// menu drops a score (or automation) file, written only when the drop lands.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "core/EngineLocks.h"
#include "core/ExclusiveFile.h"
#include "core/FileNames.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "core/Stream.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "platform/Clipboard.h"
#include "song/ContainerFiles.h"
#include "song/CtrlRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/ScoreExport.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EditorDrops.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/ExportScoreForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// The last score file of the piano roll [0] and the event editor [1].
std::string EditorScoreFileNames[2];

constexpr const char* kEditorScoreFilter = "Veldane score file (*.tsc)|*.tsc";
constexpr const char* kRollFilters = "|MIDI file (*.mid)|*.mid|Score sheet file (*.pdf)|*.pdf";
constexpr const char* kScoreOpenFilter =
    "Veldane score file (*.tsc)|*.tsc|MIDI file (*.mid)|*.mid|Supported score files (*.tsc;*.mid)|*.tsc;*.mid";

std::string& RememberedName(const TEventEditForm& e) { return EditorScoreFileNames[e.Kind == kPianoRoll ? 0 : 1]; }

// The event editor's lane ID, or -1 when it shows no event.
int32_t LaneId(const TEventEditForm& e) { return e.LaneFileEventID(); }

std::string ChannelName(const TEventEditForm& e) {
  TPublicChannel* c = ChanList().GetChannel(e.ChannelIndex);
  return c ? c->GetName(1) : std::string();
}

std::string DialogCaption(const TMenuItem& item) {
  std::string c = item.Caption();
  c.erase(std::remove(c.begin(), c.end(), '&'), c.end());
  if (c.size() > 3 && c.compare(c.size() - 3, 3, "...") == 0) c.resize(c.size() - 3);
  return c;
}

bool WriteRollMidi(TEventEditForm& e, const std::string& fileName) {
  TNoteGrid* g = e.SyncNoteGrid();
  if (!g || !g->Notes) return false;
  // Without notes the file is still written: what counts is that the writer wrote it, not
  // what lies at the name (an older file, or nothing).
  bool written = false;
  SaveNotesAsMidiFile(fileName, g->Notes, g->IdLow, true, StepsPerBeat, BeatsPerBar, ChannelName(e), SongPPQ,
                      SongTempoMilli / 1000.0, &written);
  return written;
}

// The editor's content as its own file kind: the piano roll's notes as a score, the event
// editor's lane as automation.
bool SaveEditorContent(TEventEditForm& e, const std::string& fileName) {
  if (e.Kind == kPianoRoll) {
    TNoteGrid* g = e.SyncNoteGrid();
    return g && g->Notes && SaveContainerAsStateFile(fileName, g->Notes, g->IdLow);
  }
  const int32_t id = LaneId(e);
  return id >= 0 && e.LaneEvents && SaveContainerAsStateFile(fileName, e.LaneEvents, id);
}

void SaveScore(TEventEditForm& e, TMenuItem& item) {
  const bool roll = e.Kind == kPianoRoll;
  int32_t index = roll ? std::clamp(int32_t(item.Tag), 1, 3) : 1;
  const std::string filter = std::string(kEditorScoreFilter) + (roll ? kRollFilters : "");
  std::string fileName = std::filesystem::path(RememberedName(e)).replace_extension().string();
  if (!FileDialog(true, DialogCaption(item), filter, index, fileName) || fileName.empty()) return;
  if (!roll) index = 1;
  // A name typed without an extension takes the chosen filter's.
  const char* const extensions[] = {".tsc", ".mid", ".pdf"};
  if (std::filesystem::path(fileName).extension().empty()) fileName += extensions[std::clamp(index, 1, 3) - 1];
  if (roll && index == 3) {
    ExportScoreCommand(e.ChannelIndex, fileName);
  } else {
    const bool written = index == 2 ? WriteRollMidi(e, fileName) : SaveEditorContent(e, fileName);
    if (!written) MsgBox("Error|The file could not be saved.", MB_ICONHAND);
  }
  RequestGUIUpdate(TRefresh::Browser);
  RememberedName(e) = fileName;
}

void OpenScore(TEventEditForm& e, TMenuItem& item) {
  int32_t index = std::clamp(int32_t(item.Tag), 1, 3);
  std::string fileName = RememberedName(e);
  if (!FileDialog(false, DialogCaption(item), kScoreOpenFilter, index, fileName) || fileName.empty()) return;
  std::string ext = std::filesystem::path(fileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  bool opened = false;
  if (ext == ".tsc") {
    MakeCurrentEditor(&e);
    opened = e.LoadLaneFile(fileName);
  }
  if (ext == ".mid") opened = ImportMIDIIntoEditor(e, fileName);
  if (!opened) {
    MsgBox("Error|The file could not be opened.", MB_ICONHAND);
    return;
  }
  RememberedName(e) = fileName;
}

void CopyToMidiClipboard(TEventEditForm& e) {
  TNoteGrid* g = e.SyncNoteGrid();
  if (!g || !g->Notes) return;
  TMemoryStream stream;
  {
    TSongLockScope lock;
    if (!NotesToMidiStream(stream, g->Notes, g->IdLow, SongTempoMilli / 1000.0, SongPPQ, ChannelName(e), BeatsPerBar,
                           StepsPerBeat))
      return;
  }
  SetClipboardData(RegisterClipboardFormat("Standard MIDI File"), stream.Memory(), stream.Bytes().size());
}

}  // namespace

std::string EditorDragFileName(int32_t pattern) {
  std::string name;
  GetPatternName(pattern, name, false);
  name = MakeValidFileName(name.empty() ? std::string("Score") : name);
  if (name.empty() || name == "Forbidden filename") name = "Score";
  return MakeUniqueFileName(GetStateSavePath("Data/Patches/Sliced beats/") + name + ".tsc");
}

namespace {

// The save item dragged out of the menu: written where it drops, nothing elsewhere.
bool DragEditorContent(TEventEditForm& e, TQuickPopupMenu& menu) {
  return DragNewFileOut(menu, EditorDragFileName(CurrentPattern),
                        [&e](const std::string& file) { return SaveEditorContent(e, file); }) != kDropEffectNone;
}

}  // namespace

void TEditorMenus::BuildFileItems(TMenuItem* root) {
  EEFileMenu = Add(root, "&File", emEP, nullptr);
  TMenuItem* m = EEFileMenu;
  Add(m, "&Open score...", emEP, OpenScore, 0, 1)->SetName("EEOpenScoreMenu");
  // The save item may be dragged out of the menu as a file.
  auto* save = AddQuickMenuItem(m, -1, "&Save score as...", TNotifyEvent{});
  save->Flags |= qmfDraggable;
  save->Tag = 1;
  save->SetName("EESaveScoreMenu");
  save->OnClick = MakeNotify<&TEditorMenus::ItemClick>(this);
  fInfo[save] = {emEP, [this](TEventEditForm& e, TMenuItem& it) {
                   if (EEMenu->Dragging()) DragEditorContent(e, *EEMenu);
                   else SaveScore(e, it);
                 }};
  Add(m, "&Import MIDI file...", emP, OpenScore, ShortCut('M', ssCtrl), 2)->SetName("EEImportMidiMenu");
  Add(m, "&Export as MIDI file...", emP, SaveScore, ShortCut('M', ssCtrl | ssShift), 2);
  // An empty file name: the import reads the clipboard's MIDI data.
  Add(m, "&Paste from MIDI clipboard...", emEP, [](TEventEditForm& e, TMenuItem&) { ImportMIDIIntoEditor(e, ""); },
      ShortCut('V', ssCtrl | ssShift))
      ->SetName("EEPasteMidiMenu");
  Add(m, "&Copy to MIDI clipboard...", emP, [](TEventEditForm& e, TMenuItem&) { CopyToMidiClipboard(e); });
  Add(m, "&Export as score sheet...", emP, SaveScore, 0, 3);
}

void TEditorMenus::PrepareFileItems(TEventEditForm* e) {
  if (!EEFileMenu) return;
  // "score" when the event editor shows notes.
  const bool score = e->Kind == kPianoRoll || e->NoteColumn >= 0;
  const std::string word = score ? "score" : "automation";
  if (TMenuItem* m = Named("EEOpenScoreMenu")) m->SetCaption("&Open " + word + "...");
  if (TMenuItem* m = Named("EESaveScoreMenu")) {
    m->SetCaption("&Save " + word + " as...");
    if (e->Kind == kEventEditor) m->SetEnabled(LaneId(*e) >= 0);
  }
  if (TMenuItem* m = Named("EEPasteMidiMenu"))
    m->SetEnabled(ClipboardHasFormat(RegisterClipboardFormat("Standard MIDI File")));
}

}  // namespace kw
