/*
 * Turns a 32-step pattern into a curve and lets the user edit that pattern with the mouse. The
 * pattern is one static object behind ArpPattern, shared by successive dialogs, while the wheels
 * hold the timing. Init keeps a copy of the curve, loads the stored settings and builds the first
 * sequence. After that, pattern edits go through Changed and timing edits through WheelChange to
 * Apply, where CreateSequence writes the whole curve anew. On closing, Apply first restores the
 * kept copy, so both the undo step and a cancel get the curve from before the tool.
 */
#include "ui/sampleeditor/tools/MEArpToolForm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>

#include "audio/CustomMEnvelope.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickTabSelector.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Control.h"
#include "gui/vcl/Graphics.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// Indexed by the clamped TimeMul: the default of 2 gives a step of 0.5.
constexpr double kStepLengths[11] = {0.125, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 3, 4};
// Indexed by increment - 1. Increments 1 and 2 share a marker, as do 4 and 5; CreateSequence tells
// them apart by giving 1 and 5 a second marked point.
constexpr uint8_t kIncrementMarkers[5] = {1, 1, 2, 3, 3};
// The level view's colours by column 2..5.
constexpr uint32_t kColumnColours[4] = {0xFF9555, 0xAAFF55, 0x55FFBF, 0x5580FF};
constexpr int32_t kStepRowHeight = 16, kBreakRowHeight = 10, kLevelHeight = 80;

TArpPattern MakeDefaultPattern() {
  TArpPattern p{};
  for (int32_t i = 0; i < 32; ++i)
    for (int32_t c = 0; c < 6; ++c) p[size_t(i)].Columns[size_t(c)] = ArpColumnDefault(i, c);
  return p;
}

// A slope column's tension: the wheel's middle (32768) is straight.
double SlopeTension(int32_t slope) {
  // The result runs from 1 at slope 0 to -1 at 65536, and grows slowly near the middle: slope
  // 16384 gives x = 0.5 and (4.583 - 1) * 0.05, about 0.18.
  const double x = 1 - slope / 32768.0;
  return (x < 0 ? -1 : x > 0 ? 1 : 0) * (std::pow(21.0, std::fabs(x)) - 1) * 0.05;
}

}  // namespace

// Only column 0 depends on the step. For the other columns 32768 is the middle of the range: a
// straight line for the slopes and a factor of 1 for the sustain level.
int32_t ArpColumnDefault(int32_t step, int32_t column) {
  switch (column) {
    case 0: return step < 8 ? 1 : 0;
    case 1: return 4;
    case 2: return 65536;
    default: return 32768;
  }
}

TArpPattern& ArpPattern() {
  // Built on the first call and handed out by reference, so edits land in the shared pattern
  // itself.
  static TArpPattern pattern = MakeDefaultPattern();
  return pattern;
}

void ResetArpPattern() { ArpPattern() = MakeDefaultPattern(); }

