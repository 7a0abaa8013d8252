// The main window: the program's main form, made first by the start. Its creation makes the
// dock sites with the eleven tool bars, the work panel, the hint bar label, the master scope
// and the program's cursors; it owns the engine's message handling on the GUI thread (the
// queue's drain, the host's messages, hand-offs from later starts) and answers the services
// other parts of the program call on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GUIUpdate.h"
#include "gui/base/VectorForm.h"
#include "ui/main/InfoLabel.h"
#include "platform/HandOff.h"
#include "platform/WinMessages.h"
#include "song/ModelSwitches.h"
#include "ui/main/GUITickState.h"

namespace kw {

// Window message 1371: a short MIDI message from the host, posted from another thread.
constexpr uint32_t WM_HOSTMIDI = 1371;
// Window messages of the work panel: keep the active child window in view; end multilink mode
// (re-arms its refresh, releases the button); a song position (flags, ticks) to move to.
constexpr uint32_t WM_KEEPCHILDINVIEW = 1369, WM_ENDMULTILINK = 1370, WM_SETSONGPOSITION = 1373;
// The data word of a file name handed over by a second start.
constexpr uintptr_t kHandOffLoadIntoChannel = 1, kHandOffOpenFile = 10, kHandOffLocateFile = 11;
// The timer id of the autosave timer.
constexpr uintptr_t kAutoSaveTimerId = 2;
// The first parameter of a close that a termination signal asks for (a user's close has 0).
constexpr uintptr_t kCloseByTermination = 0x5349474E;
// The timer id of the refresh tick while it pauses (the meters' period), and of its wake-up.
constexpr uintptr_t kRefreshTickTimerId = 3;

// Index of a file's extension (upper-cased, with its dot) in the table of files the program
// opens: ".ZGR" 0, ".RBS" 1, ".MID" 2, ".TST" 3, ".TSC" 4, ".KWM" 5, ".ZIP" 6, ".KWP" 7;
// -1 when it is not there.
int32_t OpenableFileIndex(const std::string& fileName);
constexpr int32_t kOpenIndexMIDI = 2, kOpenIndexStateFirst = 3, kOpenIndexStateLast = 4;
constexpr int32_t kOpenIndexMobile = 5, kOpenIndexZip = 6, kOpenIndexProject = 7;

class TQuickControlBar;
class TQuickToolBar;
class TVectorSlider;
struct TParams_VectorSlider;
class TVectorMultiDigiWheel;
class TVectorDigiWheel;
class TQuickFont;
struct TRectD;
class TQuickBtn;
class TQuickPopupMenu;
class TChannelMenus;
class TPluginMenus;
class TQuickLabel;
class TMIDIInputLED;
class TMIDISyncLED;
class TMenuItem;
class TWPControl;
class THQWAVScope;
class TVelMap;
class TQuickSplitter;
class TSampleListForm;
class TQuickRegIniFile;
class TDragDockObject;
class TNewMenu;
class TSysBtn;
class TQuickGauge;
class TQuickPaintBox;
class TDIB;

// The main window's caption while no project is named.
extern const char* const kProgramTitle;

// The glyphs of the cursor font that become the program's cursors 5 to 26 (0: none).
extern const char CursorGlyphs[22];
constexpr int32_t kFirstGlyphCursor = 5;

class TTarlomixMainForm : public TVectorForm {
 public:
  explicit TTarlomixMainForm(TComponent* owner);
  ~TTarlomixMainForm() override;

  // Shows or hides the window; the host is told of each change.
  void SetVisible(bool visible) override;
  // Restoring ends a maximize over the whole monitor; the maximize button shows the state.
  void SetMaximized(bool on) override;
  void Dispatch(TMessage& message) override;

