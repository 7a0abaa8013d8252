/*
 * Works out what a link dialog shows from a few plain fields. A formula text, such as one picked
 * from the menu, goes through CompileDialogFormula, which leaves a compiled formula, a message and
 * a position; the curve points and hover text then evaluate that compiled formula. A change of
 * FormulaText therefore shows only after the next compile. Evaluation runs under the song lock.
 * Panel states pass between the fields and the settings store through one table of names and
 * pointers.
 */
#include "midi/LinkDialogModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "core/QuickRegIniFile.h"
#include "engine/ControllerBroadcasts.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"

namespace kw {

namespace {

// The glyph font's colour codes: the highlight colour, and back to the text's own.
constexpr const char* kHighlightOn = "\xEE\x96\xA0";   // U+E5A0
constexpr const char* kHighlightOff = "\xEE\x97\xBF";  // U+E5FF

// The blank counts as an operator, so blanks next to an operator join its highlighted run instead
// of splitting it.
bool IsFormulaOperatorChar(char c) {
  static constexpr std::string_view kOperators = " !%()*+-/<=>[]^";
  return kOperators.find(c) != std::string_view::npos;
}

std::string TwoDecimals(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

}  // namespace

TLinkDialogModel::~TLinkDialogModel() { ReleaseFormula(Formula); }

// The previous formula is released before a new one is acquired, so the dialog holds at most one.
// Text that is no formula skips the compiler and gets position -2, which keeps the plain 1:1 case
// apart from a compiled formula (-1) and from an error (0 and up).
void TLinkDialogModel::CompileDialogFormula() {
  ReleaseFormula(Formula);
  if (IsFormulaText(FormulaText)) {
    Formula = AcquireFormula(FormulaText, FormulaMessage, FormulaPosition);
  } else {
    FormulaMessage = "(default 1:1 mapping)";
    FormulaPosition = -2;
  }
  // Both negative positions are good outcomes and share the selection colour; only the curve
  // colour tells the default mapping from a compiled formula.
  if (FormulaPosition < 0) {
    SelectionColor = kFormulaSelectColor;
    MessageIsError = false;
    GraphColor = FormulaPosition == -2 ? kCurveDefaultColor : kCurveFormulaColor;
  } else {
    SelectionColor = kLinkErrorColor;
    MessageIsError = true;
    GraphColor = kLinkErrorColor;
  }
  // Counts up on failed compiles too, because the curve colour changes with the error.
  ++GraphRedraws;
}

void TLinkDialogModel::FormulaMenuClick(int32_t index) {
  const auto& items = FormulaMenuItems();
  // Headers carry an empty formula, so a click on one leaves the current formula alone.
  if (index < 0 || index >= static_cast<int32_t>(items.size()) || items[index].Formula.empty()) return;
  FormulaText = items[index].Formula;
  CompileDialogFormula();
}

// The list is rebuilt here by the same function that fills the menu, so an index refers to the
// same item in both. Headers have value -1 and change nothing.
void TLinkDialogModel::CtrlMenuClick(int32_t index) {
  const std::vector<TLinkMenuItem> items = CtrlMenuItems();
  if (index < 0 || index >= static_cast<int32_t>(items.size()) || items[index].Value < 0) return;
  Controller = items[index].Value;
}

void TLinkDialogModel::SetSmoothSpeed(int32_t speed) {
  // The sign picks the filter named in the hint (positive 3 poles, negative 1 pole) and 0 turns
  // smoothing off, so 2000 becomes 1024 with smoothing on.
  SmoothSpeed = std::clamp(speed, -1024, 1024);
  Smoothing = SmoothSpeed != 0;
  ShowHintBarText(SpeedHint());
}

std::string TLinkDialogModel::SpeedHint() const {
  if (!Smoothing) return "^^Disabled^";
  const long ms = std::lround(GlideTimeFactor(SmoothSpeed) * 100.0);
  return std::string(SmoothSpeed > 0 ? "^^3 poles^" : "^^1 pole^") + std::to_string(ms) + "ms";
}

// Samples three steps per pixel and includes both ends: a plot 100 wide gives 300 steps and 301
// points. A width of 0 still gives one step, which avoids dividing by zero and returns the points
// at 0 and 1.
std::vector<std::pair<double, double>> TLinkDialogModel::CurvePoints(int32_t plotWidth) const {
  const int32_t n = std::max<int32_t>(1, static_cast<int32_t>(std::lround(3.0 * plotWidth)));
  std::vector<std::pair<double, double>> points;
  points.reserve(static_cast<size_t>(n) + 1);
  // Held over the whole loop, so all points are evaluated under one lock.
  TSongLockScope lock;
  for (int32_t i = 0; i <= n; ++i) {
    const double x = static_cast<double>(i) / n;
    points.emplace_back(x, std::clamp<double>(EvaluateFormula(Formula, static_cast<float>(x)), 0.0, 1.0));
  }
  return points;
}

std::string TLinkDialogModel::CurveHoverText(double x) const {
  x = std::clamp(x, 0.0, 1.0);
  double y;
  {
    TSongLockScope lock;
    y = EvaluateFormula(Formula, static_cast<float>(x));
  }
  return "^^In: " + TwoDecimals(x) + " out: " + TwoDecimals(y) + "^";
}

// Pairs each stored name with the address of its field, so loading and saving walk the same list
// and cannot drift apart. The pointers are valid only while the model lives.
std::vector<std::pair<const char*, bool*>> TLinkDialogModel::StoredControls() {
  return {{"MIDICtrlBox", &MIDIPanelCollapsed},
          {"FormulaBox", &FormulaPanelCollapsed},
          {"SmoothingBox", &SmoothingPanelCollapsed},
          {"AutoUpdateBox", &AutoDetect}};
}

void TLinkDialogModel::LoadControlStates() {
  if (!SettingsStore) return;
  const std::string section = "General\\" + FormName();
  // The present value is passed as the default, which is how a missing entry leaves the control
  // unchanged.
  for (auto [name, value] : StoredControls()) *value = SettingsStore->ReadInteger(section, name, *value ? 1 : 0) != 0;
}

void TLinkDialogModel::SaveControlStates() {
  if (!SettingsStore) return;
  const std::string section = "General\\" + FormName();
  for (auto [name, value] : StoredControls())
    SettingsStore->WriteInteger(section, name, *value ? 1 : 0);
}

void TLinkDialogModel::ResetMIDIPanel() {
  Port = -1;
  Channel = 1;
  Controller = -1;
}

void TLinkDialogModel::ResetSharedPanels() {
  // A virtual call, so a derived dialog's own MIDI panel reset runs here as well.
  ResetMIDIPanel();
  FormulaText = "Input";
  CompileDialogFormula();
  Smoothing = false;
  SmoothSpeed = kDefaultSmoothSpeed;
}

// Writes a colour code only where the text changes between operators and other characters:
// "1-Input" becomes "1", highlight on, "-", highlight off, "Input". The characters themselves are
// kept in order.
std::string TLinkDialogModel::FormulaDisplayText(const std::string& text) {
  std::string out;
  bool inRun = false;
  for (char c : text) {
    const bool op = IsFormulaOperatorChar(c);
    if (op != inRun) out += op ? kHighlightOn : kHighlightOff;
    inRun = op;
    out += c;
  }
  // Text ending in an operator would otherwise leave the highlight switched on for whatever
  // follows.
  if (inRun) out += kHighlightOff;
  return out;
}

std::string TLinkDialogModel::Highlighted(const std::string& text) { return kHighlightOn + text + kHighlightOff; }

// Values 253 to 256 stand for sources that are not continuous controllers; the numbered
// controllers keep their own number, 0 to 127, as value. Controllers without a name are left out,
// so a menu index is not a controller number.
std::vector<TLinkMenuItem> TLinkDialogModel::CtrlMenuItems() {
  std::vector<TLinkMenuItem> items = {{"&Channel aftertouch", 253},
                                      {"&Key aftertouch", 254},
                                      {"&Pitch bend wheel", 255},
                                      {"&Note C0", 256},
                                      {"-Standard Continuous Controllers", -1}};
  for (size_t n = 0; n < GMControllerNames.size() && n < 128; ++n)
    if (!GMControllerNames[n].empty())
      items.push_back({"CC #" + std::to_string(n) + " (" + GMControllerNames[n] + ")", static_cast<int32_t>(n)});
  return items;
}

// Built once and shared. The dead zones are flat around the middle and still reach both ends: the
// small one gives 0.5 for inputs from about 0.455 to 0.545, and 0.5+1.1-0.6 = 1 at full input. The
// two centring factors are 127/126 and 127/128, which bring controller values 63 and 64 out of 127
// to exactly one half.
const std::vector<TFormulaMenuItem>& TLinkDialogModel::FormulaMenuItems() {
  static const std::vector<TFormulaMenuItem> items = {
      {"-Linear (absolute)", ""},
      {"Default", "Input"},
      {"Inverted", "1-Input"},
      {"Log scale", "Tension(Input,10)"},
      {"Inverted log scale", "Tension(Input,-10)"},
      {"Switch", "Round(Input)"},
      {"Steppy", "Int(Input*9)/8"},
      {"Steppy (cents to semitones)", "Int(Input*25)/24"},
      {"First half", "Input*0.5"},
      {"Last half", "Input*0.5+0.5"},
      {"Center dead zone (small)", "Min(Input*1.1,0.5)+Max(Input*1.1,0.6)-0.6"},
      {"Center dead zone (large)", "Min(Input*1.3,0.5)+Max(Input*1.3,0.8)-0.8"},
      {"MIDI CC centered around 63", "Input*1.00793650794"},
      {"MIDI CC centered around 64", "Input*0.9921875"},
      {"-Incremental (relative)", ""},
      {"Default increment", "Input"},
      {"Inverted increment", "-Input"},
      {"4x smaller increment", "Input*0.25"},
      {"2x smaller increment", "Input*0.5"},
      {"2x bigger increment", "Input*2"},
      {"4x bigger increment", "Input*4"},
      {"1/50 increment", "0.02"},
      {"1/20 increment", "0.05"},
      {"1/10 increment", "0.1"},
      {"Force boolean", "Ceil(Input)"},
      {"-Special", ""},
      {"Launchpad XY - X", "(Frac(Input*7.875+0.001)-0.001)*1.142857142857143"},
      {"Launchpad XY - Y", "Int(Input*8)*0.14285714285714285"},
  };
  return items;
}

// Fills two parallel lists, so kept[i] belongs to names[i]. Both are cleared first, so ids must
// not be the same vector as kept. Several ids that are all unknown leave both lists empty.
void TLinkDialogModel::KeepNamedEvents(const std::vector<int32_t>& ids, std::vector<int32_t>& kept,
                                       std::vector<std::string>& names) {
  kept.clear();
  names.clear();
  for (int32_t id : ids) {
    // The flag is shared and must be cleared before each lookup, or one unknown name would mark
    // the following ids as unknown too.
    EventNameUnknown = false;
    std::string name = GetEventName(id);
    if (EventNameUnknown && ids.size() > 1) continue;
    kept.push_back(id);
    names.push_back(std::move(name));
  }
}

void TLinkDialogModel::ShowMultilinkHint() const {
  ModelHooks().ShowProgressHint("Multilink...", EventIndex + 1, static_cast<int32_t>(EventIDs.size()));
}

}  // namespace kw
