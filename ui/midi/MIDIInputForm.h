// The link dialogs' windows: "Remote control settings" and "Generic link settings". They
// hold no link logic: every control writes its value into the dialog's model and calls the
// model's operation, and the model's state is shown again afterwards. The windows are the
// link-dialog presenter start-up installs.
#pragma once

#include <cstdint>

#include "gui/base/BaseVectorForm.h"
#include "midi/LinkDialogPresenter.h"

namespace kw {

class TLinkDialogModel;
class TRemoteLinkDialog;
class TGenericLinkDialog;
class TQuickBtn;
class TQuickEdit;
class TQuickLabel;
class TQuickPaintBox;
class TQuickPopupMenu;
class TQuickCustomTimer;
class TVectorCheckBox;
class TVectorDigiWheel;
class TVectorWheel;
class TMenuItem;

// What both dialogs show: the MIDI controller, the formula with its curve, smoothing and the
// buttons.
class TLinkDialogForm : public TKwBaseVectorForm {
 public:
  TLinkDialogForm(TComponent* owner, TLinkDialogModel& model, bool remote);

  TVectorDigiWheel *PortSelect, *ChanSelect, *CtrlSelect;
  TVectorCheckBox* AutoUpdateBox;
  TVectorCheckBox* OmniBox = nullptr;
  TQuickEdit* FormulaEdit;
  TQuickBtn* PresetsMenuBtn;
  TQuickLabel* ErrorLabel;
  TQuickPaintBox* FGraph;
  TVectorCheckBox* UseSmoothingBtn;
  TVectorWheel* SmoothSpeedWheel;
  TVectorCheckBox* ConflictBox = nullptr;
  TQuickBtn *ResetBtn, *SkipBtn, *OkBtn;
  TQuickPopupMenu *CtrlMenu, *FormulaMenu;
  TQuickLabel* EventLabel;  // the current parameter's "n/count" and name

  // The model's state into the controls.
  virtual void ShowModel();
  // The controls' values into the model.
  virtual void ReadControls();
  // The hover text the curve shows last (empty when the mouse is not over it).
  const std::string& GraphHint() const { return fGraphHint; }

 protected:
  TLinkDialogModel& fModel;
  virtual void DoAccept() = 0;
  virtual void DoSkip() = 0;
  virtual void DoReset() = 0;
  virtual void MIDIChanged() {}
  void AfterStep();
  uint32_t fLabelColour = 0xFFFFFFFF;  // the labels' own font colour (unset: the default)

 private:
  TQuickCustomTimer* fSyncTimer;
  std::string fGraphHint;
  bool fShowing = false;

  void PaintGraph(TObject* sender);
  void GraphMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void FormulaExit(TObject* sender);
  void FormulaKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void FormulaDisplay(TObject* sender, std::string& text);
  void MIDIControlChange(TObject* sender);
  void CheckChange(TObject* sender);
  void SpeedChange(TObject* sender);
  void PresetsClick(TObject* sender);
  void FormulaItemClick(TObject* sender);
  void CtrlItemClick(TObject* sender);
  void OkClick(TObject* sender);
  void SkipClick(TObject* sender);
  void ResetClick(TObject* sender);
  void SyncTick(TObject* sender);
};

class TMIDIInputForm : public TLinkDialogForm {
 public:
  TMIDIInputForm(TComponent* owner, TRemoteLinkDialog& dialog);
  void ShowModel() override;
  void ReadControls() override;

 protected:
  void DoAccept() override;
  void DoSkip() override;
  void DoReset() override;
  void MIDIChanged() override;

 private:
  TRemoteLinkDialog& fDialog;
  int32_t fSeenConflictFlashes = 0;
};

class TMIDIInputForm_Generic : public TLinkDialogForm {
 public:
  TMIDIInputForm_Generic(TComponent* owner, TGenericLinkDialog& dialog);

 protected:
  void DoAccept() override;
  void DoSkip() override;
  void DoReset() override;

 private:
  TGenericLinkDialog& fDialog;
};

// Shows the dialogs modally on the pop-up display scale.
class TLinkDialogWindows : public TLinkDialogPresenter {
 public:
  bool ShowRemoteDialog(TRemoteLinkDialog& dialog) override;
  bool ShowGenericDialog(TGenericLinkDialog& dialog) override;
  // The form being shown, for the window layer's tests; null when none.
  TLinkDialogForm* Current = nullptr;
};

TLinkDialogWindows& LinkDialogWindows();

}  // namespace kw
