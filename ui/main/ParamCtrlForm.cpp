/*
 * Opens a small window with one control, a knob or a fader, that changes a single numbered
 * parameter. ShowParamCtrlForm creates, places, binds and shows it, or closes the one already
 * open. The three controls exist side by side with the same range and colour, and fType picks the
 * visible one; a change by the user goes through ParamWheelChange to ProcessEventValue and the
 * percentage label. In quick mode the window appears with the control already pressed, closes when
 * it is released and puts the mouse cursor back.
 */
#include "ui/main/ParamCtrlForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "core/ColorTools.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Messages.h"
#include "platform/WinCursor.h"
#include "platform/WinScreen.h"
#include "song/EventIDs.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

TParamCtrlForm* ParamCtrlForm = nullptr;

namespace {

constexpr const char* kParamCtrlSection = "General\\ParamCtrlForm";
constexpr const char* kCtrlTypeKey = "CtrlType";
// The value change's dispatch mode: applied, shown, a user's change held and recorded.
constexpr uint32_t kParamCtrlMode = 1013;
// Left of the mouse cursor by this much (96-dpi units) when opened beside it.
constexpr int32_t kCursorGap = 48;
// The layouts (96-dpi units): the caption bar, the labels and the three controls.
constexpr int32_t kCaptionHeight = 26, kMargin = 6, kNameHeight = 16, kValueHeight = 24;
constexpr int32_t kKnobSize = 64, kKnobWidth = 104;
constexpr int32_t kVFaderWidth = 28, kVFaderHeight = 120;
constexpr int32_t kHFaderWidth = 200, kHFaderHeight = 28;
constexpr uint32_t kDark = 0x2E2920;   // the window's face (0x00BBGGRR)
constexpr int32_t kSteppedRange = 32;  // ranges below it are stepped

TVectorSlider* MakeFader(TParamCtrlForm* form, const char* name, bool horizontal) {
  auto* f = new TVectorSlider(form);
  f->SetName(name);
  f->SetOptions(f->Options() & ~wwAutoSize);
  f->SetOrientation(horizontal ? TTrackBarOrientation::trHorizontal : TTrackBarOrientation::trVertical);
  f->SetRange(0, 0);
  f->SetRange(1, 256);
  f->SetVisible(false);
  f->SetParent(form);
  return f;
}

TQuickLabel* MakeLabel(TParamCtrlForm* form, const char* name) {
  auto* l = new TQuickLabel(form);
  l->SetName(name);
  l->SetParent(form);
  return l;
}

}  // namespace

// Steps of 77 degrees keep neighbouring ids apart: id 1 gets hue 77, id 5 gets 385 - 360 = 25. The
// hue repeats after 360 ids, and ids with equal low 16 bits share a colour.
uint32_t TParamCtrlForm::IDColour(int32_t id) {
  const float hue = float((uint32_t(id) & 0xFFFF) * 77 % 360) / 360.0f;
  return HSLToColor(hue, 0.75f, 0.95f) & 0xFFFFFF;
}

TParamCtrlForm::TParamCtrlForm(TComponent* owner, bool quick) : TKwBaseVectorForm(owner), fQuick(quick) {
  SetName("ParamCtrlForm");
  SetCaption("");
  SetColor(TColor(kDark));
  KeyPreview = true;
  CtrlTypeSelect = new TQuickCombo(this);
  CtrlTypeSelect->SetName("CtrlTypeSelect");
  CtrlTypeSelect->SetHint("Control type");
  // The item's index is used as the control type, so the order must match the type constants that
  // Control and Layout test.
  CtrlTypeSelect->Items().Add("Knob");
  CtrlTypeSelect->Items().Add("Horizontal fader");
  CtrlTypeSelect->Items().Add("Vertical fader");
  CtrlTypeSelect->SetAlign(TAlign::alLeft);
  CtrlTypeSelect->SetWidth(48);
  CtrlTypeSelect->SetParent(NewCaption);
  CtrlTypeSelect->OnChange = MakeNotify<&TParamCtrlForm::CtrlTypeSelectChange>(this);

  ParamWheel = new TVectorWheel(this);
  ParamWheel->SetName("ParamWheel");
  ParamWheel->SetOptions(ParamWheel->Options() & ~wwAutoSize);
  ParamWheel->SetRange(0, 0);
  ParamWheel->SetRange(1, 256);
  // A flat gear without a cap: the parameter's colour shows as it is.
  ParamWheel->SetGearStyle(TVectorWheelGearStyle::VWG_Smooth);
  ParamWheel->GearTexture = TVectorWheelGearTexture::VWGT_Plain;
  ParamWheel->CapStyle = TVectorWheelCapStyle::VWC_Nothing;
  ParamWheel->SetParent(this);
  ParamHFader = MakeFader(this, "ParamHFader", true);
  ParamVFader = MakeFader(this, "ParamVFader", false);
  for (TCustomWheel* w : {static_cast<TCustomWheel*>(ParamWheel), static_cast<TCustomWheel*>(ParamHFader),
                          static_cast<TCustomWheel*>(ParamVFader)}) {
    w->OnChange = MakeNotify<&TParamCtrlForm::ParamWheelChange>(this);
    w->OnRelease = MakeNotify<&TParamCtrlForm::ParamWheelRelease>(this);
    w->OnMouseUp = MakeEvent<&TParamCtrlForm::ControlMouseUp>(this);
  }
  ParamNameLabel = MakeLabel(this, "ParamNameLabel");
  ParamNameLabel->QuickFont().SetColor(0xD0D0D0);
  ParamLabel = MakeLabel(this, "ParamLabel");
  ParamLabel->QuickFont().SetHeight(20);
  ParamLabel->QuickFont().SetAspect(0.5f);

  // Quick mode: no caption bar, so the control sits where the caption bar was.
  NewCaption->SetVisible(!fQuick);
  int32_t type = kParamCtrlKnob;
  if (SettingsStore) {
    try {
      type = SettingsStore->ReadInteger(kParamCtrlSection, kCtrlTypeKey, kParamCtrlKnob);
    } catch (const std::exception&) {
      // An unreadable store leaves the knob.
    }
  }
  // A stored type of 7 becomes 2. fType is set first, so SetCtrlType sees no change of control and
  // only shows it and runs Layout.
  fType = std::clamp(type, 0, 2);
  CtrlTypeSelect->SetItemIndex(fType);
  SetCtrlType(fType);
}

