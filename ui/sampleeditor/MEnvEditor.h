// The sample and curve editor frame: one control that edits either a curve (an envelope, an
// LFO shape or a mapping curve) or an audio sample. It holds the view (time and level axes,
// zoom and scroll through its two scrollers), paints grid, waveform and selection, selects by
// mouse, keeps an undo history of its own and asks its host through a dispatch event for
// what it cannot do itself (playback, storing options). Every change goes through the update
// protocol (BeginUpdate / EndUpdate) so that owners and tool dialogs see it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/FreqScale.h"
#include "gui/base/DIB.h"
#include "gui/base/WPControl.h"
#include "ui/sampleeditor/EditVol.h"
#include "ui/sampleeditor/MEAxis.h"

namespace kw {

class TCustomMEnvelope;
class TDIB;
class THQWAVScope;
class TMenuItem;
class TPaintBoxSelector;
class TQuickBtn;
class TQuickPaintBox;
class TQuickPopupMenu;
class TQuickPopupMenuWindow;
class TQuickFont;
class TQuickControlCanvasEx;
class TQuickScroller;
class TVectorWheel;
class TWAVSample;
class TMEnvEditor;

// The frame's cursors: the curve view, with step editing, over a point, over a tension
// handle; panning both axes, over a region edge, panning time, panning level, frozen.
constexpr TCursor crCurveView = 100, crStepView = 101, crPointMove = 102, crTensionMove = 103, crPanBoth = 234,
                  crRegionEdge = 235, crPanTime = 247, crPanLevel = 249, crFrozenView = 253;
// Draws them from the cursor font (at the unit's start).
void CreateEditorCursors();

enum class TMEStyle : uint8_t { MES_Embedded, MES_Alone };

// Update flags (a 16-bit set).
using TMEUpdate = uint16_t;
constexpr TMEUpdate MEUpdate_Points = 1, MEUpdate_Tensions = 2, MEUpdate_TempoBased = 4, MEUpdate_Global = 8,
                    MEUpdate_Enable = 16, MEUpdate_ADSR = 32, MEUpdate_LFOParam = 64, MEUpdate_Waveform = 128,
                    MEUpdate_Format = 256, MEUpdate_Selection = 512, MEUpdate_Regions = 1024,
                    MEUpdate_NoiseThres = 2048, MEUpdate_All = 4095;

using TOnMEUpdate = TEvent<TObject*, TMEUpdate>;
using TOnMEShowHint = TEvent<TObject*, const std::string&>;
using TOnMEGetValueHint = TEvent<TObject*, double, int32_t, std::string&>;
// Requests to the host: (sender, id, index, value) -> answer; value is pointer-sized (the
// preview sample of id 9).
using TOnMEDispatcher = TEvent<TObject*, int32_t, int32_t, intptr_t, int32_t&>;

// Undo kind bits.
constexpr uint32_t kUndoCurve = 0x0001, kUndoAudio = 0x0002, kUndoSampleCopy = 0x0004, kUndoView = 0x0008,
                   kUndoAmpEnvelopes = 0x0010, kUndoNoStop = 0x1000, kUndoNoMixdown = 0x2000,
                   kUndoNoScratchReset = 0x4000, kUndoResetMarker = 0x8000;
// An audio step on more sample data than this clears the history when large-sample undo is off.
constexpr int64_t kNoAudioUndoLimit = 16777216;
// The curve tools' dialogs, as RunCurveTool takes them.
enum : int32_t { kCurveToolScale = 0, kCurveToolDecimate = 1, kCurveToolSmooth = 2, kCurveToolSequence = 3,
                 kCurveToolFilter = 4 };
constexpr int32_t kUndoLevels = 20;

// One entry of the frame's undo history. Undoing swaps the stored state with the current
// one, so that the same entry then redoes itself.
class TMEUndoItem {
 public:
  ~TMEUndoItem();
  TMEnvEditor* Frame = nullptr;
  std::string Description;
  uint32_t Kind = 0;       // 0: not in use
  double Time = 0;         // seconds of the day it was saved
  uint8_t State = 0;       // 0 can be undone, 1 has been undone (can be redone)
  std::vector<uint8_t> CurveData;
  bool HasCurveData = false;
  std::string BaseName;    // the two audio files: BaseName + "_U.wav" / "_R.wav"
  std::string FileName;
  std::unique_ptr<TWAVSample> SampleCopy;
  bool SampleCopyHasAudio = false;
  // A step on part of the audio: the frames kept before the changed range and after it, and
  // how many frames the file of the side to restore holds. RangeHead < 0: the whole audio.
  int32_t RangeHead = -1, RangeTail = 0, RangeFrames = 0;
  uint8_t RangeType = 0;  // the sample type of the frames in that file
  std::vector<std::vector<uint8_t>> AmpData;
  int32_t SelectedAmp = -1;
  double SelStart = -1, SelEnd = -1;
  double TimeViewStart = 0, LevelViewTop = 0, TimeViewEnd = 0, LevelViewBottom = 0;

  void Clear(TMEnvEditor* frame, const std::string& text, uint32_t kind);
  void Save(TMEnvEditor* frame, const std::string& text, uint32_t kind);
  // false when the stored audio could not be brought back (the frame keeps its audio).
  bool Swap();
  bool ApplyAudioTo(TWAVSample& target);
  std::string GetText() const { return Description; }
  std::string AudioFile(int side) const;
  // The frame's selection and views as they are now.
  void TakeView();
};

// A view switch of the editor and its value name under the settings key.
struct TMEnvViewSetting {
  const char* Name;
  bool Value;
};

// A curve point on screen: the point, its tension handle (kHiddenHandle when the handle is
// not drawn) and how visible it is among crowded neighbours (0..1). Rebuilt at every paint;
// the mouse hit-tests against it.
constexpr double kHiddenHandle = -65536.0;
struct TMEnvVisPoint {
  double X = 0, Y = 0, HandleX = kHiddenHandle, HandleY = kHiddenHandle;
  float Visibility = 1;
};

struct TLocator {
  double Start = 0, End = 0;
  int32_t Kind = 0, Id = 0, Colour = -1;
};

// The owner of a pair of curves the frame edits in turn (a channel's articulator: its envelope
// and its LFO). The frame attaches the curve of its edit kind and tells the owner after every
// change it made.
class TMEnvOwnerLink {
 public:
  virtual ~TMEnvOwnerLink() = default;
  virtual TCustomMEnvelope* EnvelopeCurve() = 0;
  virtual TCustomMEnvelope* LFOCurve() = 0;
  // After every EndUpdate of the frame, with the curve it edits.
  virtual void CurveChanged(TCustomMEnvelope* curve) = 0;
  // The rendered LFO output is drawn this much deep (1: as the curve says).
  virtual float LevelScale() const { return 1; }
};

class TMEnvEditor : public TWPFrame {
 public:
  explicit TMEnvEditor(TComponent* owner);
  ~TMEnvEditor() override;

