// The editor frame's two curve panels: the ADSR wheels, tempo, global and enable buttons of an
// envelope, and the speed, tension, skew and pulse-width wheels with the same buttons of an
// LFO. A wheel writes its value into the curve at once; touching one switches the curve on.
#include <cmath>
#include <cstdio>

#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorWheel.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// The four wheel columns take 160 pixels from x = 4, so the buttons start at x = 164. Wheel and
// label end at y = 44, inside the panel height of 46.
constexpr int32_t kPanelHeight = 46, kWheelSize = 28, kWheelStep = 40, kPanelBtnWidth = 52, kPanelBtnHeight = 18;

// One row per wheel. Field is a pointer to member, so the building loop can store the new wheel in
// the editor. Tag does double duty: 0 to 3 are envelope wheels and index Knobs directly, 4 to 7
// are LFO wheels and go through LFOKnob.
struct TWheelSpec {
  TVectorWheel* TMEnvEditor::*Field;
  const char* Name;
  const char* Label;
  int32_t Tag, Min, Max, Default;
  bool Pause;
  int32_t MoveSpeed, SlowMotion;
};

// Changing a Tag here also changes the panel, the column and the curve value a wheel edits. The
// stops of the decay wheel are set apart from this table, in UpdateDecayWheelStops.
const TWheelSpec kWheels[8] = {
    {&TMEnvEditor::EnvAttWheel, "EnvAttWheel", "ATT", 0, 0, 256, 128, true, 16, 4},
    {&TMEnvEditor::EnvDecWheel, "EnvDecWheel", "DEC", 1, 0, 256, 128, false, 16, 4},
    {&TMEnvEditor::EnvSusWheel, "EnvSusWheel", "SUS", 2, -128, 128, 0, true, 16, 4},
    {&TMEnvEditor::EnvRelWheel, "EnvRelWheel", "REL", 3, 0, 256, 128, true, 16, 4},
    {&TMEnvEditor::LFOSpeedWheel, "LFOSpeedWheel", "SPD", 4, 512, 65536, 40898, false, 4096, 256},
    {&TMEnvEditor::LFOTensionWheel, "LFOTensionWheel", "TNS", 5, -128, 128, 0, true, 8, 4},
    {&TMEnvEditor::LFOSkewWheel, "LFOSkewWheel", "SKEW", 6, -128, 128, 0, true, 16, 4},
    {&TMEnvEditor::LFOPWWheel, "LFOPWWheel", "PW", 7, -112, 112, 0, true, 16, 4},
};

// Returns the address of the knob so that loading and editing share one mapping. An unexpected tag
// falls through to the pulse width, so callers must keep to tags 4 to 7.
int32_t* LFOKnob(TMLFO& lfo, int32_t tag) {
  switch (tag) {
    case 4: return &lfo.SpeedKnob;
    case 5: return &lfo.TensionKnob;
    case 6: return &lfo.SkewKnob;
    default: return &lfo.PulseWidthKnob;
  }
}

std::string Percent(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f%%", decimals, v);
  return buf;
}

}  // namespace