void CreateSequence(TCustomMEnvelope& e, const TArpPattern& pattern, const TMEArpSettings& p) {
  const auto column = [&](int32_t step, int32_t c) { return pattern[size_t(std::clamp(step, 0, 31))].Columns[size_t(c)]; };
  // Trailing off steps are cut, so they set the length of the sequence; off steps before the last
  // active one stay as rests. The default pattern gives a count of 8.
  int32_t count = 32;
  while (count > 0 && column(count - 1, 0) == 0) --count;
  // Read before Reset, so the answer is that of the curve as it came in.
  const bool increments = (e.Flags & kEnvKeepArpBreaks) != 0;
  e.Reset();
  e.ClearPoints();
  e.Flags |= 1 | 2;
  if (count == 0) {
    e.Reset();
    e.Recalculate();
    return;
  }
  const double len = kStepLengths[std::clamp(p.TimeMul, 0, 10)];
  const double att = p.Attack / 1000.0, dec = p.Decay / 1000.0, sus = p.Sustain / 1000.0, gate = p.Gate / 1000.0;
  // Even steps gain the swing and odd ones lose it, so a pair keeps its length. At most it is 0.75
  // of a step: with len 0.5 and Swing 1000 the steps last 0.875 and 0.125, never zero or less.
  const double swing = p.Swing * len * 0.00075;
  const int32_t n = p.Mode == 1 ? 2 * count : count;
  double t = 0;
  bool tied = false;
  // One pass more than there are steps: the pass at j == n only adds the closing point at level 0
  // and leaves the loop.
  for (int32_t j = 0; j <= n; ++j) {
    // In ping-pong the second half reads the steps backwards, with the last step played twice in a
    // row: for a count of 8, j = 8 reads step 7 and j = 15 step 0. The closing pass would give -1
    // there, which the clamp turns into 0.
    const int32_t u = std::clamp(j < count ? j : 2 * count - j - 1, 0, 31);
    const double L = j % 2 == 0 ? len + swing : len - swing;
    const int32_t state = column(u, 0);
    // An off step has level 0 but still takes its time, which makes it a rest.
    const double A = state != 0 ? column(u, 2) / 65536.0 : 0;
    double F = 0;
    // After a stick step the start and the peak are left out, so the curve runs from the stick's
    // peak straight to this step's sustain point. The closing pass adds its point even then.
    if (!(j < n && tied)) {
      e.AddPointAt(t, 0, 0);
      const int32_t k = column(u, 1) - 1;
      if (increments && k >= 0) {
        const uint8_t marker = kIncrementMarkers[std::min(k, 4)];
        e.Points.back().ArpBreak = marker;
        if (k == 0 || k == 4) e.Points[size_t(e.AddPoint(0, 0, 0))].ArpBreak = marker;
      }
      if (j == n) break;
      F = L * att * A;
      e.AddPointAt(t + F, float(A), 0);
    }
    // A stick step carries its level into the next step, which then adds no start of its own.
    tied = state >= 3;
    if (!tied) {
      // Decay takes its share of what the attack left. With the default controls and pattern, L =
      // 0.5 and F = 0, so the peak of 1 is at t, the sustain level of 0.8 at t + 0.25, and the
      // fall to 0 ends at t + 0.3875, because R is 0.25 * 0.55.
      const double D = F + (L - F) * dec;
      // The sustain column scales between 0 and 2, so the product can pass 1: 0.8 with a full
      // column would be 1.6 and is held at 1.
      const double S = std::min(A * sus * column(u, 4) / 32768.0, 1.0);
      e.AddPointAt(t + D, float(S), float(SlopeTension(column(u, 3))));
      double R = L - D;
      // Gate shortens the release of plain on steps; a hold step uses the full rest of its length.
      if (state < 2) R *= gate;
      e.AddPointAt(t + D + R, 0, float(SlopeTension(column(u, 5))));
    }
    t += L;
  }
  // One loop over the whole sequence for curves that have markers.
  if (e.Flags & kEnvAllowLoop) e.SetLoop(0, e.LastIndex());
  e.RemoveRedundantPoints();
  e.FitToLength();
  e.Recalculate();
}

