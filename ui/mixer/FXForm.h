// The mixer window: every mixer track as a strip on three track panels (left, middle, right)
// in one of six layouts, and the inspector of the current track (its ten effect slots, EQ
// knobs, input and output). The model is engine/FXTrack; the window keeps only the drawn
// controls and the shared geometry the strips paint with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/GUIUpdate.h"
#include "engine/FXTrack.h"
#include "gui/base/BaseVectorForm.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "ui/mixer/MixerMeters.h"

namespace kw {

class TDIB;
class TMenuItem;
class TQuickCombo;
class TQuickFont;
class TQuickMenuItem;
class TQuickLabel;
class TQuickPopupMenu;
class TVectorPanel;
class TNumBar;
class TVectorSlider;
class TVectorWheel;
class TWinControl;
class TFXForm;
class TBandVisual;

// Rectangle tests the strips use (the platform's rectangle is plain data).
inline bool RectIsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
inline bool RectContains(const TRect& r, TPoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }
// The scale of the mixer window's display (1 at 96 dpi).
float MixerWindowScale(const TControl* control);
// The dispatch mode of the window's controls: applied, shown, a user's held and recorded change.
constexpr uint32_t kMixerDispatchMode = 989;

// The body of one strip: header with number and name, slot list, meter box, level text and
// the selection and mute states. Its Tag is the track index.
class TMixerTrackBtn : public TQuickGraphicControl {
 public:
  explicit TMixerTrackBtn(TComponent* owner);
  uint32_t StripColor = 0xFF716C63;  // ARGB
  TRect NameRect;
  TRect SlotListRect;  // empty: the layout shows no list
  int32_t GroupGap = 0;
  double LevelTextRect[4] = {0, 0, 0, 0};
  std::string LevelText;
  TRect MeterRect;  // in the button's coordinates
  // The track's icon: in the icon row above the fader (empty when the layout has none) and
  // under the number in the header (empty when it does not fit).
  TRect IconRect, HeaderIconRect;
  int32_t LaidOutIcon = 0;  // the track's icon when the strip was laid out
  // Meter rows from the meter's top: left and right level, left and right peak hold.
  float MeterPos[4] = {1e9f, 1e9f, 1e9f, 1e9f};
  // The waveform view's display history (left and right 0..1 on the meter scale, newest at
  // WaveIndex), empty while the strip shows peak meters; the engine entries it has read.
  std::vector<std::pair<float, float>> Wave;
  int32_t WaveIndex = 0, WaveEngineRead = 0, WaveResolution = 1;
  // Each entry's bar, written with the entry for a meter WaveBarsWidth wide: a meter tick only
  // copies them. Empty: worked out again from the history at the next paint.
  std::vector<TWaveBar> WaveBars;
  int32_t WaveBarsWidth = -1;
  // Writes a history entry and its bar.
  void SetWaveEntry(int32_t index, float left, float right);
  // Every history entry silent, drawn from the oldest again.
  void ClearWave();
  bool WaveformShown() const { return !Wave.empty(); }
  // The meter's rows for the four levels; true when any row changed.
  bool UpdateMeterPositions(const float levels[4], bool alternate);

