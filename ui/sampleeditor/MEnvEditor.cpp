#include "ui/sampleeditor/MEnvEditor.h"

#include <algorithm>
#include <cmath>

#include "audio/CustomMEnvelope.h"
#include "core/ColorTools.h"
#include "core/QuickRegIniFile.h"
#include "core/Stream.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"

namespace kw {

namespace {

constexpr int32_t kEnvEditorBarHeight = 24;

template <class T>
T* EnvEditorPart(TWinControl* parent, TComponent* owner, const char* name, TAlign align) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetAlign(align);
  return c;
}

// Platform colour order (red low) to an opaque bitmap colour (red in the third byte).
uint32_t EnvEditorOpaque(TColor c) {
  const uint32_t v = uint32_t(c);
  return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

}  // namespace

TMEnvEditor::TMEnvEditor(TComponent* owner) : TWPFrame(owner) {
  SetName("MEnvEditor");
  GlobalPanel = EnvEditorPart<TWPControl>(this, this, "GlobalPanel", TAlign::alBottom);
  GlobalPanel->SetHeight(kEnvEditorBarHeight);
  struct TBarButton {
    TQuickBtn** Field;
    const char* Name;
    const char* Hint;
  } buttons[] = {
      {&VisModeBtn, "VisModeBtn", "|Visualization mode"}, {&ViewNoiseBtn, "ViewNoiseBtn", "|View noise"},
      {&ViewPointsBtn, "ViewPointsBtn", "|View points"},  {&FreezeBtn, "FreezeBtn", "|Freeze"},
      {&CFEditingBtn, "CFEditingBtn", "|Crossfade editing"}, {&StepBtn, "StepBtn", "|Step editing"},
      {&SnapBtn, "SnapBtn", "|Snap"},                    {&SlideBtn, "SlideBtn", "|Slide"},
  };
  int32_t x = 0;
  for (const TBarButton& b : buttons) {
    auto* btn = new TQuickBtn(this);
    btn->SetName(b.Name);
    btn->SetHint(b.Hint);
    btn->SetBounds(x, 0, kEnvEditorBarHeight, kEnvEditorBarHeight);
    btn->SetParent(GlobalPanel);
    *b.Field = btn;
    x += kEnvEditorBarHeight;
  }
  TimeScroller = EnvEditorPart<TQuickScroller>(this, this, "TimeScroller", TAlign::alBottom);
  LevelScroller = EnvEditorPart<TQuickScroller>(this, this, "LevelScroller", TAlign::alRight);
  LFOPanel = EnvEditorPart<TWPControl>(this, this, "LFOPanel", TAlign::alTop);
  EnvPanel = EnvEditorPart<TWPControl>(this, this, "EnvPanel", TAlign::alTop);
  // Above the bar, with the line between them left open.
  EnvVisual = EnvEditorPart<TQuickPaintBox>(this, this, "EnvVisual", TAlign::alTop);
  EnvVisual->OnPaint = MakeNotify<&TMEnvEditor::PaintVisual>(this);
}

TMEnvEditor::~TMEnvEditor() = default;

void TMEnvEditor::SetEnvelope(TCustomMEnvelope* envelope) {
  fUndo.clear();
  fEnvelope = envelope;
  EnvVisual->Invalidate();
}

void TMEnvEditor::SetStyle(TMEnvEditorStyle style) {
  fStyle = style;
  // Stand alone the editor shows the curve and its bar only: no sample to scroll over, no
  // channel panels.
  const bool full = style != TMEnvEditorStyle::MES_Alone;
  for (TControl* c : {static_cast<TControl*>(TimeScroller), static_cast<TControl*>(LevelScroller),
                      static_cast<TControl*>(LFOPanel), static_cast<TControl*>(EnvPanel)})
    c->SetVisible(full);
}

void TMEnvEditor::SetFlatColors() {
  DrawColours[0] = 0xFFAEA89F;
  DrawColours[1] = ColorAdd(0xFF9FA8AD, 40);
  DrawColours[2] = 0xFFFFA830;
  DrawColours[3] = ColorAdd(DrawColours[1], 16);
  DrawColours[4] = ColorAdd(DrawColours[2], 16);
  EnvVisual->Invalidate();
}

bool TMEnvEditor::ViewSetting(const char* name) const {
  for (const TMEnvViewSetting& s : ViewSettings)
    if (std::string(s.Name) == name) return s.Value;
  return false;
}

void TMEnvEditor::SetViewSetting(const char* name, bool on) {
  for (TMEnvViewSetting& s : ViewSettings)
    if (std::string(s.Name) == name) s.Value = on;
  EnvVisual->Invalidate();
}

void TMEnvEditor::SetEditorDataFolder(const std::string& folder) {
  DataFolder = folder;
  SamplesFolder = folder + "Samples/";
  EnvelopesFolder = folder + "Envelopes/";
  LFOFolder = folder + "LFO/";
  MapsFolder = folder + "Maps/";
  ReverbFolder = folder + "Reverb/";
}

void TMEnvEditor::LoadViewSettings() {
  if (!SettingsStore || SettingsSection.empty()) return;
  try {
    for (TMEnvViewSetting& s : ViewSettings) s.Value = SettingsStore->ReadBool(SettingsSection, s.Name, s.Value);
  } catch (const std::exception&) {
    // A value of another type keeps the switches as they were.
  }
  EnvVisual->Invalidate();
}

void TMEnvEditor::SaveViewSettings() {
  if (!SettingsStore || SettingsSection.empty()) return;
  try {
    for (const TMEnvViewSetting& s : ViewSettings) SettingsStore->WriteBool(SettingsSection, s.Name, s.Value);
  } catch (const std::exception&) {
    // A store that cannot be written loses the view settings, nothing else.
  }
}

void TMEnvEditor::SaveEnvelopeUndo(const std::string& name) {
  if (!fEnvelope) return;
  TMemoryStream m;
  fEnvelope->Write(m);
  fUndo.push_back({name, std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size())});
}