TParamCtrlForm::~TParamCtrlForm() {
  if (ParamCtrlForm == this) ParamCtrlForm = nullptr;
  // Closing frees the window, as does the program's end: either way the type is kept.
  if (SettingsStore) {
    // An exception leaving a destructor ends the program, so it is caught here.
    try {
      SettingsStore->WriteInteger(kParamCtrlSection, kCtrlTypeKey, fType);
    } catch (const std::exception&) {
      // A store that cannot be written keeps the old type.
    }
  }
}

void TParamCtrlForm::CreateParams(TCreateParams& params) {
  TKwBaseVectorForm::CreateParams(params);
  // Above the main window, not in the task list.
  if (MainForm && MainForm->HandleAllocated()) params.WndParent = MainForm->Handle();
}

TCustomWheel* TParamCtrlForm::Control() const {
  if (fType == kParamCtrlHFader) return ParamHFader;
  if (fType == kParamCtrlVFader) return ParamVFader;
  return ParamWheel;
}

void TParamCtrlForm::Layout() {
  // Laid out at 96 dpi, then the pop-up windows' scale applies.
  const float scale = ControlDispMetrics(this).Scale;
  const auto s = [&](int32_t v) { return int32_t(std::lround(v * scale)); };
  const int32_t top = fQuick ? 0 : s(kCaptionHeight);
  int32_t width = 0, height = 0, least = 0;
  if (!fQuick) {
    // The type list as wide as its chosen item and its arrow, the window wide enough for it
    // beside the close button: the item reads whole.
    double textWidth = 0, textHeight = 0;
    CtrlTypeSelect->QuickFont().MeasureTextF(CtrlTypeSelect->Items().Get(fType), textWidth, textHeight, 0);
    // The arrow gets 1.5 text heights and 10 units. At scale 1 a text of 60 by 16 makes the list
    // 60 + 24 + 10 = 94 wide and the least window width 94 + 26 + 12 = 132, more than the knob's
    // 104.
    const int32_t listWidth = int32_t(std::ceil(textWidth + 1.5 * textHeight)) + s(10);
    CtrlTypeSelect->SetWidth(listWidth);
    least = listWidth + s(kCaptionHeight + 2 * kMargin);
  }
  TCustomWheel* c = Control();
  if (fType == kParamCtrlHFader) {
    width = s(kHFaderWidth + 2 * kMargin);
    ParamNameLabel->SetBounds(s(kMargin), top + s(4), s(kHFaderWidth / 2), s(kNameHeight));
    ParamNameLabel->SetAlignment(TAlignment::taLeftJustify);
    ParamLabel->SetBounds(s(kMargin + kHFaderWidth / 2), top, s(kHFaderWidth / 2), s(kValueHeight));
    ParamLabel->SetAlignment(TAlignment::taRightJustify);
    c->SetBounds(s(kMargin), top + s(kValueHeight + 2), s(kHFaderWidth), s(kHFaderHeight));
    height = c->Top() + c->Height() + s(kMargin);
  } else {
    const bool knob = fType == kParamCtrlKnob;
    width = std::max(s(kKnobWidth), least);
    const int32_t cw = s(knob ? kKnobSize : kVFaderWidth), ch = s(knob ? kKnobSize : kVFaderHeight);
    ParamNameLabel->SetBounds(s(kMargin), top + s(2), width - 2 * s(kMargin), s(kNameHeight));
    // Each part hangs below the one before, so the knob and the vertical fader share this code. At
    // scale 1 with the caption bar the knob starts at 26 + 2 + 16 + 2 = 46 and the window is 142
    // high.
    c->SetBounds((width - cw) / 2, ParamNameLabel->Top() + ParamNameLabel->Height() + s(2), cw, ch);
    ParamLabel->SetBounds(s(kMargin), c->Top() + c->Height() + s(2), width - 2 * s(kMargin), s(kValueHeight));
    ParamNameLabel->SetAlignment(TAlignment::taCenter);
    ParamLabel->SetAlignment(TAlignment::taCenter);
    height = ParamLabel->Top() + ParamLabel->Height() + s(kMargin);
  }
  SetClientSize(width, height);
}