  TOnMEUpdate OnBeginUpdate, OnEndUpdate;
  TOnMEShowHint OnShowHint;
  TOnMEGetValueHint OnGetValueHint;
  TOnMEDispatcher OnDispatcher;
  TNotifyEvent OnPaintGrid;

  TQuickPaintBox* EnvVisual = nullptr;
  TQuickScroller *TimeScroller = nullptr, *LevelScroller = nullptr;
  TWPControl *LFOPanel = nullptr, *EnvPanel = nullptr, *GlobalPanel = nullptr;
  TQuickBtn *MenuBtn = nullptr, *UndoBtn = nullptr, *VisModeBtn = nullptr, *ViewNoiseBtn = nullptr,
            *ViewPointsBtn = nullptr, *FreezeBtn = nullptr, *CFEditingBtn = nullptr, *StepBtn = nullptr,
            *SnapBtn = nullptr, *SlideBtn = nullptr;

  // ---- settings of the owner ----
  std::string SettingsSection;
  std::string DataFolder, SamplesFolder, EnvelopesFolder, LFOFolder, MapsFolder, ReverbFolder;
  TColor EditorColor = 0;
  uint32_t EditorOptions = 0;
  std::array<uint32_t, 5> DrawColours{0xFFAEA89F, 0xFFC7CFD4, 0xFFFFA830, 0xFFBEB8AF, 0xFFFFB840};
  std::array<TMEnvViewSetting, 5> ViewSettings{{{"ViewRegions", true},
                                                 {"ViewLoop", true},
                                                 {"ViewScrollerAbove", false},
                                                 {"ViewGradient", false},
                                                 {"InvGrid", true}}};

  // ---- view state ----
  double ViewStart = 0, TimePerPixel = 0.001, PixelsPerTime = 1000;
  double LevelOffset = 0, LevelPerPixel = 0.001, PixelsPerLevel = 1000, LevelOrigin = 0;
  int64_t TimeScroll = 0;
  double FramesPerPixel = 1;
  double ContentLength = 2.0;
  int32_t EditKind = -1;  // -1 audio, 0 envelope, 1 LFO, 2 map (with a curve)
  int32_t TimeScrollerMode = 0, LevelScrollerMode = 0;
  int32_t DragState = -1;
  TPoint DragAnchor{0x7FFFFFFF, 0};
  double AnchorTime = 0, AnchorLevel = 0, SelAnchor = 0;
  double SavedTimePos = 0, SavedTimePage = 0, SavedLevelPos = 0, SavedLevelPage = 0;
  bool Bipolar = false, TempoBased = false, AudioModified = false, Snap = false, Slide = true, Frozen = false;
  bool ShowPanels = true, ShowPoints = true, ShowRegions = true, ShowLoop = true, ScrollerAbove = false;
  bool DualView = false, NoAudioUndo = false, SmoothScrolling = true, FastDrawing = false;
  uint8_t GridStyle = 1;   // 1: "Invert grid" (lines darker than the background)
  int32_t TimeFormat = -1; // -1 auto, 0 samples, 1 min:sec:ms, 2 bar:beat:tick
  int32_t SnapMode = 0;
  int32_t ViewMode = 0;    // 0 waveform, 1 spectrum
  int32_t PanelSet = 11;
  int32_t StepsPerBar = 16, StepsPerBeat = 4, TicksPerBeat = 96;
  double DefaultTempo = 120.0;
  int32_t Margins[4] = {0, 0, 0, 0};
  TMEAxis TimeAxis, LevelAxis;
  double SelStart = -1, SelEnd = -1;
  int32_t SelectedAmp = -1;
  TEditVol VolMaps;
  std::vector<TLocator> Locators;
  std::string UndoText;
  std::string TempFolder;
  TMEStyle Style() const { return fStyle; }
  void SetStyle(TMEStyle style);

  // Colours (bitmap order, alpha on top): base, background and the palette.
  uint32_t BaseColour = 0xFFB29C9A, Background = 0;
  // A picture the owner keeps at the view's size, shown under a curve instead of the plain
  // background (not owned; null: none). OnViewResize tells the owner to redraw it.
  TDIB* BackPicture = nullptr;
  // The background gradient's signed offset per view row (empty: not built), and the
  // exponent and mirroring it was built with.
  std::vector<float> GradientRows;
  double GradientCurve = 0;
  bool GradientBipolar = false;
  void BuildBackgroundGradient(int32_t height);
  // With "Background gradient" on: each row lightened or darkened by its offset, dithered.
  void PaintBackgroundGradient(TDIB& dib);
  TNotifyEvent OnViewResize;
  std::array<uint32_t, 40> Palette{};
  void ComputeColours();
  // The dialogs' lighter set of curve colours instead of the default one.
  bool AlternateColours = false;
  void ApplyCurveColourSet();

  // Counters of the view's repaints, for the owner's status and the tests: whole repaints
  // and scrolls that moved the bitmap and painted only the uncovered strip.
  int64_t FullPaints = 0, ScrollPaints = 0;

  // ---- attachment and protocol ----
  TCustomMEnvelope* Envelope() const { return fEnvelope; }
  TWAVSample* Sample() const { return fSample; }
  THQWAVScope* Scope() const { return fScope.get(); }
  void SetEnvelope(TCustomMEnvelope* envelope);
  void AttachEnvelope(TCustomMEnvelope* envelope);
  // The owner link (null: none): the undo history starts again and the edit kind is applied
  // again, which attaches the link's curve of that kind.
  void SetEnvelopeOwner(TMEnvOwnerLink* link);
  TMEnvOwnerLink* EnvelopeOwner() const { return fOwnerLink; }
  // The edit kind (-1 audio, 0 envelope, 1 LFO, 2 map); with an owner link its LFO curve is
  // attached for kind 1, its envelope curve otherwise.
  void SetEditKind(int32_t kind);
  void SetSample(TWAVSample* sample);
  void BeginUpdate(TMEUpdate flags);
  void EndUpdate(bool invalidate);
  size_t UpdateDepth() const { return fUpdateStack.size(); }
  void DoShowHint(const std::string& text);
  int32_t Dispatch(int32_t id, int32_t index, intptr_t value);
  // A tool's processed preview: the host takes it (answer not 0) or the frame frees it.
  void PreviewSample(TWAVSample* preview);
  void InvalidateViews();
  // The scope's spectrum columns are all measured: the view paints them.
  void SpectrumReady(TObject*);

