// The window of "Export as score sheet": the dialog's values (ui/editors/ExportScoreForm) in
// real controls, shown modally on the pop-up display scale. "Start" (or Return) keeps what the
// controls hold; closing the window or Escape cancels. Start-up installs it as the dialog's
// presenter.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/BaseVectorForm.h"
#include "ui/editors/ExportScoreForm.h"

namespace kw {

class TQuickBtn;
class TQuickCombo;
class TQuickEdit;
class TQuickLabel;
class TVectorCheckBox;
class TVectorDigiWheel;
class TVectorPanel;

class TExportScoreWindow : public TKwBaseVectorForm {
 public:
  // The controls show the dialog's values.
  TExportScoreWindow(TComponent* owner, const TExportScoreForm& values);

  TVectorPanel *InfoPanel = nullptr, *TimePanel = nullptr, *OptionsPanel = nullptr;
  TQuickEdit *TitleEdit = nullptr, *InstrumentEdit = nullptr;
  TVectorDigiWheel* NumSelect = nullptr;
  TQuickCombo *DenomCombo = nullptr, *KeyBox = nullptr;
  TVectorCheckBox* PreviewBox = nullptr;
  TQuickBtn* OkBtn = nullptr;

  // What the controls hold, into the dialog's values.
  void Collect(TExportScoreForm& values) const;
  void OkBtnClick(TObject* sender);

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  std::vector<TQuickLabel*> fLabels;
};

// Shows the window for the dialog; its result is the window's modal result.
class TExportScoreWindows : public TExportScoreFormPresenter {
 public:
  int32_t ShowModal(TExportScoreForm& form) override;
  // The window shown now, for the window tests; null when none.
  TExportScoreWindow* Current = nullptr;
};

TExportScoreWindows& ExportScoreWindows();

}  // namespace kw
