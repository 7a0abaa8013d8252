/*
 * Turns the three numbers of TimeDisplay into text and draws them on a label in the time tool bar.
 * The settings for minutes and for beats, changed by a left press or the label's menu, decide how
 * the numbers are read. After a change the handlers store the setting, bring the display's numbers
 * up to date and invalidate the label. Paint then builds the texts afresh, so the label keeps no
 * copy of what it shows.
 */
#include "ui/main/TimePanel.h"

#include <algorithm>
#include <memory>

#include "gui/base/DIB.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// Negative values become 0, and a longer number is never cut: with two digits, 7 gives "07" and
// 123 stays "123".
std::string Padded(int32_t value, int32_t digits) {
  std::string text = std::to_string(std::max(value, 0));
  if (int32_t(text.size()) < digits) text.insert(0, size_t(digits) - text.size(), '0');
  return text;
}

int32_t DigitCount(int32_t value) { return int32_t(std::to_string(std::max(value, 1)).size()); }

constexpr uint32_t kTimeColour = 0xFFD9E1E5;
constexpr uint32_t kTimeCaptionColour = 0xFF91999D;

}  // namespace

TTimeTexts TimeDisplayTexts(const int32_t numbers[3], bool minutes, bool middleIsBeat, int32_t middleDigits,
                            int32_t smallDigits) {
  TTimeTexts t;
  t.Caption = minutes ? "M:S:CS" : middleIsBeat ? "B:B:T" : "B:S:T";
  // A negative middle number is the sign of a precount, and its size is the count: -3 reads "REC
  // IN 3". The caption is set before this return, so it is drawn during the precount too.
  if (numbers[1] < 0) {
    t.Precount = true;
    t.Big = "REC IN " + std::to_string(-numbers[1]);
    return t;
  }
  if (minutes) middleDigits = smallDigits = 2;
  // Negative big units are shifted by one: -1 reads "-0" and -3 reads "-2".
  t.Big = numbers[0] < 0 ? "-" + std::to_string(-numbers[0] - 1) : std::to_string(numbers[0]);
  t.Middle = Padded(numbers[1], middleDigits);
  t.Small = Padded(numbers[2], smallDigits);
  return t;
}

// The middle unit can reach its full count, while ticks stop one below theirs: 16 steps need two
// digits, and 100 ticks end at 99, so also two.
void TimeDisplayDigits(bool middleIsBeat, int32_t& middleDigits, int32_t& smallDigits) {
  middleDigits = DigitCount(middleIsBeat ? BeatsPerBar : StepsPerBar);
  smallDigits = DigitCount((middleIsBeat ? TicksPerBeat : TicksPerStep) - 1);
}

TTimeLabel::TTimeLabel(TComponent* owner) : TQuickLabel(owner) {
  SetOptions(loTransparent);
  QuickFont().SetName("P_DigitWheel");
  TimeMenu = new TQuickPopupMenu(this);
  TimeMenu->SetName("TimeMenu");
  TimeMenu->OnPopup = MakeNotify<&TTimeLabel::TimeMenuPopup>(this);
  const TNotifyEvent click = MakeNotify<&TTimeLabel::TimeMenuClick>(this);
  // Group 0 makes a heading without a click handler. Groups 1 and 2 are separate radio groups, so
  // choosing a mode leaves the middle unit's check mark alone.
  const auto add = [&](const char* caption, uint8_t group) {
    TQuickMenuItem* item = AddQuickMenuItem(TimeMenu->Items(), -1, caption, group ? click : TNotifyEvent());
    if (group) {
      item->AutoCheck = true;
      item->SetRadioItem(true);
      item->SetGroupIndex(group);
    }
    return item;
  };
  add("-Mode", 0);
  BarsItem = add("Bar : Beat/Step : Tick", 1);
  MinutesItem = add("Minute : Second : Centisecond", 1);
  add("-Middle unit", 0);
  StepItem = add("Step", 2);
  BeatItem = add("Beat", 2);
  SetPopupMenu(TimeMenu);
}