  // ---- axes, time base and texts ----
  double XToTime(double x) const { return (double(TimeScroll) + x) * TimePerPixel; }
  int64_t TimeToX(double t) const;
  double TimeToPixels(double span) const { return span * PixelsPerTime; }
  double YToLevel(double y) const { return (LevelOrigin - y) * LevelPerPixel; }
  int64_t LevelToY(double v) const;
  double TimeToFrames(double t) const;
  double FramesToTime(double frames) const;
  double SampleTempo() const;
  void UpdateMetrics();
  void UpdateTimeBase();
  void ComputeGrid();
  void UpdateGridOrigin();
  void SetupAxis(int32_t axis, int32_t kind, uint8_t enabled, int32_t majorCount, int32_t minorCount,
                 double baseStep, int32_t valueFormat);
  void SetTimeFormat(int32_t format);
  std::string FormatValue(int32_t axis, bool relative, double value) const;
  std::string FormatPointHint(const std::string& prefix, double level, double time) const;
  void ShowSelectionHint();
  double SnapTime(double t, int32_t draggedRegion = -2) const;
  bool EffectiveSnap(TShiftState shift) const;
  void SetViewMode(int32_t mode);
  // Region snapping: the nearest region edge within 12 pixels, else t.
  double SnapToRegions(double t, int32_t draggedRegion) const;

  // ---- view: scroll, zoom, layout ----
  void TimeScrollerChange(TObject* sender);
  void LevelScrollerChange(TObject* sender);
  void UpdateScrollRanges();
  void ZoomTime(double a, double b);
  void ZoomLevel(double a, double b);
  void ZoomAll();
  // The "&Zoom" commands by tag: 0 in, 1 out, 2 out full, 3 on the selection, 4 / 5 on its
  // left / right edge.
  void ZoomCommand(int32_t tag, double anchor = 0.5);
  bool FrameMouseWheel(TShiftState shift, int32_t delta, int32_t x, int32_t y);
  void Relayout();
  int32_t TimeScrollerHeight() const;
  void SetSelection(double a, double b);

  // ---- mouse on the view (view coordinates) ----
  void ViewMouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ViewMouseMove(TShiftState shift, int32_t x, int32_t y);
  void ViewMouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);

  // ---- files ----
  // Loads a sound file into the attached sample with an undo step; false when nothing was
  // loaded (no sample, an unsupported extension, or a file that did not load).
  bool LoadFile(const std::string& fileName);
  void NewSample();
  // The save dialog at the filter (1 WAV, 2 compressed WAV, 3 WavPack, 4 MP3, 5 Ogg; the typed
  // extension chooses first), the format's question, then the file; true when it was written.
  bool SaveSampleAs(int32_t filterIndex);
  // Writes the whole sample as a WAV file; on success the frame's sample takes the name and
  // counts as unmodified, else "Failed saving." is shown.
  bool SaveWAVAndRename(TWAVSample& sample, const std::string& fileName);
  // Every region into a WAV file of its own beside the name asked for (mode 0 with loop and
  // regions clipped into each, 1 for samplers: neither, the region's note as root); the count
  // written.
  int32_t ExportRegions(int32_t mode);
  // The view with the sample's info line below it as a PNG or JPEG file; false on failure.
  bool SaveDisplayPicture(const std::string& fileName, bool png);
  bool SaveDisplayMenuClick();
  // The folder the file dialogs of the current edit kind start in.
  std::string& GetKindFolder();
  // ---- file drops (MEnvEditorDrops.cpp) ----
  static constexpr int32_t kDropNone = 0, kDropCopy = 1;
  // The region a drop would replace (0x7FFFFFFF none).
  int32_t DropTargetRegion = 0x7FFFFFFF;
  // Whether the file may drop at the view point, with the hint of what the drop will do (and
  // the targeted region selected).
  int32_t DropEffectFor(const std::string& fileName, TShiftState shift, TPoint at);
  // The drop: replace, append (Shift) or a curve's state; false when refused or failed.
  bool DropFile(const std::string& fileName, TShiftState shift, TPoint at);
  // The file's audio after the sample's end with a marker named after it, selected and shown.
  bool AppendFile(const std::string& fileName);
  // ---- the selection dragged out as a WAV file ----
  // The file a running drag writes when it drops (empty: none, or already written).
  std::string DragWAVFileName;
  bool DraggingWAV() const { return fDraggingWAV; }
  // Drags the selection (the whole sample without one) out of the frame as a WAV file named
  // after the sample in the temporary folder, written only once it dropped on a window of the
  // program or of another program that takes files; the frame itself refuses it. kDropCopy
  // when it was dropped.
  int32_t DragWAV();
  // The drop: the amp envelopes mixed in (one undo step) and the dragged frames written into
  // the prepared file; the name cleared.
  bool DragWAVDrop();

  // ---- undo history ----
  void SetUndoLevels(int32_t n);
  void ResetUndo();
  TMEUndoItem* NewUndoItem();
  TMEUndoItem* UndoItemAt(int32_t i) const;
  void SaveUndo(const std::string& text, uint32_t kind);
  void SaveAudioUndo(const std::string& text, uint32_t kind) { SaveUndo(text, kind | 0x000A); }
  // An audio step for a command that changes frames first..last only (last < first: it only
  // inserts at first) and keeps the sample's format and rate; the frames after the range may
  // move. The step stores just that range.
  void SaveAudioUndoRange(const std::string& text, uint32_t kind, int32_t first, int32_t last);
  void SaveEnvelopeUndo(const std::string& text, uint32_t kind = 0) { SaveUndo(text, kind | 0x6009); }
  void Undo();
  void UndoBack() { GoToUndoLevel(fUndoPosition + 1); }
  void GoToUndoLevel(int32_t level);
  void GetUndoCaptions(std::string& undoCaption, std::string& backCaption) const;
  // The "&Undo" item's caption and state as the options menu shows them.
  std::string UndoMenuCaption(bool& enabled) const;
  int32_t UndoCount() const { return fUndoCount; }
  int32_t UndoPosition() const { return fUndoPosition; }
  bool RestoreAudioAtLevel(int32_t level, TWAVSample& target);
  // Rebuilds the view after the sample or curve was replaced under an update, and ends it.
  void ReattachAndEndUpdate();
  void RefreshMetrics();

  // ---- paint ----
  // Paints the whole view into the bitmap (the view's size).
  void PaintView(TDIB& dib);
  // The view's picture brought up to date: a scroll moves the kept picture and paints the
  // uncovered strip, anything else repaints it whole. Null for a view without pixels.
  TDIB* UpdateViewBitmap();
  // The spectrum analysis of the scope for the view (resolution 0: the default for the mode).
  void UpdateScopeSettings(int32_t resolution);
  // Fast drawing on while the view moves under the mouse; the scope's analysis follows.
  void SetDraftDrawing(bool on);