void TParamCtrlForm::SetCtrlType(int32_t type) {
  // Read before fType changes, because Control goes by fType. The user moves only the visible
  // control, so its value has to be carried to the next one.
  TCustomWheel* old = Control();
  fType = std::clamp(type, 0, 2);
  TCustomWheel* now = Control();
  if (now != old) now->SetValue(old->Value(), false);
  for (TCustomWheel* w : {static_cast<TCustomWheel*>(ParamWheel), static_cast<TCustomWheel*>(ParamHFader),
                          static_cast<TCustomWheel*>(ParamVFader)})
    w->SetVisible(w == now);
  Layout();
}

void TParamCtrlForm::CtrlTypeSelectChange(TObject*) { SetCtrlType(CtrlTypeSelect->GetItemIndex()); }

void TParamCtrlForm::Bind(int32_t id) {
  int32_t min = 0, max = 0;
  uint8_t flags = 0;
  GetEventRange(id, min, max, flags);
  BindRange(id, min, max, flags);
}

void TParamCtrlForm::BindRange(int32_t id, int32_t min, int32_t max, uint8_t flags) {
  fID = id;
  ParamNameLabel->SetCaption(GetEventName(id));
  fMin = min;
  // An empty or reversed range becomes one step wide, 5 to 5 turning into 5 to 6, so the divisions
  // by fMax - fMin do not meet zero.
  fMax = max > min ? max : min + 1;
  const uint32_t colour = IDColour(id);
  CloseBtn->SetColor(TColor(colour));
  CtrlTypeSelect->QuickFont().SetColor(colour);
  ParamLabel->QuickFont().SetColor(colour);
  ParamWheel->SetKnobColor(TColor(colour));
  ParamHFader->HandleColor = TColor(colour);
  ParamVFader->HandleColor = TColor(colour);
  const int64_t range = int64_t(fMax) - fMin;
  const bool bipolar = flags & EVF_Bipolar;
  const int32_t position = fMin + int32_t(std::lround(double(range) * GetEventValueNorm(id, kNoEvent, false)));
  for (TBaseVectorWheel* w : {static_cast<TBaseVectorWheel*>(ParamWheel), static_cast<TBaseVectorWheel*>(ParamHFader),
                              static_cast<TBaseVectorWheel*>(ParamVFader)}) {
    w->SetRange(0, fMin);
    w->SetRange(1, fMax);
    w->SetOptions(bipolar ? (w->Options() | wwCentered) : (w->Options() & ~wwCentered));
    // A wheel notch moves a 32nd of the range (at least 1).
    w->MoveSpeed = int32_t(std::max<int64_t>(1, range / 32) * 16);
    if (range < kSteppedRange) {
      w->BuildRuler(0, int32_t(range), 0);
    } else if (bipolar) {
      w->BuildRuler(2, 8, 0);
      w->SetPauses({fMin + int32_t(range / 2)});
    }
    // Comes after SetRange, so the position meets the new ends and not those of the previous
    // parameter.
    w->SetValue(position, false);
    if (!fQuick) w->SetDefaultValue(position);
  }
  ShowValue();
}

// Shows the place in the range, not the parameter's own unit: 64 in 0 to 256 reads 25.0, and 0 in
// -100 to 100 reads 50.0.
void TParamCtrlForm::ShowValue() {
  const TCustomWheel* c = Control();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(c->Value() - fMin) / double(fMax - fMin) * 100.0);
  ParamLabel->SetCaption(text);
}