// The views come first, because TargetSelectChange already writes to LevelVisual. The clock seeds
// the random generator, so the results differ from one dialog to the next.
TMEArpToolForm::TMEArpToolForm(TComponent* owner)
    : TMEBaseModalForm(owner),
      fRandom(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())) {
  SetName("MEArpToolForm");
  SetCaption("Create sequence");
  const int32_t w = 32 * CellWidth;
  const auto view = [this](const char* name, int32_t y, int32_t h, intptr_t tag) {
    auto* v = new TQuickPaintBox(this);
    v->SetName(name);
    v->SetParent(this);
    v->Tag = tag;
    v->SetBounds(8, 26 + 8 + y, 32 * CellWidth, h);
    v->OnMouseUp = MakeEvent<&TMEArpToolForm::ViewMouseUp>(this);
    return v;
  };
  StepVisual = view("StepVisual", 0, kStepRowHeight, 0);
  StepVisual->OnPaint = MakeNotify<&TMEArpToolForm::StepPaint>(this);
  StepVisual->OnMouseDown = MakeEvent<&TMEArpToolForm::StepMouseDown>(this);
  StepVisual->OnMouseMove = MakeEvent<&TMEArpToolForm::StepMouseMove>(this);
  BreakVisual = view("BreakVisual", kStepRowHeight + 4, 6 * kBreakRowHeight, 1);
  LevelVisual = view("LevelVisual", kStepRowHeight + 8 + 6 * kBreakRowHeight, kLevelHeight, 2);
  for (TQuickPaintBox* v : {BreakVisual, LevelVisual}) {
    v->OnPaint = MakeNotify<&TMEArpToolForm::ValuePaint>(this);
    v->OnMouseDown = MakeEvent<&TMEArpToolForm::ValueMouseDown>(this);
    v->OnMouseMove = MakeEvent<&TMEArpToolForm::ValueMouseMove>(this);
  }
  const int32_t below = kStepRowHeight + 12 + 6 * kBreakRowHeight + kLevelHeight;
  TargetSelect = new TQuickTabSelector(this);
  TargetSelect->SetName("TargetSelect");
  TargetSelect->SetParent(this);
  for (const char* tab : {"Attack level", "Decay slope", "Sustain level", "Release slope"}) TargetSelect->Tabs().Add(tab);
  TargetSelect->SetBounds(8, 26 + 8 + below, 320, 22);
  TargetSelect->OnChange = MakeNotify<&TMEArpToolForm::TargetSelectChange>(this);
  // Called by hand once so that the tab colour and the view's Tag match the first tab before any
  // change event.
  TargetSelectChange(nullptr);
  PatternResetBtn = AddButton("ResetBtn", "Reset", 330, below, 56);
  RandBtn = AddButton("RandBtn", "Randomize", 390, below, 70);
  HumanizeBtn = AddButton("HumanizeBtn", "Humanize", 464, below, 48);
  PatternResetBtn->OnClick = MakeNotify<&TMEArpToolForm::ResetBtnClick>(this);
  RandBtn->OnClick = MakeNotify<&TMEArpToolForm::RandBtnClick>(this);
  HumanizeBtn->OnClick = MakeNotify<&TMEArpToolForm::HumanizeBtnClick>(this);
  const int32_t wheels = below + 30;
  int32_t x = 0;
  const auto wheel = [&](const char* name, const char* caption, int32_t min, int32_t max, int32_t value) {
    AddLabel(caption, x, wheels + 42, 60);
    TVectorWheel* v = AddWheel(name, min, max, value, x + 8, wheels);
    v->OnChange = MakeNotify<&TMEArpToolForm::WheelChange>(this);
    x += 64;
    return v;
  };
  TimeMulWheel = wheel("TimeMulWheel", "Time mul", 0, 10, 2);
  SwingWheel = wheel("SwingWheel", "Swing", 0, 1000, 0);
  AttWheel = wheel("AttWheel", "Attack", 0, 900, 0);
  DecWheel = wheel("DecWheel", "Decay", 0, 900, 500);
  SusWheel = wheel("SusWheel", "Sustain", 0, 1000, 800);
  GateWheel = wheel("GateWheel", "Gate", 100, 1000, 550);
  ModeSel = AddCombo("ModeSel", {"Normal", "Ping-pong"}, 0, x + 8, wheels + 8, 110);
  ModeSel->OnChange = MakeNotify<&TMEArpToolForm::WheelChange>(this);
  // The standard reset is left out, since this dialog makes its own pair of buttons below.
  AddButtonRow(false, false);
  // The bottom row resets or randomizes everything instead of the usual "Reset".
  const auto rowBtn = [this](const char* name, const char* caption, int32_t tag) {
    auto* b = new TSysBtn(this);
    b->SetName(name);
    b->SetCaption(caption);
    b->Tag = tag;
    b->SetOptions(b->Options() & ~tbAutoSize);
    b->SetBounds(0, 0, 74, 24);
    // alCustom leaves the place to FormAlignPosition, which picks the side by the Tag; the zero
    // position set above is only a start.
    b->SetAlign(TAlign::alCustom);
    b->SetParent(this);
    return b;
  };
  FullResetBtn = rowBtn("FullResetBtn", "Reset", kToolFullResetTag);
  FullResetBtn->OnClick = MakeNotify<&TMEArpToolForm::ResetBtnClick>(this);
  FullRandBtn = rowBtn("FullRandBtn", "Randomize", kToolResetTag);
  FullRandBtn->OnClick = MakeNotify<&TMEArpToolForm::FullRandBtnClick>(this);
  OnMouseWheel = MakeEvent<&TMEArpToolForm::FormMouseWheel>(this);
  SetContentSize(w, wheels + 64);
}

TMEArpSettings TMEArpToolForm::Settings() const {
  return {TimeMulWheel->Value(), SwingWheel->Value(), AttWheel->Value(), DecWheel->Value(),
          SusWheel->Value(),     GateWheel->Value(),  ModeSel->Value()};
}

