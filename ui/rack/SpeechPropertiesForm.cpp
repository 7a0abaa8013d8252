/*
 * Shows the voice settings of a TSpeechForm in a modal window. The TSpeechForm holds the values
 * and does the work: ShowVoice copies them into the controls, and each change handler writes its
 * control back and then calls a method of the dialog. The fShowing flag keeps ShowVoice's own
 * writes from being taken for user changes. Closing goes through FormCloseQuery, where the dialog
 * can refuse, and TSpeechFormWindows runs the window and reports whether it was accepted.
 */
#include "ui/rack/SpeechPropertiesForm.h"

#include <algorithm>
#include <string>
#include <vector>

#include "audio/SmpLoader_Speech.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/PlaceControl.h"

namespace kw {

namespace {

// Sizes at 96 dpi; the pop-up display scale scales the whole form.
constexpr int32_t kSpeechWidth = 400, kSpeechCaption = 30, kSpeechGap = 6, kSpeechRow = 22, kSpeechTitle = 18,
                  kSpeechLabel = 132, kSpeechKeyboard = 56;
constexpr TColor kSpeechPanelColour = 0x45413B, kSpeechButtonColour = 0x4F4A44, kSpeechFieldColour = 0x2E2B27,
                 kSpeechTextColour = 0xD3CFC9;
// The word rates the wheel offers.
constexpr int32_t kSlowestRate = 40, kFastestRate = 400;

TQuickCombo* SpeechCombo(TWinControl* parent, const char* name, int32_t l, int32_t t, int32_t w,
                         const std::vector<std::string>& items) {
  auto* c = PlaceControl<TQuickCombo>(parent, name, l, t, w, kSpeechRow);
  c->SetStyle(FS_Sober);
  c->SetColor(kSpeechButtonColour);
  for (const std::string& item : items) c->Items().Add(item);
  return c;
}

TQuickBtn* SpeechButton(TWinControl* parent, const char* name, const std::string& caption, int32_t l, int32_t t,
                        int32_t w) {
  auto* b = PlaceControl<TQuickBtn>(parent, name, l, t, w, kSpeechRow + 2);
  b->SetCaption(caption);
  b->SetStayDown(false);
  b->SetStyle(FS_Sober);
  b->SetColor(kSpeechButtonColour);
  b->SetOptions(b->Options() & ~tbAutoSize);
  return b;
}

}  // namespace

// The controls are placed downwards with top as the running position, in unscaled sizes. The
// dialog must outlive the window, because the handlers write into it.
TSpeechPropertiesForm::TSpeechPropertiesForm(TComponent* owner, TSpeechForm& dialog)
    : TKwBaseVectorForm(owner), fDialog(dialog) {
  SetName("SpeechForm");
  ApplyStyle(3);
  SetCaption(TSpeechForm::kCaption);
  KeyPreview = true;
  const int32_t inner = kSpeechWidth - 2 * kSpeechGap;
  int32_t top = kSpeechCaption;

  // The text, and the button that speaks it.
  NameEdit = PlaceControl<TQuickEdit>(this, "NameEdit", kSpeechGap, top, inner - 40 - kSpeechGap, 30);
  NameEdit->SetOptions(NameEdit->Options() | qmSingleLine);
  NameEdit->SetColor(kSpeechFieldColour);
  NameEdit->OnChange = MakeNotify<&TSpeechPropertiesForm::TextChange>(this);
  NameEdit->OnExit = MakeNotify<&TSpeechPropertiesForm::TextExit>(this);
  // The text field is 388 - 40 - 6 = 342 wide and ends at 348, which leaves the 6 pixel gap before
  // this button at 354.
  ListenBtn = SpeechButton(this, "ListenBtn", "\xE2\x96\xB6", kSpeechWidth - kSpeechGap - 40, top + 2, 40);
  ListenBtn->OnClick = MakeNotify<&TSpeechPropertiesForm::ListenBtnClick>(this);
  top += 30 + kSpeechGap;

  // "Voice character": four rows of a label and its control.
  const int32_t rows = 4;
  // The height is 18 + 6 + 4 * 28 = 136. A further row needs a new count, a caption and a control
  // at its rowTop, or the panel and its contents no longer match.
  VoicePanel = PlaceControl<TVectorPanel>(this, "VoicePanel", kSpeechGap, top, inner,
                                           kSpeechTitle + kSpeechGap + rows * (kSpeechRow + kSpeechGap));
  VoicePanel->SetCaption("Voice character");
  VoicePanel->SetCaptionHeight(kSpeechTitle);
  VoicePanel->SetTextLeft(6);
  VoicePanel->SetStyle(TVectorPanelStyle::psSober);
  VoicePanel->SetColor(kSpeechPanelColour);
  top += VoicePanel->Height() + kSpeechGap;
  std::vector<TQuickLabel*> labels;
  const int32_t field = kSpeechGap + kSpeechLabel + kSpeechGap, fieldWidth = inner - field - kSpeechGap;
  // Relative to the panel, not the form: the rows start at 24, 52, 80 and 108.
  const auto rowTop = [](int32_t r) { return kSpeechTitle + kSpeechGap + r * (kSpeechRow + kSpeechGap); };
  const char* const captions[rows] = {"Personality", "Style", "Mode", "Word rate (WPM)"};
  for (int32_t r = 0; r < rows; ++r) {
    auto* l = PlaceControl<TQuickLabel>(VoicePanel, "", kSpeechGap, rowTop(r), kSpeechLabel, kSpeechRow);
    l->SetOptions(loTransparent | loVCenter);
    l->SetCaption(captions[r]);
    labels.push_back(l);
  }
  std::vector<std::string> personalities;
  for (const auto& p : SpeakerPersonalities) personalities.push_back(p.Name);
  PersSelect = SpeechCombo(VoicePanel, "PersSelect", field, rowTop(0), fieldWidth, personalities);
  PersSelect->OnChange = MakeNotify<&TSpeechPropertiesForm::PersSelectChange>(this);
  // The two pointers mark the start and end of the name array, so the combo gets kSpeechStyles
  // entries, the same count ShowVoice clamps to.
  StyleSelect = SpeechCombo(VoicePanel, "StyleSelect", field, rowTop(1), fieldWidth,
                            {SpeechStyleNames, SpeechStyleNames + kSpeechStyles});
  StyleSelect->OnChange = MakeNotify<&TSpeechPropertiesForm::StyleSelectChange>(this);
  ModeSelect = SpeechCombo(VoicePanel, "ModeSelect", field, rowTop(2), fieldWidth,
                           {SpeechModeNames, SpeechModeNames + 3});
  // Shares the style's handler, which copies both selectors to the dialog whichever of them
  // changed.
  ModeSelect->OnChange = MakeNotify<&TSpeechPropertiesForm::StyleSelectChange>(this);
  RateSelect = PlaceControl<TVectorDigiWheel>(VoicePanel, "RateSelect", field, rowTop(3), 56, kSpeechRow);
  RateSelect->SetMin(kSlowestRate);
  RateSelect->SetMax(kFastestRate);
  RateSelect->SetDefaultValue(138);
  RateSelect->SetHint("|Words / minute");
  RateSelect->OnChange = MakeNotify<&TSpeechPropertiesForm::RateSelectChange>(this);

  // The pitch: the keyboard's middle key.
  MIDIKb = PlaceControl<TQuickVectorMIDIKb>(this, "MIDIKb", kSpeechGap, top, inner, kSpeechKeyboard);
  MIDIKb->WhiteWidth = 7;
  MIDIKb->BlackWidth = 5;
  MIDIKb->SetMinKey(12);
  MIDIKb->SetMaxKey(96);
  MIDIKb->OnLayerChange = MakeEvent<&TSpeechPropertiesForm::MIDIKbLayerChange>(this);
  MIDIKb->OnNoteOn = MakeEvent<&TSpeechPropertiesForm::MIDIKbNoteOn>(this);
  // Needs the key widths and the key range set above, and comes before Height is read to place the
  // button below.
  MIDIKb->FitToRange();
  top += MIDIKb->Height() + kSpeechGap;

  OkBtn = SpeechButton(this, "OkBtn", "Accept", kSpeechWidth - kSpeechGap - 76, top, 76);
  OkBtn->OnClick = MakeNotify<&TSpeechPropertiesForm::OkBtnClick>(this);
  OnCloseQuery = MakeEvent<&TSpeechPropertiesForm::FormCloseQuery>(this);
  SetClientWidth(kSpeechWidth);
  SetClientHeight(top + OkBtn->Height() + kSpeechGap);
  // Scales what has been placed so far, so it has to follow the last control and the client size;
  // a control added after it would keep its unscaled size.
  ApplyPopupDispMetrics(this);
  // The labels' font is made once the form has its scale: made before, the scale would grow it
  // a second time.
  for (TQuickLabel* l : labels) l->QuickFont().SetColor(uint32_t(kSpeechTextColour));
  Position = TPosition::poMainFormCenter;
  // Comes last because it writes to all the input controls and relies on the ranges and items
  // given to them.
  ShowVoice();
}

// Values outside a control's range are shown as the nearest allowed one, while the dialog keeps
// its own: a rate of 500 shows as 400 and stays 500 in the dialog until the wheel is changed.
void TSpeechPropertiesForm::ShowVoice() {
  fShowing = true;
  if (NameEdit->Text() != fDialog.Text) NameEdit->SetText(fDialog.Text);
  // There must be at least one personality, or the upper bound would be -1, below the lower one,
  // which std::clamp does not allow.
  PersSelect->SetValue(std::clamp(fDialog.Personality, 0, PersSelect->GetValueCount() - 1), false);
  StyleSelect->SetValue(std::clamp(fDialog.StyleIndex, 0, kSpeechStyles - 1), false);
  ModeSelect->SetValue(std::clamp(fDialog.Mode, 0, 2), false);
  RateSelect->SetValue(std::clamp(fDialog.Rate, kSlowestRate, kFastestRate), false);
  MIDIKb->SetMiddleNote(fDialog.MiddleKey);
  MIDIKb->Invalidate();
  fShowing = false;
}

// Marks the text as modified until the field is left, and then runs the same dialog step as a
// change of the word rate.
void TSpeechPropertiesForm::TextChange(TObject*) {
  if (fShowing) return;
  fDialog.Text = NameEdit->Text();
  fDialog.TextModified = true;
  fDialog.RateSelectChange();
}

void TSpeechPropertiesForm::TextExit(TObject*) {
  // The dialog is told first and the flag cleared afterwards, so NameEditExit can still see
  // whether the text was changed.
  fDialog.NameEditExit();
  fDialog.TextModified = false;
}

void TSpeechPropertiesForm::ListenBtnClick(TObject*) { fDialog.ListenBtnClick(); }

void TSpeechPropertiesForm::StyleSelectChange(TObject*) {
  if (fShowing) return;
  fDialog.StyleIndex = StyleSelect->Value();
  fDialog.Mode = ModeSelect->Value();
  fDialog.StyleSelectChange();
}

// The dialog must take the new personality before ShowVoice runs, or the controls would be
// refilled with the previous settings. Those writes do not come back here as changes, since
// fShowing is set meanwhile.
void TSpeechPropertiesForm::PersSelectChange(TObject*) {
  if (fShowing) return;
  fDialog.Personality = PersSelect->Value();
  fDialog.PersSelectChange();
  // The personality brings its own voice settings.
  ShowVoice();
}

void TSpeechPropertiesForm::RateSelectChange(TObject*) {
  if (fShowing) return;
  fDialog.Rate = RateSelect->Value();
  fDialog.RateSelectChange();
}

void TSpeechPropertiesForm::MIDIKbLayerChange(TObject*) {
  if (fShowing) return;
  fDialog.MiddleKey = MIDIKb->MiddleNote();
  fDialog.MIDIKbLayerChange();
}

// A played key becomes the middle key on the keyboard, which is redrawn before the dialog receives
// the note. MiddleKey is not written here; MIDIKbLayerChange does that.
void TSpeechPropertiesForm::MIDIKbNoteOn(TObject*, int32_t note, int32_t) {
  MIDIKb->SetMiddleNote(note);
  MIDIKb->Invalidate();
  fDialog.MIDIKbNoteOn(note);
}

// Setting the result is what ends the modal loop; the window still has to pass FormCloseQuery.
void TSpeechPropertiesForm::OkBtnClick(TObject*) { ModalResult = mrOk; }

void TSpeechPropertiesForm::FormCloseQuery(TObject*, bool& canClose) {
  // Accepting a changed voice asks where to save it; cancelling that keeps the window open.
  canClose = fDialog.FormCloseQuery(ModalResult == mrOk);
  // Without this the earlier mrOk would remain, and a later attempt to cancel could be taken for
  // an acceptance.
  if (!canClose) ModalResult = mrNone;
}

// The window lives on the stack, so Current is valid only while the modal loop runs and is cleared
// before the window is destroyed. Any result other than mrOk counts as cancelled.
bool TSpeechFormWindows::ShowModal(TSpeechForm& form) {
  TSpeechPropertiesForm window(nullptr, form);
  Current = &window;
  const TModalResult result = window.ShowModal();
  Current = nullptr;
  return result == mrOk;
}

TSpeechFormWindows& SpeechFormWindows() {
  // Created at the first call and shared by all later ones, so callers see the same Current.
  static TSpeechFormWindows windows;
  return windows;
}

}  // namespace kw