  // The creation handler (OnCreate): tool bars, menus, locks and queue, cursors, engine,
  // scope and hint label, sizes.
  void FormCreate(TObject* sender);
  // The GUI thread's progress receiver: the thread's progress caption alone (total below 1) or
  // with the progress of position in total.
  void ProgressCallBack(int32_t position, int32_t total);
  // Shows, hides and places the tool bars in the docks as the arrangement preset kind (0..3)
  // has them; -1 places them again as they are shown.
  void ArrangeToolBars(int32_t kind);
  // The tool bar items of ViewTBMenu: each toggles its tool bar.
  void ViewToolBarMenuClick(TObject* sender);
  // ---- Tool bar commands (TarlomixMainFormToolbars.cpp): "Hint bar", "Lock" (Shift+F11)
  // and "Hide" (Ctrl+F11) under the tool bars; the menu opens on a right release over a
  // dock; a press on the work panel while the bars are hidden brings them back.
  TMenuItem *ViewHintBarMenu = nullptr, *TBLockMenu = nullptr, *TBHideMenu = nullptr;
  void MakeToolBarCommands();
  void ViewTBMenuPopup(TObject* sender);
  void ViewHintBarMenuClick(TObject* sender);
  void TBLockMenuClick(TObject* sender);
  void TBHideMenuClick(TObject* sender);
  // The grip width every tool bar gets: -1 locked, else the snap panel's height / 5.
  void ApplyToolBarLock(bool locked);
  void DockSiteMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void WorkPanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void WorkPanelResize(TObject* sender);
  // Shift+F11 and Ctrl+F11; true when taken.
  bool ToolBarKey(uint16_t key, TShiftState shift);
  // ---- The MIDI lights left of the info box (TarlomixMainFormMeters.cpp): the input light
  // follows the MIDI input's state, the sync light the output's sync beat at every tick.
  TMIDIInputLED* MIDIInputLED = nullptr;
  TMIDISyncLED* MIDISyncLED = nullptr;
  void MakeMIDILights();
  void ShowMIDISyncBeat();
  // The CPU panel's menu: the meters' refresh speed ("Slow", "Medium", "Fast") and the
  // memory display; hiding the panel stops the meters, showing it restarts them.
  TQuickPopupMenu* CPUMeterMenu = nullptr;
  // Its information lines, filled as it opens: the engine's worker threads (hidden without
  // any) and the glyph cache's fonts.
  TMenuItem *CPUThreadsMenu = nullptr, *CPUFontsMenu = nullptr;
  void MakeCPUMeterMenu();
  void CPUMeterMenuPopup(TObject* sender);
  void CPUMeterSpeedMenuClick(TObject* sender);
  void MemoryModeMenuClick(TObject* sender);
  void CPUToolBarVisibleChanged(TObject* sender);
  // The CPU panel's meters: the load gauge, its history chart (a ring of one load per chart
  // column plus 2, at least 16), the memory gauge and the playing voices.
  TQuickGauge *CPUGauge = nullptr, *MemGauge = nullptr;
  TQuickPaintBox* CPUChartBox = nullptr;
  TQuickLabel* PolyDigiLabel = nullptr;
  std::vector<float> CPUHistory;
  int32_t CPUHistoryIndex = 0;
  void MakeCPUPanel();
  void CPUChartBoxPaint(TObject* sender);
  // One meter period's figures shown: the load, the history, the voices and the memory.
  void ShowMeters();
  // "Tempo tapper" (Ctrl+F5): opens or closes the tempo tapper's window.
  void ViewTapTempoMenuClick();
  // ---- The editor windows (TarlomixMainFormEditors.cpp)
  // "P&iano roll" (F7): the selected channel's piano roll brought forward when it shows, else
  // opened or closed; without one the first channel whose piano roll opens is selected. The
  // channel menu's item (ChannelMenuPRItem, set by the channel menus) toggles always.
  void ViewPRMenuClick(TObject* sender);
  TObject* ChannelMenuPRItem = nullptr;
  // The channel button's, the channel rack's, the layer's and the stretch-length menus
  // (ChannelMenus.cpp); owned by the form.
  TChannelMenus* ChannelMenus = nullptr;
  // A plugin holder's menu with its sample and articulator sub-menus (PluginMenu.cpp).
  TPluginMenus* PluginMenus = nullptr;
  // "&Playlist" (F5): the playlist shown, or hidden when it is in front.
  void ViewPlaylistMenuClick(TObject* sender);
  // F7 and F5 (without modifiers) among the main window's keys; true when taken.
  bool EditorViewKey(uint16_t key, TShiftState shift, bool repeat);
  // The parameter menu's "-Automation" items: the event editor for the control's parameter,
  // in a new window, or in the piano roll's event lane; MenuTargetID names the parameter
  // (0x7FFFFFFF: none).
  TMenuItem *Param_EditMenu = nullptr, *Param_EditNewMenu = nullptr, *Param_EditPRMenu = nullptr;
  int32_t MenuTargetID = 0x7FFFFFFF;
  void MakeAutomationMenuItems();
  void UpdateAutomationMenuItems();
  void Param_EditMenuClick(TObject* sender);
  // ---- The parameter menus and multilink (ParamMenus.cpp). WheelMenu's items 0..19 stand in
  // front of the tempo wheel's own; MenuTargetLocalID is the parameter as the control's window
  // knows it, MenuTargetID the song-wide one.
  TMenuItem *ResetMenu = nullptr, *TimeSetMenu = nullptr, *ArpTimeSetMenu = nullptr, *LoadOscShapeMenu = nullptr,
            *SoloMenu = nullptr, *Param_InitMenu = nullptr, *Param_CreateAutoClipMenu = nullptr,
            *Param_LinkMenu = nullptr, *Param_GenLinkMenu = nullptr, *Param_CopyMenu = nullptr,
            *Param_PasteMenu = nullptr, *Param_TypeInMenu = nullptr, *Param_TweakMenu = nullptr;
  int32_t MenuTargetLocalID = 0x7FFFFFFF;
  void MakeParamMenus();
  // Resolves the menu target from the control the menu opened on (null: none) and sets the
  // items' visibility, checks, enabling and the paste caption.
  void UpdateParamMenuItems(TObject* control);
  // Non-automatable selectors' menu: the control's own value entries.
  TQuickPopupMenu* NAWheelMenu = nullptr;
  // The last-tweaked submenus (tag 0 the last, 1 the one before), kept in LastTweakedMenu
  // until a menu bar takes them, and the multilink button's menu.
  TQuickPopupMenu *LastTweakedMenu = nullptr, *MLWheelMenu = nullptr;
  TMenuItem *LastTweaked1Menu = nullptr, *LastTweaked2Menu = nullptr, *MLCaptionMenu = nullptr,
            *MLParam_CancelMenu = nullptr;
  // Refreshes a last-tweaked group (heading, 15 items, separator, link item) that starts at
  // first under parent for the ID.
  void FillLastTweakedGroup(TMenuItem* parent, int32_t first, int32_t id);
  // The snap panel's multilink and quick-tweak buttons, and the big quick-tweak button on
  // shortcut panel 3.
  TQuickBtn *MultiLinkBtn = nullptr, *ParamCtrlBtn = nullptr, *ParamCtrlBigBtn = nullptr;
  void MultiLinkBtnClick(TObject* sender);
  // Ctrl+J among the main window's keys; true when taken.
  bool ParamMenuKey(uint16_t key, TShiftState shift, bool repeat);
  // The multilink commands by name, for the menu and the button's release.
  void RunMultilinkCommand(const std::string& name);
  // The multilink list emptied, the button released and the hint bar cleared.
  void ResetMultilink();
  // The parts and handlers behind them.
  void MakeLastTweakedGroup(TMenuItem* parent, int32_t linkID);
  void ShowParamItemStates(int32_t fullID, int32_t localID);
  void ParamMenuClick(TObject* sender);
  void TimeSetMenuClick(TObject* sender);
  void ArpTimeSetMenuClick(TObject* sender);
  void NAWheelMenuPopup(TObject* sender);
  void LastTweakedMenuClick(TObject* sender);
  void LastTweakedLinkMenuClick(TObject* sender);
  void MLWheelMenuPopup(TObject* sender);
  void MLParamMenuClick(TObject* sender);
  void MakeParamButtons();
  void ParamCtrlBtnMouseEnter(TObject* sender);
  void ParamCtrlBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // The application's hint event: the hint of the control under the pointer.
  void ShowApplicationHint(TObject* sender);
  // The work panel's drag origin (x); 0x7FFFFFFF while no drag started on it.
  int32_t WorkPanelDragX = 0x7FFFFFFF;
  // ---- The window's own frame (TarlomixMainFormFrame.cpp): the window buttons at the control
  // tool bar's right end, the caption label that moves the window, the frame painted around
  // the work panel, and panning the work panel's windows with the middle button.
  TSysBtn *MinBtn = nullptr, *MaxBtn = nullptr, *CloseBtn = nullptr;
  void MakeWindowButtons();
  // Every tool bar's painting: its colour and the grip at its left edge.
  void ToolBarPaint(TObject* sender);
  void ToolBarDragChanged(TObject* sender);
  // The buttons' width taken at the control tool bar's right end.
  int32_t WindowButtonsWidth() const;
  int32_t WindowButtonSide() const;
  void PlaceWindowButtons();
  void UpdateMaxButton();
  void FormResize(TObject* sender);
  void FormPaint(TDIB& dib);
  void CaptionBoxMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void WindowBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // Maximized over the whole monitor the window stands on, the taskbar included.
  void MaximizeOverMonitor();
  // The windows of the work panel (editors, channel and plugin windows).
  std::vector<TControl*> WorkPanelWindows() const;
  // The shift (dx, dy) limited so that the plugin windows stay reachable: their union's right
  // edge at or right of W - 1600 and its left edge at or left of 1600, likewise vertically.
  TPoint LimitWorkPanelShift(int32_t dx, int32_t dy) const;
  // Shifts the work panel's channel and plugin windows by the limited shift (editors stay
  // where they are); nothing moves while a plugin window is maximized.
  void ShiftWorkPanelWindows(int32_t dx, int32_t dy);
  // Brings a plugin window of the work panel back when it passed the panel's edges.
  void KeepWindowInWorkPanel(TControl* window);
  bool Panning() const { return fPanning; }
  // Ends a pan under way (at the release, or when another window took the mouse).
  void EndWorkPanelPan();
  void WorkPanelMouseMove(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void WorkPanelMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);

