// The envelope editor frame in its least form: it holds an envelope, shows the curve as a
// line over its background, resets it with an undo step of its own history, keeps its view
// settings under its settings key and knows its data folders. Pointing and dragging on the
// curve come with the sample editor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/WPControl.h"

namespace kw {

class TCustomMEnvelope;
class TQuickBtn;
class TQuickPaintBox;
class TQuickScroller;

enum class TMEnvEditorStyle : uint8_t { MES_Normal, MES_Alone };

// One step of the editor's own undo history: what it was called and the envelope's state
// before the change.
struct TMEnvUndoStep {
  std::string Name;
  std::vector<uint8_t> State;
};

// A view switch of the editor and its value name under the settings key.
struct TMEnvViewSetting {
  const char* Name;
  bool Value;
};

class TMEnvEditor : public TWPFrame {
 public:
  explicit TMEnvEditor(TComponent* owner);
  ~TMEnvEditor() override;

  TQuickPaintBox* EnvVisual = nullptr;
  TQuickScroller *TimeScroller = nullptr, *LevelScroller = nullptr;
  TWPControl *LFOPanel = nullptr, *EnvPanel = nullptr, *GlobalPanel = nullptr;
  TQuickBtn *VisModeBtn = nullptr, *ViewNoiseBtn = nullptr, *ViewPointsBtn = nullptr, *FreezeBtn = nullptr,
            *CFEditingBtn = nullptr, *StepBtn = nullptr, *SnapBtn = nullptr, *SlideBtn = nullptr;

  // The section under the settings store that holds the view settings ("General\" + name).
  std::string SettingsSection;
  std::string DataFolder, SamplesFolder, EnvelopesFolder, LFOFolder, MapsFolder, ReverbFolder;
  TColor EditorColor = 0;
  uint32_t EditorOptions = 0;
  // The curve, the points and the highlight, and the last two lightened.
  std::array<uint32_t, 5> DrawColours{0xFFAEA89F, 0xFFC7CFD4, 0xFFFFA830, 0xFFBEB8AF, 0xFFFFB840};
  // "ViewRegions", "ViewLoop", "ViewScrollerAbove", "ViewGradient", "InvGrid".
  std::array<TMEnvViewSetting, 5> ViewSettings{{{"ViewRegions", true},
                                                 {"ViewLoop", true},
                                                 {"ViewScrollerAbove", false},
                                                 {"ViewGradient", false},
                                                 {"InvGrid", false}}};

  TCustomMEnvelope* Envelope() const { return fEnvelope; }
  // Resets the editor (history, view) and attaches the envelope, which stays the caller's.
  void SetEnvelope(TCustomMEnvelope* envelope);
  TMEnvEditorStyle Style() const { return fStyle; }
  void SetStyle(TMEnvEditorStyle style);
  void SetFlatColors();
  bool ViewSetting(const char* name) const;
  void SetViewSetting(const char* name, bool on);
  void SetEditorDataFolder(const std::string& folder);
  void LoadViewSettings();
  void SaveViewSettings();

  // Saves the envelope's state as an undo step of that name.
  void SaveEnvelopeUndo(const std::string& name);
  const std::vector<TMEnvUndoStep>& UndoSteps() const { return fUndo; }
  // Brings back the state of the last undo step; false when there is none.
  bool Undo();
  void EnvResetMenuClick(TObject* sender);
  // The envelope changed: its tables are rebuilt and the view repainted.
  void EnvelopeChanged();

 private:
  TCustomMEnvelope* fEnvelope = nullptr;
  TMEnvEditorStyle fStyle = TMEnvEditorStyle::MES_Normal;
  std::vector<TMEnvUndoStep> fUndo;
  void PaintVisual(TObject* sender);
};

}  // namespace kw