// Tabs 0..3 stand for columns 2..5. The clamp keeps the column valid even when the tab index is
// below 0.
int32_t TMEArpToolForm::TargetColumn() const { return std::clamp(TargetSelect->TabIndex(), 0, 3) + 2; }

void TMEArpToolForm::Init(TMEnvEditor* frame) {
  Frame = frame;
  // Must come before Apply below, which overwrites the curve; this copy is what a cancel brings
  // back.
  KeepCurve();
  TCustomMEnvelope* e = frame->Envelope();
  fIncrements = e && (e->Flags & kEnvKeepArpBreaks);
  // Without increments the level view takes the increment view's place.
  if (!fIncrements) {
    BreakVisual->SetVisible(false);
    LevelVisual->SetTop(BreakVisual->Top());
  }
  // A curve of a fixed length is fitted to it whatever the step length.
  if (e && e->Length != kFreeLength) TimeMulWheel->SetVisible(false);
  // Loaded before the first Apply so that the first sequence already uses the stored wheel values.
  StoreSettings(false);
  Apply(true, false);
}

void TMEArpToolForm::Apply(bool process, bool saveUndo) {
  TCustomMEnvelope* e = Frame ? Frame->Envelope() : nullptr;
  if (!e) return;
  // A live change needs no restore, since CreateSequence clears the points anyway. On accept the
  // old curve is put back for the undo step and then replaced again; on cancel it is put back and
  // left. Both branches open an update, which ReattachAndEndUpdate closes.
  if (saveUndo || !process) {
    RestoreCurve("create sequence", saveUndo);
  } else {
    Frame->BeginUpdate(MEUpdate_All);
  }
  if (process) CreateSequence(*e, ArpPattern(), Settings());
  Frame->ReattachAndEndUpdate();
}

void TMEArpToolForm::StoreControls(bool save, TQuickRegIniFile* file) {
  // Only the timing controls are stored here; the pattern stays in its static object.
  StoreControlList({ModeSel, TimeMulWheel, SwingWheel, AttWheel, DecWheel, SusWheel, GateWheel}, save, file);
}

// For edits of the pattern: all three views are redrawn and the curve rebuilt. Loops over many
// steps call it once at the end, not per step.
void TMEArpToolForm::Changed() {
  for (TQuickPaintBox* v : {StepVisual, BreakVisual, LevelVisual}) v->Invalidate();
  Apply(true, false);
}

void TMEArpToolForm::ResetBtnClick(TObject*) {
  const int32_t c = TargetColumn();
  for (int32_t i = 0; i < 32; ++i) ArpPattern()[size_t(i)].Columns[size_t(c)] = ArpColumnDefault(i, c);
  for (TVectorWheel* w : {TimeMulWheel, SwingWheel, AttWheel, DecWheel, SusWheel, GateWheel})
    w->SetValue(w->DefaultValue(), false);
  Changed();
}

void TMEArpToolForm::RandBtnClick(TObject*) { Randomize(1 << TargetColumn()); }

void TMEArpToolForm::FullRandBtnClick(TObject*) { Randomize(255); }

void TMEArpToolForm::Randomize(int32_t flags) {
  // Picked with equal chance, so a value's share is its count: on comes 5 times in 9, hold 3 and
  // stick once.
  static constexpr int32_t kStates[9] = {1, 1, 1, 1, 1, 2, 2, 2, 3};
  static constexpr int32_t kIncrements[9] = {2, 2, 2, 2, 4, 4, 4, 4, 3};
  std::uniform_int_distribution<int32_t> nine(0, 8), level(0, 65535);
  std::uniform_real_distribution<double> unit(0, 1);
  for (TArpStep& s : ArpPattern()) {
    if (flags & 1) {
      // Off steps stay off, so the rests of the rhythm survive; the increment changes on those
      // steps too.
      if (s.Columns[0] > 0) s.Columns[0] = kStates[nine(fRandom)];
      s.Columns[1] = kIncrements[nine(fRandom)];
    }
    // High attack levels are likelier.
    if (flags & 4) s.Columns[2] = int32_t(std::lround(65536 - (std::pow(1001.0, unit(fRandom)) - 1) * 52.4288));
    for (int32_t c = 3; c <= 5; ++c)
      if (flags & (1 << c)) s.Columns[size_t(c)] = level(fRandom);
  }
  Changed();
}