// Needs both panels to exist already. LoadPanels does nothing until this has filled in the wheel
// fields.
void TMEnvEditor::CreateCurvePanels() {
  for (TWPControl* panel : {EnvPanel, LFOPanel}) {
    panel->SetAlign(TAlign::alBottom);
    panel->SetHeight(kPanelHeight);
  }
  for (const TWheelSpec& w : kWheels) {
    TWPControl* panel = w.Tag < 4 ? EnvPanel : LFOPanel;
    // The column restarts in the second panel: tag 1 and tag 5 both give x = 44.
    const int32_t x = 4 + (w.Tag % 4) * kWheelStep;
    auto* wheel = new TVectorWheel(this);
    wheel->SetName(w.Name);
    wheel->Tag = w.Tag;
    wheel->SetBounds(x, 2, kWheelSize, kWheelSize);
    wheel->SetMin(w.Min);
    wheel->SetMax(w.Max);
    wheel->SetDefaultValue(w.Default);
    // The default goes in before OnChange is connected, so building the panel cannot write into a
    // curve or switch it on.
    wheel->SetValue(w.Default, false);
    wheel->SetOptions(wheel->Options() | wwAutoSize | wwSmoothing | (w.Pause ? wwPause : 0));
    wheel->MoveSpeed = w.MoveSpeed;
    wheel->SlowMotionDiv = uint16_t(w.SlowMotion);
    wheel->SetParent(panel);
    if (w.Tag < 4) {
      // The envelope wheels share these handlers, which tell them apart by the Tag of the sender.
      wheel->OnChange = MakeNotify<&TMEnvEditor::EnvAttWheelChange>(this);
      wheel->OnMouseDown = MakeEvent<&TMEnvEditor::EnvAttWheelMouseDown>(this);
      wheel->OnMouseUp = MakeEvent<&TMEnvEditor::EnvRelWheelMouseUp>(this);
    } else {
      wheel->OnChange = MakeNotify<&TMEnvEditor::LFOTensionWheelChange>(this);
    }
    this->*w.Field = wheel;
    auto* label = new TQuickLabel(this);
    label->SetCaption(w.Label);
    label->SetBounds(x - 4, 4 + kWheelSize, kWheelSize + 8, 12);
    label->SetParent(panel);
  }
  struct TPanelBtn {
    TQuickBtn* TMEnvEditor::*Field;
    const char* Name;
    const char* Caption;
    bool Lfo;
    int32_t Row;
  } const buttons[] = {
      {&TMEnvEditor::EnvTempoBtn, "EnvTempoBtn", "TEMPO", false, 0},
      {&TMEnvEditor::EnvGlobalBtn, "EnvGlobalBtn", "GLOBAL", false, 1},
      {&TMEnvEditor::EnvEnableBtn, "EnvEnableBtn", "ON", false, 2},
      {&TMEnvEditor::LFOTempoBtn, "LFOTempoBtn", "TEMPO", true, 0},
      {&TMEnvEditor::LFOGlobalBtn, "LFOGlobalBtn", "GLOBAL", true, 1},
      {&TMEnvEditor::LFOEnableBtn, "LFOEnableBtn", "ON", true, 2},
  };
  for (const TPanelBtn& b : buttons) {
    auto* btn = new TQuickBtn(this);
    btn->SetName(b.Name);
    btn->SetCaption(b.Caption);
    btn->SetStayDown(true);
    // Rows 0 and 1 stack in the first column at y = 2 and y = 24; row 2 opens a second column at x
    // = 220, y = 2.
    btn->SetBounds(4 + 4 * kWheelStep + (b.Row / 2) * (kPanelBtnWidth + 4), 2 + (b.Row % 2) * (kPanelBtnHeight + 4),
                   kPanelBtnWidth, kPanelBtnHeight);
    btn->SetParent(b.Lfo ? LFOPanel : EnvPanel);
    // Both enable buttons can share a handler because it takes the state from its sender and works
    // on whichever curve is current.
    if (b.Row == 2) btn->OnClick = MakeNotify<&TMEnvEditor::LFOEnableBtnClick>(this);
    else if (b.Lfo) btn->OnClick = MakeNotify<&TMEnvEditor::LFOTempoBtnClick>(this);
    else btn->OnClick = MakeNotify<&TMEnvEditor::EnvTempoBtnClick>(this);
    this->*b.Field = btn;
  }
}

// Brings the controls in line with the current curve; the casts pick the panel. It must not run
// the wheels' change handlers, since those write back into the curve and switch it on.
void TMEnvEditor::LoadPanels() {
  if (!fEnvelope || !EnvAttWheel) return;
  const bool tempo = fEnvelope->SyncFlags & kSyncTempo, global = fEnvelope->SyncFlags & kSyncGlobal;
  // These bits decide just whether the buttons are shown; whether they are down comes from
  // SyncFlags.
  const bool tempoAllowed = fEnvelope->Flags & 1, globalAllowed = fEnvelope->Flags & 2;
  if (auto* env = dynamic_cast<TMEnvelope*>(fEnvelope)) {
    EnvEnableBtn->SetDown(env->Enabled != 0);
    TVectorWheel* wheels[4] = {EnvAttWheel, EnvDecWheel, EnvSusWheel, EnvRelWheel};
    for (int i = 0; i < 4; ++i) {
      wheels[i]->SetValue(env->Knobs[i], false);
      wheels[i]->SetVisible(env->Flags & kEnvAllowDecay);
    }
    EnvTempoBtn->SetVisible(tempoAllowed);
    EnvGlobalBtn->SetVisible(globalAllowed);
    EnvTempoBtn->SetDown(tempo);
    EnvGlobalBtn->SetDown(global);
  } else if (auto* lfo = dynamic_cast<TMLFO*>(fEnvelope)) {
    LFOEnableBtn->SetDown(lfo->Enabled != 0);
    for (TVectorWheel* w : {LFOSpeedWheel, LFOTensionWheel, LFOSkewWheel, LFOPWWheel}) w->SetValue(*LFOKnob(*lfo, w->Tag), false);
    LFOTempoBtn->SetVisible(tempoAllowed);
    LFOGlobalBtn->SetVisible(globalAllowed);
    LFOTempoBtn->SetDown(tempo);
    LFOGlobalBtn->SetDown(global);
  }
  UpdateDecayWheelStops();
}

// Depends on ArpActive, so it has to run again when that changes. With no curve loaded the single
// stop at 128 applies, which is also the wheel's default.
void TMEnvEditor::UpdateDecayWheelStops() {
  if (!EnvDecWheel) return;
  // Arpeggiator breaks make the decay scale step in powers of two.
  if (fEnvelope && fEnvelope->ArpActive) EnvDecWheel->SetPauses({16, 32, 64, 128});
  else EnvDecWheel->SetPauses({128});
}