  // ---- curve painting and editing (MEnvEditorCurves.cpp) ----
  std::vector<TMEnvVisPoint> VisPoints;
  int32_t HotPoint = -1;     // point under the mouse or being dragged
  static constexpr int32_t kHotLFOOutput = -10;
  int32_t HotPart = 0;       // 0 point, 1 tension handle, 2 drawing, 3 erasing, -10 LFO output
  bool MouseHeld = false;
  bool StepEditing = false;  // the step button: strokes draw (left) or erase (right) points
  float LastTension = 0;     // given to new points
  uint8_t LastCurveType = 0;
  int32_t ADSRSection = -1;  // the section whose panel wheel is held, -1 none
  double GrabTime = 0, DragLevel = 0;
  double DrawnStart = 2147483647.0, DrawnEnd = -2147483647.0;
  // Positions of the points and handles and the points' visibility for a view this wide.
  void LayoutEnvelope(int32_t width);
  int32_t HitRadius() const;
  void HitTestPoints(int32_t x, int32_t y);
  void ShowPointHint(int32_t x, int32_t y);
  void EnvVisualMouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void EnvVisualMouseMove(TShiftState shift, int32_t x, int32_t y);
  void EnvVisualMouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void UndoBtnClick(TObject* sender);
  // The step, snap, slide and freeze buttons' states copied into the editing switches.
  void ModeBtnClick(TObject* sender);

  // ---- ADSR and LFO panels (MEnvEditorPanels.cpp) ----
  TVectorWheel *EnvAttWheel = nullptr, *EnvDecWheel = nullptr, *EnvSusWheel = nullptr, *EnvRelWheel = nullptr;
  TVectorWheel *LFOSpeedWheel = nullptr, *LFOTensionWheel = nullptr, *LFOSkewWheel = nullptr, *LFOPWWheel = nullptr;
  TQuickBtn *EnvTempoBtn = nullptr, *EnvGlobalBtn = nullptr, *EnvEnableBtn = nullptr;
  TQuickBtn *LFOTempoBtn = nullptr, *LFOGlobalBtn = nullptr, *LFOEnableBtn = nullptr;
  // The wheels and buttons show the attached curve's values.
  void LoadPanels();
  void UpdateDecayWheelStops();
  void EnvAttWheelChange(TObject* sender);
  void EnvAttWheelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void EnvRelWheelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void LFOTensionWheelChange(TObject* sender);
  void EnvTempoBtnClick(TObject* sender);
  void LFOTempoBtnClick(TObject* sender);
  // Both enable buttons: the curve is switched on (down) or off.
  void LFOEnableBtnClick(TObject* sender);

  // ---- the audio options menu (MEnvEditorMenus.cpp) ----
  TQuickPopupMenu* WAVOptionsMenu = nullptr;
  TMenuItem *FileMenu = nullptr, *NewMenu = nullptr, *LoadSampleMenu = nullptr, *LastFilesMenu = nullptr;
  TMenuItem *SaveSampleMenu = nullptr, *SaveRegionsMenu = nullptr, *SaveDisplayMenu = nullptr;
  TMenuItem *EditMenu = nullptr, *UndoMenu = nullptr, *UndoBackMenu = nullptr, *UndoHistMenu = nullptr,
            *UndoHistEMixMenu = nullptr, *UndoHistSMixMenu = nullptr, *NoAudioUndoMenu = nullptr;
  TMenuItem *ViewMenu = nullptr, *ViewSpecMenu = nullptr, *ViewDualMenu = nullptr, *ViewNaturalMenu = nullptr,
            *ViewRegionsMenu = nullptr, *ScopeChanMenus[4] = {}, *ScopeFancyMenu = nullptr,
            *SpecBandMenus[8] = {}, *SpecNatWeightMenu = nullptr, *SpecReassignedMenu = nullptr,
            *SpecEnhancedTimeMenu = nullptr, *SpecDraftMenu = nullptr,
            *ViewLoopMenu = nullptr, *ViewScrollerAboveMenu = nullptr, *ViewGradientMenu = nullptr,
            *InvGridMenu = nullptr, *ViewHeadingMenu = nullptr;
  TMenuItem *SnapMenu = nullptr, *SelectMenu = nullptr, *ZoomMenu = nullptr;
  // The sub-menu the menu was opened at directly (null: the whole menu).
  TMenuItem* OpenedAt = nullptr;
  // Brings the menu's enabled, checked and visible states up to date (also before its keys).
  void WAVOptionsMenuPopup(TObject* sender);
  void UpdateUndoMenu();
  // Lists the history into a sub-menu, oldest first, the current level shown as default.
  void FillUndoHistory(TMenuItem* menu);
  // Runs the menu's item for a key; false when no enabled item has it.
  bool OptionsMenuShortCut(uint16_t key, TShiftState shift);
  // Opens the menu at the screen point, at a sub-menu (null: the whole menu).
  void PopupOptionsMenu(TPoint screen, TMenuItem* at, TComponent* from);
  // The load dialog; true when a file was loaded.
  bool LoadSampleMenuClick();
  void SetSnapMode(int32_t index);
  // "Undo mix (envelope)": the audio of that history level mixed into the sample under the
  // scratch / mix envelope.
  void UndoMixEnvelope(int32_t level);
  // The audio of an undo level cropped to the selection, mixed in at its start through the
  // spectral mask.
  void UndoMixSpectral(int32_t level);
  // The spectral mask asked for, then source through the mask added over first.. (the range's
  // audio through the inverted mask); last comes back as the last frame mixed. False when the
  // mask was cancelled.
  bool MixSpectral(TWAVSample& source, int32_t& first, int32_t& last);
  // "&Paste mix (spectral)...": the clipboard audio mixed in at the selection that way.
  void PasteMixSpectral();
  // The program's ten most recently loaded files, most recent first ("" free).
  static std::array<std::string, 10>& RecentFiles();
  void AddRecentFile(const std::string& fileName);
  void BuildRecentFilesMenu();