  int32_t Track() const { return int32_t(Tag); }
  // The slot holder under a point of the button (null outside the list).
  TPluginRack* SlotAtPoint(TPoint p) const;
  // The meter box's outline as painted (meter rectangle grown by the frame).
  TRect MeterBox() const;
  // Where the strip's routed-in and current-track marks are drawn: a square just above the pan
  // knob, below the level text (the send row holds the route button and its caption).
  TRect GlyphZone() const { return GlyphRect; }
  TRect GlyphRect;
  bool RoutedMarkShown = false;  // as last painted: other tracks route here, no send knob
  // "Extra large": the band of the pan line across the strip at the pan knob's centre, and
  // the pan it was last asked to show.
  TRect PanLineRect() const;
  int32_t PanLineValue = 0;
  // The level at a y of the meter rectangle on the meters' scale.
  double LevelAtY(int32_t y) const;
  void RepaintSlotList() { InvalidateRect(SlotListRect); }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  int32_t fDragState = 0;  // 1 pressed, 2 moving the current track, 3 deselecting, 4 selecting
  int32_t fDragStart = -1;
  TTurnedTextCache fNameCache;  // the turned name costs most of a strip's paint
  // The number's font narrowed to the strip's width (three digits in a narrow layout).
  std::unique_ptr<TQuickFont> fNarrowFont;
  TQuickFont& NumberFont(TQuickFont& font, int32_t room);
};

// The name button of an inspector slot row: three looks (empty, loaded, editor shown) from
// the button colour's luma.
class TPlugNameBtn : public TQuickBtn {
 public:
  explicit TPlugNameBtn(TComponent* owner);
  TPluginRack* Holder = nullptr;  // the slot the row shows now
  // The fill colour (ARGB) the current state paints; tests compare with it.
  uint32_t StateFill() const;

 protected:
  void Paint() override;
};

// One inspector row per slot index: re-bound to whichever track is current.
struct TSlotRow {
  TQuickBtn* OptionsBtn = nullptr;
  TQuickBtn* OnBtn = nullptr;
  TPlugNameBtn* NameBtn = nullptr;
  TVectorWheel* MixKnob = nullptr;
};

// The strip controls of one track (null where the layout shows none).
struct TFXTrackControls {
  TMixerTrackBtn* Strip = nullptr;
  TVectorSlider* Fader = nullptr;
  TVectorWheel* PanKnob = nullptr;
  TQuickBtn* MuteBtn = nullptr;
  TQuickBtn* FXBtn = nullptr;
  TQuickBtn* DelayBtn = nullptr;
  TQuickBtn* ArmBtn = nullptr;
  TQuickBtn* RouteBtn = nullptr;     // tracks 0..103: the current track's route to this one
  TVectorWheel* SendKnob = nullptr;  // while the current track routes to this one
  // The stereo controls, while the extra volume / stereo properties are viewed and fit.
  TVectorWheel* SepKnob = nullptr;
  TQuickBtn* SwapBtn = nullptr;      // Tag: track + 0x10000
  TQuickBtn* PolarityBtn = nullptr;  // Tag: track
};

// One routing cable: a cubic curve from (X0, Y0) with control points (X1, Y1) and (X2, Y2) to
// (X3, Y3) in its cable box's coordinates, how far it swings while the cables wobble, and the
// track it leads to.
struct TCablePoints {
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
  float WobbleX = 0, WobbleY = 0;
  int32_t Target = -1;
};
// A cable from (x0, y0) to (x3, y3) that sags towards edgeY by the control factor k, for
// strips of width w at scale s.
TCablePoints MakeCable(float x0, float y0, float x3, float y3, float edgeY, float k, float w, float s, int32_t target);
// The opacity 0..255 a cable is drawn with for its route's level 0..16000.
int32_t CableAlpha(int32_t level);
// A cable's swing while the cables wobble (0 at rest).
float CableWobble(float amplitude, float phase, int32_t index);

// The paint box of one track panel's cables: over the strips, letting the mouse through.
class TCablesBox : public TQuickGraphicControl {
 public:
  explicit TCablesBox(TComponent* owner);
  std::vector<TCablePoints> Cables;