  TQuickControlBar *TopDockSite = nullptr, *BottomDockSite = nullptr;
  TWPControl* WorkPanel = nullptr;
  // ---- The browser (TarlomixMainFormBrowser.cpp): its dock sites at the work area's sides,
  // empty and hidden until the browser docks there, and the splitter beside the used one.
  TWPControl *SBLeftDockSite = nullptr, *SBRightDockSite = nullptr;
  TQuickSplitter* WorkSplitter = nullptr;
  TSampleListForm* SampleListForm = nullptr;
  // The docked browser's site width while auto-hide has narrowed it.
  int32_t fBrowserSiteWidth = 0;
  void MakeBrowserDockSites();
  // View "&Browser" (Alt+F8): shows the browser docked left, or hides it; the first showing
  // builds its tree.
  void ViewSampleBrowserMenuClick(TObject* sender);
  // The browser made once, hidden, with the main window's hooks; the first made docks left.
  void MakeBrowser();
  // The arrangement's browser: docked into the left site and shown, the site as wide as the
  // top dock's width gives, its tree built.
  // build false: the tree waits for BuildShownBrowser (a start reads it only when the browser
  // stays shown after the layout's load).
  void ArrangeBrowser(bool build = true);
  void BuildShownBrowser();
  // The browser's side folded away (the docked browser hidden with its site and splitter).
  void CollapseBrowserSide();
  // WorkSplitter's two kept proportions of the browser's width (the current and the spare one,
  // stored with the layout); the reset makes both the proportion it has now.
  double SplitterAspect = 0, SplitterSpareAspect = 0;
  void ResetBrowserSplitter();
  // WorkSplitter's right click: the current proportion becomes the spare one and the docked
  // browser takes the spare one's width (within its widths; none folds its side away).
  void SwapBrowserSplitter();
  // The browser's place as the user left it (its site or floating window, width and height,
  // shown or not) in the placement section under prefix; loading puts it back and is false when
  // nothing is stored (the browser stays as the arrangement left it).
  void SaveBrowserPlacement(TQuickRegIniFile* store, const std::string& prefix);
  bool LoadBrowserPlacement(TQuickRegIniFile* store, const std::string& prefix);
  // Shows the browser when hidden, gives its tree the focus and runs its smart find.
  void BrowserSmartFindMenuClick(TObject* sender);
  bool BrowserShown() const;
  // A browser dragged near the work area's left or right edge docks in that side's site.
  void BrowserGetSiteInfo(TObject* sender, TControl* client, TRect& influence, TPoint mouse, bool& canDock);
  void BrowserDockDrop(TObject* sender, TDragDockObject* source, int32_t x, int32_t y);
  // After the browser docked into a site (null: it floats): the sites and the splitter follow.
  void BrowserDocked(TWinControl* site);
  // Alt+F8 among the main window's keys; true when taken.
  bool BrowserViewKey(uint16_t key, TShiftState shift, bool repeat);
  // Opens the browser's current-project branch at a category (the row kinds -108 history,
  // -107 patterns, -105 effects, -104 generators, -103 remote control) or, for -1, shows the
  // current pattern's row in a branch that is open.
  void ShowInProjectBrowser(int32_t code);
  // The View menu's browser-branch items: ShowInProjectBrowser of the item's tag.
  void EEPatPBMenuClick(TObject* sender);
  // The eleven tool bars by their tag (0: ControlToolBar, which has none).
  TQuickToolBar* ToolBars[11] = {};
  TQuickToolBar *ControlToolBar = nullptr, *TransportToolBar = nullptr, *RecordToolBar = nullptr,
                *PatternToolBar = nullptr, *MonitorToolBar = nullptr, *CPUToolBar = nullptr, *TimeToolBar = nullptr,
                *OnlineToolBar = nullptr, *ShortcutToolBar = nullptr, *ShortcutToolBar2 = nullptr,
                *ShortcutToolBar3 = nullptr;
  TQuickPopupMenu *ViewTBMenu = nullptr, *ShortcutListMenu = nullptr, *ScopeMenu = nullptr;
  TWPControl* InfoBox = nullptr;
  TInfoLabel* InfoLabel = nullptr;
  THQWAVScope* MixScope = nullptr;
  // The transport panel's buttons: the pattern/song switch (down in pattern mode), play,
  // stop and record.
  TQuickBtn *PatBtn = nullptr, *StartBtn = nullptr, *StopBtn = nullptr, *RecBtn = nullptr;
  // Play (down) or pause (up); stop (then the record button is released when recording
  // starts playback); arm or disarm recording (which may start playback); the question after
  // arming with the mouse; pattern (down) or song mode.
  void StartBtnClick(TObject* sender);
  void StopBtnClick(TObject* sender);
  void RecBtnClick(TObject* sender);
  void RecBtnMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PatBtnClick(TObject* sender);
  // The recording options beside them: loop recording, blend recording, precount, wait for
  // input, metronome and step editing. Each toggles its option of the transport and shows it.
  TQuickBtn *LoopRecordBtn = nullptr, *BlendRecordBtn = nullptr, *PrecountBtn = nullptr,
            *StartOnInputBtn = nullptr, *MetronomeBtn = nullptr, *StepEditBtn = nullptr;
  void TransportOptionBtnClick(TObject* sender);
  // The song position slider: its range and ruler follow the play length; releasing it jumps.
  TVectorSlider* SongPosSlider = nullptr;
  void UpdateSongPosSlider();
  void SongPosSliderRelease(TObject* sender);
  // -- The slider shows the song: the position text while dragged, the play range's colours
  // and painted part, the seek marker, and the song position unless the user holds it (at
  // the tick while playing, moved smoothly to it otherwise).
  void SongPosSliderChange(TObject* sender);
  void SongPosSliderAdjustParams(TObject* sender, TParams_VectorSlider& params);
  void ShowSongPosSliderColours(uint32_t colour, bool dimOutside);
  void ShowSongPosSliderMarker();
  void ShowSongPosOnSlider();
  bool SongPosSliderHeld() const;
  // The slider's position as text in the hint bar (with the marker there in song mode).
  void ShowSongPositionHint();
  // The hint bar: text (and a blank when there is one) then position as a percentage of total;
  // text, a blank and a length in 48ths of a step as steps ":" ticks.
  void ShowPercentHint(const std::string& text, double position, double total);
  void ShowTimeHint(const std::string& text, int32_t stepOffset);
  // An option button by its tag: the transport hooks' mode button number (0 metronome, 1 wait
  // for input, 2 blend, 3 loop recording, 4 step editing) or kPrecountBtnTag; null when there is none.
  static constexpr int32_t kPrecountBtnTag = 100;
  TQuickBtn* TransportOptionButton(int32_t tag) const;
  bool TransportOptionOn(int32_t tag) const;
  // Every option button down as its option stands.
  void ShowTransportOptions();
  std::vector<TQuickBtn*> OptionButtons;
  // ---- The transport buttons' right-click menus (TarlomixMainFormTransportMenus.cpp): the
  // record button's filter and "Recording starts playback", the metronome sound, the precount
  // length, "Only when recording" of the wait-for-input button, "Remember seek time" of stop.
  // Each menu checks its items from the transport's values as it opens.
  TQuickPopupMenu *RecMenu = nullptr, *MetronomePopup = nullptr, *PrecountPopup = nullptr,
                  *WaitInputPopup = nullptr, *StopMenu = nullptr;
  TMenuItem *Recfilter1Menu = nullptr, *Recfilter2Menu = nullptr, *Recfilter3Menu = nullptr,
            *Recfilter4Menu = nullptr, *RecMustPlayMenu = nullptr;
  TMenuItem *Met1Menu = nullptr, *Met2Menu = nullptr, *Met3Menu = nullptr, *Beep1 = nullptr;
  TMenuItem *MenuItem1 = nullptr, *MenuItem3 = nullptr, *OnlyRecMenu = nullptr, *RemSeekTimeMenu = nullptr;
  void MakeTransportMenus();
  void RecMenuPopup(TObject* sender);
  void RecFilterMenuClick(TObject* sender);
  void RecMustPlayMenuClick(TObject* sender);
  void MetronomePopupPopup(TObject* sender);
  void MetronomeSoundMenuClick(TObject* sender);
  void PrecountPopupPopup(TObject* sender);
  void PrecountLengthMenuClick(TObject* sender);
  void WaitInputPopupPopup(TObject* sender);
  void OnlyRecMenuClick(TObject* sender);
  void StopMenuPopup(TObject* sender);
  void RemSeekTimeMenuClick(TObject* sender);
  // The record button's hint names the recording filter's bits.
  void UpdateRecordButtonHint();
  // The buttons of the three shortcut panels, sorted by their tags.
  std::vector<TControl*> ShortcutButtons;

