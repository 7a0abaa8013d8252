/*
 * Turns clicks and keys into calls to the tempo tapper and the transport, and shows the tapper's
 * state. Each tap made here goes through Tap, which stamps it, passes it on with the flags the
 * window asks for, then redraws the button and gauge from the shared TapState. The transport hook
 * at the end calls the same redraw, so it must work at any count. The global pointer marks the
 * open window and is cleared as soon as closing starts, because the object itself can live a
 * little longer.
 */
#include "ui/main/TapTempoForm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/QuickRegIniFile.h"
#include "engine/SongTransport.h"
#include "engine/TempoTapper.h"
#include "engine/TransportHooks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/BtnFrame.h"
#include "gui/controls/QuickGauge.h"
#include "platform/WinClock.h"
#include "platform/WinScreen.h"
#include "song/SongClock.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"

namespace kw {

TTapTempoForm* TapTempoForm = nullptr;

namespace {

constexpr const char* kTapFormPlacementPrefix = "General\\TapTempoForm";
constexpr double kTapNudgeUp = 1.02;
constexpr uint32_t kTapGaugeAccent = 0x379BFF;  // #FF9B37 as a colour value (blue in the high byte)
constexpr uint32_t kTapGaugePlain = 0xDBD7D1;   // #D1D7DB
constexpr TColor kTapButtonText = 0x302C28;     // dark on the buttons' light face

TQuickBtn* MakeTapFormButton(TTapTempoForm* form, const std::string& caption, const std::string& hint) {
  auto* b = new TQuickBtn(form);
  b->SetParent(form);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->SetStayDown(false);
  b->SetStyle(FS_Sober);
  b->QuickFont().SetColor(kTapButtonText);
  // Without auto-size the button keeps the bounds set by the form when its caption changes, as
  // TAP's does from text to digits.
  b->SetOptions(b->Options() & ~tbAutoSize);
  return b;
}

TVectorCheckBox* MakeTapFormBox(TTapTempoForm* form, const std::string& caption, const std::string& hint, bool on) {
  auto* b = new TVectorCheckBox(form);
  b->SetParent(form);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->SetChecked(on);
  return b;
}

}  // namespace

TTapTempoForm::TTapTempoForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  ApplyStyle(1);
  // With the preview on, the form's KeyDown and KeyUp see Enter and the arrows before the focused
  // button or box does.
  KeyPreview = true;
  SetCaption("Tempo tapper");
  TapBtn = MakeTapFormButton(this, "TAP", "Tap me, or press any key on your MIDI keyboard");
  // Bound to the press, not the click, which would come only with the release and time the tap
  // late.
  TapBtn->OnMouseDown = MakeEvent<&TTapTempoForm::TapBtnMouseDown>(this);
  WaitingGauge = new TQuickGauge(this);
  WaitingGauge->SetParent(this);
  // ShowTapState sets count + 1, so the gauge stands at 1 before the first tap and is full when
  // the count reaches kStableTaps.
  WaitingGauge->SetMax(kStableTaps + 1);
  TapMuteBox = MakeTapFormBox(this, "Mute", "Mute audio during first taps", TapMute);
  // Attached after the box got its first state, so that filling it in cannot run the handler and
  // touch the output.
  TapMuteBox->OnClick = MakeNotify<&TTapTempoForm::TapMuteBoxClick>(this);
  TempoTapSyncBox = MakeTapFormBox(this, "Sync", "Resynchronize to taps", true);
  MuteNowBtn = MakeTapFormButton(this, "now", "Mute now, for a few bars");
  MuteNowBtn->OnClick = MakeNotify<&TTapTempoForm::MuteNowBtnClick>(this);
  NudgeMinusBtn = MakeTapFormButton(this, "-", "|^^Left^Nudge tempo to align time");
  NudgePlusBtn = MakeTapFormButton(this, "+", "|^^Right^Nudge tempo to align time");
  for (TQuickBtn* b : {NudgeMinusBtn, NudgePlusBtn}) {
    b->OnMouseDown = MakeEvent<&TTapTempoForm::NudgeBtnMouseDown>(this);
    b->OnMouseUp = MakeEvent<&TTapTempoForm::NudgeBtnMouseUp>(this);
  }
  // Laid out at 96 dpi; the pop-up windows' scale then applies.
  const int32_t gap = 6, w = 160, row = 22;
  SetClientWidth(w + 2 * gap);
  TapBtn->SetBounds(gap, gap, w, 90);
  WaitingGauge->SetBounds(gap, TapBtn->Top() + TapBtn->Height() + gap, w, 8);
  const int32_t y = WaitingGauge->Top() + WaitingGauge->Height() + gap;
  TapMuteBox->SetBounds(gap, y, w / 2 - gap, row);
  TempoTapSyncBox->SetBounds(gap + w / 2, y, w / 2, row);
  MuteNowBtn->SetBounds(gap, y + row + gap, w / 3, row);
  // Both nudge buttons get the same place here; Resize moves them apart.
  NudgeMinusBtn->SetBounds(gap, y + 2 * (row + gap), row, row);
  NudgePlusBtn->SetBounds(gap, y + 2 * (row + gap), row, row);
  SetClientHeight(y + 3 * (row + gap));
  ApplyPopupDispMetrics(this);
  // Over the main window, unless a placement was stored; one stored on a larger or another
  // screen still opens it on this one.
  Position = TPosition::poMainFormCenter;
  if (SettingsStore) LoadFormPlacement(this, SettingsStore, kTapFormPlacementPrefix);
  const TRect area = GetPrimaryWorkArea();
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow. With a work area from 0 to 1920 and a width of 172, a stored left of 2500 becomes
  // 1748; a window wider than the area starts at its left edge.
  SetBounds(std::clamp(Left(), area.Left, std::max(area.Left, area.Right - Width())),
            std::clamp(Top(), area.Top, std::max(area.Top, area.Bottom - Height())), Width(), Height());
  // The count outlives the window, so a new one starts again from "TAP".
  TapState.Count = 0;
  ShowTapState();
}