void TMEArpToolForm::HumanizeBtnClick(TObject*) {
  std::uniform_int_distribution<int32_t> d(0, 6553);
  const int32_t c = TargetColumn();
  // Moves each step by -3276 to +3277, about 5% of the range, from its present value, so repeated
  // clicks add up. The clamp keeps steps at full or zero level inside the range.
  for (TArpStep& s : ArpPattern()) s.Columns[size_t(c)] = std::clamp(s.Columns[size_t(c)] + d(fRandom) - 3276, 0, 65536);
  Changed();
}

// The pattern is unchanged, so the views need no redraw.
void TMEArpToolForm::WheelChange(TObject*) { Apply(true, false); }

void TMEArpToolForm::TargetSelectChange(TObject*) {
  // The tabs take the edited column's colour, lightened, so the choice reads beside its bars.
  TargetSelect->SetColor(TColor(SwapRB(ColorScale(kColumnColours[TargetColumn() - 2], 300)) & 0xFFFFFF));
  LevelVisual->Tag = TargetColumn();
  LevelVisual->Invalidate();
}

void TMEArpToolForm::FormMouseWheel(TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
  handled = true;
  // During a drag the column must not change, or the rest of the stroke would land in another
  // column.
  if (fPaint >= 0) return;
  // One notch is 120, so turning up by a notch goes one tab back; smaller deltas round to 0.
  TargetSelect->StepTab(-delta / 120);
}

// ---- the views ----------------------------------------------------------------------------

void TMEArpToolForm::StepPaint(TObject*) {
  TDIB* dib = StepVisual->Canvas().DIB;
  if (!dib) return;
  static constexpr uint32_t kStateColours[4] = {0xFF2A2E33, 0xFFE0A050, 0xFF9AC860, 0xFF60A8E0};
  const int32_t h = StepVisual->Height();
  const double cw = StepVisual->Width() / 32.0;
  for (int32_t i = 0; i < 32; ++i) {
    // Cell edges come from the fractional width, so rounding does not add up across the row; the
    // pixel taken off leaves a gap between cells.
    const TRect r{int32_t(i * cw), 0, int32_t((i + 1) * cw) - 1, h};
    dib->FillRect(r, kStateColours[std::clamp(ArpPattern()[size_t(i)].Columns[0], 0, 3)], 256);
  }
}

void TMEArpToolForm::ValuePaint(TObject* sender) {
  auto* v = static_cast<TQuickPaintBox*>(sender);
  TDIB* dib = v->Canvas().DIB;
  if (!dib) return;
  const int32_t column = v == BreakVisual ? 1 : TargetColumn();
  const int32_t h = v->Height();
  const double cw = v->Width() / 32.0;
  dib->FillRect({0, 0, v->Width(), h}, 0xFF202428, 256);
  const uint32_t colour = column == 1 ? 0xFFC8C8C8 : 0xFF000000 | kColumnColours[column - 2];
  for (int32_t i = 0; i < 32; ++i) {
    // Scaled by the column's own maximum: an increment of 3 gives 0.6, so in a view 60 high the
    // bar starts at 24.
    const double f = double(ArpPattern()[size_t(i)].Columns[size_t(column)]) / kArpColumnMax[column];
    const int32_t top = int32_t(std::lround((1 - f) * h));
    dib->FillRect({int32_t(i * cw) + 1, top, int32_t((i + 1) * cw) - 1, h}, colour, 256);
  }
}

void TMEArpToolForm::StepMouseDown(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t) {
  const int32_t i = std::clamp(int32_t(x * 32 / std::max(StepVisual->Width(), 1)), 0, 31);
  int32_t& state = ArpPattern()[size_t(i)].Columns[0];
  // The left button goes to the next state and the others to the previous one, as adding 3 modulo
  // 4 is a step back: off becomes stick.
  state = (state + (button == TMouseButton::mbLeft ? 1 : 3)) % 4;
  // The new state is also what a drag paints, and any value from 0 up marks a drag as running.
  fPaint = state;
  fStep = i;
  Changed();
}

