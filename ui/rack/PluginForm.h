// The window of a plugin holder (a channel or a mixer effect slot): the caption bar with the
// plugin's buttons, the top panel with the sheet selector, and the sheets, the first of which
// holds the plugin's own editor: a native child window the plugin draws into, sized by the
// limits the plugin reports. The holder owns the window and reaches it through the plugin host
// hooks (engine/PluginHostHooks); one window per holder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/PluginFormControls.h"
#include "gui/base/BaseVectorForm.h"
#include "ui/rack/PluginWindowRules.h"

namespace kw {

class TCustomSelector;
class TDIB;
class TDSPPlugin;
class THQWAVScope;
class TPublicChannel;
class TQuickBtn;
class TQuickCheckBox;
class TQuickCombo;
class TQuickContainer;
class TQuickLabel;
class TQuickPaintBox;
class TQuickTabSelector;
class TQuickPopupMenu;
class TQuickVectorMIDIKb;
class TVectorDigiWheel;
class TVectorWheel;
class TQuickSheetSelector;
class TVectorSheet;
class TVSTPanel;
class TVectorPanel;

// The window's message that steps the holder's preset (word parameter: the step).
constexpr uint32_t kPluginFormStepPreset = 1357;
// The window's message that shows the holder's preset folder in the browser.
constexpr uint32_t kPluginFormBrowsePresets = 1358;
// Key presses and releases (0x100, 0x101, 0x104, 0x105) as a native editor that asks for them
// receives them (0xBD00, 0xBD01, 0xBD04, 0xBD05).
constexpr uint32_t kEditorKeyMessageBase = 0xBC00;

// The sheet colour behind an editor that names none (platform order: red 25, green 31, blue 35).
constexpr uint32_t kPluginSheetColour = 0x231F19;

class TPluginForm : public TKwBaseVectorForm {
 public:
  explicit TPluginForm(TComponent* owner);
  ~TPluginForm() override;

  TDSPPlugin* Holder = nullptr;
  TSysBtn *SettingsBtn = nullptr, *PrevPresetBtn = nullptr, *NextPresetBtn = nullptr;
  TQuickContainer* TopPanel = nullptr;
  TQuickSheetSelector* SheetSelect = nullptr;
  TVectorSheet* Sheets[psSheetCount] = {};
  TEditorLimits EditorLimits;  // the editor's own limits, as the plugin reported them
  int32_t LayoutState = 2;     // bit 0 layout locked, bit 1 hidden
  bool ShownFlag = false;      // the editor is only attached while set