  // The tempo wheel on the transport panel, after the pattern/song switch: the song tempo in
  // 1/1000 BPM, dragged or turned in steps of the digit under the pointer. Its menu opens
  // the tempo tapper, sets a preset tempo or halves the playing speed.
  TVectorMultiDigiWheel* TempoSelect = nullptr;
  TQuickPopupMenu* WheelMenu = nullptr;
  TMenuItem *TapTempoMenu = nullptr, *TwiceSlowerMenu = nullptr;
  void MakeTempoWheel();
  // The widths of "000" in the wheel's font and of ".000" in the font of 70 % its size.
  void UpdateTimeDisplayMetrics();
  double TempoDigitsWidth = 0, TempoFractionWidth = 0;
  // The scale change of the window resizes the wheel: the digit zones follow its font.
  void TempoSelectResize(TObject* sender) { UpdateTimeDisplayMetrics(); }
  // The wheel shows the song's tempo (without a change notice).
  void ShowTempoSelector();
  void TimeSelectGetIncrement(TObject* sender, int32_t x, int32_t& increment, int32_t& speed);
  void TempoSelectPaint(TObject* sender, const TRectD& r);
  void TempoSelectGetText(TObject* sender, int32_t value, std::string& text);
  // A wheel's value goes to the event-ID dispatch under the wheel's tag, as a user's change.
  void TSDFeedWheelChange(TObject* sender);
  void TempoSelectRelease(TObject* sender);
  void WheelMenuPopup(TObject* sender);
  void TapTempoMenuClick(TObject* sender);
  void TempoPresetMenuClick(TObject* sender);
  void TwiceSlowerMenuClick(TObject* sender);
  std::shared_ptr<TQuickFont> TempoFractionFont;  // the wheel's font at 70 %

