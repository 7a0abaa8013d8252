// The MIDI import's options dialog "Import MIDI data": which tracks, which MIDI channels and,
// for an event lane, which controller to import, and how (new project, a channel per track,
// blending, realigning). It shows what the import offers and writes back what was chosen.
#pragma once

#include <array>
#include <cstdint>

#include "engine/MIDIImport.h"
#include "gui/base/BaseVectorForm.h"

namespace kw {

class TQuickBtn;
class TQuickCombo;
class TQuickLabel;
class TVectorCheckBox;

class TMIDIImportForm : public TKwBaseVectorForm {
 public:
  // choices: what is offered and the defaults in; Collect gives what was chosen.
  TMIDIImportForm(TComponent* owner, const TMIDIImportChoices& choices);

  TQuickCombo* TrackSelect = nullptr;   // "Which tracks to import?"
  TQuickLabel* TrackDetail = nullptr;   // the chosen item's detail line
  std::array<TVectorCheckBox*, 16> ChanFilterSelect{};  // "Which channels to import?"
  TQuickCombo* CtrlSelect = nullptr;    // "Which controller to import?": "⋯" (every one), 0..127
  TVectorCheckBox *NewProjBox = nullptr, *TrackBox = nullptr, *QuorinBox = nullptr, *BlendBox = nullptr,
                  *ForceStartBox = nullptr;
  TQuickBtn *OkBtn = nullptr, *CancelBtn = nullptr;

  // The choices the controls hold.
  TMIDIImportChoices Collect() const;
  void NewProjBoxClick(TObject* sender);
  void TrackSelectChange(TObject* sender);
  void OkBtnClick(TObject* sender);
  void CancelBtnClick(TObject* sender);

 private:
  TMIDIImportChoices fChoices;
};

}  // namespace kw