void TTapTempoForm::CreateParams(TCreateParams& params) {
  TKwBaseVectorForm::CreateParams(params);
  // The desktop keeps the tapper with the main window (above it, not in the task list).
  if (MainForm && MainForm != static_cast<TCustomForm*>(this) && MainForm->HandleAllocated())
    params.WndParent = MainForm->Handle();
}

TTapTempoForm::~TTapTempoForm() {
  // The shutdown deletes the form through this pointer without closing it first. Cleared here, it
  // keeps TapTempoChanged away from a form being destroyed.
  if (TapTempoForm == this) TapTempoForm = nullptr;
  // An exception leaving a destructor would end the program.
  try {
    if (SettingsStore) SaveFormPlacement(this, SettingsStore, kTapFormPlacementPrefix, sfpPosition);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old placement.
  }
  // The tempo the taps left becomes the song's for good.
  SetTempoFromTap(GetTempoBPM());
}

int32_t TTapTempoForm::TapFlags() const {
  int32_t flags = ttApply | ttHint | ttMute;
  if (PlayState == 0) flags |= ttClick;
  if (TempoTapSyncBox->Checked()) flags |= ttResync;
  return flags;
}

double TTapTempoForm::Tap() {
  // The window's own clock stamps the tap, so a tap counts when its input arrived.
  TapTimeOverride = static_cast<double>(GetTickCount());
  const double result = TapTempo(TapFlags());
  // Cleared at once, so this stamp is not left behind for a later tap that arrives by another
  // route.
  TapTimeOverride = 0;
  ShowTapState();
  return result;
}

void TTapTempoForm::ShowTapState() {
  const int32_t count = TapState.Count;
  WaitingGauge->SetValue(count + 1);
  // The accent falls on counts 0, 4, 8 and so on.
  WaitingGauge->SetColor(TColor(count % 4 == 0 ? kTapGaugeAccent : kTapGaugePlain));
  TQuickFont& font = TapBtn->QuickFont();
  const TDispMetrics& m = ControlDispMetrics(TapBtn);
  if (count == 0) {
    const int32_t normal = FindQuickFontStyle("P_Normal");
    // A missing style leaves the font as it is; the height is set afterwards so that a style
    // cannot replace it.
    if (normal >= 0) font.AssignStyle(*QuickFontStyle(normal));
    font.SetHeight(float(m.ScaleInt(20)));
    TapBtn->SetTextAlign(ttaBottom);
    TapBtn->SetCaption("TAP");
  } else {
    const int32_t digits = FindQuickFontStyle("P_DigitWheel");
    if (digits >= 0) font.AssignStyle(*QuickFontStyle(digits));
    font.SetHeight(float(m.ScaleInt(count < kStableTaps ? 40 : 56)));
    TapBtn->SetTextAlign(ttaCenter);
    // A result of 127.6 shows as 128. While the taps have given no positive result, the current
    // tempo stands in.
    TapBtn->SetCaption(std::to_string(std::lround(TapState.Result > 0 ? TapState.Result : GetTempoBPM())));
  }
  TapBtn->Invalidate();
}