  // ---- The pattern panel (TarlomixMainFormPatterns.cpp): the pattern selector wheel, the
  // "+" button that finds an empty pattern and the button dropping down the Patterns menu
  // (also the selector's context menu) with the pattern commands.
  TVectorDigiWheel* PatSelect = nullptr;
  TQuickBtn *PatNextEmptyBtn = nullptr, *PatMenuBtn = nullptr;
  TQuickPopupMenu* PatMenu = nullptr;
  TMenuItem *PSFirstPatMenu = nullptr, *PSNextPatMenu = nullptr, *PSNextPatNNMenu = nullptr,
            *PSNamePatMenu = nullptr, *PSPatPBMenu = nullptr, *PSPatInsMenu = nullptr, *PSPatCloneMenu = nullptr,
            *PSPatDelMenu = nullptr, *PSPatUpMenu = nullptr, *PSPatDownMenu = nullptr,
            *PSPatChanSplitMenu = nullptr, *PSColorSelMenu = nullptr, *PSPatFlattenMenu = nullptr,
            *PSPatMergeMenu = nullptr;
  void MakePatternPanel();
  // The current pattern becomes the selector's value (recorded events merged first).
  void PatSelectChange(TObject* sender);
  void PatSelectGetText(TObject* sender, int32_t value, std::string& text);
  void PatSelectMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PatSelectDblClick(TObject* sender);
  // A left-button release on the selector, and the end of its tweak, make the current
  // pattern the one the playlist paints.
  void PatSelectMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PatSelectRelease(TObject* sender);
  void ShowPatternInEventPanel(int32_t pattern);
  void PatternToolBarResize(TObject* sender);
  void UpdatePatSelectHint();
  // The selector shows the current pattern without its change notice.
  void ShowPatSelect();
  // Selects a pattern through the selector (its change notice runs).
  void SelectPatternBySelector(int32_t pattern);
  void PatNextEmptyBtnClick(TObject* sender);
  void PatSelMenuPopup(TObject* sender);
  void PatListMenuClick(TObject* sender);
  void NextPatMenuClick(TObject* sender);
  void NamePatMenuClick(TObject* sender);
  void EEPatInsMenuClick(TObject* sender);
  void EEPatCloneMenuClick(TObject* sender);
  void EEPatDelMenuClick(TObject* sender);
  void EEPatUpMenuClick(TObject* sender);
  void EEPatChanSplitMenuClick(TObject* sender);
  // The pattern range flattened (the sender's tag 0) or merged (tag 1) with its instances.
  void EEPatFlattenMenuClick(TObject* sender);
  void EEPatColorSelectedMenuClick(TObject* sender);
  void EEPatColorSelectedRMenuClick(TObject* sender);
  // The Patterns menu's shortcut keys among the main window's keys; true when taken.
  bool PatternMenuKey(uint16_t key, TShiftState shift, bool repeat);

  // ---- The main menu (MainMenu.cpp): its pages "&File" .. "&?", shown by the menu bar on
  // the control tool bar (NewMainMenu) and as the window's right-click menu. Each page's items
  // are refreshed as the menu opens.
  TQuickPopupMenu* MainMenu = nullptr;
  TNewMenu* NewMainMenu = nullptr;
  TMenuItem *EditMenu = nullptr, *AddMenu = nullptr, *PatternsMenu = nullptr, *ViewMenu = nullptr,
            *OptionsMenu = nullptr, *ToolsMenu = nullptr, *HelpMenu = nullptr, *ExportMenu = nullptr;
  TMenuItem *UndoMenu = nullptr, *UndoBackMenu = nullptr, *EditClipSepMenu = nullptr, *CutMenu = nullptr,
            *CopyMenu = nullptr, *PasteMenu = nullptr;
  TMenuItem *CloseAllMenu = nullptr, *CloseAllXMenu = nullptr, *EnableMIDIMenu = nullptr;
  // View's "Arrange windows": the presets of ArrangeWindows and storing the layout.
  TMenuItem* ArrangeMenu = nullptr;
  void ArrangeMenuClick(TObject* sender);
  // "Enable MIDI output": the MIDI outputs follow the item's check.
  void EnableMIDIMenuClick(TObject* sender);
  TMenuItem *DumpScoreLogMenu = nullptr, *PanicMenu = nullptr, *TessalyMenu = nullptr, *SmartDisableMenu = nullptr,
            *SelectUnusedMenu = nullptr, *HelpContentsMenu = nullptr, *ProdInfoMenu = nullptr, *AboutMenu = nullptr;
  // The view items by window kind (0 playlist, 1 piano roll, 2 channel rack, 3 mixer, 4 browser,
  // 5 project picker, 6 plugin picker, 7 tempo tapper).
  TMenuItem* ViewMenus[8] = {};
  void MakeMainMenu();
  void MakeMainMenuBar();
  // Runs at creation and whenever the control tool bar's width changes (docking, undocking,
  // a scale change): at the bar's least width the menu bar leaves out the Add page; its last
  // page reads "HELP" there or when the menu bar is wider than 375 scaled units, else "?".
  void LayoutControlToolBar();
  void ControlToolBarResize(TObject* sender);
  void ShowMenuBarPages(bool least);
  bool LayingOutControlBar = false;
  // Pixels per unit of the control bar's own sizes: 1 until the form is scaled.
  double ControlBarScale = 1.0;
  // The Options page's items; its settings entries are added here by the settings dialog.
  void FillOptionsMenu();
  // The "-Switches" items, by tag: 0 typing keyboard, 1 metronome, 2 precount, 3 start on
  // input, 4 loop record, 5 blend, 6 step edit, 7 auto scrolling, 8 groups, 9 multilink. Each
  // works its button with the button's handler and is checked by the button as the menu opens.
  static constexpr int32_t kSwitchCount = 10;
  TMenuItem* SwitchMenus[kSwitchCount] = {};
  TQuickBtn* SwitchButton(int32_t tag) const;
  void SwitchMenuClick(TObject* sender);
  void UpdateOptionsMenu();
  // Shortcuts typed in the main window go to its menu first; typed in another of the
  // program's windows, what that window's menus and keys left goes to the main menu (the
  // application's OnShortCut). An editor's own menu takes first a key both have.
  bool IsShortCut(uint16_t key, TShiftState shift) override;
  void FormShortCut(uint16_t key, TShiftState shift, bool& handled);
  // A key another window of the program left: the main window's keys work from every window.
  void ProgramKey(TWinControl* from, TMessage& m, bool& handled);
  // The application's idle event: the one-pixel repaint "Force refreshes" arms through the tick.
  void AppIdle(TObject* sender, bool& done);
  // Armed by the tick (1) while the forced refreshes are on; the idle event clears it.
  int32_t IdleRedrawCounter = 0;
  // The idle handler that was installed before the main window's; it is called first.
  TIdleEvent PrevIdle;
  // "Force refreshes" is on and the animation keeps pace with a compositor.
  bool ForceRefreshes = false;
  // The main window's key handling of one press or release; true when it took the key.
  bool MainKeyDown(uint16_t key, intptr_t keyData);
  bool MainKeyUp(uint16_t key, intptr_t keyData);
  // The pages' states as the menu opens: undo names, clipboard items, view checks.
  void MainMenuPopup(TObject* sender);
  void UpdateEditMenu();
  void UpdateViewMenu();
  void MainMenuClick(TObject* sender);
  // An item of the Patterns page: the pattern menu's item it copies.
  void PatternsPageClick(TObject* sender);
  void ViewMenuClick(TObject* sender);
  void ExportMenuClick(TObject* sender);
  void UndoMenuClick();
  void UndoBackMenuClick();
  // Closes the editor windows (all, or all but the focused one).
  void CloseAllWindows(bool unfocusedOnly);
  void DumpScoreLogMenuClick();
  void TessalyMenuClick();
  void SmartDisableMenuClick();
  void SelectUnusedChannels();
  // The Help page's internet links: one item per link file in the program's
  // "System/Internet/About/" folder (start-up, again to rebuild), "&About..." kept last; an
  // item opens its file's web address (http or https only).
  TMenuItem* HelpLinksSepMenu = nullptr;
  std::vector<std::string> HelpLinkFiles;
  void FillHelpLinksMenu();
  void AboutURLMenuClick(TObject* sender);
  // The system menu (right press on the close button, or the desktop's window-menu request):
  // the program's name and version, stop, the window's sizes and exit.
  TQuickPopupMenu* SysMenu = nullptr;
  void MakeSysMenu();
  void SysMenuPopup(TObject* sender);
  void SysMenuClick(TObject* sender);
  // A main menu shortcut typed in the main window; true when an item took it.
  bool MainMenuKey(uint16_t key, TShiftState shift, bool repeat);
  // Opens the main menu at the bar's first page (the top tool bar shown first).
  void OpenMainMenu();

