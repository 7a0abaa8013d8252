/*
 * Runs the modal curve dialog on a curve that stays the caller's. The constructor builds an editor
 * frame and two buttons, FormCreate sets up the frame, and FormShow lays everything out once the
 * pop-up scale is applied. Edits go straight into the caller's curve, so AttachMapEnvelope first
 * writes a copy of it to a memory stream, and the destructor reads that copy back unless the
 * dialog ended with mrOk. ShowMappingDialog joins these steps and frees the form before it
 * returns, as only then is the curve in its final state.
 */
#include "ui/sampleeditor/EnvMapForm.h"

#include <memory>

#include "audio/CustomMEnvelope.h"
#include "core/QmLibrary.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/SaveToReg.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/vcl/Application.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

TEnvMapForm* MappingDialog = nullptr;

namespace {

// Sizes at 96 dpi; the pop-up display scale scales the whole form.
constexpr int32_t kEnvMapWidth = 300, kEnvMapEditorTop = 34, kEnvMapMargin = 8, kEnvMapBtnWidth = 70,
                  kEnvMapBtnHeight = 24;
constexpr TColor kEnvMapEditorColour = 3090977;
constexpr uint32_t kEnvMapEditorOptions = 8;
constexpr const char* kEnvMapPlacementPrefix = "General";

}  // namespace

TEnvMapForm::TEnvMapForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetName("EnvMapForm");
  SetCaption("Mapping");
  SetBounds(Left(), Top(), kEnvMapWidth, 400);
  MEnvEditor = new TMEnvEditor(this);
  MEnvEditor->SetBounds(kEnvMapMargin, kEnvMapEditorTop, kEnvMapWidth - 2 * kEnvMapMargin, 300);
  MEnvEditor->SetParent(this);
  MEnvEditor->OnShowHint = HintBarShowHint();
  ResetBtn = new TSysBtn(this);
  ResetBtn->SetName("ResetBtn");
  ResetBtn->SetSysCommand(TSysCommand::scNone);
  ResetBtn->SetCaption("Reset");
  ResetBtn->OnClick = MakeNotify<&TEnvMapForm::ResetBtnClick>(this);
  OkBtn = new TSysBtn(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetSysCommand(TSysCommand::scModalOk);
  OkBtn->SetCaption("Accept");
  for (TSysBtn* b : {ResetBtn, OkBtn}) {
    b->SetOptions(b->Options() & ~tbAutoSize);
    b->SetBounds(0, 0, kEnvMapBtnWidth, kEnvMapBtnHeight);
    b->SetParent(this);
  }
  OnShow = MakeNotify<&TEnvMapForm::FormShow>(this);
  FormCreate();
}

TEnvMapForm::~TEnvMapForm() { FormDestroy(); }

void TEnvMapForm::FormCreate() {
  ApplyStyle(3);
  // The section has to be set before LoadViewSettings below, which reads nothing while it is
  // empty.
  MEnvEditor->SettingsSection = "General\\" + MEnvEditor->Name();
  MEnvEditor->SetEditorDataFolder(ProgramFolder() + "Data/Patches/Envelopes/");
  MEnvEditor->SetStyle(TMEStyle::MES_Alone);
  MEnvEditor->SetFlatColors();
  MEnvEditor->SetViewSetting("ViewGradient", true);
  MEnvEditor->EditorColor = kEnvMapEditorColour;
  MEnvEditor->EditorOptions = kEnvMapEditorOptions;
  MEnvEditor->GlobalPanel->SetAlign(TAlign::alBottom);
  // These two states hold for a store without saved switches: the load passes the present state as
  // the fallback value.
  MEnvEditor->SlideBtn->SetDown(false);
  MEnvEditor->SnapBtn->SetDown(true);
  if (SettingsStore) LoadFormPlacement(this, SettingsStore, kEnvMapPlacementPrefix);
  MEnvEditor->LoadViewSettings();
}

void TEnvMapForm::FormShow(TObject*) {
  ApplyPopupDispMetrics(this);
  TQuickPaintBox* view = MEnvEditor->EnvVisual;
  const int32_t line = PopupDispMetrics ? PopupDispMetrics->LineWidth : 1;
  // A square view: the curve maps 0..1 onto 0..1.
  MEnvEditor->SetHeight(line + MEnvEditor->Width() + MEnvEditor->GlobalPanel->Height());
  // With a frame 284 wide, a bar of 24 and a line of 1, the frame is 309 high and the view takes
  // the upper 284, which leaves the line open above the bar.
  view->SetHeight(view->Width());
  // The left margin was scaled with the form, so using it as the gap needs no scaling here.
  const int32_t gap = MEnvEditor->Left();
  const int32_t y = MEnvEditor->Top() + MEnvEditor->Height() + gap;
  OkBtn->SetBounds(MEnvEditor->Left() + MEnvEditor->Width() - OkBtn->Width(), y, OkBtn->Width(), OkBtn->Height());
  ResetBtn->SetBounds(OkBtn->Left() - gap - ResetBtn->Width(), y, ResetBtn->Width(), ResetBtn->Height());
  SetBounds(Left(), Top(), Width(), y + OkBtn->Height() + gap);
}

void TEnvMapForm::ResetBtnClick(TObject*) { MEnvEditor->EnvResetMenuClick(nullptr); }

void TEnvMapForm::AttachMapEnvelope(TCustomMEnvelope* envelope) {
  MEnvEditor->SetEnvelope(envelope);
  fEnvelope = envelope;
  // Emptied first, so that a second attach, or one with null, leaves no state of the earlier curve
  // to restore.
  fOpenState.Clear();
  if (envelope) envelope->Serialize(fOpenState, true);
  fOpenState.SetPosition(0);
}

void TEnvMapForm::FormDestroy() {
  try {
    if (SettingsStore) SaveFormPlacement(this, SettingsStore, kEnvMapPlacementPrefix, sfpPosition | sfpSize);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old placement.
  }
  // The stream's size is zero when no curve was attached, and then there is nothing to put back.
  if (ModalResult == mrOk) {
    MEnvEditor->SaveViewSettings();
  } else if (fEnvelope && fOpenState.Size() > 0) {
    fOpenState.SetPosition(0);
    fEnvelope->Serialize(fOpenState, false);
  }
}

bool ShowMappingDialog(const std::string& caption, TCustomMEnvelope& envelope) {
  bool accepted = false;
  {
    std::unique_ptr<TEnvMapForm> form(new TEnvMapForm(Application));
    if (!caption.empty()) form->SetCaption(caption);
    form->AttachMapEnvelope(&envelope);
    MappingDialog = form.get();
    try {
      accepted = form->ShowModal() == mrOk;
    } catch (...) {
      accepted = false;
    }
    // Cleared while the form still exists, so that nobody can reach a freed dialog through the
    // global.
    MappingDialog = nullptr;
    // Freeing the form keeps or restores the envelope.
  }
  return accepted;
}

}  // namespace kw
