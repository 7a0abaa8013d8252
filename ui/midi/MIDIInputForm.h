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
class TQuickCombo;
class TVectorPanel;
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
// buttons. The panels are titled and collapse to their titles; the form's height follows them.
class TLinkDialogForm : public TKwBaseVectorForm {
 public:
  TLinkDialogForm(TComponent* owner, TLinkDialogModel& model, bool remote);

  TVectorPanel *MIDICtrlBox, *FormulaBox, *SmoothingBox;
  TVectorPanel* IntCtrlBox = nullptr;
  TVectorDigiWheel *PortSelect, *ChanSelect, *CtrlSelect;
  TQuickCombo* NoteLinkModeBox = nullptr;
  TVectorCheckBox* AutoUpdateBox;
  TVectorCheckBox* OmniBox = nullptr;
  TQuickCombo* IntCtrlSelect = nullptr;
  TVectorCheckBox* CanAutomateBox = nullptr;
  TQuickEdit* FormulaEdit;
  TQuickBtn* PresetsMenuBtn;
  TQuickLabel* ErrorLabel;
  TQuickPaintBox* FGraph;
  TVectorCheckBox* UseSmoothingBtn;
  TVectorWheel* SmoothSpeedWheel;
  TQuickCombo* RemoteEntrySelect = nullptr;
  TQuickCombo* EventIDSelect = nullptr;
  TVectorCheckBox* ConflictBox = nullptr;
  TQuickBtn *ResetBtn = nullptr, *SkipBtn = nullptr, *OkBtn = nullptr;
  TQuickPopupMenu *CtrlMenu, *FormulaMenu;

  // The model's state into the controls.
  virtual void ShowModel();
  // The controls' values into the model.
  virtual void ReadControls();
  // The panels' collapsed states from the model, and back (the model keeps them on OK).
  virtual void ShowPanelStates();
  virtual void ReadPanelStates();
  // The hover text the curve shows last (empty when the mouse is not over it).
  const std::string& GraphHint() const { return fGraphHint; }

  // The curve sits in the formula panel under the message, Skip left of Accept, the event
  // selector between Reset and Skip; the form's custom-aligned rows go in tag order.
  void FormAlignPosition(TWinControl* sender, TControl* control, int32_t& left, int32_t& top, int32_t& width,
                         int32_t& height, TRect& alignRect, const TAlignInfo& info) override;
  void AlignControls(TControl* control, TRect& rect) override;

 protected:
  TLinkDialogModel& fModel;
  virtual void DoAccept() = 0;
  virtual void DoSkip() = 0;
  virtual void DoReset() = 0;
  virtual void MIDIChanged() {}
  virtual void EventChosen(int32_t index) = 0;
  void AfterStep();
  void MIDIControlChange(TObject* sender);
  uint32_t fLabelColour = 0xFFFFFFFF;  // the labels' own font colour (unset: the default)
  bool fShowing = false;              // the controls are being set from the model

 private:
  TQuickCustomTimer* fSyncTimer;
  std::string fGraphHint;

  void PaintGraph(TObject* sender);
  void GraphMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void FormulaExit(TObject* sender);
  void FormulaKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void FormulaDisplay(TObject* sender, std::string& text);
  void EventSelectChange(TObject* sender);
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
  void ShowPanelStates() override;
  void ReadPanelStates() override;

 protected:
  void DoAccept() override;
  void DoSkip() override;
  void DoReset() override;
  void MIDIChanged() override;
  void EventChosen(int32_t index) override;

 private:
  TRemoteLinkDialog& fDialog;
  int32_t fSeenConflictFlashes = 0;

  void EntrySelectChange(TObject* sender);
  void InternalChange(TObject* sender);
};

class TMIDIInputForm_Generic : public TLinkDialogForm {
 public:
  TMIDIInputForm_Generic(TComponent* owner, TGenericLinkDialog& dialog);

 protected:
  void DoAccept() override;
  void DoSkip() override;
  void DoReset() override;
  void EventChosen(int32_t index) override;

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