  // A channel's settings as the event-ID dispatch reads and sets them: the channel's editor
  // records, which the drawn controls below show.
  TPluginFormControls Values;
  TVectorWheel *VolWheel = nullptr, *PanWheel = nullptr, *PitchWheel = nullptr;
  TQuickLabel *VolLabel = nullptr, *PanLabel = nullptr, *PitchLabel = nullptr, *PitchRangeLabel = nullptr;
  TVectorDigiWheel *PitchRangeSelect = nullptr, *FXRouteSelect = nullptr;
  TQuickBtn* FXRouteBtn = nullptr;
  // The sample page.
  TQuickLabel *FileLabel = nullptr, *FileNameLabel = nullptr, *LoopPanel = nullptr, *StretchPanel = nullptr,
              *FXPanel = nullptr;
  TQuickBtn *RemoveBtn = nullptr, *FindInBrowserBtn = nullptr, *OpenBtn = nullptr;
  TQuickCheckBox *KeepOnDiskBox = nullptr, *ResampleBox = nullptr, *LoadRegionsBox = nullptr,
                 *LoadACIDMarkersBox = nullptr, *LoopBox = nullptr, *PingPongBox = nullptr;
  TQuickCombo *DeclickModeSelect = nullptr, *StretchModeSelect = nullptr;
  TVectorWheel *PitchShiftWheel = nullptr, *StretchMulWheel = nullptr, *StretchTimeWheel = nullptr;
  TQuickCheckBox *CenterDCBox = nullptr, *NormalizeBox = nullptr, *FlipYBox = nullptr, *FadeBox = nullptr,
                 *ReverseSampleBox = nullptr, *ReverseStereoBox = nullptr;
  TVectorWheel *FXAttackWheel = nullptr, *FXDecayWheel = nullptr, *FX3Wheel = nullptr, *FXSmoothLoopWheel = nullptr,
               *FXTrimWheel = nullptr;
  // The channel's sample drawn: a press plays its root note, a drag takes its file elsewhere.
  THQWAVScope* WAVScope = nullptr;
  void WAVScopePaint(TObject* sender);
  void WAVScopeMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void WAVScopeMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void WAVScopeMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  // The sample view painted at a size into a 32-bit bitmap (the drag's picture).
  void PaintSampleView(TDIB& dib, int32_t width, int32_t height);
  // The file of the channel's sample dragged out (Alt offers a link only); the drop source's
  // result, 0 when there was no file to drag.
  int32_t DragSampleFile(TShiftState shift);
  // The miscellaneous page.
  TQuickLabel *KeybPanel = nullptr, *EchoPanel = nullptr, *CutPanel = nullptr;
  TQuickCheckBox *PitchableBox = nullptr, *AddToKeyBox = nullptr, *PingPongDelayBox = nullptr, *FatDelayBox = nullptr;
  TQuickBtn *DefNoteBtn = nullptr, *DelayMenuBtn = nullptr, *CutItselfBtn = nullptr;
  TVectorWheel* FineTuneWheel = nullptr;
  TQuickVectorMIDIKb* MIDIKb = nullptr;
  // The keyboard's scrolling box, the multi-touch layout's switch and the root-note target
  // (the sample, or the drum-synth source that renders it).
  TVectorPanel* KBInnerBox = nullptr;
  TQuickCheckBox* TouchKbBox = nullptr;
  TQuickTabSelector* MiddleNoteSelect = nullptr;
  void TouchKbBoxClick(TObject* sender);
  void MiddleNoteSelectChange(TObject* sender);
  // The keyboard's box scrolled so that the note's key is in its middle.
  void ScrollKeyboardTo(int32_t note);
  // The root note the keyboard edits (-1 default), and whether it is the drum-synth source's.
  int32_t RootNoteTarget() const;
  bool RootTargetIsSource() const;
  TVectorWheel *DelayFeedWheel = nullptr, *DelayPanWheel = nullptr, *DelayFCutWheel = nullptr,
               *DelayFResWheel = nullptr, *DelayPitchWheel = nullptr, *DelayTimeWheel = nullptr;
  TVectorDigiWheel *EchoSelect = nullptr, *CutSelect = nullptr, *CutBySelect = nullptr;
  TQuickPopupMenu* FatModeMenu = nullptr;
  // The envelope / instrument page: the target's envelope and LFO, and the filter.
  TQuickTabSelector *EnvTargetSelect = nullptr, *LFOShapeSelect = nullptr;
  TQuickContainer *EnvPanel = nullptr, *EnvLFOPanel = nullptr, *FilterPanel = nullptr;
  TQuickCheckBox *UseEnvBox = nullptr, *EnvTempoBox = nullptr, *LFOGlobalBox = nullptr, *LFOTempoBox = nullptr;
  TVectorWheel *EnvPWheel = nullptr, *EnvAWheel = nullptr, *EnvHWheel = nullptr, *EnvDWheel = nullptr,
               *EnvSWheel = nullptr, *EnvRWheel = nullptr, *EnvMAWheel = nullptr, *EnvATWheel = nullptr,
               *EnvDTWheel = nullptr, *EnvRTWheel = nullptr;
  TVectorWheel *LFOPWheel = nullptr, *LFOAWheel = nullptr, *LFOAmtWheel = nullptr, *LFOSWheel = nullptr;
  TQuickLabel* EnvMALabel = nullptr;
  TQuickPaintBox *EnvVisual = nullptr, *LFOVisual = nullptr;
  TQuickCombo* FTypeSelect = nullptr;
  TVectorWheel *FCutWheel = nullptr, *FResWheel = nullptr;
  // The corners of the envelope view as last painted (the zones of a press).
  float EnvVisualX[5] = {};
  // The envelope/LFO set the page shows (0 panning .. 4 pitch).
  int32_t EnvTarget() const { return Values.EnvTarget; }
  void EnvTargetSelectChange(TObject* sender);
  void EnvPWheelChange(TObject* sender);
  void LFOShapeSelectChange(TObject* sender);
  void EnvVisualPaint(TObject* sender);
  void EnvVisualMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void LFOVisualPaint(TObject* sender);
  void LFOVisualMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void FTypeSelectChange(TObject* sender);
  // The miscellaneous page's playing panels.
  TQuickLabel *ArpPanel = nullptr, *PolyPanel = nullptr, *TrackPanel = nullptr, *TimePanel = nullptr,
              *LayerPanel = nullptr, *ACLFOPanel = nullptr, *OfsLevelsPanel = nullptr;
  TQuickCombo *ArpDirSelect = nullptr, *ArpChordSelect = nullptr;
  TVectorDigiWheel *ArpRangeSelect = nullptr, *ArpRepeatSelect = nullptr, *MaxPolySelect = nullptr;
  TVectorWheel *ArpTimeWheel = nullptr, *ArpGateWheel = nullptr, *PolySlideWheel = nullptr;
  TQuickCheckBox *ArpSlideBox = nullptr, *MonophonicBox = nullptr, *GlideBox = nullptr, *PortaNoGateBox = nullptr;
  TQuickLabel* PolySlideLabel = nullptr;
  TQuickTabSelector* TrackTargetSelect = nullptr;
  TVectorWheel *TrackMiddleWheel = nullptr, *TrackPanWheel = nullptr, *TrackFCutWheel = nullptr,
               *TrackFResWheel = nullptr;
  TVectorWheel *GateWheel = nullptr, *ShiftWheel = nullptr, *SwingMixWheel = nullptr;
  TVectorWheel *VolOfsWheel = nullptr, *PanOfsWheel = nullptr, *FCutOfsWheel = nullptr, *FResOfsWheel = nullptr;
  TVectorWheel* Layer_FadeWheel = nullptr;
  TQuickCheckBox *Layer_RandBox = nullptr, *Layer_FadeBox = nullptr;
  TQuickBtn *LayerSetBtn = nullptr, *LayerGetBtn = nullptr, *LayerMenuBtn = nullptr;
  TVectorWheel *ACLFOSpeedWheel = nullptr, *ACLFOTensionWheel = nullptr, *ACLFOSkewWheel = nullptr,
               *ACLFOPWWheel = nullptr, *ACLFOVolWheel = nullptr;
  TQuickCheckBox *ACUseLFOBox = nullptr, *ACLFOMulBox = nullptr;
  TQuickBtn* ACToolsBtn = nullptr;
  // The tracking source the tracking panel shows: 0 velocity, 1 key.
  int32_t TrackTarget() const;
  void ArpChordSelectChange(TObject* sender);
  void ArpSlideBoxClick(TObject* sender);
  void MonophonicBoxClick(TObject* sender);
  void UpdatePortamentoControls();
  void TrackTargetSelectChange(TObject* sender);
  void UpdateTrackingControls();
  void TrackPanWheelChange(TObject* sender);
  void TrackMiddleWheel2Change(TObject* sender);
  void PortaNoGateBoxClick(TObject* sender);
  void Layer_RandBoxClick(TObject* sender);
  void LayerSetBtnClick(TObject* sender);
  void LayerGetBtnClick(TObject* sender);
  void LayerMenuBtnClick(TObject* sender);
  // The drop-down point of the misc page's menu buttons, lowered where the window's lines are
  // thicker than the menus' so that a menu opens flush below its button.
  void MenuButtonDropPoint(TPoint& p);
  void ACUseLFOBoxClick(TObject* sender);
  void ACLFOMulBoxClick(TObject* sender);
  void ACLFOSpeedWheelChange(TObject* sender);
  // The plugin menu under the button, its "&Articulator" sub-menu open.
  void ACToolsBtnClick(TObject* sender);
  // Set on the notes of the multi-touch keyboard (bit 31), else 0.
  uint32_t TouchNoteFlag = 0;
  // The channel the window shows, null for an effect slot.
  TPublicChannel* Channel() const;
  // The drawn controls take the values the dispatch set into their records since last time.
  void SyncBoundControls();
  // Value handlers of the bound controls (the control's Tag is the parameter's offset).
  void VolWheelChange(TObject* sender);
  void PitchWheelChange(TObject* sender);
  void PitchRangeSelectChange(TObject* sender);
  void FXRouteSelectChange(TObject* sender);
  void FXRouteSelectDblClick(TObject* sender);
  void FXRouteBtnClick(TObject* sender);
  void RemoveBtnClick(TObject* sender);
  void OpenBtnClick(TObject* sender);
  void FindInBrowserBtnClick(TObject* sender);
  void KeepOnDiskBoxClick(TObject* sender);
  void LoopBoxClick(TObject* sender);
  void PingPongBoxClick(TObject* sender);
  void DeclickModeSelectChange(TObject* sender);
  void StretchTimeWheelChange(TObject* sender);
  void StretchTimeWheelRelease(TObject* sender);
  void PitchShiftWheelChange(TObject* sender);
  void StretchMulWheelChange(TObject* sender);
  void ReverseSampleBoxClick(TObject* sender);
  void FXAttackWheelChange(TObject* sender);
  void FX3WheelChange(TObject* sender);
  void UpdateRootNote();
  void MIDIKbLayerChange(TObject* sender);
  void DefNoteBtnClick(TObject* sender);
  void MIDIKeyboardNoteOn(TObject* sender, int32_t note, int32_t velocity);
  void MIDIKeyboardNoteOff(TObject* sender, int32_t note, int32_t velocity);
  void PitchableBoxClick(TObject* sender);
  void FineTuneWheelChange(TObject* sender);
  void PingPongDelayBoxClick(TObject* sender);
  void FatDelayBoxClick(TObject* sender);
  void DelayMenuBtnClick(TObject* sender);
  void EchoPresetClick(TObject* sender);
  // The echo controls set as an item of the presets menu sets them.
  void ApplyEchoPreset(int32_t index);
  void CutSelectChange(TObject* sender);
  void CutItselfBtnClick(TObject* sender);

