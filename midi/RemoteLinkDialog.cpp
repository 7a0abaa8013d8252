/*
 * Edits one parameter's links as private copies and writes them back in one locked step. LoadEvent
 * copies the stored links into Working and marks the originals; ShowEntry spreads one copy over
 * the control fields and StoreEntry gathers the fields back into it. The fields hold the newest
 * state of the shown entry, so ShowEntry, CheckConflicts and Accept store it before they use
 * Working. A link whose flags have neither the controller nor the internal bit counts as
 * discarded, and Accept sweeps such links out before Skip loads the next event or ends the dialog.
 */
#include "midi/RemoteLinkDialog.h"

#include <algorithm>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
#include "engine/PublicChannel.h"
#include "midi/GenericMidiMapping.h"
#include "midi/MIDIInDevice.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"

namespace kw {

namespace {

TRemoteLinkDialog* gCurrentRemoteDialog = nullptr;

bool IsChannelEventID(int32_t id) { return id >= 0 && id <= 0x0FFFFFFF; }
bool IsMixerEventID(int32_t id) { return id >= 0x20000000 && id <= 0x3FFFFFFF; }

// The forms of a target that follow the selected channel or mixer track.
int32_t OmniTarget(int32_t id) {
  // A mixer ID keeps its low 22 bits and gets 255 above them. A channel ID keeps its low 16 bits
  // and gets 0x0FFF above them, so 0x00030005 becomes 0x0FFF0005.
  if (IsMixerEventID(id)) return (id & 0x3FFFFF) | 0x3FC00000;
  return (id & 0xFFFF) | 0x0FFF0000;
}
bool IsOmniTarget(int32_t id) {
  const uint32_t t = static_cast<uint32_t>(id);
  return (t >> 16) == 0x0FFF || (t >> 22) == 255;
}

// A mark left over from an earlier event would hide its link from the conflict check and make
// Accept delete it, so marks are cleared before new ones are set and when the dialog goes.
void ClearMarks() {
  for (auto* list : {&ControllerLinks, &InternalLinks})
    for (auto& l : *list) l->Flags &= ~lfMarked;
}

}  // namespace

TRemoteLinkDialog* CurrentRemoteLinkDialog() { return gCurrentRemoteDialog; }

TRemoteLinkDialog::TRemoteLinkDialog() { gCurrentRemoteDialog = this; }

TRemoteLinkDialog::~TRemoteLinkDialog() {
  // A dialog created later may have taken over the hook; only the dialog's own entry is removed.
  if (gCurrentRemoteDialog == this) gCurrentRemoteDialog = nullptr;
  DropWorkingLinks();
  ClearMarks();
}

bool TRemoteLinkDialog::Open(const std::vector<int32_t>& ids) {
  if (ids.empty()) return false;
  Reset();
  LoadControlStates();
  KeepNamedEvents(ids, EventIDs, EventItems);
  if (EventIDs.empty()) return false;
  // Each name behind its position, the counters set off and of one width.
  const std::string widest = std::to_string(EventIDs.size()) + "/" + std::to_string(EventIDs.size());
  for (size_t i = 0; i < EventItems.size(); ++i) {
    // With 12 events the widest counter is "12/12", so "3/12" gets one space behind it and the
    // names line up.
    std::string counter = std::to_string(i + 1) + "/" + std::to_string(EventIDs.size());
    counter.append(widest.size() - counter.size(), ' ');
    EventItems[i] = Highlighted(counter) + " " + EventItems[i];
  }
  EventSelectVisible = EventIDs.size() > 1;
  ListInternalSources();
  EventIndex = 0;
  LoadEvent(EventIDs[0]);
  Showing = true;
  return true;
}

std::vector<std::pair<const char*, bool*>> TRemoteLinkDialog::StoredControls() {
  auto controls = TLinkDialogModel::StoredControls();
  controls.push_back({"IntCtrlBox", &IntPanelCollapsed});
  controls.push_back({"ConflictBox", &RemoveConflicts});
  return controls;
}

// Builds the source list so that IntItems[k] belongs to IntSources[k - 1], the first item being
// "(none)". Headers are given kNoLink to keep this pairing, and StoreEntry treats a chosen header
// as no source.
void TRemoteLinkDialog::ListInternalSources() {
  IntItems = {"(none)"};
  IntSources.clear();
  auto add = [&](const std::string& item, int32_t source) {
    IntItems.push_back(item);
    IntSources.push_back(source);
  };
  bool pluginHeader = false;
  for (TExPlugin* holder : LoadedHolders) {
    if (!holder || !holder->Plugin) continue;
    const int32_t outputs = holder->Plugin->OutputControllerCount();
    if (outputs <= 0) continue;
    if (!pluginHeader) add("-Controller plugins", kNoLink);
    pluginHeader = true;
    const std::string name = holder->GetName(0);
    add("-" + name, kNoLink);
    for (int32_t i = 0; i < outputs; ++i) {
      const std::string output = holder->Plugin->GetName(7, i, 0);
      // The source ID of an output is the holder's ID plus 0x8000 plus the output's index; an
      // output without a name is left out, but the indices of the others don't shift.
      if (!output.empty()) add(name + " - " + output, holder->HolderID() + 0x8000 + i);
    }
  }
  bool clipHeader = false;
  TChanList& channels = ChanList();
  for (int32_t i = 0; i < channels.Count(); ++i) {
    TPublicChannel* c = channels.GetChannel(i);
    if (!c || c->Kind != ckAutomation) continue;
    if (!clipHeader) add("-Automation clips", kNoLink);
    clipHeader = true;
    add(c->GetName(0), c->HolderID());
  }
  IntPanelVisible = IntItems.size() > 2;
}

void TRemoteLinkDialog::DropWorkingLinks() { Working.clear(); }

// Replaces the working copies by those of another event. Edits not yet accepted are lost, while
// the project's links change only in their marks.
void TRemoteLinkDialog::LoadEvent(int32_t id) {
  DropWorkingLinks();
  ClearMarks();
  CurrentEventID = id;
  // A channel number beyond the list selects the last channel.
  if (IsChannelEventID(id) && ChanList().Count() > 0)
    SelectChannelAlone(std::min(id >> 16, ChanList().Count() - 1));
  OmniUsable = IsChannelEventID(id) || (IsMixerEventID(id) && (id & 0xFFFF) > 7935);
  CollectRemoteControls(ControllerLinks, id, Working, true);
  CollectRemoteControls(InternalLinks, id, Working, true);
  // The blank copy behind "New link" has no kind bit, so Accept drops it again unless a controller
  // or source was given to it.
  Working.push_back(NewRemoteControl(0));
  EntryItems.clear();
  for (size_t i = 1; i < Working.size(); ++i) EntryItems.push_back("Link " + std::to_string(i));
  EntryItems.push_back("New link");
  EntrySelectVisible = EntryItems.size() > 1;
  // Without an index ShowEntry skips its store; otherwise the controls of the previous event would
  // overwrite the first copy of this one.
  EntryIndex = -1;
  ShowEntry(0);
  CheckConflicts(false);
  // Forgets the last key so that the same controller can be detected again for this event.
  LastDetectedKey = -1;
}

void TRemoteLinkDialog::ShowEntry(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Working.size())) return;
  // Keeps the edits of the entry being left before its controls are refilled.
  if (EntryIndex >= 0) StoreEntry(EntryIndex);
  EntryIndex = index;
  const TRemoteControl& link = *Working[index];
  if (link.Flags & lfController) {
    NoteLinkMode = std::clamp((link.Flags >> 8) & 0xFF, 0, int32_t(lmStay));
    int32_t port, channel, number;
    SplitControllerKey(link.ControllerKey, port, channel, number);
    Port = port;
    // The key counts MIDI channels from 0 and the control from 1; StoreEntry subtracts the 1
    // again.
    Channel = channel + 1;
    Controller = number;
    Omni = OmniUsable && IsOmniTarget(link.EventID);
  } else {
    ResetMIDIPanel();
  }
  ResetInternalPanel();
  if (link.Flags & lfInternal) {
    auto it = std::find(IntSources.begin(), IntSources.end(), link.ControllerKey);
    if (it != IntSources.end()) IntIndex = static_cast<int32_t>(it - IntSources.begin()) + 1;
    RecordAutomation = (link.Flags & lfRecord) != 0;
  }
  FormulaText = link.Formula ? link.Formula->Text() : "Input";
  CompileDialogFormula();
  Smoothing = (link.Flags & lfSmoothing) != 0;
  SmoothSpeed = link.Speed;
}

