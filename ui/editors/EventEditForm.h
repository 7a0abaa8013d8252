// The editor window: one class for the event editor (kind 0, one automation lane), the piano
// roll (kind 1, a channel's notes and an event lane) and the playlist (kind 2, the song's
// clip tracks). A child form inside the main window with a caption bar of tool buttons, a
// time scroller and a time ruler over its lanes. It owns the editors' time view (zoom,
// scroll, snap, grid), the time selection with its anchor, the time markers of the pattern or
// the song, following playback, the editor keys and the command messages. The lanes, their
// mouse tools and their painting stand in the rectangles the window lays out for them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/base/VectorForm.h"
#include "ui/editors/EditorMarkers.h"
#include "ui/editors/EditorTimeView.h"

namespace kw {

class TCtrlRecChannel;
class TNewCaption;
class TNoteRecChannel;
class TNoteGrid;
class TPaintBoxSelector;
class TPaintWheel;
class TQuickBtn;
class TQuickFont;
class TQuickPaintBox;
class TQuickScroller;
class TQuickSplitter;
class TSysBtn;
class TDIB;

// Editor kinds and the editor key of the playlist.
enum : int32_t { kEventEditor = 0, kPianoRoll = 1, kPlaylistEditor = 2 };
constexpr int32_t kPlaylistKey = 0x60000000;
// The open modes of OpenEventEdit and its toggle flag.
enum : int32_t { oeReuse = 0, oeNewWindow = 1, oeInPianoRoll = 2 };
constexpr int32_t oeToggle = 1;

// The tools, by their button's index.
enum : int32_t {
  etDraw = 0,
  etPaint,
  etDelete,
  etInterpolate,
  etSelect,
  etZoom,
  etSlice,
  etPlayback,
  etSlip,
  etMute,
  etPolyPaint,
  kEditorToolCount
};
// What a drag on the ruler does.
enum : int32_t { rdNone = 0, rdSelect = 1, rdMoveSelection = 2, rdAdjust = 3, rdMarker = 5, rdPosition = 10 };
// The window's own message of the deferred scroll update (the global transport's commands
// arrive as WM_TRANSPORTCOMMAND, engine/GlobalTransport.h).
constexpr uint32_t WM_EDITORSCROLL = 1370;
// The window's own check, posted when the window lost the mouse during a note grid gesture: the
// gesture of that serial (WParam) still running without the mouse is aborted. A release takes
// the mouse away too, but ends its gesture before the check comes.
constexpr uint32_t WM_GRIDCAPTURELOST = 1374;

// The selection colours (0x00BBGGRR): 0 the normal selection (and the default grid colour),
// 1 the zoom selection.
extern const uint32_t TimeSelColors[5];
// The frame colour between and around the panels.
constexpr uint32_t kEditorFrameColour = 0xFF1D262B;
// The note-size wheel's Tag while no row anchors its zoom.
constexpr intptr_t kNoAnchorRow = 0x7FFFFFFF;

// What the editor asks of the windows built on it (the marker menu, the editor menu's
// commands, its options and tools menus); each is set by that menu when it exists, and
// answers "nothing done" until then.
struct TEditorSeams {
  // The main window's marker menu (the marker commands) at a screen point.
  bool (*OpenMarkerMenu)(class TEventEditForm* editor, TPoint screen) = nullptr;
  // The editor menu's commands the keys and application commands click: undo (toggle),
  // copy, cut and paste of the editor's items, the options menu.
  bool (*EditCommand)(class TEventEditForm* editor, int32_t appCommand) = nullptr;
  bool (*OpenOptionsMenu)(class TEventEditForm* editor) = nullptr;
  // The editor menu's shortcut for a key the editor itself does not take; false when none ran.
  bool (*MenuKey)(class TEventEditForm* editor, uint16_t key, TShiftState shift) = nullptr;
  // One part of the editor menu (EditorSelectors.h's esSnap ...) opened alone at a screen point.
  bool (*PopupSubmenu)(class TEventEditForm* editor, int32_t which, TPoint screen) = nullptr;
};
extern TEditorSeams EditorSeams;

class TEventEditForm : public TChildVectorForm {
 public:
  // A window of the kind inside the main window's work panel (no parent when there is none).
  TEventEditForm(TComponent* owner, int32_t kind);
  ~TEventEditForm() override;