 protected:
  void Paint() override;
};

// A splitter beside a side track panel (Side 0 left, 1 right): a click collapses or expands
// that panel, with the right button both side panels; it paints its grip in the band where the
// strips' meters meet their controls, and a drag of the grip moves that band (the meters /
// controls aspect).
class TMixerSplitter : public TQuickGraphicControl {
 public:
  explicit TMixerSplitter(TComponent* owner);
  int32_t Side = 0;
  // The grip's band in the splitter's coordinates (from the strips' zone line).
  int32_t GripTop = 0, GripBottom = 0;
  bool Dragging = false;
  bool InGrip(int32_t y) const { return GripBottom > GripTop && y >= GripTop && y < GripBottom; }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
};

// The meters / controls aspect of every strip (MixerLayout's MeterFloorForAspect), kept with
// the window layout.
extern double MixerMetersAspect;

// The geometry every strip paints with (set by the layout).
struct TStripGeometry {
  int32_t Width = 20, GroupGap = 5, HeaderHeight = 0, ZoneLine = 0, SlotRowHeight = 0, SlotRows = 1;
  int32_t MeterWidth = 6, MasterMeterWidth = 10;
  // The icon row above the faders while any track has an icon (0 without), and its font.
  int32_t IconRow = 0, IconFont = 16;
  float Scale = 1;
  int32_t Mode = 0;
  // The send row's top and knob size and the cables' bottom, in the panels' coordinates.
  int32_t SendRow = 0, SendKnob = 0, CableBottom = 0;
  // The band where the meters meet the controls (the splitters' grip), in the panels' rows.
  int32_t GripTop = 0, GripBottom = 0;
};

class TFXForm : public TKwBaseVectorForm {
 public:
  explicit TFXForm(TComponent* owner);
  ~TFXForm() override;