bool TMEnvEditor::Undo() {
  if (!fEnvelope || fUndo.empty()) return false;
  TMemoryStream m(std::move(fUndo.back().State));
  fUndo.pop_back();
  fEnvelope->Serialize(m, false);
  EnvelopeChanged();
  return true;
}

void TMEnvEditor::EnvResetMenuClick(TObject*) {
  if (!fEnvelope) return;
  SaveEnvelopeUndo("reset");
  fEnvelope->Reset();
  EnvelopeChanged();
}

void TMEnvEditor::EnvelopeChanged() {
  if (fEnvelope) fEnvelope->Recalculate();
  EnvVisual->Invalidate();
}

void TMEnvEditor::PaintVisual(TObject*) {
  TDIB* dib = EnvVisual->Canvas().DIB;
  if (!dib) return;
  const int32_t w = EnvVisual->Width(), h = EnvVisual->Height();
  if (w <= 0 || h <= 0) return;
  const uint32_t back = EnvEditorOpaque(EditorColor);
  if (ViewSetting("ViewGradient")) {
    // Lighter at the top, the editor's colour at the bottom.
    for (int32_t y = 0; y < h; ++y) dib->FillRect({0, y, w, y + 1}, ColorAdd(back, 24 - 24 * y / h), 256);
  } else {
    dib->FillRect({0, 0, w, h}, back, 256);
  }
  if (!fEnvelope || fEnvelope->Points.empty()) return;
  const double length = fEnvelope->GetLength();
  const double range = fEnvelope->MaxValue - fEnvelope->MinValue;
  const auto yOf = [&](double v) {
    const double n = range != 0 ? (v + fEnvelope->Center - fEnvelope->MinValue) / range : 0;
    return float((1 - n) * (h - 1));
  };
  const float line = std::max(1.0f, float(h) / 200.0f);
  float px = 0, py = yOf(fEnvelope->GetValueAt(0));
  for (int32_t x = 1; x < w; ++x) {
    const float y = yOf(fEnvelope->GetValueAt(length * x / (w - 1)));
    dib->DrawThickLineAA(DrawColours[0], 0, px, py, float(x), y, line, 1);
    px = float(x);
    py = y;
  }
}

}  // namespace kw