  // ---- regions, markers, loop and locators (MEnvEditorRegions.cpp) ----
  // A painted region's handles for hit-testing: index (-1 the loop), start and end handle
  // rectangles (all INT32_MAX without an end handle). Rebuilt at every paint.
  struct TWAVVisRegion {
    int32_t Index = 0;
    TRect Start{}, End{};
  };
  std::vector<TWAVVisRegion> VisRegions;
  int32_t DraggedRegion = -2;  // -2: none
  int32_t RegionBandHeight = 12;
  std::unique_ptr<TQuickFont> LabelFont, ValueFont, GlyphFont;
  bool SpecNaturalScale = false;
  // The waveform's channels of a stereo sample: 0 one mixed set, 1 both (tinted), 2 the
  // left, 3 the right only.
  int32_t ScopeChannels = 1;
  // The display settings of the view menu. Fancy waveform: peaks advance by half pixels.
  bool ScopeFancy = true;
  // The spectrum: its largest analysis size ("64 bands" .. "8192 bands"), levels weighted to
  // rise with frequency, bins placed at their measured frequency, short analyses for the high
  // bands, and full quality (off: "Draft").
  int32_t SpecBands = 1024;
  bool SpecNatWeight = true, SpecEnhancedFreq = true, SpecEnhancedTime = false;
  int32_t SpecQuality = 1;
  // The frequency axis the scope's rows follow (the scope keeps a pointer to it).
  TFreqScale SpecAxis;
  // The fancy-mode option handed to the scope.
  void ApplyScopeSettings();
  // The spectrum's colours: the bitmaps of the data folder's "Spectrum gradients", listed in
  // the view menu; the name of the one chosen (empty or not listed: the scope's own levels).
  std::string SpecGradient = "Furnace";
  std::vector<std::string> GradientFiles;  // file names, sorted
  std::vector<TMenuItem*> GradientMenus;   // the heading, then one item per file
  void BuildGradientMenu();
  void GradientMenuClick(TObject* sender);
  // Hands the chosen gradient's top row to the scope; false when no such file is listed.
  bool LoadGradient();
  // Rows of the spectrum in the view: from below the level axis' top to the bottom.
  int32_t SpectrumRows() const;
  // The axis the spectrum's rows and their value texts are read on.
  void SetupSpectrumAxis(TFreqScale& axis) const;
  void SetupFonts();
  // The time scroller's parts: its own look, then with a sample the overview of the whole
  // sample and the selection (the track in the scroller's colour, the knob lighter).
  void TimeScrollerPaintKnob(TObject* sender, TQuickControlCanvasEx* canvas, const TRect& rect, int32_t drawWhat,
                             int32_t state);
  void TimeScrollerRelease(TObject* sender);
  void SetLocator(int32_t kind, int32_t id, int32_t colour, double start, double end);
  // The live input marker of a mapping curve (locator id -2) at [value, value].
  void SetInputMarker(double value);
  void ClearLocators();
  // The region under the pointer by its handles (-1 the loop, -2 none); edge 0 start, 1 end.
  int32_t HitTestRegions(int32_t x, int32_t y, int32_t* edge = nullptr) const;
  TCursor ViewCursorAt(int32_t x, int32_t y) const;
  void UpdateViewCursor(int32_t x, int32_t y);
  // Auto-scroll while an edit drag is within three pixels of an edge (MEnvEditorScroll.cpp).
  void AutoScrollAt(TShiftState shift, int32_t x, int32_t y);
  // Touch: two fingers zoom and pan, a two-finger tap shows everything, press-and-tap zooms
  // to a rectangle or acts as a Ctrl press at the second finger.
  void EnvVisualGesture(TObject* sender, const TGestureEventInfo& info, bool& handled);
  void EndGestureDrag();
  double fGestureReference = 0;
  TPoint fGestureTap{};
  bool fGesturePoints = true, fGestureClick = false;
  void StopAutoScroll();
  void AutoScrollStep(double elapsedMs);
  bool AutoScrolling() const { return fAutoRegistered; }
  // After a scroll: the pointer put where it is, so that hover and hint follow.
  void RefreshMouse();
  // The text of a spectrum row's level: note and frequency.
  std::string SpectrumRowText(double v) const;

  // ---- audio edit and processing commands (MEnvEditorEdits.cpp) ----
  // Edits join the untouched audio over 24 ms at their seams while this is on.
  bool ClickFree = true;
  // The lowest noise threshold, 2^-24: half the step of a 24-bit sample, so only silence
  // lies below it.
  static constexpr float kLowestNoiseThreshold = 1.0f / 16777216.0f;
  // Gating and silence trimming treat levels up to this as noise.
  float NoiseThreshold = kLowestNoiseThreshold;
  // Holds the audio around an edit's seams from a click-free save to its finish.
  std::unique_ptr<TWAVSample> EdgeBuffer;
  TMenuItem *FormatMenu = nullptr, *ToolsMenu = nullptr, *RegionsMenu = nullptr, *CFEditingMenu = nullptr;
  TMenuItem *WInt16Menu = nullptr, *WFloatMenu = nullptr, *WMonoMenu = nullptr, *WStereoMenu = nullptr;
  TMenuItem *WTrimMenu = nullptr, *DelAfterLoopMenu = nullptr;
  std::vector<TMenuItem*> PasteMenus, StereoOnlyMenus, RegionProcessMenus;
  // The selection's frames (the whole sample and false without a selection; 0, 0 and false
  // without a sample).
  bool GetSelectionFrames(int32_t& first, int32_t& last) const;
  bool HasSelection() const { return SelEnd != -1; }
  // Click-free seams. Mode (bits 0..2) 1 saves the zones first..first+d-1 and last-d+1..last
  // (d: 24 ms; with 0x800 at most the range), 0 crossfades them back in after the edit and
  // frees them, 2 writes them back. 0x200 / 0x400 choose the start / end edge, 0x100 fades the
  // sample's own zone, 0x40 drops an edge at the sample's boundary and 0x80 then fades it
  // there. Around an insertion point p the range is (p, p - 1). A negative first takes the
  // selection's frames; a null sample the frame's. `fadedCopy`, when given, is a float copy of
  // first..last that takes the 0x100 fades of a save in place of the sample.
  void ClickFreeEdges(uint32_t flags, TWAVSample* sample, int32_t first, int32_t last,
                      TWAVSample* fadedCopy = nullptr);
  // Frames a seam's crossfade may reach past the range it joins, with one to spare.
  int32_t SeamFrames() const;
  void SetClickFree(bool on);
  // "&Edit" commands by tag: 0 cut, 1 copy, 2 paste insert, 3 paste replace, 4 paste mix,
  // 5 trim, 6 insert silence, 7 delete part after loop, 8 delete, 9 clear, 10 generate noise.
  void EditCommand(int32_t tag);
  // "&Tools" processing by tag (0 center .. 15 lossy normalize).
  void ProcessCommand(int32_t tag);
  // Per-region de-clicking: 0 in, 1 out, 2 both after moving the bounds to zero crossings.
  void DeclickRegionsCommand(int32_t tag);
  void NormalizeRegionsCommand();
  // Channels and precision from the "F&ormat" radio items.
  void FormatCommand(int32_t channels, bool asFloat);