  TVectorSheet* PluginSheet() const { return Sheets[psPlugin]; }
  // The visible sheet's index, -1 when none is.
  int32_t VisibleSheet() const;
  void SelectSheet(int32_t index);
  // The window can be maximized (its editor is not of a fixed size).
  bool Maximizable() const;
  // The native window the editor was given, null while the editor is closed.
  TVSTPanel* EditorPanel() const { return fEditorPanel.get(); }

  void SetHolder(TDSPPlugin* holder);
  // The sheets enabled for the holder and its caption; the default sheet when the active one
  // went.
  void RefreshControls();
  void SetLayoutEnabled(bool enabled);
  // Opens the editor in the visible plugin sheet, or closes it.
  void AttachEditor();
  void QueryEditorSizeLimits();
  void UpdateSizeLimits();
  void PlaceEditor();
  // The editor's rectangle in the plugin sheet.
  TRect GetEditorRect() const;
  // Shown and hidden as the holder asks; byUser counts the holder's open editors.
  void FormShow(bool byUser);
  void FormHide();
  // The holder's state applied to the window (request: 1 show, 0 hide, -1 the stored state).
  void RestoreState(int32_t request);
  // The window's state written into the holder's editor fields.
  void SaveState();
  // The window leaves the work panel for the desktop or joins it again, keeping its place on
  // the screen, and is shown and activated.
  bool Detached() const { return Parent() == nullptr; }
  void SetDetached(bool detached);
  void CompactChanged();
  // Keys: Enter, Esc, Page Up/Down (Ctrl: the neighbouring channel), Left/Right the sheets.
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  // A dropped file: a channel loads it; an effect slot's plugin takes a ".TST" file, else the
  // file as a preset. False when it was not taken.
  bool FilesDropped(const std::vector<std::string>& files);
  // Files dragged in from other programs (the main window's drop target hands them on).
  bool DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) override;
  // The mixer shows the track the holder feeds (a channel becomes the only selected one).
  void SelectMixerTrack();

