// The main window's tempo wheel on the transport panel: the song tempo in 1/1000 BPM shown as
// whole BPM and, smaller, its thousandths; a drag or a wheel notch moves the digit under the
// pointer. Its menu opens the tempo tapper, sets a preset tempo or halves the playing speed.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ColorTools.h"
#include "core/MsgForm.h"
#include "engine/Channel.h"
#include "engine/TempoTapper.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/vcl/Graphics.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"
#include "song/SongControls.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"

namespace kw {

namespace {

// The whole BPM in the digit font at this height (96-dpi units); the thousandths at 70 %.
constexpr float kTempoFontHeight = 22;
constexpr float kTempoFractionScale = 0.7f;
constexpr uint32_t kTempoFontColour = 0xE9E5DD;  // 0x00BBGGRR
// Beside the text, inside the wheel (96-dpi units).
constexpr int32_t kTempoWheelMargin = 3;
// The digit zones: a = the width of ".000" / 3.8; 1 up to a, 10 up to 2a, 100 up to 3.1a.
constexpr double kTempoZoneDivisor = 3.8;
// The drag speed of every digit (16 would move one step a pixel).
constexpr int32_t kTempoDragSpeed = 4;
// While the wheel is held, the digits it does not move are mixed this far (of 256) towards
// the background.
constexpr int32_t kTempoDimAmount = 150;
// The menu's preset tempos.
constexpr int32_t kTempoPresetFirst = 80, kTempoPresetLast = 160, kTempoPresetStep = 10;
// The mode of a wheel's change: applied, shown as text, held, recorded from its first value,
// an undo step and the project marked modified.
constexpr uint32_t kWheelFeedMode = REC_Apply | REC_ShowText | REC_PassOn | REC_UserChange | REC_MarkModified |
                                    REC_Hold | REC_RecordStart;
static_assert(kWheelFeedMode == 973);

std::string TempoWholeText(int32_t milli) { return std::to_string(milli / 1000); }

std::string TempoFractionText(int32_t milli) {
  char text[8];
  std::snprintf(text, sizeof text, ".%03d", milli % 1000);
  return text;
}

}  // namespace

void TTarlomixMainForm::MakeTempoWheel() {
  const TValueControl& model = kw::TempoSelect();
  auto* wheel = new TVectorMultiDigiWheel(this);
  TempoSelect = wheel;
  wheel->SetName(model.Name);
  wheel->Tag = kTempoID;
  wheel->SetHint(model.Hint);
  wheel->Style = TVectorDigiWheelStyle::VDWS_Transparent;
  wheel->ArrowStyle = TVectorDigiWheelArrowStyle::VDWA_None;
  wheel->TextAlign = ttaRight;
  wheel->SetOptions(wheel->Options() & ~wwAutoSize);
  wheel->SetParentFont(false);
  TQuickFont& font = wheel->QuickFont();
  const int32_t style = FindQuickFontStyle("P_DigitWheel");
  if (style >= 0) font.AssignStyle(*QuickFontStyle(style));
  font.SetHeight(kTempoFontHeight);
  font.SetColor(kTempoFontColour);
  wheel->SetRange(0, model.Min);
  wheel->SetRange(1, model.Max);
  wheel->SetDefaultValue(model.Default);
  wheel->OnGetText = MakeEvent<&TTarlomixMainForm::TempoSelectGetText>(this);
  wheel->OnGetIncrement = MakeEvent<&TTarlomixMainForm::TimeSelectGetIncrement>(this);
  wheel->OnPaint = MakeEvent<&TTarlomixMainForm::TempoSelectPaint>(this);
  wheel->SetValue(SongTempoMilli, false);
  UpdateTimeDisplayMetrics();

  // After the pattern/song switch; the buttons right of it make room.
  TQuickToolBar* bar = TransportToolBar;
  const int32_t width = int32_t(std::ceil(TempoDigitsWidth + TempoFractionWidth)) + 2 * kTempoWheelMargin;
  const int32_t x = PatBtn ? PatBtn->Left() + PatBtn->Width() : bar->HandleSize;
  for (int32_t i = 0; i < bar->ControlCount(); ++i) {
    TControl* c = bar->Controls(i);
    if (c->Left() >= x) c->SetLeft(c->Left() + width);
  }
  wheel->SetBounds(x, PatBtn ? PatBtn->Top() : 0, width, PatBtn ? PatBtn->Height() : bar->Height());
  wheel->SetParent(bar);
  bar->SetWidth(bar->Width() + width);
  wheel->OnResize = MakeNotify<&TTarlomixMainForm::TempoSelectResize>(this);
  wheel->OnChange = MakeNotify<&TTarlomixMainForm::TSDFeedWheelChange>(this);
  wheel->OnRelease = MakeNotify<&TTarlomixMainForm::TempoSelectRelease>(this);

  // The tempo wheel's part of the parameter menu.
  WheelMenu = new TQuickPopupMenu(this);
  WheelMenu->SetName("WheelMenu");
  WheelMenu->OnPopup = MakeNotify<&TTarlomixMainForm::WheelMenuPopup>(this);
  TMenuItem* items = WheelMenu->Items();
  TapTempoMenu = AddQuickMenuItem(items, -1, "Tap", MakeNotify<&TTarlomixMainForm::TapTempoMenuClick>(this));
  TapTempoMenu->SetName("TapTempoMenu");
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  for (int32_t bpm = kTempoPresetFirst; bpm <= kTempoPresetLast; bpm += kTempoPresetStep) {
    TMenuItem* item = AddQuickMenuItem(items, -1, std::to_string(bpm) + " BPM",
                                       MakeNotify<&TTarlomixMainForm::TempoPresetMenuClick>(this));
    item->Tag = bpm;
  }
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  TwiceSlowerMenu =
      AddQuickMenuItem(items, -1, "&Half speed", MakeNotify<&TTarlomixMainForm::TwiceSlowerMenuClick>(this));
  TwiceSlowerMenu->SetName("TwiceSlowerMenu");
  MakeAutomationMenuItems();
  MakeParamMenus();
  wheel->SetPopupMenu(WheelMenu);
}

void TTarlomixMainForm::UpdateTimeDisplayMetrics() {
  if (!TempoSelect) return;
  TQuickFont& font = TempoSelect->QuickFont();
  TempoFractionFont = std::shared_ptr<TQuickFont>(TQuickFont::CreateFrom(font).release());
  TempoFractionFont->SetHeight(font.Height() * kTempoFractionScale);
  double height = 0;
  font.MeasureTextF("000", TempoDigitsWidth, height, QF_NO_PREFIX);
  TempoFractionFont->MeasureTextF(".000", TempoFractionWidth, height, QF_NO_PREFIX);
}

void TTarlomixMainForm::ShowTempoSelector() {
  const int32_t milli = SongTempoMilli;
  TValueControl& model = kw::TempoSelect();
  if (model.Value != milli) model.SetValue(milli);
  if (TempoSelect && TempoSelect->Value() != milli) TempoSelect->SetValue(milli, false);
}

void TTarlomixMainForm::TimeSelectGetIncrement(TObject*, int32_t x, int32_t& increment, int32_t& speed) {
  // x counts from the right end of the text: the thousandths' digits first.
  const double a = TempoFractionWidth / kTempoZoneDivisor;
  increment = x <= a ? 1 : x <= 2 * a ? 10 : x <= 3.1 * a ? 100 : 1000;
  speed = kTempoDragSpeed;
}

void TTarlomixMainForm::TempoSelectGetText(TObject*, int32_t value, std::string& text) {
  text = TempoWholeText(value) + TempoFractionText(value);
}

void TTarlomixMainForm::TempoSelectPaint(TObject* sender, const TRectD& r) {
  auto* wheel = dynamic_cast<TVectorMultiDigiWheel*>(sender);
  TDIB* dib = wheel ? wheel->Canvas().DIB : nullptr;
  if (!dib || !TempoFractionFont) return;
  TQuickFont& font = wheel->QuickFont();
  const uint32_t text = ColorToRGB(TColor(font.Color()));
  const uint32_t back = ColorToRGB(GetParentBackColor(wheel));
  const uint32_t dim = ColorBlend(back, text, kTempoDimAmount);
  // Held, the wheel moves the thousandths or (1000) the whole BPM: the other part dims.
  const int32_t increment = wheel->GetActiveIncrement();
  const uint32_t wholeColour = increment > 0 && increment < 1000 ? dim : text;
  const uint32_t fractionColour = increment >= 1000 ? dim : text;
  const int32_t value = wheel->Value();
  // Both parts stand on one baseline: the bottoms of their digits' ink meet.
  constexpr uint32_t kFlags = QF_NO_PREFIX | QF_ALIGN_RIGHT | QF_VALIGN_UPPER;
  TRectD whole{r.Left, r.Top, r.Right - TempoFractionWidth, r.Bottom};
  TRectD wholeInk = whole, fractionInk{r.Left, r.Top, r.Right, r.Bottom};
  dib->DrawTextF(font, "0", wholeInk, kFlags | QF_MEASURE | QF_INK_BOUNDS, 0, 256);
  dib->DrawTextF(*TempoFractionFont, "0", fractionInk, kFlags | QF_MEASURE | QF_INK_BOUNDS, 0, 256);
  const double lift = fractionInk.Bottom - wholeInk.Bottom;
  TRectD fraction{r.Left, r.Top - lift, r.Right, r.Bottom - lift};
  dib->DrawTextF(font, TempoWholeText(value), whole, kFlags, SwapRBOpaque(wholeColour), 256);
  dib->DrawTextF(*TempoFractionFont, TempoFractionText(value), fraction, kFlags, SwapRBOpaque(fractionColour), 256);
}

void TTarlomixMainForm::TSDFeedWheelChange(TObject* sender) {
  auto* wheel = dynamic_cast<TCustomWheel*>(sender);
  if (!wheel) return;
  ProcessEventValue(int32_t(wheel->Tag), wheel->Value(), kWheelFeedMode);
  // A tempo the song refused (a host drives it) does not stay on the wheel.
  if (wheel == TempoSelect) ShowTempoSelector();
}

void TTarlomixMainForm::TempoSelectRelease(TObject*) {
  // Samples stretched to the old tempo no longer fit it; the user says whether to redo them
  // now, once the tempo is let go rather than at every step of the drag.
  if (!AnyTempoBoundChannel()) return;
  if (MsgBox("Time stretching|Restretch all channels now?", MB_YESNO | MB_ICONQUESTION) == IDYES)
    RestretchAllChannels();
}

void TTarlomixMainForm::WheelMenuPopup(TObject*) {
  if (TwiceSlowerMenu) TwiceSlowerMenu->SetChecked(HalfSpeed);
  UpdateParamMenuItems(WheelMenu->PopupComponent);
}

void TTarlomixMainForm::TapTempoMenuClick(TObject*) { ToggleTapTempoForm(); }

void TTarlomixMainForm::TempoPresetMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) SetTempoFromTap(double(item->Tag));
}

void TTarlomixMainForm::TwiceSlowerMenuClick(TObject*) {
  HalfSpeed = !HalfSpeed;
  if (TwiceSlowerMenu) TwiceSlowerMenu->SetChecked(HalfSpeed);
  SetTempo(SongTempoMilli / 1000.0, false);
}

void TTransportWindowHooks::SetTempoSelector(int32_t milliBPM) {
  // The wheel takes it with its change notice, as from the user; elsewhere, or without the
  // wheel, the song's tempo alone changes and the wheel follows at the next refresh.
  if (!MainForm || !MainForm->TempoSelect || !IsGUIThread()) return TTransportHooks::SetTempoSelector(milliBPM);
  MainForm->TempoSelect->SetValue(milliBPM, true);
}

}  // namespace kw
