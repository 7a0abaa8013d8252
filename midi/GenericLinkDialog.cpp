/*
 * Edits one generic link per parameter on copies and applies them to the mapping at the end. Open
 * fills Entries from the existing links, BeginModal makes the dialog reachable for detection, and
 * ShowEntry and Accept move values between an entry and the controls. Finish then turns the
 * entries that differ from their loaded state into links and saves the files, so it must follow
 * the modal part.
 */
#include "midi/GenericLinkDialog.h"

#include "core/EngineLocks.h"
#include "core/ShellTools.h"
#include "engine/EngineServices.h"
#include "midi/GenericMidiMapping.h"
#include "midi/MIDIInDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/ModelHooks.h"

namespace kw {

namespace {
TGenericLinkDialog* gOpenGenericDialog = nullptr;
}  // namespace

TGenericLinkDialog* OpenGenericLinkDialog() { return gOpenGenericDialog; }

TGenericLinkDialog::~TGenericLinkDialog() { EndModal(); }

bool TGenericLinkDialog::Open(const std::vector<int32_t>& ids) {
  if (!GenericMapping() || ids.empty()) return false;
  Reset();
  LoadControlStates();
  KeepNamedEvents(ids, EventIDs, EventItems);
  if (EventIDs.empty()) return false;
  const size_t count = EventIDs.size();
  for (size_t i = 0; i < count; ++i)
    EventItems[i] = std::to_string(i + 1) + "/" + std::to_string(count) + " - " + EventItems[i];
  ReloadGenericMapping(true);
  // The mixer lock is taken before the song lock here, in StoreEntries and in SaveFiles; keep that
  // order to avoid deadlocks.
  TMixerLockScope mixer;
  TSongLockScope song;
  Entries.assign(count, TEventInfo());
  for (size_t i = 0; i < count; ++i) {
    TEventInfo& e = Entries[i];
    e.EventID = EventIDs[i];
    // Set before the copy to Loaded, so an entry without a link does not count as changed merely
    // because of this default speed.
    e.Current.Speed = SmoothSpeed;
    DescribeMappingTarget(e.EventID, e.WindowKind, e.WindowParam, e.Window);
    if (!e.Window.empty())
      if (const TGenericMidiLink* link = FindLinkByWindowParam(e.Window, e.WindowParam)) {
        e.Current.Key = link->Key;
        e.Current.FormulaText = link->Formula ? link->Formula->Text() : "Input";
        e.Current.Flags = link->Smoothing ? lfSmoothing : 0;
        e.Current.Speed = link->SmoothSpeed;
      }
    // Loaded serves both to detect changes and to find the old link by its former key, so it must
    // stay untouched while editing.
    e.Loaded = e.Current;
  }
  return true;
}

void TGenericLinkDialog::BeginModal() {
  EventSelectVisible = EventIDs.size() > 1;
  LastDetectedKey = -1;
  ShowEntry(0);
  Closed = false;
  gOpenGenericDialog = this;
}

void TGenericLinkDialog::EndModal() {
  if (gOpenGenericDialog == this) gOpenGenericDialog = nullptr;
}

void TGenericLinkDialog::ShowEntry(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Entries.size())) return;
  EventIndex = index;
  const TLinkInfo& l = Entries[index].Current;
  int32_t port, channel, number;
  SplitControllerKey(l.Key, port, channel, number);
  Port = port;
  // Channels are zero-based in the key and one-based in the controls; Accept reverses this and the
  // -1 for no controller.
  Channel = channel + 1;
  Controller = number == 0xFFFF ? -1 : number;
  FormulaText = l.FormulaText;
  CompileDialogFormula();
  Smoothing = (l.Flags & lfSmoothing) != 0;
  SmoothSpeed = l.Speed;
}

void TGenericLinkDialog::SelectEvent(int32_t index) { ShowEntry(index); }

// Writes the controls into the entry only, then moves on through Skip, which by itself leaves the
// entry as it was.
void TGenericLinkDialog::Accept() {
  if (EventIndex >= 0 && EventIndex < static_cast<int32_t>(Entries.size())) {
    TLinkInfo& l = Entries[EventIndex].Current;
    l.Key = MakeControllerKey(Port, Channel - 1, Controller < 0 ? 0xFFFF : Controller);
    l.FormulaText = FormulaText;
    l.Flags = Smoothing ? lfSmoothing : 0;
    l.Speed = SmoothSpeed;
  }
  Skip();
}

void TGenericLinkDialog::Skip() {
  if (EventIndex + 1 < static_cast<int32_t>(Entries.size())) {
    ShowEntry(EventIndex + 1);
    ShowMultilinkHint();
    return;
  }
  // Past the last entry the dialog stops being the detection target and then reports itself closed
  // with OK.
  EndModal();
  Closed = true;
  ModalOK = true;
}

void TGenericLinkDialog::Reset() { ResetSharedPanels(); }

void TGenericLinkDialog::Detected(int32_t port, const TControllerMsg& msg) {
  const int32_t key = msg.LinkKey();
  // A moving knob sends many messages with one key. Without this test, auto-accept would give that
  // knob to one entry after another.
  if (AutoDetect && key != LastDetectedKey) {
    Channel = msg.Channel + 1;
    Port = port;
    Controller = msg.Data1;
    if (ModelHooks().AutoAcceptLinks()) {
      ++DetectedAccepts;
      Accept();
    }
  }
  LastDetectedKey = key;
}

void TGenericLinkDialog::Finish() {
  // Detection ends first, and the links are stored before the files are saved from them.
  EndModal();
  ReleaseFormula(Formula);
  StoreEntries();
  SaveFiles();
  SaveControlStates();
}

void TGenericLinkDialog::StoreEntries() {
  bool changed = false;
  {
    TMixerLockScope mixer;
    TSongLockScope song;
    for (const TEventInfo& e : Entries) {
      if (e.Window.empty() || e.Current == e.Loaded) continue;
      changed = true;
      // The old link is looked up by the loaded key, because the current one may already name
      // another controller.
      RemoveMappingLink(FindMappingLink(e.Loaded.Key, e.Window, e.WindowParam, e.WindowKind));
      // No controller chosen: removing the old link was the whole change.
      if ((e.Current.Key & 0xFFFF) == 0xFFFF) continue;
      TGenericMidiLink* link = AddMappingLink(gmLocal, e.Window, -1, e.Current.Key, e.WindowKind, e.WindowParam);
      // Any formula the link holds is released first, so its use count stays right; a plain Input
      // text then leaves the field null.
      ReleaseFormula(link->Formula);
      if (IsFormulaText(e.Current.FormulaText)) link->Formula = AcquireFormula(e.Current.FormulaText);
      link->Smoothing = (e.Current.Flags & lfSmoothing) ? 1 : 0;
      link->SmoothSpeed = e.Current.Speed;
    }
  }
  // Runs after the inner block has released both locks.
  if (changed) NotifyControllerValuesChanged();
}

void TGenericLinkDialog::SaveFiles() {
  const std::string folder = GenericMappingFolder();
  std::vector<std::string> failed;
  if (!folder.empty() && GenericMapping()) failed = SaveMappingFiles(folder);
  for (const std::string& name : failed) ShowCannotCreateFileError(name);
  if (failed.empty()) {
    ReloadGenericMapping(false);
    return;
  }
  // Reading the files again would drop the changes that could not be written: the links
  // stay as the user left them, only the port filter follows the devices again.
  TMixerLockScope mixer;
  TSongLockScope song;
  SetMappingPortFilter(false);
}

}  // namespace kw