  // ---- The main window's keys (MainWindowKeys.cpp), after the menus' shortcuts and the
  // typing keyboard: transport, patterns on the number pad, the main menu (F3), media keys,
  // and with the program's own transport the mode, tempo nudge, bar and marker jumps.
  bool TransportKey(uint16_t key, TShiftState shift, bool repeat);
  bool FormKeyUp(uint16_t key, TShiftState shift);
  // WM_APPCOMMAND of multimedia keyboards and remote controls; false: the default handler's.
  bool WMAppCommand(uint32_t command);
  // A tile dragged out of the picker (its message's LParam, owned here): runs the file drag.
  void WMStartPickerDrag(TMessage& m);
  // Space or Pause: play, or stop (Shift: forgetting the seek marker), or pause.
  void PlayKey(bool pauseOnly, TShiftState shift);

  void AppActivate();
  // Asks whether to save a modified project: 6 saved, 7 not saved (or nothing to save),
  // 2 cancel (also when the save was cancelled or failed). "No" leaves the modified mark: it
  // goes only when a new song replaced the old one, so a load that fails keeps it.
  int32_t AskSaveChanges();
  // A "No" to the save question holds while one of these lives: the command that asked is
  // not asked again by the opens and imports it runs. The last one to go forgets it.
  class TSaveQuestionScope {
   public:
    explicit TSaveQuestionScope(TTarlomixMainForm& form) : Form(form) { ++Form.SaveQuestionScopes; }
    ~TSaveQuestionScope() {
      if (--Form.SaveQuestionScopes == 0) Form.SaveDeclined = false;
    }
    TSaveQuestionScope(const TSaveQuestionScope&) = delete;
    TSaveQuestionScope& operator=(const TSaveQuestionScope&) = delete;

   private:
    TTarlomixMainForm& Form;
  };
  int32_t SaveQuestionScopes = 0;
  bool SaveDeclined = false;
  // The save question where opening the file replaces or changes the song (every type of the
  // open table but the state and score files), then OpenFile: what a drop on the main window,
  // a recent project and the browser's project rows do.
  bool AskThenOpenFile(const std::string& fileName);
  // Opens any file of the table by its extension; the one way in for the Open dialog, the
  // recent list, the command line, hand-offs, drops, templates and the revert command. True
  // when the file was opened or imported. A project that cannot be read leaves the song, the
  // names and the modified state as they were, unless the song was already cleared: then it
  // is untitled and modified.
  bool OpenFile(const std::string& fileName);
  // ---- Files dropped from other programs (MainFormDrops.cpp): the program's one drop target,
  // and the main window's own share of a drop (the first file opened as the Open command would).
  std::unique_ptr<class TMainDropTarget> DropTarget;
  bool DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) override;
  // The sound-file dialog (with its preview of the selected file); true when confirmed, the
  // chosen names in SoundFileNames. Channels browsing for a sample and plugins ask it.
  bool BrowseSoundFiles(const std::string& initialFile);
  class TFavOpenDialog* OpenWAVDialog = nullptr;  // made on first use
  std::vector<std::string> SoundFileNames;
  std::string LastPreviewedName;
  // Set by a caller whose files may not be state files: the dialog offers sounds only.
  uint8_t NoStateFilesInDialog = 0;
  void OpenWAVDialogSelectionChange(TObject* sender);
  // Loads the files into consecutive channels from index on (new channels past the last).
  void LoadFilesIntoChannels(const std::vector<std::string>& files, int32_t index, int32_t flags);
  // A channel state, score or sample file into a new channel, the only one selected.
  bool OpenIntoNewChannel(const std::string& fileName, bool score);
  // Runs one project load: read is the project reader on a file or a stream, answering its
  // result code. Around it: the wait cursor, the loading mark, the output paused under the
  // mixer lock, and the host told once that the channel list changed. True when it loaded.
  bool LoadProject(const std::function<int32_t()>& read);
  // Opens the render dialog for the file; false when it was cancelled.
  bool RenderToFile(const std::string& fileName, int32_t option);