void TTapTempoForm::TapBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button == TMouseButton::mbLeft) Tap();
}

void TTapTempoForm::PressNudge(TQuickBtn* button, bool down, bool byKey) {
  // A mouse press puts the button down itself; a release, or a key, sets it.
  if (byKey || !down) button->SetDown(down);
  // A release sets the factor back to 1. Minus uses the reciprocal, about 0.98, so both directions
  // are the same ratio. Key repeat sends the same factor again, not a growing one.
  TransportHooks().SetTempoNudge(!down ? 1.0 : button == NudgePlusBtn ? kTapNudgeUp : 1.0 / kTapNudgeUp);
}

void TTapTempoForm::NudgeBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
  // The cast holds because only the two nudge buttons use this handler.
  if (button == TMouseButton::mbLeft) PressNudge(static_cast<TQuickBtn*>(sender), true, false);
}

void TTapTempoForm::NudgeBtnMouseUp(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button == TMouseButton::mbLeft) PressNudge(static_cast<TQuickBtn*>(sender), false, false);
}

void TTapTempoForm::TapMuteBoxClick(TObject*) {
  TapMute = TapMuteBox->Checked();
  MuteOutputFor(8 * TicksPerBeat, false);
}

void TTapTempoForm::MuteNowBtnClick(TObject*) {
  SetPlayMode(1, 0);
  // A song already playing is not started again.
  if (PlayState == 0) SetTransportState(1, 0);
  // Eight beats, which is two bars in 4/4.
  MuteOutputFor(8 * TicksPerBeat, true);
}

void TTapTempoForm::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN:
      TapBtn->SetDown(true);
      Tap();
      break;
    case VK_LEFT: PressNudge(NudgeMinusBtn, true, true); break;
    case VK_RIGHT: PressNudge(NudgePlusBtn, true, true); break;
    default:
      // What the tapper leaves goes on to the main window's keys (the application's route).
      TKwBaseVectorForm::KeyDown(key, shift);
      return;
  }
  // Zero marks the key as used; the default branch returns earlier and leaves it intact for
  // others.
  key = 0;
}

void TTapTempoForm::KeyUp(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN: TapBtn->SetDown(false); break;
    case VK_LEFT: PressNudge(NudgeMinusBtn, false, true); break;
    case VK_RIGHT: PressNudge(NudgePlusBtn, false, true); break;
    default: TKwBaseVectorForm::KeyUp(key, shift); return;
  }
  key = 0;
}

void TTapTempoForm::Resize() {
  TKwBaseVectorForm::Resize();
  // A resize can come while the constructor is still making controls. NudgePlusBtn is made last,
  // so its test covers NudgeMinusBtn too.
  if (!TapBtn || !NudgePlusBtn) return;
  // The nudge buttons sit side by side, centred under the tap button.
  const int32_t w = NudgeMinusBtn->Width(), gap = ControlDispMetrics(this).ScaleInt(4);
  // Unscaled: 6 + (160 - 44 - 4) / 2 = 62 for minus, and 62 + 22 + 4 = 88 for plus.
  const int32_t left = TapBtn->Left() + (TapBtn->Width() - 2 * w - gap) / 2;
  NudgeMinusBtn->SetLeft(left);
  NudgePlusBtn->SetLeft(left + w + gap);
}

void TTapTempoForm::DoClose(TCloseAction& action) {
  TKwBaseVectorForm::DoClose(action);
  // Set after the base call so that it has the last word: the form is freed, not just hidden.
  action = TCloseAction::caFree;
  if (TapTempoForm == this) TapTempoForm = nullptr;
}

void ToggleTapTempoForm() {
  if (TapTempoForm) {
    // Closed after the message being handled, which may be one of its own keys.
    TTapTempoForm* form = TapTempoForm;
    // Cleared before the delayed release, so another toggle meanwhile makes a new window. The old
    // form's destructor compares the pointer with itself and leaves the new one alone.
    TapTempoForm = nullptr;
    form->Release();
    return;
  }
  // Without an owner, the form is freed only by its own closing, by Release above or by the
  // program's shutdown.
  TapTempoForm = new TTapTempoForm(nullptr);
  TapTempoForm->Show();
}

void TTransportWindowHooks::TapTempoChanged() {
  if (TapTempoForm) TapTempoForm->ShowTapState();
}

}  // namespace kw