  // ---- the kind and what it names
  int32_t Kind;              // -1 once detached
  const int32_t MadeAsKind;  // the kind the window was made as (its settings are that kind's)
  std::string SettingsName, UndoPrefix, ItemWord;
  int32_t NoteUndoKind = 2, ItemUndoKind = 3, MarkerUndoKind = 0, ClipboardKind = 4;
  int32_t EditorKey = 0;      // the low end of the ID range the editor shows
  int32_t ChannelIndex = -1;  // the piano roll's channel
  int32_t NoteColumn = -1;    // -1: the event lane shows an event ID
  int32_t ColorGroup = 0;
  int32_t Tool = etDraw;
  int32_t ContentLength = 0;
  TCtrlRecChannel* LaneEvents = nullptr;  // the pattern's controller events (kinds 0, 1)
  TNoteRecChannel* GridNotes = nullptr;   // the pattern's notes (piano roll)
  bool SwapPanels = true, MagicLasso = false, LeftResizing = false, KeepLabelsOnScreen = true, Shadow = false,
       InvGrid = true;
  uint32_t GridColor = 0;
  int32_t TimeSeg = 2;
  float FocusDim = 1;
  bool ScrollPending = false;

  // ---- the controls
  TNewCaption* NewCaption = nullptr;
  TSysBtn *MenuBtn = nullptr, *MaxBtn = nullptr, *CaptionizeBtn = nullptr, *CloseBtn = nullptr;
  TQuickBtn* ToolBtns[kEditorToolCount] = {};
  TQuickBtn *ToolsBtn = nullptr, *SnapBtn = nullptr, *StampBtn = nullptr, *EEPlayBtn = nullptr;
  TQuickBtn *ChanSelect = nullptr, *CtrlSelect = nullptr;  // the caption's channel and parameter
  TQuickBtn *ColorBtn = nullptr, *SlideBtn = nullptr, *PortaBtn = nullptr;  // the piano roll's, beside the ruler
  TQuickBtn *EnvStepBtn = nullptr, *EnvSlideBtn = nullptr;  // the playlist's, for its clips' curves
  // The playlist's clip focus (audio, automation, pattern clips), the note colours of its
  // pattern clips and its audio clips' zero-crossing and stretch options.
  TPaintBoxSelector *PLClipSelect = nullptr, *NoteColSelect = nullptr;
  TQuickBtn *ClipZeroCrossingBtn = nullptr, *ClipStretchBtn = nullptr;
  TQuickBtn* LiveQueueBtn = nullptr;  // the playlist's, while performance mode plays
  TQuickScroller* TimeScroller = nullptr;
  TQuickPaintBox* TimePanel = nullptr;  // the ruler
  TPaintWheel* VZoomSelect = nullptr;   // the note-height or track-height wheel (kinds 1, 2)
  TPaintWheel* EventZoomSelect = nullptr;  // the event lane's vertical zoom, 1..50 (kinds 0, 1)
  TQuickSplitter* Splitter = nullptr;   // between the note grid and the event lane
  float SplitterAspect = 0.8f;          // the note grid's share of the height (unswapped)
  // Where the lanes stand (client coordinates): the left column (keyboard strip, track
  // headers), the note grid or the clip tracks, and the event lane.
  TRect LeftColumnRect, GridRect, LaneRect;
  // The lane controls standing in those rectangles (EventLane.h).
  class TEventPanel_EE* EventLane = nullptr;
  class TEventPanel_PR* PianoPanel = nullptr;
  class TAUTracksPanel* AUTracksPanel = nullptr;  // the playlist's track headers
  class TEventPanel_AU* ClipLanes = nullptr;      // the playlist's clips
  // The piano roll's keyboard strip left of the note grid and its key list
  // (KbDIBmpList_PRText.h); the window owns the list.
  class TQuickMIDIKb* MIDIKb = nullptr;
  class TKbDIBmpList_PRText* KeyStripList = nullptr;
  // The strip's mouse: a press with the select or zoom tool (or Ctrl) selects whole rows
  // through the grid, with the mute tool (or right Alt) flips the key's notes' mutes; its keys
  // play the channel.
  void MIDIKbMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MIDIKbMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void MIDIKbMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MIDIKbNoteOn(TObject* sender, int32_t note, int32_t velocity);
  void MIDIKbNoteOff(TObject* sender, int32_t note, int32_t velocity);
  // The strip's width in pixels for the editor's width and the channel's named keys.
  int32_t SetKeyboardStripWidth();
  // The strip and the grid's rows again after the channel's key names may have changed; the
  // rows keep their vertical position.
  void RefreshKeyboardStrip();
  // With "Auto locate" on, a piano roll whose channel has no notes in the pattern switches to
  // the first channel that has some; once per pattern shown.
  void AutoLocateChannel();
  // The header left of the event lane (the piano roll's): a middle press turns the lane's zoom
  // wheel, a right release opens the target control menu, a double click flips the splitter.
  class TQuickPaintBox* TLEventPanel = nullptr;
  void TLEventPanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void TLEventPanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void TLEventPanelDblClick(TObject* sender);
  // The note-size wheel's drag ended: its anchor row is forgotten.
  void VZoomSelectRelease(TObject* sender);
  TQuickBtn* ToolButton(int32_t tool) const { return tool >= 0 && tool < kEditorToolCount ? ToolBtns[tool] : nullptr; }