  TVectorPanel* TracksPanelL = nullptr;
  TVectorPanel* TracksPanelM = nullptr;
  TVectorPanel* TracksPanelR = nullptr;
  TVectorPanel* SharedPanel = nullptr;
  TVectorPanel* PluginsPanel = nullptr;
  TQuickCombo* FXViewModeSelect = nullptr;
  TQuickCombo* MixInSelect = nullptr;
  TQuickCombo* MixOutSelect = nullptr;
  TQuickBtn* DelayPostBtn = nullptr;
  TQuickBtn* DelayLabel = nullptr;       // the current track's delay; opens DelayMenu
  TQuickLabel* DelayIconLabel = nullptr;  // heads the delay row
  // The lines above the delay row and above the output selector.
  TVectorPanel* EQSeparator = nullptr;
  TVectorPanel* DelaySeparator = nullptr;
  // The EQ's captions: "Equalizer" and the frequency knobs' on their row, the width knobs' below.
  TQuickLabel* EQLabel = nullptr;
  TQuickLabel* EQFreqLabel = nullptr;
  TQuickLabel* EQWidthLabel = nullptr;
  TQuickPopupMenu* DelayMenu = nullptr;  // of DelayLabel and the strips' latency buttons
  TQuickMenuItem* DelayResetMenu = nullptr;
  TQuickMenuItem* DelaySetFromMenu = nullptr;
  int32_t DelayMenuTrack = -1;           // the track whose delay menu is open
  TQuickMenuItem* PDCMenu = nullptr;
  TQuickMenuItem* SetupPDCMenu = nullptr;
  TQuickMenuItem* AutoPDCMenu = nullptr;
  TQuickMenuItem* RecordingMenu = nullptr;  // "&Disk recording"
  TQuickMenuItem* AutoUnarmMenu = nullptr;
  TQuickMenuItem* RecAUMenu = nullptr;
  TQuickMenuItem* RecLatCompMenu = nullptr;
  TQuickMenuItem* Rec32Menu = nullptr;
  TQuickMenuItem* RecRenderMenu = nullptr;
  TQuickMenuItem* RenameTrackMenu = nullptr;
  TQuickMenuItem* SeparatorMenu = nullptr;
  TQuickMenuItem* AutoColorGroupMenu = nullptr;
  TQuickMenuItem* SelectGroupMenu = nullptr;
  TQuickMenuItem* DockMenu = nullptr;
  TQuickMenuItem* SelectMenu = nullptr;  // "&Select"
  TQuickMenuItem* SoloMenu = nullptr;
  TQuickMenuItem* AltSoloMenu = nullptr;
  TMixerSplitter* SplitterBoxL = nullptr;
  TMixerSplitter* SplitterBoxR = nullptr;
  // The side track panels (left, right) collapsed by their splitters.
  bool SidePanelCollapsed[2] = {false, false};
  TQuickBtn* ViewPPanelBtn = nullptr;
  TQuickBtn* ViewSSBtn = nullptr;  // the strips' extra volume / stereo properties
  TQuickBtn* ViewWaveBtn = nullptr;  // the meters' scrolling waveforms, as "Waveforms"
  bool ShowStereoControls = true;
  TQuickBtn* MultiTouchBtn = nullptr;  // the track panels take touch input instead of gestures
  bool MultiTouch = false;
  TQuickPopupMenu* EffectsMenu = nullptr;
  TQuickPopupMenu* OutMenu = nullptr;  // the selectors' mapping menu
  TQuickMenuItem* AutoMapMenu = nullptr;
  TQuickMenuItem* FXDetachMenu = nullptr;
  TQuickMenuItem* CompPlugListMenu = nullptr;
  TQuickMenuItem* NamesTopMenu = nullptr;     // "Names at top"
  TQuickMenuItem* TracksRightMenu = nullptr;  // "Track inspector on left side"
  bool NamesAtTop = false;      // the strips' names read from the top of their name area
  bool InspectorOnLeft = false;
  TQuickMenuItem* LinkMenu = nullptr;
  TQuickMenuItem* LinkStartMenu = nullptr;
  TQuickMenuItem* ViewWaveMenu = nullptr;
  TQuickMenuItem* ViewCablesMenu = nullptr;
  TQuickMenuItem* TrackRoutingMenu = nullptr;
  TQuickPopupMenu* SendMenu = nullptr;  // a route button's right-click menu
  TCablesBox* CablesBoxes[3] = {};        // left, middle, right panel
  float CableAmplitude = 0, CablePhase = 0;
  TVectorSlider* LinkedFader = nullptr;  // the fader whose drag moves the selected tracks' volumes
  TVectorSlider* EQLevelSliders[kEQBands] = {};
  TVectorWheel* EQFreqKnobs[kEQBands] = {};
  TVectorWheel* EQWidthKnobs[kEQBands] = {};
  std::array<TSlotRow, kMixerSlots> SlotRows;
  std::array<TFXTrackControls, kMixerTrackCount> Controls;
  TStripGeometry Geometry;
  bool CompactPlugList = false;
  bool Track104DockedLeft = false;
  bool AlternateMeterScale = false;
  // View options.
  bool ShowWaveforms = false;
  bool LargeEQ = false;  // the band display's corner square enlarges the EQ
  TBandVisual* BandVisual = nullptr;
  bool ShowCables = true;
  bool Shown = false;  // between the window's show and hide
  // The four meter levels of every track as read on the last GUI tick.
  float MeterLevels[kMixerTrackCount][4] = {};

  // Shown in front (and the active child window of the work area when docked).
  void ShowAndActivate();
  int32_t LayoutMode() const;
  void SetLayoutMode(int32_t mode);
  // Places every strip (creating and freeing controls as the layout asks).
  void LayoutStrips();
  void RebuildStrips() { LayoutStrips(); }
  // The strips rebuilt and the current track shown again.
  void RebuildTracks();
  // The height the strips are laid out for.
  int32_t StripAreaHeight() const;
  // The meters / controls aspect set and the strips laid out for it (unclamped while dragged).
  void SetMetersAspect(double aspect);
  // Touch input on the three track panels (on), or their pan and tap gestures (off).
  void SetMultiTouch(bool on);
  // The inspector's slot panel and EQ for the inspector's height.
  void LayoutSlotPanel();
  // The selectors, the delay row, the separators, the EQ controls and the band display for the
  // inspector's size (after the slot panel's layout).
  void LayoutInspector();