  // ---- tool dialogs (MEnvEditorTools.cpp) ----
  TMenuItem *WAVPropMenu = nullptr, *LoopToolMenu = nullptr, *AmpMenu = nullptr, *BlurMenu = nullptr,
            *ReverbMenu = nullptr;
  // The stretch tools: the selection stretched, or the clipboard's audio fitted into it.
  TMenuItem *StretchMenu = nullptr, *WSPasteMenu = nullptr, *ClawMachineMenu = nullptr, *DrumStretchMenu = nullptr,
            *DrumPasteMenu = nullptr, *EQMenu = nullptr, *WSMPasteMenu = nullptr, *DenoiseMenu = nullptr,
            *DenoisePrintMenu = nullptr;
  // The drum stretcher on the selection (variant 0), replacing it by the clipboard's audio (1)
  // or by the audio file dropped on it (2, with the file's name) first. True when accepted.
  bool OpenDrumStretch(int32_t variant, const std::string& fileName = std::string());
  // Tools by kind: 0 sample properties, 1 amp, 2 loop tuner, 3 blur, 4 convolution reverb,
  // 5 time stretch, 6 paste stretch, 7 claw machine, 8 drum stretch, 9 paste replace drum. Audio tools and the properties
  // stop playback first; nothing runs on an empty sample. True when the dialog was accepted.
  bool RunTool(int32_t tool);
  // "Edit properties...": the properties dialog, written into the sample with one undo step
  // when accepted.
  bool EditProperties();
  // A new sample with the frame sample's properties and at most the first seconds of the
  // selection (the whole sample without one), its end declicked; the caller owns it.
  TWAVSample* CopySelection(double seconds);
  // ---- region commands and region drags (MEnvEditorRegionCmds.cpp) ----
  TQuickPopupMenu* RegionMenu = nullptr;
  TMenuItem *RgnNameMenu = nullptr, *RgnInfoMenu = nullptr, *RgnCloneMenu = nullptr, *RgnChangeMenu = nullptr,
            *SetLoopTypeMenu = nullptr, *SetRegionTypeMenu = nullptr, *RgnSetNoteMenu = nullptr,
            *LastHitNoteMenu = nullptr;
  TMenuItem *SelPrevRegionMenu = nullptr, *SelNextRegionMenu = nullptr;
  int32_t HotRegion = 0x7FFFFFFF;  // the region the region menu or a drag works on
  int32_t HotRegionEdge = 0;       // 0 start, 1 end
  int32_t RememberedRegion = -2;   // the region last selected by SelectRegion
  bool RegionsDragged = false;
  // The note a region gets from "Last hit" (the program's last played note).
  static int32_t& LastHitNote();
  bool IsValidRegion(int32_t index) const;
  // Kind 0 region, 1 marker, 2 loop over the selection (or the view); the same command again
  // on the same range takes it away. False when nothing was added.
  bool AddRegionCommand(int32_t kind, int32_t position, bool toggle, bool askName);
  void AddDownbeatCommand();
  void DeleteRegionsCommand();
  // "Assign all to" by tag: 0 whole keyboard, 1 white, 2 black notes, 3 none, 4 C5, 5..7 pads.
  void AssignRegionsTo(int32_t tag);
  void SelectRegion(int32_t index);
  void SelectNeighbourRegion(int32_t step);
  int32_t RegionOfSelection() const;
  void EnsureSelectionVisible(bool force);
  // The region menu's commands on the hot region.
  void DeleteHotRegion();
  void CloneHotRegion();
  void ChangeHotRegion();
  void SetHotRegionNote(int32_t note);
  void SetHotRegionPurpose(int32_t tag);
  void SetHotLoopType(int32_t tag);
  void SelectHotRegion();
  // ---- region names and notes, one or all (MEnvEditorRegionNames.cpp) ----
  TMenuItem *RgnQuickSetNameMenu = nullptr;
  // "Cancel all" of the quick names and the notes, with their separators: shown during a walk.
  std::vector<TMenuItem*> RgnCancelMenus;
  // Set while a walk over all regions runs; "Cancel all" clears it and ends the walk.
  bool RegionBatch = false;
  // "Rename..." (the name) or "Set info..." (the info text) of the hot region; true when the
  // dialog was accepted (the undo step is saved either way).
  bool RenameHotRegion(bool info);
  // A quick name (the item's caption without its "&") for the hot region.
  void QuickNameHotRegion(const std::string& caption);
  // The walks: each region selected and played in turn, with the name dialog ("Rename all...")
  // or the quick names ("Quick rename all...") or the notes opened at its start; the regions
  // visited.
  int32_t RenameAllRegions(bool quick);
  int32_t AssignAllRegionNotes();
  // Every region named after the sound of its first 200 ms.
  void AutoRenameRegions();
  std::string RegionDialogCaption(int32_t index, bool info) const;
  // Opens the region menu for the region at the screen point.
  void PopupRegionMenu(int32_t region, TPoint screen);
  void BuildRegionNoteMenus();
  // Brings the region menu's captions, visibility and check marks up to the hot region.
  void RegionMenuPopup(TObject* sender);
  // Each window of the region menu wears the colour of the hot region's purpose.
  void RegionMenuOpenWindow(TObject* sender, TQuickPopupMenuWindow* window);
  // The sample's tempo changed with the view and selection kept on their frames; flag bit 0
  // selects the bar around the anchor, bit 1 applies even an unchanged tempo.
  void SetSampleTempo(int32_t flags, double tempo);
  // A press on a region handle starts dragging that edge (state 4).
  void StartRegionDrag(int32_t region, int32_t edge, TShiftState shift, int32_t x);
  void DragRegionEdge(TShiftState shift, int32_t x);
  // Right Shift with a left press: the grid's beats are dragged onto the audio's (state 6), or
  // a first downbeat is placed and dragged when the sample has none.
  void StartTempoTuning(int32_t x);
  void DragTempo(int32_t x);

  // ---- detection into markers and regions (MEnvEditorDetection.cpp) ----
  // Each does nothing on an empty sample. The slicing works on the selection (the whole sample
  // without one); the commands that change the sample leave one undo step.
  // Beat markers at the detected onsets (0 dull, 1 medium, 2 sharp); the regions and markers
  // the sample then has, also shown as "Found n slice(s)".
  int32_t AutoSlice(int32_t tag);
  // Beat markers every small (0), medium (1) or large (2) grid spacing from the range's start;
  // a grid that would give 10000 or more is refused with a hint.
  void GridSlice(int32_t tag);
  void DetectBeats();
  void DetectPitchRegions();
  // Every region start and end moved to its nearest zero crossing.
  void ZeroCrossRegions();
  // The noise threshold just above the selection's peak (at least 2^-24), its mark shown.
  void AcquireNoiseThreshold();
  void SetNoiseThreshold(float level);
  // The threshold's band drawn over the waveform.
  bool NoiseMarkShown = false;
  void ShowNoiseMark(bool on);