  // The window without its holder (the holder goes or forgets it).
  void Release();

 protected:
  void Dispatch(TMessage& message) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 private:
  std::unique_ptr<TVSTPanel> fEditorPanel;
  TVectorSheet* fEditorSheet = nullptr;
  // A drawn control bound to the record of a parameter offset, with the record's set count
  // it showed last.
  struct TBound {
    TCustomSelector* Drawn;
    int32_t Key;
    int32_t Seen;
    int32_t Offset;  // the drawn value less the record's (rows the control does not count)
  };
  std::vector<TBound> fBound;
  void Bind(TCustomSelector* drawn, int32_t key, int32_t offset = 0);
  void CreateTopPanelControls();
  // The top panel's part of the reload: visibility, read-back, relabelling, pitch range.
  void RefreshTopPanel();
  void ApplyTopWheelLook(int32_t kind);
  // The pitch wheel's range, the dispatch's and the channel's from the range selector.
  void ApplyPitchRange();
  void FXRouteSelectGetText(TObject* sender, int32_t value, std::string& text);
  void CreateSamplePage();
  void RefreshSamplePage();
  void StretchModeSelectGetItemFlags(TObject* sender, int32_t row, uint8_t& flags);
  void SaveTweakUndo(TObject* sender);
  void CreateEnvelopePage();
  void RefreshEnvelopePage();
  void CreateMiscPage();
  void RefreshMiscPage();
  void CreateMiscPanels();
  void RefreshMiscPanels();
  bool fSettingLayer = false;
  // The sample view's press: the root note sounds while the left button holds it.
  bool fScopePressed = false, fRootNoteOn = false, fDraggingSample = false;
  // The misc page's labels by the control they name (shown and hidden with it).
  std::vector<std::pair<TControl*, TControl*>> fLabelOf;
  void FormResize(TObject* sender);
  void FormActivate(TObject* sender);
  void FormDeactivate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void SheetSelectChange(TObject* sender);
  void SettingsBtnClick(TObject* sender);
  // The plugin menu drops down under the button, for this window's holder.
  void MenuBtnClick(TObject* sender);
  void PresetBtnClick(TObject* sender);
  void PrevPresetBtnMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PluginSheetResize(TObject* sender);
  void CaptionDblClick(TObject* sender);
  // X1 / X2 step the preset; the middle button, or any with Shift, opens the name dialog.
  void CaptionMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ShowNeighbour(int32_t step, bool ctrl);
};