  // ---- files dropped on the editor (EditorDrops.cpp)
  bool DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) override;
  // One file by its extension; true when it was taken.
  bool DropFileOnEditor(const std::string& fileName);
  // One sample file dropped on the playlist at a clip-lane point (x below 0: on the track
  // headers); rowOffset counts the tracks already taken by the drop's earlier files.
  bool DropFileOnClipLanes(const std::string& fileName, int32_t x, int32_t y, int32_t& rowOffset, bool single);
  // A new audio clip channel for the file with its clip on the first free track from track 1
  // at the time selection's start (or 0); null without a file or a channel.
  class TPublicChannel* AddAudioClipChannel(const std::string& fileName);
  // The event ID of the controller the event lane shows, -1 when it shows none (notes' columns
  // or no lane).
  int32_t LaneFileEventID() const;
  // An automation file's events in place of the lane's; in the piano roll a score file fills
  // the channel instead. True when something was loaded.
  bool LoadLaneFile(const std::string& fileName);

  // ---- the time view (zoom, scroll, snap, grid)
  TEditorTimeView View;
  // The snap and grid of a zoom (ticksPerPixel below 0 keeps it), and what follows them.
  void UpdateZoom(double ticksPerPixel);
  // The view from the time scroller: scroll, rows and the zoom its page gives.
  void ScrollUpdate(bool fromScroller, bool keepPointer);
  int32_t SnapTick(double tick, TShiftState shift) const { return View.SnapTick(tick, shift & ssAlt); }
  int32_t SnapSize() const { return View.SnapSize(); }
  double TickAtRulerX(int32_t x) const { return View.TickAt(x); }
  int32_t RulerWidth() const;
  // The scroller's visible span (ruler width - 0.5) * x * PPQ / 96 from its start.
  void SetTimeZoom(double x);
  // Keys 1..3: the quick zoom presets.
  void QuickZoom(int32_t index);
  // The time range shown (left kNoTime keeps it; right below 0: the content's end); with
  // toggle, a second call on an unchanged view returns to the view before the first.
  static constexpr int32_t kNoTime = INT32_MIN + 1;
  void ZoomToRect(int32_t left, int32_t right, bool toggle);
  void ZoomOutFull();
  void ZoomToFit(double tick);
  // A zoom drag's release over ticks a..b, px pixels wide.
  void ZoomToDragRange(int32_t a, int32_t b, int32_t px);
  // A note grid's zoom rectangle released over ticks a..b (a keys-only one spans all time and
  // leaves the time view alone); the time selection stays.
  void ZoomToDragRect(int32_t a, int32_t b, bool keysOnly);
  // A selection rectangle's reach in the hint bar: its top and bottom rows' names, its ticks
  // a..b (either order) as song positions.
  void ShowRectangleHint(const std::string& top, const std::string& bottom, int32_t a, int32_t b);
  void ZoomOnSelection();
  void ZoomToContent();
  // Keeps first..last in view with a margin of that fraction; first below 0 is the play position.
  void ScrollToShow(double first, double last, double margin);
  void ScrollToPlayLine();
  // Auto-scroll while a drag nears the view's edges (x, y in the ruler's coordinates; y
  // 0x7FFFFFFF: horizontal only); the step runs on the animation timer. follow, when given,
  // runs after each step that scrolled: the drag takes the view's move at once, not at the
  // next mouse move.
  void AutoScrollAtEdge(int32_t x, int32_t y, std::function<void()> follow = {});
  void StopAutoScroll();
  int32_t AutoScrollSpeedX() const { return fAutoX; }
  // One step of the edge scroll after elapsedMs.
  void AutoScrollStep(double elapsedMs);
  // The editor's wheel: zoom with Ctrl, track heights with Alt (playlist), scroll with Shift
  // or over the scroller, rows otherwise. Always handled.
  bool FormMouseWheel(TShiftState shift, TPoint screen, int32_t delta);