  // ---- the curve options menu and the point menu (MEnvEditorCurveMenus.cpp) ----
  TQuickPopupMenu *EnvOptionsMenu = nullptr, *PointMenu = nullptr;
  TMenuItem *EnvPasteMenu = nullptr, *AnalyzeMenu = nullptr, *EnvResetSepMenu = nullptr, *EnvResetMenu = nullptr,
            *EnvSmoothResetMenu = nullptr, *EnvUndoMenu = nullptr, *EnvUndoBackMenu = nullptr,
            *EnvUndoHistMenu = nullptr, *EnvGradientMenu = nullptr, *EnvInvGridMenu = nullptr,
            *EnvViewHeadingMenu = nullptr, *FlagsHeadingMenu = nullptr, *LFOBipolarTensionMenu = nullptr,
            *LFOFrozenMenu = nullptr, *ToolsSepMenu = nullptr, *SmoothUpAMenu = nullptr, *MakeAllLoopMenu = nullptr,
            *InsPointAtMarkerMenu = nullptr, *ToolsEndSepMenu = nullptr;
  TMenuItem *PointSepMenu = nullptr, *PtDeleteMenu = nullptr, *PtArpHeadingMenu = nullptr,
            *PtADSRHeadingMenu = nullptr, *PtCopyValueMenu = nullptr, *PtPasteValueMenu = nullptr;
  std::array<TMenuItem*, 13> PtCurveMenus{};  // by curve type
  std::array<TMenuItem*, 4> PtArpMenus{};     // none, previous, same, next
  std::array<TMenuItem*, 3> PtSusMenus{};     // decay, loop start, sustain / loop end
  int32_t MenuPoint = -1;                     // the point the point menu was opened for
  // Brings the curve menu's visible, enabled and checked states up to the attached curve.
  void EnvOptionsMenuPopup(TObject* sender);
  void PointMenuPopup(TObject* sender);
  // Opens the point menu for a point, two pixels right of and below it.
  void PopupPointMenu(int32_t point);
  // The state file dialogs: open previews each file chosen and puts the curve back on cancel.
  // True when a file was read or written.
  bool OpenSaveStateFile(bool save);
  void CopyStateMenuClick();
  void PasteStateMenuClick();
  bool CanPasteState() const;
  bool AnalyzeMenuClick();
  // The curve rebuilt from a sound file's level contour (its waveform when shorter than
  // 50 ms); false when the file did not load.
  bool AnalyzeAudioFile(const std::string& fileName);
  // The curve rebuilt from the notes of a Standard MIDI File's first channel; false when the
  // file could not be read.
  bool TranslateScore(const std::string& fileName);
  // Ends the update of a whole-curve tool.
  void EndEnvelopeEdit();
  // Whole-curve tools by tag: 0 flip, 1 normalize levels, 2 smooth up abrupt changes, 3 all
  // points smooth, 4 make all loop, 5 points at the markers.
  void CurveToolCommand(int32_t tag);
  void EnvSmoothResetMenuClick();
  void LFOFlagMenuClick(bool frozen);
  // The curve tools' dialogs (MEnvEditorTools.cpp) by kind; false without a curve or when
  // cancelled. They leave playback alone.
  TMenuItem *ScaleLevelsMenu = nullptr, *DecimateMenu = nullptr, *SmoothUpMenu = nullptr, *CreateSeqMenu = nullptr,
            *EnvFilterMenu = nullptr;
  bool RunCurveTool(int32_t kind);

  // ---- amp envelopes over the sample (MEnvEditorAmp.cpp) ----
  // Cell 0 plain audio editing, cells 1..4 the four amp envelopes.
  TPaintBoxSelector* EditVolSel = nullptr;
  TMenuItem *CancelVolMapMenu = nullptr, *MixVolMapMenu = nullptr, *VolMapAddPointsMenu = nullptr,
            *VolMapAddPointsRMenu = nullptr, *ScratchMenu = nullptr;
  // The curve tools of the "-Envelope" group, on the selected amp envelope.
  std::vector<TMenuItem*> VolMapToolMenus;
  // -1 audio editing; 0..3 the amp envelope attached as the frame's curve over the audio.
  void SelectAmpEnvelope(int32_t index);
  // The three mix-down envelopes applied to the audio (with its own undo step when asked) and
  // reset; with all three at rest they are only reset.
  void MixdownAmpEnvelopes(bool withUndo);
  // Changes a save would keep: the audio's own, or amp envelopes not mixed in yet.
  bool HasUnsavedChanges() const;
  void CancelAmpEnvelopes();
  // Reads every frame anew from the audio as it was, at the position the scratch envelope
  // gives (its value times the frames), through the resampler; one undo step.
  void ScratchByEnvelope();
  // The source placed at frame first (the sample grown with silence to hold it; last comes back
  // as its last frame) and mixed in over the whole sample under the scratch / mix envelope, the
  // source's weight; the envelope is reset afterwards. Without grow the sample keeps its length
  // and the source's frames past its end are left out (last stops at the sample's end).
  void MixByEnvelope(TWAVSample& source, int32_t first, int32_t& last, bool grow = true);
  // Points on the selected envelope at the selection's start, middle and end, or at every
  // region's; no undo step.
  void AddAmpEnvelopePoints(bool atRegions);

  // ---- scripts (MEnvEditorScripts.cpp) ----
  TMenuItem *ScriptsMenu = nullptr, *EditScriptMenu = nullptr;
  std::vector<std::string> Scripts;  // the script files of the data folder, sorted
  std::string LastScript;            // the script chosen last (whole path), empty: none
  void BuildScriptsMenu();
  void UpdateScriptMenus();
  void ScriptMenuClick(TObject* sender);
  void EditScriptMenuClick(TObject* sender);

  // ---- older interface of the curve dialogs ----
  void SetFlatColors();
  bool ViewSetting(const char* name) const;
  void SetViewSetting(const char* name, bool on);
  void SetEditorDataFolder(const std::string& folder);
  void LoadViewSettings();
  void SaveViewSettings();
  // The view options, editing switches and bottom bar button states under the settings key's
  // "Environment" section: read (save false) or written.
  void LoadSaveSettings(bool save);
  void EnvResetMenuClick(TObject* sender);
  void EnvelopeChanged();