void TMEArpToolForm::StepMouseMove(TObject*, TShiftState, int32_t x, int32_t) {
  const int32_t i = std::clamp(int32_t(x * 32 / std::max(StepVisual->Width(), 1)), 0, 31);
  if (Frame) Frame->DoShowHint("^^Step " + std::to_string(i + 1) + "^Off / on / hold / stick");
  if (fPaint < 0) return;
  if (i == fStep) return;
  // Fills every step since the last event, so a fast drag leaves no holes.
  for (int32_t k = std::min(i, fStep); k <= std::max(i, fStep); ++k) ArpPattern()[size_t(k)].Columns[0] = fPaint;
  fStep = i;
  Changed();
}

int32_t TMEArpToolForm::ValueAt(const TQuickPaintBox* v, int32_t y) const {
  const int32_t column = v == BreakVisual ? 1 : TargetColumn();
  const double h = v->Height();
  // Increments take six equal bands with 0 lowest: in a height of 60, y = 25 gives 3.5 - 0.5 = 3.
  // Levels divide by h - 1 so that the bottom pixel row reaches 0. Positions outside the view, as
  // in a drag, are clamped.
  const int32_t value = column == 1 ? int32_t(std::lround((1 - y / h) * 6 - 0.5))
                                    : int32_t(std::lround((1 - y / std::max(h - 1, 1.0)) * 65536));
  return std::clamp(value, 0, kArpColumnMax[column]);
}

void TMEArpToolForm::SetValues(int32_t column, int32_t fromStep, int32_t fromValue, int32_t toStep, int32_t toValue) {
  // Steps and values are swapped together, so a stroke to the left draws the same line.
  if (fromStep > toStep) {
    std::swap(fromStep, toStep);
    std::swap(fromValue, toValue);
  }
  for (int32_t k = fromStep; k <= toStep; ++k) {
    // Both ends are written: values 5 to 2 over steps 3..6 give 5, 4, 3, 2. With a single step the
    // later value wins.
    const double f = toStep > fromStep ? double(k - fromStep) / (toStep - fromStep) : 1;
    ArpPattern()[size_t(k)].Columns[size_t(column)] = int32_t(std::lround(fromValue + (toValue - fromValue) * f));
  }
}

void TMEArpToolForm::ValueMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  auto* v = static_cast<TQuickPaintBox*>(sender);
  const int32_t column = v == BreakVisual ? 1 : TargetColumn();
  const int32_t i = std::clamp(int32_t(x * 32 / std::max(v->Width(), 1)), 0, 31);
  const int32_t value = shift & ssAlt ? ArpColumnDefault(i, column) : ValueAt(v, y);
  ArpPattern()[size_t(i)].Columns[size_t(column)] = value;
  // Shift keeps the change to the pressed step; the right button draws a line from here.
  fPaint = shift & ssShift ? -1 : button == TMouseButton::mbLeft ? 1 : 2;
  fStep = fAnchorStep = i;
  // The pixel position is kept rather than the value; ValueMouseMove turns it into the line's
  // start value again.
  fAnchorY = y;
  Changed();
}

void TMEArpToolForm::ValueMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y) {
  auto* v = static_cast<TQuickPaintBox*>(sender);
  const int32_t column = v == BreakVisual ? 1 : TargetColumn();
  const int32_t i = std::clamp(int32_t(x * 32 / std::max(v->Width(), 1)), 0, 31);
  if (Frame && v == BreakVisual) Frame->DoShowHint("^^Step " + std::to_string(i + 1) + "^Arpeggiator increment");
  if (fPaint < 0) return;
  if (shift & ssAlt) {
    // Step 0 can stand for all steps here, because the defaults of columns 1 to 5 do not depend on
    // the step.
    SetValues(column, std::min(fStep, i), ArpColumnDefault(0, column), std::max(fStep, i), ArpColumnDefault(0, column));
  } else if (fPaint == 2) {
    // Drawn anew from the anchor on every move; steps that the line no longer reaches keep what it
    // gave them.
    SetValues(column, fAnchorStep, ValueAt(v, fAnchorY), i, ValueAt(v, y));
  } else {
    // Starts from the value stored at the last step, so a fast stroke is joined by a line. A move
    // within one step still counts, since y may have changed.
    SetValues(column, fStep, ArpPattern()[size_t(fStep)].Columns[size_t(column)], i, ValueAt(v, y));
  }
  fStep = i;
  Changed();
}

void TMEArpToolForm::ViewMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  // Ends the drag for whichever view had it, and lets the mouse wheel switch columns again.
  fPaint = -1;
  fStep = -1;
}

}  // namespace kw