  // ---- selection (flags: engine/MixerSelection's kSelect...)
  void SelectTrack(int32_t track, uint32_t flags);
  void SelectTrackRelative(int32_t delta);
  void SetTrackSelected(int32_t track, bool on);
  void ClearTrackSelection();
  // The track whose strip contains the screen point, -1 when none.
  int32_t FindTrackStripAt(TPoint screen) const;
  // Ctrl+digit and Ctrl+click on an on button: slot alone, or every slot when it already was.
  void SoloSlot(int32_t slot);
  // A slot's on switch of the current track, shown and applied.
  void ApplySlotOn(int32_t slot, bool on);
  // The window commands of message 1407 (7 relative selection, 90 the window menu, 91 the
  // input list); 1 when handled.
  int32_t WindowCommand(int32_t command, int32_t value);
  // The inspector and strip of the current track after a change of it.
  void UpdateInspector();
  // One track's parameters read back into its strip, and its strip's colours.
  void UpdateTrackControls(int32_t track);
  void UpdateAllTrackControls();
  void UpdateSlotControls(int32_t track, int32_t slot);
  void UpdateAllSlotControls();
  // The current track's send knobs and the inspector's EQ controls and slot switches and mixes
  // show the model's values at once (changed by automation, controllers or undo).
  void FollowCurrentTrackValues();
  // A slot's options button: the plugin menu for that slot of the selected track.
  void OptionsBtnClick(TObject* sender);
  void RepaintSlotName(const TPluginRack* holder);
  void InvalidateStrip(int32_t track);
  // ---- routing
  // After route changes: the current track's strip, route buttons, send knobs and cables.
  void RoutingChanged();
  void RebuildSendControls();
  void ComputeCables();
  void RepaintCables();
  void StartCableWobble();
  void CableWobbleStep();
  // The route button of track t clicked with the modifiers, and the send menu's commands
  // (tags 0..3) for the button's track.
  void RouteButtonClick(int32_t t, TShiftState shift);
  void SendMenuCommand(int32_t t, int32_t tag);
  // The "&Track routing" submenu: selected to this track (0..4) and this track to selected
  // (10..13).
  void TrackRoutingCommand(int32_t tag);
  void ToggleWaveforms();
  void ToggleCables();
  // The inspector shown or hidden (ViewPPanelBtn, Ctrl+Enter).
  void ToggleInspector();
  bool InspectorShown() const;
  // ViewSSBtn: the strips' stereo controls (separation, swap, polarity) shown or hidden.
  void ToggleStereoControls();
  // The inspector's side and the strips' name placement from the options, then the strips.
  void UpdateCaptionLayout();
  // A strip's swap (Tag track + 0x10000) or polarity (Tag track) button: the track takes the
  // button's state.
  void RevSBtnClick(TObject* sender);
  // A splitter's click: the side panel next to it (0 left, 1 right) collapses or expands, with
  // both the other side panel takes the same state. Shift+Enter is both from the left one.
  void SplitterClick(int32_t side, bool both);
  // The "&Select" items (0 the tracks the selection routes to, 1 those routing to it) and
  // "Solo" / "Alt solo" (alt 0 / 1) for the tracks taking part in the selection.
  void SelectRoutedTracks(bool targets);
  void SoloSelectedTracks(int32_t alt);

  // ---- meters (GUI thread; the audio thread only stores the meters' atomics)
  // The GUI tick's work: the meters, then the controllers' transport state.
  void RefreshView();
  // Reads every track's levels and invalidates the meters that changed.
  void UpdateMeters();
  void InvalidateMeters();
  // The waveform view's histories sized for the strips' meters (engine rings under the mixer
  // lock), or freed when the view is off.
  void SizeWaveHistories();
  // The meter pictures of the ordinary strips (0) and track 104 (1) drawn again for the
  // strips' meter sizes, scale and view.
  void RenderMeterBitmaps();
  // The picture the meters of a kind copy from, drawn again when the size or view changed.
  TDIB& MeterPicture(bool master, int32_t width, int32_t height);
  // The deferred refreshes the model asks of the mixer.
  void Refresh(TRefresh kind);
  // Floats the window as a top-level window in place, or docks it back.
  void SetDetached(bool detached);
  bool Detached() const;