void TParamCtrlForm::ParamWheelChange(TObject* sender) {
  auto* w = dynamic_cast<TCustomWheel*>(sender);
  // Changes made while the window is being set up must not reach the parameter; ShowParamCtrlForm
  // binds before it shows.
  if (!w || !Visible()) return;
  const double part = double(w->Value() - fMin) / double(fMax - fMin);
  // Sent as a share of 65536, whatever the range: 64 in 0 to 256 is 0.25 and goes out as 16384.
  ProcessEventValue(fID, int32_t(std::lround(part * 65536)), kParamCtrlMode);
  ShowValue();
}

void TParamCtrlForm::ParamWheelRelease(TObject*) {
  if (fQuick) Close();
}

// One release of the button can come here as well as to ParamWheelRelease; fClosing lets only the
// first close go through.
void TParamCtrlForm::ControlMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  if (fQuick) Close();
}

void TParamCtrlForm::DoShow() {
  TKwBaseVectorForm::DoShow();
  if (!fQuick) return;
  // The drag starts at once: a press on the control where the cursor is.
  GetCursorPos(fQuickCursor);
  TCustomWheel* c = Control();
  // WM_LBUTTONDOWN carries its position in the control's client coordinates, so the screen point
  // is converted. fQuickCursor itself stays in screen coordinates for DoClose to restore.
  const TPoint at = c->ScreenToClient(fQuickCursor);
  c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(at.X, at.Y));
}

void TParamCtrlForm::DoClose(TCloseAction& action) {
  if (fClosing) return;
  fClosing = true;
  TKwBaseVectorForm::DoClose(action);
  action = TCloseAction::caFree;
  if (fQuick) SetCursorPos(fQuickCursor.X, fQuickCursor.Y);
  // Dropped here without waiting for the destructor, so the next ShowParamCtrlForm opens a new
  // window.
  if (ParamCtrlForm == this) ParamCtrlForm = nullptr;
}

void ShowParamCtrlForm(TPoint p, int32_t id, bool quick) {
  // A second call only closes the open window, whatever id it brings. The pointer is cleared
  // before Close, so nothing run by the closing finds it.
  if (ParamCtrlForm) {
    TParamCtrlForm* open = ParamCtrlForm;
    ParamCtrlForm = nullptr;
    open->Close();
    return;
  }
  if (id == kNoEvent) id = kMainVolumeID;
  auto* form = new TParamCtrlForm(nullptr, quick);
  ParamCtrlForm = form;
  ApplyPopupDispMetrics(form);
  // The constructor laid the window out before the pop-up scale applied; setting the same type
  // again runs Layout with the new scale.
  form->SetCtrlType(form->CtrlType());
  TPoint cursor;
  bool centred = false;
  if (p.X == kParamCtrlAtCursor) {
    if (GetCursorPos(cursor)) {
      p = {cursor.X - ControlDispMetrics(form).ScaleInt(kCursorGap), cursor.Y};
    } else {
      centred = true;
    }
  }
  TMonitorInfo info;
  const HMONITOR monitor = MonitorFromPoint(centred ? TPoint{0, 0} : p, MONITOR_DEFAULTTONEAREST);
  const TRect area = GetMonitorInfo(monitor, info) ? info.Work : GetPrimaryWorkArea();
  if (centred) {
    p = {(area.Left + area.Right - form->Width()) / 2, (area.Top + area.Bottom - form->Height()) / 2};
  } else {
    // The control's centre meets the point.
    TCustomWheel* c = form->Control();
    const TPoint top = c->ClientToScreen({0, 0});
    const TPoint origin = form->ClientToScreen({0, 0});
    // Takes off the control's offset from the window's top, borders included, and half its height.
    // With an offset of 46 and a knob of 64, a point at 500 puts the window's top at 422. p.X
    // stays the left edge.
    p.Y -= (top.Y - origin.Y) + (origin.Y - form->Top()) + c->Height() / 2;
  }
  // Inside the work area shrunk by a pixel on each side.
  const int32_t left = std::clamp(p.X, area.Left + 1, std::max(area.Left + 1, area.Right - 1 - form->Width()));
  // std::clamp needs an upper bound not below the lower, so a window taller than the work area
  // starts at its top. In an area from 0 to 1040 a height of 142 allows 1 to 897.
  const int32_t top = std::clamp(p.Y, area.Top + 1, std::max(area.Top + 1, area.Bottom - 1 - form->Height()));
  form->SetBounds(left, top, form->Width(), form->Height());
  // Moves the last id to second place; opening the same id again leaves the pair alone, so it does
  // not push the other one out.
  if (id != LastTouchedEvent.Last) LastTouchedEvent = {id, LastTouchedEvent.Last};
  // Binding precedes Show because quick mode presses the control during DoShow, which needs the
  // range and value in place.
  form->Bind(id);
  form->Show();
}

}  // namespace kw