  // ---- play position
  void SetPlayPosition(double ticks);
  // Repaints the lanes' columns the position line takes at that tick (nothing below 0).
  void InvalidatePlayLine(double tick);
  void UpdatePlayMarkers();
  void SetScrubMarker(int32_t tick);
  void SetTimeLineMarker(int32_t tick);
  void SetStartMarker(int32_t tick);
  bool NoGestureActive() const;
  // The editor that plays: the playlist in song mode, the others in pattern mode.
  bool IsPlayingEditor() const;
  double PlayPosition() const { return fPlayPos; }
  int32_t ScrubMarker() const { return fScrubMarker; }
  // The playback tool's marker: a line with a glow of this many columns each side.
  int32_t ScrubMarkerHalfWidth() const;

  // ---- time selection
  TTimeSelection Sel;
  int32_t TimeSelStart() const { return Sel.Start; }
  int32_t TimeSelEnd() const { return Sel.End; }
  uint32_t TimeSelColor = 0, TimeSelDisplayColor = 0;
  void SetTimeSelColor(uint32_t colour);
  void SetTimeSelection(int32_t start, int32_t end, bool markNotes);
  void ShiftTimeSelection(int32_t direction);
  int32_t GetEditPosition(bool snap) const;
  // pos 0x7FFFFFFF: the snapped edit position.
  void MarkSelection(int32_t pos, bool second);
  // flags 4: the content as range without a selection, 2: 0..-1.
  bool GetSelectionRange(int32_t& start, int32_t& end, int32_t flags) const;
  void ApplySelectionToNotes();
  void SaveSelectionUndo();
  void InvalidateTimeRange(int32_t a, int32_t b);

  // ---- time markers
  TEditorMarkers Marks;
  std::vector<int32_t> MarkerTagWidths;
  int32_t RulerHeight() const;
  void SortTimeMarkers();
  void MeasureMarkers();
  std::string MarkerText(int32_t index, bool withKind) const { return Marks.Text(index, withKind); }
  int32_t MarkerIndexAt(int32_t tick) const { return Marks.IndexAt(tick); }
  int32_t MarkerLength(int32_t index) const { return Marks.Length(index); }
  void AddTimeMarker(int32_t pos, const std::string& name, int32_t kind);
  void AddMarkersEvery(const std::string& name, int32_t start, int32_t step, int32_t end);
  // A marker named after name (default "Auto", made unique) at pos (0x7FFFFFFF: the edit
  // position); a marker already there gives its name and pos 0x7FFFFFFF, and with toggle goes.
  void AddAutoMarker(std::string& name, int32_t& pos, bool toggle);
  void DeleteMarker(int32_t index);
  int32_t TakeMarkerOfKind(bool del, int32_t kind);
  int32_t MarkerAtPixel(int32_t x, int32_t y, bool& onHandle) const;