void TTimeLabel::TimeMenuPopup(TObject*) {
  BarsItem->SetChecked(!TimeDisplayMinutes);
  MinutesItem->SetChecked(TimeDisplayMinutes);
  StepItem->SetChecked(!TimeDisplayMiddleIsBeat);
  BeatItem->SetChecked(TimeDisplayMiddleIsBeat);
}

// One handler serves the four items and ignores the sender. It relies on TimeMenuPopup having
// checked both groups, so that the group not clicked gives back its present setting.
void TTimeLabel::TimeMenuClick(TObject*) {
  TimeDisplayMinutes = MinutesItem->Checked();
  TimeDisplayMiddleIsBeat = BeatItem->Checked();
  SyncTimeDisplay();
  UpdateTimeDisplay();
  Invalidate();
}

TTimeTexts TTimeLabel::Texts() const {
  int32_t middle = 2, small = 2;
  TimeDisplayDigits(TimeDisplayMiddleIsBeat, middle, small);
  return TimeDisplayTexts(TimeDisplay.Numbers, TimeDisplayMinutes, TimeDisplayMiddleIsBeat, middle, small);
}

void TTimeLabel::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const TTimeTexts t = Texts();
  TQuickFont& font = QuickFont();
  font.SetHeight(float(std::max(1, Height() * 3 / 5)));
  std::unique_ptr<TQuickFont> small = TQuickFont::CreateFrom(font);
  small->SetHeight(std::max(1.0f, font.Height() * 2 / 3));
  std::unique_ptr<TQuickFont> tiny = TQuickFont::CreateFrom(font);
  tiny->SetHeight(std::max(1.0f, font.Height() / 5 + 5));
  const int32_t base = Height() * 4 / 5;
  // From the right edge leftwards: small unit, ":", middle unit, ":", big unit.
  int32_t x = Width() - 2;
  // Each call moves x left by the text's width and one pixel, so the order of the calls is the
  // order on screen from right to left.
  const auto put = [&](TQuickFont& f, const std::string& text) {
    if (text.empty()) return;
    int32_t w = 0, h = 0;
    f.MeasureText(text, w, h, 0);
    dib->DrawTextAt(f, text, x, base, 1 | 16, kTimeColour, 256);
    x -= w + 1;
  };
  if (t.Precount) {
    put(*small, t.Big);
  } else {
    put(*small, t.Small);
    put(*small, ":");
    put(font, t.Middle);
    put(*small, ":");
    put(font, t.Big);
  }
  dib->DrawTextAt(*tiny, t.Caption, 2, 1, 0, kTimeCaptionColour, 256);
}

void TTimeLabel::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    TimeDisplayMinutes = !TimeDisplayMinutes;
    SyncTimeDisplay();
    UpdateTimeDisplay();
    Invalidate();
  }
  TQuickLabel::MouseDown(button, shift, x, y);
}

// The label goes behind the rightmost control. If that ends at 80, x is 84 and the bar becomes 84
// + 120 + 4 = 208 wide. The controls are measured before the label joins the bar, so it does not
// count itself.
void MakeTimeLabel(TTarlomixMainForm& form) {
  TQuickToolBar* bar = form.TimeToolBar;
  int32_t x = bar->HandleSize + 4;
  for (int32_t i = 0; i < bar->ControlCount(); ++i) {
    TControl* c = bar->Controls(i);
    x = std::max(x, c->Left() + c->Width() + 4);
  }
  constexpr int32_t kWidth = 120;
  auto* label = new TTimeLabel(&form);
  label->SetName("TimeLabel");
  label->SetHint("|Song position");
  label->SetBounds(x, 2, kWidth, bar->Height() - 4);
  label->SetParent(bar);
  bar->SetWidth(x + kWidth + 4);
}

// The name must match the one MakeTimeLabel sets, and the form must own the label for the search
// to find it.
TTimeLabel* FindTimeLabel() {
  return MainForm ? dynamic_cast<TTimeLabel*>(MainForm->FindComponent("TimeLabel")) : nullptr;
}

void RefreshTimeLabel() {
  if (TTimeLabel* label = FindTimeLabel()) label->Invalidate();
}

}  // namespace kw