 private:
  friend class TMEUndoItem;
  TCustomMEnvelope* fEnvelope = nullptr;
  TMEnvOwnerLink* fOwnerLink = nullptr;
  TWAVSample* fSample = nullptr;
  bool fDraggingWAV = false;
  std::unique_ptr<THQWAVScope> fScope;
  TMEStyle fStyle = TMEStyle::MES_Embedded;
  std::vector<TMEUpdate> fUpdateStack;
  std::vector<std::unique_ptr<TMEUndoItem>> fUndo;
  int32_t fUndoCount = 0, fUndoHead = 0, fUndoPosition = 0;
  // The range SaveAudioUndoRange hands the next entry; first < 0: none.
  int32_t fUndoRangeFirst = -1, fUndoRangeLast = -1;
  bool fRedrawHeld = false;
  // The view's picture: kept between paints so that a scroll moves it and paints only the
  // uncovered strip.
  std::unique_ptr<TDIB> fViewBmp;
  bool fViewValid = false;
  int64_t fPendingScroll = 0;
  int64_t fPaintedScroll = 0;
  double fGridOrigin = 0;
  // Curve drags: the tension drag's mouse lock, the stroke's last column.
  bool fTensionLock = false;
  int32_t fLastDragY = 0;
  double fTouchTravel = 0;
  bool fTouchDrag = false;
  int32_t fStrokeX = 0x7FFFFFFF;
  void CreateCurvePanels();
  void ApplySyncButtons(TQuickBtn* tempo, TQuickBtn* global, TQuickBtn* enable, TMEUpdate update, uint8_t others);
  // A touched panel control switches its curve on (an undo step only when it was off).
  void SwitchOnFromPanel(TQuickBtn* enable);
  void DrawSegment(TDIB& dib, int32_t i, uint32_t colour, uint32_t fill, int32_t fillRow, bool& firstColumn);
  void DrawPoint(TDIB& dib, const TMEnvVisPoint& p, double r, uint32_t colour, float opacity);
  // The marker points' and arpeggiator breaks' flags, stacked where points crowd.
  void PaintMarkerFlags(TDIB& dib);
  // An LFO's output drawn under its depth curve: the pen starts at the first point and each
  // curve column advances it in half pixels, the shape scaled by that column's depth.
  struct TRenderedPen {
    bool On = false, First = true;
    uint32_t Phase = 0, Step = 0, Colour = 0;
    int64_t HalfX = 0;  // the pen's x in half pixels
    double Centre = 0;  // the row of level 0.5
    TPeakRange Span;  // the last span's intervals, as the column joining keeps them
  };
  TRenderedPen fRendered;
  void PaintRenderedEnvelope();
  void DrawRenderedSpan(TDIB& dib, int32_t x, float mid);
  void CurveStrokeTo(TShiftState shift, int32_t x, int32_t y);
  // The held LFO output follows the mouse: its phase offset moves by the cycles dragged.
  void DragLFOPhase(TShiftState shift, int32_t x);
  void MoveHotPoint(TShiftState shift, int32_t x, int32_t y);
  void AddCurvePoint(TShiftState shift, int32_t x, int32_t y);
  void ResetHotTension();
  void DeleteHotPoint();
  double ClampedLevelAt(int32_t y) const;

  void PaintVisual(TObject* sender);
  void PaintRange(TDIB& dib, int32_t x0, int32_t x1);
  void PaintGrid(TDIB& dib, int32_t x0, int32_t x1);
  void PaintWaveform(TDIB& dib, int32_t x0, int32_t x1);
  void PaintCurve(TDIB& dib, int32_t x0, int32_t x1);
  void PaintSelection(TDIB& dib, int32_t x0, int32_t x1);
  void PaintAmpGhosts(TDIB& dib, int32_t x0, int32_t x1);
  void InvalidateView();
  void ScrollView(int64_t dx);
  void VisualMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void VisualMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y);
  void VisualMouseUp(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void VisualMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint at, bool& handled);
  void PaintRegions(TDIB& dib);
  void PaintLocators(TDIB& dib, int32_t x0, int32_t x1);
  void InvalidateLocatorStrip(const TLocator& l);
  static void AutoScrollTick(void* frame);
  int32_t fAutoX = 0, fAutoY = 0;
  bool fAutoRegistered = false;
  TShiftState fAutoShift = 0;
  TPoint fAutoPoint{};
  void BuildOptionsMenus();
  void BuildEditCommandMenus();
  void BuildToolMenus();
  void ToolMenuItemClick(TObject* sender);
  void BuildRegionMenus();
  void BuildCurveMenus();
  void BuildScriptMenus();
  void BuildAmpEnvelopeMenus();
  void UpdateAmpEnvelopeMenus();
  void AmpMenuItemClick(TObject* sender);
  void EditVolSelChange(TObject* sender);
  void EditVolSelPaintCell(TObject* sender, int32_t index, float level, TRect rect);
  void CurveMenuItemClick(TObject* sender);
  void RegionMenuItemClick(TObject* sender);
  void UpdateEditCommandMenus();
  void EditMenuItemClick(TObject* sender);
  void CFEditingBtnClick(TObject* sender);
  void ViewNoiseBtnClick(TObject* sender);
  bool HasAudioFrames() const;
  // Reads a sample kept on disk into memory; on failure says so in the hint and is false, so
  // that an envelope command keeps its envelope and leaves no undo step.
  bool AudioReadable();
  TPoint RegionWalkPoint(int32_t index) const;
  // Runs nested message loops; false when the editor was destroyed in them (this is gone).
  bool PopupWalkMenu(TPoint at, TMenuItem* subMenu);
  void EndRegionWalk();
  // Cleared by the destructor: a walk holding a copy sees that a close during one of its
  // nested message loops freed the editor.
  std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
  // The end of a detection command: regions shown, the owner told.
  void EndDetection();
  void MenuItemClick(TObject* sender);
  void ViewPointsBtnClick(TObject* sender);
  void FreezeBtnClick(TObject* sender);
  void UndoBtnMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void TimeScrollerMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PanelBtnMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void LoadRecentFiles();
  void SaveRecentFiles();
  void CreateWnd() override;
  void Dispatch(TMessage& message) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void FrameResized(TObject*);
  double TimeWidth() const;
  double SnappedTime(double t, TShiftState shift) const;
};

// Opacities (0..256) of the audio layers at a zoom: spectrum, waveform, and the waveform's
// peaks, smooth line and per-sample dots (for one channel of a pair with two channels).
struct TMELayers {
  int32_t Spectrum = 0, Waveform = 0, Peaks = 0, Smooth = 0, Dots = 0, DotFade = 0;
};
TMELayers EditorLayerOpacities(double framesPerPixel, int32_t viewMode, bool dualView, bool twoChannels,
                               bool tempoDrag);
// The height of the audio time scroller over a bottom panel whose top is at panelTop.
int32_t AudioScrollerHeight(int32_t panelTop, float scale);

// A menu item added under parent: caption, tag (command kind above bit 16, its own tag below),
// short-cut and click handler (none for headings and sub-menus).
TMenuItem* AddEditorMenuItem(TComponent* owner, TMenuItem* parent, const std::string& caption, intptr_t tag,
                             uint16_t shortCut, TNotifyEvent onClick);

// The save format of a chosen name: the extension first, else the dialog's filter index (a
// ".wav" at most the compressed WAV's 2).
int32_t SaveFormatOf(const std::string& fileName, int32_t filterIndex);

// The open dialogs' filter of the sound files the editor loads.
extern const char* const EditorLoadFilter;

// The editor's data folder of the whole program (with its sub-folders), set by the first owner.
const std::string& EditorDataFolder();

// The hint event the windows owning a frame give it: every hint and status text of the frame
// goes to the main window's hint bar (through the plugin host's hint-bar hook, shown at once
// on the GUI thread, so a text put up before a long step is seen during it).
TOnMEShowHint HintBarShowHint();

}  // namespace kw