void TMEnvEditor::EnvAttWheelChange(TObject* sender) {
  auto* env = dynamic_cast<TMEnvelope*>(fEnvelope);
  auto* wheel = dynamic_cast<TVectorWheel*>(sender);
  // The tag becomes an index into Knobs below, so the range check protects that write.
  if (!env || !wheel || wheel->Tag < 0 || wheel->Tag > 3) return;
  BeginUpdate(MEUpdate_ADSR);
  env->Knobs[wheel->Tag] = wheel->Value();
  env->UpdateScales();
  EndUpdate(true);
  const double max = wheel->Max();
  // Sustain runs to 100% and the others to 200%: sustain 64 of 128 shows 50%, attack 128 of 256
  // shows 100.00%.
  DoShowHint(wheel->Tag == 2 ? Percent(wheel->Value() * 100 / max, 0) : Percent(wheel->Value() * 200 / max, 2));
  // Touching a wheel switches the envelope on.
  SwitchOnFromPanel(EnvEnableBtn);
}

// ADSRSection holds the section of the pressed wheel until EnvRelWheelMouseUp sets it back to -1.
void TMEnvEditor::EnvAttWheelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t, int32_t) {
  if (button != TMouseButton::mbLeft || (shift & ssAlt)) return;
  ADSRSection = static_cast<TControl*>(sender)->Tag;
  InvalidateViews();
}

void TMEnvEditor::EnvRelWheelMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  // A press that was ignored, such as one with Alt, left no section marked, so no repaint is
  // needed.
  if (ADSRSection < 0) return;
  ADSRSection = -1;
  InvalidateViews();
}

void TMEnvEditor::LFOTensionWheelChange(TObject* sender) {
  auto* lfo = dynamic_cast<TMLFO*>(fEnvelope);
  auto* wheel = dynamic_cast<TVectorWheel*>(sender);
  if (!lfo || !wheel || wheel->Tag < 4 || wheel->Tag > 7) return;
  BeginUpdate(MEUpdate_LFOParam);
  *LFOKnob(*lfo, wheel->Tag) = wheel->Value();
  lfo->Recalculate();
  EndUpdate(true);
  // The speed knob is shown as the period it gives. The others show a signed share of their range,
  // so skew -64 of 128 reads -50%.
  if (wheel->Tag == 4) DoShowHint("Phase: " + FormatValue(0, true, LFOSpeedToPeriod(wheel->Value())));
  else DoShowHint(Percent(wheel->Value() * 100.0 / wheel->Max(), 0));
  SwitchOnFromPanel(LFOEnableBtn);
}

void TMEnvEditor::EnvTempoBtnClick(TObject*) {
  if (dynamic_cast<TMEnvelope*>(fEnvelope)) ApplySyncButtons(EnvTempoBtn, EnvGlobalBtn, EnvEnableBtn, MEUpdate_TempoBased, 0);
}

void TMEnvEditor::LFOTempoBtnClick(TObject*) {
  // The LFO keeps its other flag bits (bipolar tension, frozen).
  if (dynamic_cast<TMLFO*>(fEnvelope))
    ApplySyncButtons(LFOTempoBtn, LFOGlobalBtn, LFOEnableBtn, MEUpdate_TempoBased | MEUpdate_Global,
                     uint8_t(fEnvelope->SyncFlags & ~(kSyncTempo | kSyncGlobal)));
}

// Reads both buttons whichever was clicked, so they must already show the curve's state, as
// LoadPanels leaves them. The callers' casts guarantee a non-null fEnvelope. The undo step comes
// before the flags change.
void TMEnvEditor::ApplySyncButtons(TQuickBtn* tempo, TQuickBtn* global, TQuickBtn* enable, TMEUpdate update,
                                   uint8_t others) {
  SaveEnvelopeUndo("change sync");
  BeginUpdate(update);
  fEnvelope->SyncFlags = uint8_t(others | (tempo->Down() ? kSyncTempo : 0) | (global->Down() ? kSyncGlobal : 0));
  fEnvelope->Recalculate();
  UpdateMetrics();
  UpdateTimeBase();
  EndUpdate(true);
  SwitchOnFromPanel(enable);
}

// Does nothing when the button is already down, so a long wheel drag adds one enable step at most.
// The button is passed as sender because the handler reads the new state from it.
void TMEnvEditor::SwitchOnFromPanel(TQuickBtn* enable) {
  if (enable->Down()) return;
  enable->SetDown(true);
  LFOEnableBtnClick(enable);
}

void TMEnvEditor::LFOEnableBtnClick(TObject* sender) {
  if (!fEnvelope) return;
  auto* btn = dynamic_cast<TQuickBtn*>(sender);
  if (!btn) return;
  SaveEnvelopeUndo("change enabled");
  BeginUpdate(MEUpdate_Enable);
  fEnvelope->Enabled = btn->Down() ? -1 : 0;
  EndUpdate(true);
}

}  // namespace kw