// Rebuilds the copy's flags from nothing, so a bit without a control, such as lfMarked, does not
// survive. With neither a controller nor a source the link ends without a kind bit.
void TRemoteLinkDialog::StoreEntry(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Working.size())) return;
  TRemoteControl& link = *Working[index];
  link.EventID = CurrentEventID;
  link.Flags = NoteLinkMode << 8;
  if (Controller >= 0) {
    link.Flags |= lfController;
    link.ControllerKey = MakeControllerKey(Port, Channel - 1, Controller);
    if (OmniUsable && Omni) link.EventID = OmniTarget(CurrentEventID);
  }
  const bool source = IntIndex > 0 && IntIndex <= static_cast<int32_t>(IntSources.size()) &&
                      IntSources[IntIndex - 1] != kNoLink;
  if (source) {
    // An internal source replaces the controller and the note mode.
    link.Flags = RecordAutomation ? lfInternal | lfRecord : lfInternal;
    link.ControllerKey = IntSources[IntIndex - 1];
    link.EventID = CurrentEventID;
  }
  if (Smoothing) link.Flags |= lfSmoothing;
  link.Speed = SmoothSpeed;
  // The copy owns one use of its formula, so the old use is given back before the pointer is
  // replaced.
  ReleaseFormula(link.Formula);
  link.Formula = AcquireFormula(FormulaText);
}