  // ---- the inspector's selectors and mapping menu
  void FillIOSelectors();
  void MixOutSelectChange(TObject* sender);
  void MixInSelectChange(TObject* sender);
  void MixOutSelectGetItemFlags(TObject* sender, int32_t index, uint8_t& flags);
  // "&Auto map" (tag 1) and "&Reset mapping" (tag 0) of the inputs or outputs, after the
  // confirmation; true when the mixer changed.
  bool MapIO(bool inputs, int32_t tag);
  void OutMenuPopup(TObject* sender);
  void MapMenuClick(TObject* sender);

  // ---- track delays
  // The delay label's caption, hint and state and the pre/post button for the current track.
  void UpdateDelayControls();
  // The delay menu for the button's track (its Tag).
  void PopupDelayMenu(TControl* button);

  // ---- disk recording
  // The recording options' checks and the render item's state.
  void UpdateRecordingMenu();
  // "&Render to wave file(s)...": the export dialog for the armed tracks; true when rendered.
  bool RenderArmedTracks();

  // ---- groups
  // The group items' checks and states for the current track.
  void UpdateGroupMenu();

  // ---- track state files
  // Files dropped at a screen point: a first ".tst" file loads into the effect slot under the
  // point, else into the track of the strip there (or the current track). False for any
  // other file, which is left to other handlers.
  bool FilesDropped(const std::vector<std::string>& files, TPoint screen);
  // The main window's drop target hands the window the files dragged in from other programs.
  bool DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) override;
  // The file the save item dragged out of the menu offers for the track: its name (or default
  // name) made valid, in the project's folder or the default state folder, made unique.
  static std::string StateDragFileName(int32_t track);

  // ---- track and slot moves
  // "Move left" (-1) / "Move right" (+1), command 8 and Shift+wheel: the selected tracks move
  // one place, everything naming them renumbered; the window shows the new order.
  void MoveSelectedTracks(int32_t direction);
  // The wheel over the window: over the slot panel the slot's effect moves up or down a slot,
  // elsewhere with Shift the strip under the mouse moves. True when handled.
  bool MixerWheel(TShiftState shift, int32_t delta, TPoint screen);

  // A strip control's change: its value to the event-ID dispatch (tag + the value).
  void StripControlChange(TObject* sender);
  void SlotControlChange(TObject* sender);