  // ---- the ruler's mouse
  int32_t RulerDrag = rdNone;
  int32_t RulerDragPoint = 0;
  int32_t TempTool = 0;
  uint8_t SelectionMarkMode = 0;
  int32_t RulerMarker = -1, PlayStartMarker = -1, LastPositionSent = -1;
  void TimePanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void TimePanelMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void TimePanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void TimePanelMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint pos, bool& handled);
  void TimePanelPaint(TObject* sender);
  // The ruler's picture into a bitmap the ruler's size (the benchmark paints it alone).
  void PaintRuler(TDIB& dib, const TRect& area);

  // ---- window
  void BindContainers();
  void RebindAndUpdate();
  void UpdateLength(int32_t flags);
  // The content's length as the song has it, and the time scroller's range from it.
  void ApplyScrollRange();
  void ContentChanged();
  void RepaintPanels(bool refreshNotes);
  void SetNoteKey(int32_t key);
  void SetChannel(int32_t channel, bool refreshZoom);
  void LoadGridOptions();
  void SaveSettings(bool save);
  void LayoutToolBar();
  void LayoutPanels();
  void UpdateCursors();
  void FormResize(TObject* sender);
  void CloseEditor();
  void Detach();
  bool Detached() const { return Kind < 0; }
  void PencilBtnClick(TObject* sender);
  void MenuBtnClick(TObject* sender);
  void SelectNextTool(int32_t direction);
  void EEPlayBtnClick(TObject* sender);
  // The caption's channel and parameter names again.
  void UpdateSelectorTexts();
  const TDispMetrics& Metrics() const;

  // ---- the note grid's model and the note and edit commands (EditorNoteCommands.cpp)
  TNoteGrid* NoteGrid = nullptr;  // the piano roll's, bound to its notes and channel
  // The grid bound to the pattern's notes, the channel and the view as they are now; null
  // outside the piano roll.
  TNoteGrid* SyncNoteGrid();
  void QuickLegato(int32_t variant);
  void QuickQuantize(bool startsOnly);
  void Glue();
  void QuickChop();
  void SetColorOfSelected();
  void SetMuted(bool muted);
  void SetGroup(bool group);
  void DiscardLengths();
  // dt snap steps (pixel steps with Alt, flags bit 0 inverts that) and dk keys; flags bit 1 rotates.
  void ShiftItems(int32_t dt, int32_t dk, int32_t flags, TShiftState shift);
  void InsertDeleteSpace(int32_t start, int32_t end, bool noSlice, bool remove);
  bool DeselectAll(bool withUndo);
  // The playlist's audio clip at index cut into pieces by the clip menu's way (ClipChop.h);
  // the hint bar counts the pieces (ui/playlist/ClipMenu.cpp).
  void ChopClip(int32_t index, int32_t mode);
  // The marker segment a..b and the next one b..c trade places. Called by the marker menu's
  // "Move content left/right", which saves the undo step (that menu comes with a later issue).
  void SwapSegments(int32_t a, int32_t b, int32_t c);
  // The hot note takes in the notes of its key touching one edge (hzLeftEdge: the left one);
  // false, with no undo step, when nothing was glued. The mouse tools (a later issue) call it.
  bool GlueNeighbour(int32_t edge);
  // One undo step and a content change; the notes stay as they are. The editor menu's item
  // comes with a later issue.
  void FitToTempo();
  // Copy (false, false), cut (true, false) or delete (-, true) into the internal clipboard.
  void CopyCutDelete(bool cut, bool deleteOnly);
  // The playlist's edit commands: the selected clips, else every clip, flash out when removed.
  void CutOrCopyClips(bool cut, bool deleteOnly);
  // With a time selection and no clip selected, the clips it overlaps become selected; false
  // when none is selected after.
  bool SelectClipsInTimeSelection();
  // The items the edit commands take and their ID range: the piano roll's grid notes, the
  // playlist's clips; null in the event editor.
  TNoteRecChannel* EditedItems(int32_t& low, int32_t& high);
  static constexpr int32_t kDefaultPaste = 0x7FFFFFFF;
  void Paste(int32_t at, bool withUndo);
  void Duplicate();
  // First start and last end of the notes or clips the commands take; false when there are none.
  bool GetNotesBounds(int32_t& first, int32_t& last);
  // The wheel over the note grid with Shift nudges notes, with Alt (or a button held) changes
  // their column value; false when the wheel is not the grid's.
  bool WheelEditNotes(TShiftState shift, TPoint screen, int32_t delta);
  // The note grid's row height from the note-size wheel, the anchor row kept at the anchor y
  // (grid pixels); the wheel's change anchors at the middle of the notes in view.
  void SetRowZoom(int32_t value, int32_t anchorY, int32_t anchorRow);
  void VZoomSelectChange(TObject* sender);
  int32_t ClampRowScroll(const TNoteGrid& grid, int32_t scroll) const;
  // The note grid scrolled to a row offset (clamped); its scroll bar follows.
  void SetGridScroll(int32_t scroll);
  // The lanes' vertical scroll bars take their ranges, steps and positions from the lanes.
  void UpdateLaneScrollBars();
  void PianoScrollerChange(TObject* sender);
  void PianoScrollerSetKnobWidth(TObject* sender, int32_t& width);
  void EventScrollerChange(TObject* sender);
  void EventScrollerSetKnobWidth(TObject* sender, int32_t& width);
  // The event lane's virtual height from the zoom wheel; the offset keeps its proportion.
  void EventZoomSelectChange(TObject* sender);
  // The vertical scroll bar of the lane under a screen point (null: none there).
  class TNumBar* LaneScrollBarAt(TPoint screen) const;
  // The piano roll's rows fitted to the channel's notes (keys 48..72 without notes): the
  // largest note size at which they fit, centred.
  void FitNoteRows();

  // ---- lane painting (LanePaint.cpp)
  int32_t ScaleRoot = -1;  // 0..11 a major key, 12..23 a minor one, -1 none, -2 the unnamed rows
  std::string ScaleName;
  bool GrooveShown = false;                    // the quantizer's groove shown over the grid
  TNoteRecChannel* GrooveTemplate = nullptr;   // its notes (not owned)
  int32_t GroovePeriod = 0;
  // The background every lane paints under its items into its repaint rectangle. covered:
  // rectangles (sorted by top) the caller paints over opaquely afterwards, which the grid's
  // copied rows may leave as they are.
  void PaintLaneBackground(class TEventPanel& lane, TDIB& dib, const TRect& clip, bool noFineGrid,
                           const std::vector<TRect>* covered = nullptr);
  void PaintNoteGridBackground(class TEventPanel& lane, TDIB& dib, const TRect& clip);
  // The marker glyph and the position lines over a lane's items.
  void PaintLaneOverlay(class TEventPanel& lane, TDIB& dib, const TRect& clip);
  // The position line, its trail or its grid cell; the columns it covers at a tick (end
  // exclusive), repainted when it moves.
  void PaintPlayLine(TDIB& dib, const TRect& clip);
  bool PlayLineIsLine() const;
  int32_t PlayTrailColumns() const;
  std::pair<int32_t, int32_t> PlayLineColumns(double tick) const;
  void UpdateKeyColors();
  void SetScaleHighlight(int32_t root, bool force);
  void UpdateLaneShadows(class TEventPanel& lane);
  void SetHoverGroup(class TEventPanel& lane, int32_t group);
  void InvalidateKeyRow(int32_t key);
  void MarkEditorKey(int32_t key, bool on);
  void SetMarkedKeyRange(int32_t low, int32_t high);

  // ---- the note grid's mouse tools (NoteGridMouse.cpp): the window hands the grid's input to
  // its note grid mouse, which runs one gesture object at a time and keeps their state.
  class TNoteGridMouse* Gesture = nullptr;
  TNoteGridMouse& GridMouse();  // made at the first use
  void PianoPanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PianoPanelMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void PianoPanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // A press with any button (3 a secondary pick, 4 a context click); keysOnly: the keyboard
  // strip forwards it.
  void PianoPanelPress(int32_t button, TShiftState shift, int32_t x, int32_t y, bool keysOnly = false);
  void MouseBtnTimerTimer();
  void StartHoldTimer(bool enable, TObject* control);
  bool HoldMoved(TShiftState shift, int32_t x, int32_t y);
  void FreeGesture();

  // ---- the note tools (NoteToolForms.cpp, NoteToolMenu.cpp)
  // A tool by number (null for a number without a tool, and for a tool this kind of editor
  // does not offer); the caller frees it.
  class TPRBaseToolForm* CreateNoteTool(int32_t tool);
  // The tool run modally and freed; its modal result (mrNone when none was made).
  int32_t RunNoteTool(int32_t tool);
  // The "&Tools" menu at the tools button; false when the editor has none.
  bool OpenToolsMenu();
  void ToolsBtnClick(TObject* sender);
  void ToolsBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);

  // ---- keys and command messages (EventEditKeys.cpp)
  bool EditorKeyDown(uint16_t key, TShiftState shift, bool repeat);
  bool EditorKeyUp(uint16_t key, TShiftState shift);
  intptr_t AppCommand(int32_t command);
  intptr_t ControllerCommand(int32_t command, int32_t value);
  bool ShiftFine = false;  // controller command 4

  void Dispatch(TMessage& message) override;

 protected:
  // The window takes the program's own file drags (a browser row) as WM_DROPFILES.
  void CreateWnd() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void DoClose(TCloseAction& action) override;
  void Activate() override;
  void Deactivate() override;
  void PaintForm(TDIB& dib) override;

 private:
  friend class TEditorGestureHost;  // the note grid mouse's view of the window (NoteGridMouse.cpp)
  void MakeCaptionBar();
  void MakeToolButtons();
  void MakeTimeControls();
  void SetUpKind();
  void TimeScrollerChange(TObject* sender);
  void VZoomSelectPaint(TObject* sender);
  void SplitterChange(TObject* sender);
  void SplitterPaint(TObject* sender);
  void ToolKey(int32_t tool);
  void PostScrollUpdate();
  void RulerPress(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void RulerDragMove(TShiftState shift, int32_t x, int32_t y, double tick);
  void RulerHover(int32_t x, int32_t y, double tick);
  void RulerPositionDrag(TShiftState shift, double tick);
  void ShowHint(const std::string& text);
  static void AutoScrollTick(void* editor);

  // The view a zoom to a rectangle remembers.
  struct TSavedView {
    double Position = 0, Page = 0;
    bool Valid = false;
  } fSavedView;
  int32_t fPressX = 0;
  int32_t fRulerHitMarker = -1;
  int32_t fAutoX = 0, fAutoY = 0;
  bool fAutoRegistered = false;
  std::function<void()> fAutoFollow;
  uint32_t fAutoLastMs = 0;
  double fPlayPos = -1;
  int32_t fPlayStateDrawn = -1;
  int32_t fScrubMarker = -1, fStartMarker = -1;
  int32_t fLocatedPattern = -1;
  bool fSyncingScrollBars = false;
  bool fEndHeld = false;
  bool fDestroying = false;
  bool fInScrollUpdate = false;
  bool fLayingOut = false;
};

