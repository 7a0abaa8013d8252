// The generic link dialog's work: one generic link per parameter, loaded from the mapping
// files, edited entry by entry, stored as local links and written back to the port files
// when the dialog closes. While it is open, the mapping's message hook detects controllers
// for it instead of moving parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/LinkDialogModel.h"

namespace kw {

struct TControllerMsg;

struct TLinkInfo {
  int32_t Key = 0xFFFF;  // controller key; number 0xFFFF: no controller
  std::string FormulaText = "Input";
  int32_t Flags = 0;     // bit 1 smoothing
  int32_t Speed = kDefaultSmoothSpeed;
  bool operator==(const TLinkInfo&) const = default;
};

struct TEventInfo {
  int32_t EventID = 0;
  int32_t WindowKind = 0;
  TLinkInfo Current;
  TLinkInfo Loaded;
  std::string Window;  // the window the parameter resolves from; empty: none
  int32_t WindowParam = 0;
};

class TGenericLinkDialog : public TLinkDialogModel {
 public:
  ~TGenericLinkDialog() override;

  // Fills the entries and loads their links (all ports' files read); false, with nothing
  // to show, when there is no mapping yet or no event to link.
  bool Open(const std::vector<int32_t>& ids);
  // The modal part begins: the first entry shows and the mapping's hook detects for it.
  void BeginModal();
  // The modal part ended: the mapping's hook no longer detects for the dialog.
  void EndModal();
  // After the modal part: the changed entries become local links, the files are written
  // (a file that cannot be written is reported) and read again for the devices' ports.
  void Finish();

  // ---- The buttons and selectors
  void Accept();
  void Skip();
  void Reset();
  // The event selector shows the chosen entry without storing the controls.
  void SelectEvent(int32_t index);
  void ShowEntry(int32_t index);
  // A controller message while the dialog is open (from HandleMappingMessage).
  void Detected(int32_t port, const TControllerMsg& msg);

  std::vector<TEventInfo> Entries;
  int32_t DetectedAccepts = 0;

 protected:
  std::string FormName() const override { return "MIDIInputForm_Generic"; }

 private:
  void StoreEntries();
  void SaveFiles();
};

// The generic dialog that is open (modal), or null.
TGenericLinkDialog* OpenGenericLinkDialog();

}  // namespace kw