// Looks for other links with the same key and of the same kind as a working copy. Marked links are
// the originals of the copies and don't count. With remove, the clashing links only lose their
// flags; the objects stay until the sweep in Accept, which keeps the loops over the lists valid.
void TRemoteLinkDialog::CheckConflicts(bool remove) {
  StoreEntry(EntryIndex);
  bool conflict = false;
  for (auto& w : Working) {
    const int32_t kind = w->Flags & (lfController | lfInternal);
    if (!kind) continue;
    TRemoteControlList& list = (w->Flags & lfInternal) ? InternalLinks : ControllerLinks;
    auto clash = [&](TRemoteControl& other) {
      conflict = true;
      if (remove) other.Flags = 0;
    };
    for (auto& l : list)
      if (!(l->Flags & lfMarked) && (l->Flags & (lfController | lfInternal)) && l->ControllerKey == w->ControllerKey)
        clash(*l);
    // When two copies share a key, removal clears the later one, which is then skipped on its own
    // turn, so the first keeps the key.
    for (auto& o : Working)
      if (o != w && (o->Flags & kind) && o->ControllerKey == w->ControllerKey) clash(*o);
  }
  ConflictShown = conflict;
  if (conflict) ++ConflictFlashes;
}

void TRemoteLinkDialog::Accept() {
  StoreEntry(EntryIndex);
  {
    // Both locks are held until the lists are sorted again, because the lists pass through
    // unsorted and half-replaced states in between.
    TMixerLockScope mixer;
    TSongLockScope song;
    // Has to run while the marks still tell this event's originals from the links of others.
    if (RemoveConflicts) CheckConflicts(true);
    for (auto* list : {&ControllerLinks, &InternalLinks})
      for (auto& l : *list)
        if (l->Flags & lfMarked) l->Flags = 0;
    // Copies without a kind bit land in the controller list for a moment and go with the sweep
    // below. Moving leaves null pointers in Working, hence the clear and the index of -1, which
    // turns later stores into no-ops.
    for (auto& w : Working) ((w->Flags & lfInternal) ? InternalLinks : ControllerLinks).push_back(std::move(w));
    Working.clear();
    EntryIndex = -1;
    for (auto* list : {&ControllerLinks, &InternalLinks}) {
      std::erase_if(*list, [](const auto& l) { return !(l->Flags & (lfController | lfInternal)); });
      SortRemoteControls(*list);
    }
    std::erase(LinkHoldList, CurrentEventID);
  }
  RequestGUIUpdate(TRefresh::ProjectBranch);
  NotifyControllerValuesChanged();
  Skip();
}