// ---- The editors of the program
extern std::vector<TEventEditForm*> OpenEditors;  // event editors and the piano roll, most recent last
extern TEventEditForm* PlaylistForm;
extern TEventEditForm* ActiveEditorForm;
extern TEventEditForm* LastPianoRollForm;
extern double LastEditorZoom;
extern bool EditorOpening;
// The editors' scroll bar thickness in unscaled pixels: 21, or 13 with "Small scrollbars".
extern int32_t EditorScrollBarSize;
// The main window's "Auto scrolling": the editors follow the play position (its button, of
// the tool bars, sets it).
extern bool FollowPlayback;
// The editor menu's "Relocate events": cutting and pasting automation closes and opens the gap.
extern bool RelocateEvents;

// Opens or reuses the editor of a kind for a key (an event ID, a channel's note key
// holder + 0x4000, or kPlaylistKey); mode oeReuse, oeNewWindow or oeInPianoRoll; flag
// oeToggle closes an editor that shows the key already. Null when nothing is shown.
TEventEditForm* OpenEventEdit(int32_t key, int32_t kind, int32_t mode, int32_t flags);
TEventEditForm* FindEventEditForm(int32_t key);
int32_t CountEditorsOfKind(int32_t kind);
void MakeCurrentEditor(TEventEditForm* editor);
// The last editor of a kind (the playlist for kind 2), null when none.
TEventEditForm* EditorOfKind(int32_t kind);
void RefreshAllEventEditors();
void RefreshAllZoom();
void RefreshAllToolBars();
void SetAllTimeSelections(int32_t start, int32_t end, int32_t scrollTo);
void RebindAllEditors();
void CloseAllEventEditors();
void SetPlayPositionInEditors(double ticks);
// The playlist in song mode, else every editor, keeps the play position in view.
void FollowPlayPosition();
// The playlist shown, or hidden when it is in front (F5); made first when there is none.
void TogglePlaylist();
// The editors' layout sizes changed with the display's scale.
void EditorMetricsChanged();
// The refresh the song model asks for (refresh kind EventEditors): containers, length, grid,
// markers and the song position again.
void RefreshEditorsFromSong();
// The editors' play buttons show the transport: down while it plays, with the play glyph.
void ShowEditorPlayButtons(bool down, char glyph);
// Every editor window freed at once (the shutdown, while the settings are still open).
void FreeEditorWindows();

}  // namespace kw