  // A new project from the template (or "Data/System/Empty.kwp"): 2 when cancelled or none was
  // found, else the save question's answer.
  int32_t NewProject(const std::string& templateFile);
  void NewMenuClick() { NewProject(CurrentTemplate); }
  // The Open command: asks to save, then the open dialog (filter 6 with a sender, else the
  // index set before).
  void OpenMenuClick(bool withSender = true);
  // Save (newVersion: "Save new version"); Save as; the export items by their tag (2 zipped
  // project, 3 WAV, 4 MP3, 5 Ogg, 6 MIDI; read modulo 100).
  void SaveMenuClick(bool newVersion = false);
  void SaveAsMenuClick();
  void SaveAsZIPMenuClick(int32_t tag);
  void SaveAsWithFilter(int32_t filterIndex);
  // Saves by extension: ".kwp" plain, anything else a zipped project with its data files.
  bool SaveProjectOrArchive(const std::string& fileName);
  // Writes the project; false when refused (backup folder) or when the write failed.
  bool SaveProjectTo(const std::string& fileName);
  // Writes the project and its data files into an archive; the project file written into
  // the zip folder comes back in projectPath. False when nothing was archived.
  bool SaveZippedProject(const std::string& archive, bool withDataFiles, std::string& projectPath);
  // Every data file the project uses, once per file name.
  void CollectProjectFiles(std::vector<std::string>& files);
  void SetProjectFileName(const std::string& projectPath, const std::string& displayName);
  void SetUntitledProjectName();
  void UpdateCaption();
  // Opens the newest backup project under the untitled name.
  void RevAutoSaveMenuClick();
  // File > Export > "Project &data files...": copies the project's data files into a chosen folder.
  void CollectMenuClick();
  // File > Export > "Project &bones...": the project's presets and scores into a new folder.
  void SaveBonesMenuClick();

  // The File menu: New, "New from template", Open, Save, Save as, Save new version, the
  // recent projects under their heading, Exit.
  void MakeFileMenu();
  // One item per recent project after LastFilesMenu (hidden while the list is empty).
  void RebuildRecentProjectsMenu();
  // The Templates menu: every ".kwp" below "Data/Projects/Templates/", a sub-menu per folder.
  void BuildTemplatesMenu();
  // Marks (bold) the item of CurrentTemplate and the sub-menus above it.
  void MarkCurrentTemplate();
  void TemplateMenuItemClick(TObject* sender);
  void RecentProjectMenuClick(TObject* sender);
  // New, Open, Save, Save as, Save new version and Exit, told apart by the item's name.
  void FileMenuItemClick(TObject* sender);
  // Closes the main window, which ends the program as its close button does.
  void ExitMenuClick();
  // The project's title in the control tool bar, left of the info box.
  void MakeCaptionLabel();
  TQuickLabel* CaptionLabel = nullptr;
  // The "&File" page of the main menu.
  TMenuItem* FileMenu = nullptr;
  TMenuItem *TemplatesMenu = nullptr, *LastFilesMenu = nullptr, *ExitSepMenu = nullptr;
  TMenuItem* RevAutoSaveMenu = nullptr;  // offered only while a backup of a project exists
  TMenuItem *OneClickRec1Menu = nullptr, *OneClickRec2Menu = nullptr;  // into the playlist, into the audio editor
  // A template's menu texts, from its ".nfo" beside it when there is one.
  struct TMMMenuProp {
    std::string Title, Description;
    int32_t MenuIconIndex = 0;
  };
  // The templates as paths relative to the templates folder, sorted, with their menu texts.
  std::vector<std::string> TemplateList;
  std::vector<TMMMenuProp> TemplateProps;

  // Autosave: level 0..4 (0 only reminds); the timer runs while the project is modified and
  // not autosaved. Mode 0 timer or stop, 1 before a risky operation.
  void SetAutoSaveLevel(int32_t level);
  void RearmAutoSaveTimer();
  void AutoSaveTimerTimer();
  void AutoSaveProject(int32_t mode);
  // Writes the song into a new file of the backup folder named with the tag; its path, empty
  // when it could not be written.
  std::string WriteBackupProject(const std::string& tag);
  bool AutoSaveTimerOn() const { return AutoSaveTimerRunning; }
  uint32_t AutoSaveInterval() const { return AutoSaveIntervalMs; }
  int32_t AutoSaveLevel = 0;
  bool AutoSavePending = false;

  // The project's names: ProjectFilePath (engine/FileLocator) is what Save writes;
  // ProjectDisplayName what the user opened or saved (the archive of a zipped project).
  std::string ProjectDisplayName;
  std::string CurrentTemplate;
  std::string RecentProjects[10];
  std::string Caption;         // the window's caption
  std::string LoadingText;
  bool SaveSucceeded = false;
  bool NewProjectRunning = false;
  bool CaptionUpdatesOn = true;
  int32_t OpenFilterIndex = 6;
  std::string OpenDialogFileName, SaveDialogFileName;  // the dialogs' proposed names
  uint64_t ZipProgressCount = 0;
  int32_t ZipProgressSteps = 0;  // progress hints shown, for the tests

  void ShowHintText(const std::string& text);
  // Shows text unless it is the text shown last; true when it changed. A hint with a bottom
  // line or replacement text brings up the floating hint bar for its call; so does a progress
  // hint more than 50 ms after the previous one (a long operation), not a single one.
  bool SetHintBarText(const std::string& text);
  // SetHintBarText, and when shown the hint bar is repainted at once and the queue peeked
  // once, so that a long operation on the GUI thread still shows its progress.
  void SetHintBarTextNow(const std::string& text);
  // "^." and the level position * 21 / total (a total below 1 counts as 1, at most 20).
  void ShowProgressHint(int64_t position, int64_t total, const std::string& text);
  const std::string& HintText() const { return fHintText; }
  // The floating hint bar: shown while busy operations want it, then 1 s on and a 5 s fade.
  void ChangeHintBarBusy(bool up);
  void SetHintBarBusyCount(int32_t count);
  int32_t HintBarBusyCount() const { return BusyCount; }
  // Whether the floating hint bar is shown.
  bool HintBarShown() const;
  // The part of the GUI tick that fades the floating bar; ms is the tick interval.
  void HintBarTick(int32_t ms);