// The window of a holder, null when it has none.
TPluginForm* PluginFormOf(const TDSPPlugin* holder);
// The window that shows a holder: made when needed (null while the main window is not there).
TPluginForm* CreatePluginForm(TDSPPlugin* holder);
// The drag in pixels that sweeps a page wheel's whole range.
constexpr float kWheelSweep = 256.f;
// A length given in units at a control's display scale.
int32_t PluginFormScaled(const TControl* c, int32_t n);
// Places a control at a rectangle given in units at the form's display scale.
void PlaceScaled(const TControl* form, TControl* c, int32_t x, int32_t y, int32_t width, int32_t height);
// The caption under a knob: centred on the rectangle (units at the form's scale) in the small
// face, so that the captions of knobs side by side never run into each other.
TQuickLabel* MakeKnobCaption(TControl* form, TWinControl* parent, const std::string& text, int32_t x, int32_t y,
                             int32_t width, int32_t height);
// A text button of the pages: the dialogs' face and caption in the small face; a command is
// pushed and released, a switch stays down.
void StyleChannelButton(TControl* form, TQuickBtn* btn, bool toggle);
// Every window's drawn controls take what the dispatch set (the GUI tick calls it).
void SyncPluginFormControls();
// Routes the channel to a free mixer track (its own insert track when free) styled after it and
// shows the mixer; false when no track was free or the channel has no window.
bool AssignFreeMixerTrack(TPublicChannel* channel);

}  // namespace kw