// Goes on without saving the current event; its original links stay as they are unless Accept has
// just replaced them.
void TRemoteLinkDialog::Skip() {
  if (EventIndex + 1 < static_cast<int32_t>(EventIDs.size())) {
    SelectEvent(EventIndex + 1);
    ShowMultilinkHint();
    return;
  }
  if (gCurrentRemoteDialog == this) gCurrentRemoteDialog = nullptr;
  Closed = true;
  ModalOK = true;
}

void TRemoteLinkDialog::SelectEvent(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(EventIDs.size())) return;
  EventIndex = index;
  LoadEvent(EventIDs[index]);
}

void TRemoteLinkDialog::ResetMIDIPanel() {
  TLinkDialogModel::ResetMIDIPanel();
  Omni = false;
  NoteLinkMode = lmDefault;
}

void TRemoteLinkDialog::ResetInternalPanel() {
  IntIndex = 0;
  RecordAutomation = false;
}

void TRemoteLinkDialog::Reset() {
  ResetSharedPanels();
  ResetInternalPanel();
  if (Showing) CheckConflicts(false);
}

void TRemoteLinkDialog::MIDIPanelChanged() {
  // StoreEntry prefers an internal source, so one still selected would override the controller
  // just chosen.
  ResetInternalPanel();
  CheckConflicts(false);
}

void TRemoteLinkDialog::InternalPanelChanged() {
  ResetMIDIPanel();
  CheckConflicts(false);
}

// Takes every message not sent by the host, even with detection off, so that moving a controller
// doesn't drive its links meanwhile.
bool TRemoteLinkDialog::Detect(TMIDIInDevice&, TControllerMsg& msg) {
  if (msg.Flags & cmFromHost) return false;
  ShowHintBarText(ControlKindHint(msg));
  const int32_t key = msg.LinkKey();
  if (AutoDetect && key != LastDetectedKey) {
    // A PortKey of 131 gives port 131 / 64 - 1 = 1 and channel (131 & 15) + 1 = 4.
    Port = msg.PortKey / 64 - 1;
    Channel = (msg.PortKey & 15) + 1;
    Controller = msg.Data1;
    ResetInternalPanel();
    CheckConflicts(false);
    if (ModelHooks().AutoAcceptLinks()) Accept();
  }
  // Set after Accept on purpose: loading the next event resets it to -1, and the controller still
  // being moved would otherwise be assigned to that event too.
  LastDetectedKey = key;
  msg.Result = 1;
  return true;
}

void TRemoteLinkDialog::Close() {
  if (gCurrentRemoteDialog == this) gCurrentRemoteDialog = nullptr;
  DropWorkingLinks();
  ClearMarks();
  Showing = false;
  Closed = true;
  // Without OK the control states are not saved, but events already accepted keep their new links.
  if (!ModalOK) return;
  SaveControlStates();
  if (ModelHooks().BrowserFollowsFocus() || EventIDs.size() > 1) ModelHooks().ShowRemoteControlBranch();
}

}  // namespace kw
