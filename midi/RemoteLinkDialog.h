// The remote-control link dialog's work: the project's links of each chosen parameter shown
// as entries ("Link 1", ..., "New link") and edited as working copies, from a MIDI controller
// or an internal source (a controller plugin's output, an automation clip), with omni
// targets, note link modes, formula and smoothing; conflicts with other parameters' links
// shown and, when asked, removed; Accept moves the copies into the link lists. While the
// dialog exists its detect hook takes controller messages before the links do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/LinkDialogModel.h"
#include "midi/RemoteControlServices.h"

namespace kw {

class TMIDIInDevice;
struct TControllerMsg;

class TRemoteLinkDialog : public TLinkDialogModel {
 public:
  // Installs the detect hook.
  TRemoteLinkDialog();
  // Removes the hook and drops the working links.
  ~TRemoteLinkDialog() override;

  // Presses Reset, keeps the named events, lists the internal sources and loads the first
  // event; false when no event is kept.
  bool Open(const std::vector<int32_t>& ids);
  // The dialog closed: the hook goes, the working links are dropped; after OK the browser's
  // remote-control branch opens when it follows the focus or several events were linked.
  void Close();

  void LoadEvent(int32_t id);
  void ShowEntry(int32_t index);
  void StoreEntry(int32_t index);
  void CheckConflicts(bool remove);
  void Accept();
  void Skip();
  void Reset();
  // The event selector loads the chosen event.
  void SelectEvent(int32_t index);
  // A change of a control of the MIDI panel resets the internal panel, and the other way
  // round; conflicts are checked again.
  void MIDIPanelChanged();
  void InternalPanelChanged();
  // The detect hook: true when it took the message.
  bool Detect(TMIDIInDevice& device, TControllerMsg& msg);
  void ResetMIDIPanel() override;

  // ---- The controls' values beyond the shared ones
  int32_t NoteLinkMode = lmDefault;
  bool Omni = false;
  bool OmniUsable = false;
  std::vector<std::string> IntItems;   // "(none)", then headers and sources
  std::vector<int32_t> IntSources;     // parallel to IntItems after "(none)"; headers kNoLink
  int32_t IntIndex = 0;                // 0 "(none)"
  bool RecordAutomation = false;
  bool IntPanelVisible = false;
  bool IntPanelCollapsed = false;
  bool RemoveConflicts = false;
  bool ConflictShown = false;          // "Remove conflicts" in the error colour
  int32_t ConflictFlashes = 0;
  std::vector<std::string> EntryItems;
  bool EntrySelectVisible = false;
  int32_t EntryIndex = -1;
  int32_t CurrentEventID = 0;
  TRemoteControlList Working;
  bool Showing = false;

 protected:
  std::string FormName() const override { return "MIDIInputForm"; }
  std::vector<std::pair<const char*, bool*>> StoredControls() override;

 private:
  void ListInternalSources();
  void ResetInternalPanel();
  void DropWorkingLinks();
};

// The remote dialog whose detect hook is installed, or null.
TRemoteLinkDialog* CurrentRemoteLinkDialog();

}  // namespace kw
