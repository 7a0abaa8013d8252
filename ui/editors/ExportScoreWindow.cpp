/*
 * Builds the score dialog's window from a TExportScoreForm and reads the controls back into it.
 * The constructor stacks the panels with a running top, fills each control as it is placed, sizes
 * the form to what was placed and scales it at the end. Return and the Start button only set
 * ModalResult; TExportScoreWindows::ShowModal then calls Collect for mrOk alone, so a cancelled
 * dialog leaves the form's values as they were.
 */
#include "ui/editors/ExportScoreWindow.h"

#include <algorithm>
#include <string>

#include "core/AllTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/PlaceControl.h"
#include "platform/WinInput.h"

namespace kw {

namespace {

// Sizes at 96 dpi; the pop-up display scale scales the whole form.
constexpr int32_t kScoreFormWidth = 320, kScoreCaption = 30, kScoreGap = 6, kScoreRow = 22, kScoreTitle = 18,
                  kScoreLabel = 64, kScoreBtnWidth = 76;
constexpr TColor kScorePanelColour = 0x45413B, kScoreButtonColour = 0x4F4A44, kScoreFieldColour = 0x2E2B27,
                 kScoreTextColour = 0xD3CFC9;
// The numerator the wheel offers.
constexpr int32_t kScoreMaxNumerator = 32;

// A titled panel across the form holding `rows` rows of controls.
TVectorPanel* ScorePanel(TWinControl* form, const char* name, const char* caption, int32_t top, int32_t rows) {
  // Every row brings the gap below it, which also makes the bottom margin: two rows need 18 + 6 +
  // 2 * 28 = 80.
  const int32_t height = kScoreTitle + kScoreGap + rows * (kScoreRow + kScoreGap);
  auto* p = PlaceControl<TVectorPanel>(form, name, kScoreGap, top, kScoreFormWidth - 2 * kScoreGap, height);
  p->SetCaption(caption);
  p->SetCaptionHeight(kScoreTitle);
  p->SetTextLeft(6);
  p->SetStyle(TVectorPanelStyle::psSober);
  p->SetColor(kScorePanelColour);
  return p;
}

// The top of row r inside a panel.
int32_t ScoreRowTop(int32_t r) { return kScoreTitle + kScoreGap + r * (kScoreRow + kScoreGap); }

// The label is as tall as the row and centres its text, so it lines up with the field beside it.
TQuickLabel* ScoreLabel(TWinControl* parent, const char* caption, int32_t left, int32_t row, int32_t width) {
  auto* l = PlaceControl<TQuickLabel>(parent, "", left, ScoreRowTop(row), width, kScoreRow);
  l->SetOptions(loTransparent | loVCenter);
  l->SetCaption(caption);
  return l;
}

// The field right of a row's label.
int32_t ScoreFieldLeft() { return kScoreGap + kScoreLabel + kScoreGap; }
// Counted inside the panel, which is 308 wide: 308 - 76 - 6 = 226, so a field ends one gap before
// the panel's edge.
int32_t ScoreFieldWidth() { return kScoreFormWidth - 2 * kScoreGap - ScoreFieldLeft() - kScoreGap; }

TQuickEdit* ScoreEdit(TWinControl* parent, const char* name, int32_t row, const std::string& text) {
  auto* e = PlaceControl<TQuickEdit>(parent, name, ScoreFieldLeft(), ScoreRowTop(row), ScoreFieldWidth(), kScoreRow);
  e->SetOptions(e->Options() | qmSingleLine);
  e->SetColor(kScoreFieldColour);
  e->SetText(text);
  return e;
}

TQuickCombo* ScoreCombo(TWinControl* parent, const char* name, int32_t l, int32_t row, int32_t w,
                        const std::vector<std::string>& items) {
  auto* c = PlaceControl<TQuickCombo>(parent, name, l, ScoreRowTop(row), w, kScoreRow);
  c->SetStyle(FS_Sober);
  c->SetColor(kScoreButtonColour);
  for (const std::string& item : items) c->Items().Add(item);
  return c;
}

}  // namespace

TExportScoreWindow::TExportScoreWindow(TComponent* owner, const TExportScoreForm& values)
    : TKwBaseVectorForm(owner) {
  SetName("ExportScoreForm");
  ApplyStyle(values.WindowStyle);
  SetCaption(values.Caption);
  // The form gets keys before the focused control does; without this, KeyDown would miss Return
  // while a text field has the focus.
  KeyPreview = true;
  // The content starts below the caption. From here top moves down by each panel's height and a
  // gap, so a new panel has to advance it too.
  int32_t top = kScoreCaption;

  InfoPanel = ScorePanel(this, "InfoPanel", "Info", top, 2);
  top += InfoPanel->Height() + kScoreGap;
  fLabels.push_back(ScoreLabel(InfoPanel, "Title", kScoreGap, 0, kScoreLabel));
  TitleEdit = ScoreEdit(InfoPanel, "TitleEdit", 0, values.TitleEdit);
  fLabels.push_back(ScoreLabel(InfoPanel, "Subtitle", kScoreGap, 1, kScoreLabel));
  InstrumentEdit = ScoreEdit(InfoPanel, "InstrumentEdit", 1, values.InstrumentEdit);

  TimePanel = ScorePanel(this, "TimePanel", "Time signature", top, 2);
  top += TimePanel->Height() + kScoreGap;
  const int32_t field = ScoreFieldLeft();
  NumSelect = PlaceControl<TVectorDigiWheel>(TimePanel, "NumSelect", field, ScoreRowTop(0), 44, kScoreRow);
  NumSelect->NumDigits = 2;
  NumSelect->SetMin(1);
  NumSelect->SetMax(kScoreMaxNumerator);
  NumSelect->SetDefaultValue(4);
  // A stored numerator outside 1..32 shows as the nearest end, and on OK Collect hands back that
  // shown number.
  NumSelect->SetValue(std::clamp(values.NumSelect, 1, kScoreMaxNumerator), false);
  fLabels.push_back(ScoreLabel(TimePanel, "/", field + 48, 0, 12));
  fLabels.back()->SetAlignment(TAlignment::taCenter);
  DenomCombo = ScoreCombo(TimePanel, "DenomCombo", field + 64, 0, 56, values.DenomItems);
  DenomCombo->SetItemIndex(std::clamp(values.DenomIndex, 0, int32_t(values.DenomItems.size()) - 1));
  fLabels.push_back(ScoreLabel(TimePanel, "Key", kScoreGap, 1, kScoreLabel));
  KeyBox = ScoreCombo(TimePanel, "KeyBox", field, 1, ScoreFieldWidth(), values.KeyItems);
  // The headings are rows the list never selects: its value counts the 30 keys.
  KeyBox->SetValue(std::clamp(values.KeyIndex, 0, 29), false);

  OptionsPanel = ScorePanel(this, "OptionsPanel", "Options", top, 1);
  top += OptionsPanel->Height() + kScoreGap;
  PreviewBox = PlaceControl<TVectorCheckBox>(OptionsPanel, "PreviewBox", 2 * kScoreGap, ScoreRowTop(0),
                                             kScoreFormWidth - 6 * kScoreGap, kScoreRow);
  PreviewBox->SetCaption("Preview");
  PreviewBox->SetHint("|Export the first 4 bars only");
  PreviewBox->SetChecked(values.PreviewBox);

  OkBtn = PlaceControl<TQuickBtn>(this, "OkBtn", kScoreFormWidth - kScoreGap - kScoreBtnWidth, top, kScoreBtnWidth,
                                  kScoreRow + 2);
  OkBtn->SetCaption("Start");
  OkBtn->SetStayDown(false);
  OkBtn->SetStyle(FS_Sober);
  OkBtn->SetColor(kScoreButtonColour);
  OkBtn->SetOptions(OkBtn->Options() & ~tbAutoSize);
  OkBtn->OnClick = MakeNotify<&TExportScoreWindow::OkBtnClick>(this);
  SetClientWidth(kScoreFormWidth);
  // The height follows from the rows: 30 + 86 + 86 + 58 puts the button at 260, and its 24 plus a
  // gap make 290 before scaling.
  SetClientHeight(top + OkBtn->Height() + kScoreGap);
  // Scaling comes after all controls are placed and the client size is set, as every number above
  // is in 96 dpi units. A control placed after this call would miss the scale.
  ApplyPopupDispMetrics(this);
  // The labels' font is made once the form has its scale: made before, the scale would grow it
  // a second time.
  for (TQuickLabel* l : fLabels) l->QuickFont().SetColor(uint32_t(kScoreTextColour));
  Position = TPosition::poMainFormCenter;
}

void TExportScoreWindow::Collect(TExportScoreForm& values) const {
  values.TitleEdit = TitleEdit->Text();
  values.InstrumentEdit = InstrumentEdit->Text();
  values.NumSelect = NumSelect->Value();
  // A combo without a selection reports a negative index, which becomes the first denominator.
  values.DenomIndex = std::max(DenomCombo->GetItemIndex(), 0);
  // Going through KeyBoxChange also sets Key and Mode, the two values Execute stores; KeyIndex
  // alone would leave them stale. Value 22 gives key 0 in mode 1.
  values.KeyBoxChange(KeyBox->Value());
  values.PreviewBox = PreviewBox->Checked();
}

// Setting the result is enough to end the modal loop; the controls are read after that.
void TExportScoreWindow::OkBtnClick(TObject*) { ModalResult = mrOk; }

void TExportScoreWindow::KeyDown(uint16_t& key, TShiftState shift) {
  // Return starts the export from any control; Escape is the window's close.
  if (key == VK_RETURN) {
    ModalResult = mrOk;
    // A zeroed key counts as handled, so the focused control does not act on it as well.
    key = 0;
  } else if (key == VK_ESCAPE) {
    ModalResult = mrCancel;
    key = 0;
  } else {
    TKwBaseVectorForm::KeyDown(key, shift);
  }
}

int32_t TExportScoreWindows::ShowModal(TExportScoreForm& form) {
  // The window has no owner and lives on the stack, so it goes away on return. Collect must
  // therefore run inside this function, and Current is cleared before the pointer would dangle.
  TExportScoreWindow window(nullptr, form);
  Current = &window;
  const int32_t result = window.ShowModal();
  Current = nullptr;
  if (result == mrOk) window.Collect(form);
  return result;
}

TExportScoreWindows& ExportScoreWindows() {
  // One instance for the whole program, made on the first call, so its address stays good as an
  // installed presenter.
  static TExportScoreWindows windows;
  return windows;
}

}  // namespace kw