 private:
  TWinControl* fDockParent = nullptr;
  bool fLayingOut = false;
  void CreateInspector();
  void CreateSlotRows();
  void CreateMenu();
  void CreateDelayControls();
  void CreatePDCMenu(TMenuItem* parent);
  void CreateRecordingMenu(TMenuItem* parent);
  void CreateGroupMenu(TMenuItem* parent);
  void CreateSelectMenu(TMenuItem* parent);
  void SelectMenuClick(TObject* sender);
  void SoloMenuClick(TObject* sender);
  void MuteBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MuteBtnMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MixInSelectMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ViewPPanelBtnClick(TObject* sender);
  void ViewSSBtnClick(TObject* sender);
  void ViewWaveBtnClick(TObject* sender);
  void MultiTouchBtnClick(TObject* sender);
  void TracksPanelAdjustScroller(TObject* sender, TNumBar* scroller);
  void PanelGesture(TObject* sender, const TGestureEventInfo& info, bool& handled);
  int32_t fPanStart = 0;  // the middle panel's scroll position plus the pan's first x
  // The track panels' touch settings and gesture handler for the multi-touch mode.
  void ApplyPanelTouch();
  void ViewPPanelBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void LayoutOptionMenuClick(TObject* sender);
  void Activate() override;
  void OfferStatesFolder();
  void FormKeyUp(TObject* sender, uint16_t& key, TShiftState shift);
  bool fEnterDown = false;  // a held Enter's auto-repeats are ignored
  intptr_t fKeyData = 0;     // the data word of the key message being handled
  void CreateMoveCommands(TMenuItem* parent);
  void CreateStateMenu(TMenuItem* parent);
  void SaveStateMenuClick(TObject* sender);
  void OpenStateMenuClick(TObject* sender);
  void BrowseStatesMenuClick(TObject* sender);
  void OpenEditorPluginMenuClick(TObject* sender);
  bool DragStateOut();
  void CreateWnd() override;
  void MoveMenuClick(TObject* sender);
  void PanelMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint mousePos, bool& handled);
  void EffectsMenuPopup(TObject* sender);
  void GroupsChanged();
  void SeparatorMenuClick(TObject* sender);
  void CreateGroupMenuClick(TObject* sender);
  void AutoColorGroupMenuClick(TObject* sender);
  void SelectGroupMenuClick(TObject* sender);
  void DockMenuClick(TObject* sender);
  void RenameTrackMenuClick(TObject* sender);
  void CaptionMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void RecordingOptionClick(TObject* sender);
  void RecRenderMenuClick(TObject* sender);
  void DelayBtnClick(TObject* sender);
  void DelayMenuPopup(TObject* sender);
  void DelayMenuClick(TObject* sender);
  void DelaySetFromClick(TObject* sender);
  void DelayPostBtnClick(TObject* sender);
  void SetupPDCMenuClick(TObject* sender);
  void AutoPDCMenuClick(TObject* sender);
  void ShowDelayChange();
  void FreeStripControls(int32_t track);
  TFXTrackControls& StripControls(int32_t track, TVectorPanel* panel);
  void PlaceStrip(int32_t track, TVectorPanel* panel, int32_t x, int32_t gap, int32_t h);
  void ColourStrip(int32_t track);
  void FormResize(TObject* sender);
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void ViewModeChange(TObject* sender);
  void MenuBtnClick(TObject* sender);
  void DetachMenuClick(TObject* sender);
  void CompPlugListMenuClick(TObject* sender);
  void LinkMenuClick(TObject* sender);
  void MuteBtnClick(TObject* sender);
  void FXBtnClick(TObject* sender);
  void ArmBtnClick(TObject* sender);
  void ArmBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void NameBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void OnBtnClick(TObject* sender);
  void RouteBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void SendMenuClick(TObject* sender);
  void TrackRoutingMenuClick(TObject* sender);
  void ViewMenuClick(TObject* sender);
  void FaderMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // The pan and separation knobs' left press makes their track current (with auto select).
  void StripKnobMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // With "Auto select linked modules" on, a strip control the user works makes its track
  // current, keeping a selection it is part of.
  // A press selects without scrolling: the panel must not move under the pointer as a drag starts.
  void AutoSelectTrack(int32_t track, bool scroll = true);
  void FaderMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  int32_t fSendMenuTrack = -1;
  int32_t fSendCurrent = -1;  // the current track the send knobs were made for
  void Dispatch(TMessage& message) override;
  std::unique_ptr<TDIB> fMeterPictures[2];
  TMeterPictureKind fMeterPictureKinds[2];
  // Showing resets every meter and has the audio thread feed them; hiding stops that.
  void SetVisible(bool visible) override;
};

// The window (null until it is first shown).
extern TFXForm* FXForm;
// Creates the window in the parent when it does not exist yet.
TFXForm* CreateMixerWindow(TWinControl* parent);
// F9 and the view item: shows the window in front, or hides it when it is in front already.
void ToggleMixerWindow(TWinControl* parent);
// The model's deferred refreshes of the mixer (nothing while no window exists).
void RefreshMixerWindow(TRefresh kind);
// The folder of the mixer's track states: "Browse states" shows it in the browser.
std::string MixerStatesFolder();
// The mixer's window command message.
constexpr uint32_t kMixerCommandMessage = 1407;
// The message the activated window posts itself: the browser following the focus shows
// MixerStatesFolder().
constexpr uint32_t kMixerBrowseStates = 1408;

}  // namespace kw