  // One deferred refresh kind, on the GUI thread.
  void DoDeferredUpdate(TRefresh kind);
  // Drains the main thread's record queue: every record goes to its handler.
  void ProcessMessageQueue();
  // The refresh tick, on the GUI thread at every tick of the GUI timer: the host's MIDI
  // queued from other threads reaches its device, then the queue is drained.
  void GUITick();
  // Starts (when the program is not closing) or stops the tick.
  void EnableGUITick(bool on);
  // The tick has nothing to do: the engine rests, the song stands, no record waits, no light
  // falls, no hint fades, no MIDI port check is due, no surface wants its periodic output. It
  // then pauses, and runs only at the meters' period until something wakes it (core/GUIUpdate).
  bool GUITickIdle() const;
  void PauseGUITick();
  // The timer of the paused tick, or its wake-up.
  void RefreshTickTimer();
  // Listens for hand-offs from later starts (standalone only).
  void ListenForHandOffs();
  void ShutDown();
  // Standalone: a close of the window (termination: asked for by a signal). A close asks to
  // save a modified project and ends the program unless the user cancels. A termination
  // request while a modal window runs (the save question itself, the Save as dialog), or
  // after an earlier one, ends that window as cancelled and the program without asking.
  // Ending means the loop ends; the shutdown follows it, once.
  void RequestEnd(bool termination);
  // Set once the program's end was decided.
  bool EndRequested = false;

  bool PlayButtonDown = false;
  bool WallpaperImportShown = false;  // "/BMP" on the command line shows "Import wallpaper"

  // What the queue's records leave for the windows that show them.
  struct TActivity {
    int32_t Number;
    float Level;  // 1.0 when a voice started; the refresh tick lets it fall
    float Target = 0;  // 0.5 while voices play, else 0: where the tick lets the level fall to
  };
  std::vector<TActivity> PatternActivity;  // patterns with playing voices
  std::vector<TActivity> TrackActivity;    // playlist tracks with playing voices
  // The last note for the on-screen keyboards: channel, and key with velocity or 0xFFFF.
  int32_t KeyboardNoteChannel = -1, KeyboardNote = 0;
  std::string MultilinkNotice;   // the floating text at the multi-link button
  int32_t DebugPageRefreshes = 0;
  TGUITickState Tick;  // the refresh tick's counters and meters

 protected:
  void PaintForm(TDIB& dib) override;

 private:
  bool fPanning = false;
  TPoint fPanLast;
  // The corner glyph's font, sized with the top dock.
  std::shared_ptr<TQuickFont> fCornerFont;
  // The work panel's messages: keep the active child in view (0x559), end multilink (0x55A),
  // a song position (0x55D). False when the message is not one of them.
  bool HandleWorkPanelMessage(TMessage& m);
  // The messages of the engine's own: the tick, the host's MIDI, hand-offs, typing keys and
  // closing. False when the message is the window's.
  bool HandleEngineMessage(TMessage& m);
  void MakeToolBars();
  void MakeToolBarMenu();
  void MakeTransportButtons();
  void MakeShortcutListMenu();
  void HandleQueueRecord(int32_t type, int32_t param1, int32_t param2);
  void ShowKeyboardNote(int32_t channel, int32_t note);
  void ShowMultilinkNotice(int32_t eventID, int32_t count);
  void ApplyHostSampleRate(int32_t rate);
  void ShowZipProgress(uint64_t done, uint64_t total);
  // The folder the next archive unpacks into (a new one each time) and the one the open
  // project came from, which goes once another project replaced the song.
  std::string NewZipFolder();
  void DropOldZipFolder(const std::string& keep);

  void ShowHintBarForm();

  std::string fHintText;
  int32_t BusyCount = 0;
  uint32_t LastProgressHintTime = 0;  // ms of the previous progress hint, 0 when none
  bool AutoSaveTimerRunning = false;
  uint32_t AutoSaveIntervalMs = 600000;
  std::string OpenZipFolder;
  int32_t ZipFolderCount = 0;
  THandOffListener HandOffs;
  bool fClosing = false;               // a close is asking its questions
};

// The two velocity mapping curves (kinds 1 and 2), made by the main window's creation and
// freed with the engine's globals.
extern TVelMap* VelocityCurves[2];

// The main window while it exists.
extern TTarlomixMainForm* MainForm;
// Set while the program starts: the floating hint bar is not shown until the start finished.
extern bool HintBarSuppressed;

// Start-up and shutdown steps that belong to the main window. The stored audio device opens at
// the end (after the main window shows) unless openOutput is false: a start that renders from
// its command line opens it once the render is done (OpenStoredAudioOutput).
void StartEngine(bool openOutput = true);
// The windows of the start, the main window first (the application's main form) and the
// floating hint bar last.
void CreateMainWindows();
// The start's new project: the template, else the empty project, under the untitled name.
void StartNewProject();
// Standalone: shows the main window; on a first run (RunCounter 0) in the default arrangement,
// on a later one realigned and then laid out as the last run left it on this screen (tool bars,
// shortcut panels, the browser). Then the floating hint bar takes its place over the main window.
void ShowMainWindow();
// The arrangement of the windows of a kind: -1 realigns (the browser docked left and shown, the
// tool bars where they are), 0 to 3 the presets (0 the first run's; 2 and 3 fold the browser's
// side away). Option bit 0 saves the layout afterwards. A failure shows "Window arranging
// failed" and leaves the rest where it is.
void ArrangeWindows(int32_t kind, int32_t options);
// The editors' part of it: the playlist over the work area (maximized for kinds 2 and 3),
// every event editor 2/3 by 3/4 of the work area.
void ArrangeEditorWindows(int32_t kind);
void ShowSplash();
void PlayStartSound();
// Shuts the main window down (settings saved, devices closed, the song cleared), then frees
// the engine's globals.
void ShutDownProgram();
void FreeEngineGlobals();
// Enables or disables the audio output (closed when off) and the MIDI outputs; a playing song
// is paused around it and plays on when an output is chosen.
void SetOutputsEnabled(bool audio, bool midi);
// Standalone: runs the message loop until the program's end is decided (the shutdown
// follows, by the caller). An interrupt or termination signal asks the main window
// to close, like its close button; a second one ends the program.
void RunStandaloneLoop();
// Standalone, from the end of the start on (so before the command line runs): a thread that
// takes the interrupt and termination signals; during a render to a file it aborts the render
// (no partial file stays), then asks the main window to close. Stopped by the shutdown.
void StartSignalWatcher();
void StopSignalWatcher();
// True once such a signal arrived.
bool TerminationSignalled();
// -1 does nothing and gives false; otherwise starts or stops the transport to match.
bool ApplyHostPlayState(int32_t state);
// Any thread, without a lock or an allocation: the next host position refresh (kind
// HostPosition) shows "Resynchronizing to " and the position in the hint bar.
void RequestResyncHint(int32_t ticks);

// Set when the start sound was asked for (the audio engine plays it).
extern bool StartSoundRequested;

}  // namespace kw
