// The Settings dialog ("MIDIForm"): one window made once after the main window and kept for
// the whole run (closing hides it), eight pages behind one sheet selector. There is no OK or
// Cancel: every control applies its value at once and stores it in "General\MIDIForm".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"
#include "gui/base/QuickFont.h"
#include "ui/browser/BrowserFolders.h"
#include "ui/browser/BrowserTree.h"

namespace kw {

class TQuickCombo;
class TQuickContainer;
class TQuickStringGrid;
class TQuickPaintBox;
class TQuickControlCanvasEx;
class TQuickBtn;
struct TMIDIInputEdit;
struct TMIDIOutputEdit;
class TQuickLabel;
class TVectorDigiWheel;
class TQuickMemo;
class TQuickEdit;
class TQuickSheetSelector;
class TVectorCheckBox;
class TVectorSheet;
class TVectorSlider;
class TMenuItem;
class TSettingsAboutPage;

// The pages, in tab order: the index ShowSettingsPage takes.
enum TSettingsPage : int32_t {
  spMIDI = 0, spAudio, spGeneral, spFile, spProject, spInfo, spDebug, spAbout, spPageCount
};

// A command button of the pages: the dialogs' text button, pushed and released.
void StyleSettingsButton(TQuickBtn* btn);
// The pages' columns at 96 dpi: the persisting controls run down the first two, each
// kSettingsColumn wide (wide enough for the longest box caption beside its check), the pages'
// own controls start in the second at kSettingsColumnX and the General page's display
// settings take a third.
constexpr int32_t kSettingsColumn = 345, kSettingsColumnX = 10 + kSettingsColumn;
// The least heights of the MIDI page's output and input panels at 96 dpi.
constexpr int32_t kMIDIOutPanelHeight = 190, kMIDIInPanelHeight = 295;
// The help context of the dialog as a whole.
constexpr int32_t kSettingsHelpContext = 70;
// The stored section of the dialog's persisting controls.
constexpr const char* kSettingsSection = "General\\MIDIForm";

struct TSettingsPageInfo {
  const char* Name;     // the page's component name
  const char* Caption;  // its tab's text
  const char* Hint;     // its tab's hint; the window caption follows "Settings - "
  uint32_t Rgb;         // the tab's text and the selector's accent, as 0xRRGGBB
  char32_t Glyph;       // the caption label's glyph of the icon font
};
const TSettingsPageInfo& SettingsPageInfo(int32_t page);

// The warning shown when a resampling finer than "32-point sinc" is chosen.
extern const char* const kSincWarning;
// Sets the sampler channels' resampling, 1 "2-point linear" .. 9 "512-point sinc", under the
// mixer lock.
void SetResamplingQuality(int32_t mode);

// "Total time spent on it: 1 hour 1 minute." from a working time in hours; under a minute
// "Less than a minute was spent working on it.".
std::string WorkTimeText(double hours);
// "Buffer length 1024smp (24ms)": the length in samples and in milliseconds, rounded up.
std::string BufferLengthText(int32_t frames, int32_t rate);
// "d/m/y h:nn" of a date in days since 1899-12-30.
std::string WorkStartDateText(double days);

// The Audio page's rates, and the warning a rate other than 44100 asks to be accepted.
constexpr int32_t kSampleRates[] = {22050, 44100, 48000, 88200, 96000, 192000};
extern const char* const kSampleRateWarning;
// The label markup of the status line: emphasis, warning, end of span.
constexpr char32_t kEmphasisMark = 0xE427, kWarningMark = 0xE422, kEndMark = 0xE4FF;
// The status line of the open output, by its kind (see AudioOutput.h).
std::string OutputStatusText();

class TMIDIForm : public TKwBaseVectorForm {
 public:
  explicit TMIDIForm(TComponent* owner);
  ~TMIDIForm() override;

  TQuickLabel* SettingsLabel = nullptr;
  TQuickSheetSelector* SheetSelect = nullptr;
  std::array<TVectorSheet*, spPageCount> Pages{};
  TQuickMemo* DebugMemo = nullptr;
  TQuickLabel* WorkingTimeLabel = nullptr;
  TQuickLabel* BufLLabel = nullptr;
  // The Audio page's device, rate and buffer choices and what they show of the open output.
  TQuickCombo* AudioOutSelect = nullptr;
  TQuickCombo* SmpRateBox = nullptr;
  TVectorSlider* BufLSlider = nullptr;
  TQuickLabel* WaveStatusLabel = nullptr;
  TQuickLabel* UnderrunsLabel = nullptr;
  // The MIDI page's port rows and the controls of the selected rows.
  TQuickStringGrid* MIDIInList = nullptr;
  TQuickStringGrid* MIDIOutList = nullptr;
  TVectorCheckBox* MIDIInEnableBox = nullptr;
  TQuickCombo* MIDIInCtrlSelect = nullptr;
  TVectorDigiWheel *InPortSel = nullptr, *OutPortSel = nullptr;
  TVectorCheckBox* MasterSyncBox = nullptr;
  TQuickBtn* RescanMIDIBtn = nullptr;
  // The output rows' panel above the input rows' panel.
  TQuickContainer *MIDIOutPanel = nullptr, *MIDIInPanel = nullptr;
  // The time code sent to the outputs ("SyncType"): "MIDI clock" or one of the MTC rates.
  TQuickCombo* SyncTypeSelect = nullptr;
  // The velocity links' mapping curves.
  TQuickBtn *NoteOnVelCurveBtn = nullptr, *ReleaseVelCurveBtn = nullptr;
  // The project's time division (stored with the project, not in the block).
  TQuickCombo* PPQSelect = nullptr;
  TVectorDigiWheel *TSNumSelect = nullptr, *TSBeatSelect = nullptr;
  // The persisting controls in their stored order (the block of "General\MIDIForm").
  std::vector<TControl*> Persisting;

  int32_t ActivePage();
  // Makes the page active (running the page change) without showing the dialog.
  void SelectPage(int32_t page);
  // The page-change handler: caption, colours, the debug page's flag, the working time.
  void SheetSelectChange(TObject* sender);
  // Tabs 4 and 5 move right by half the free width, 6 and 7 by all of it.
  void SheetSelectArrange(TObject* sender);
  // Moves the pending log lines into the debug page, unless its memo has the focus.
  void RefreshDebugPage();
  // The Audio page's buffer text, from the engine's buffer length and rate.
  void UpdateBufferLabels();
  // The status line of the open output, rebuilt after each open and close.
  void UpdateFormatLabel();
  // The rate box shows the engine's rate (no row when it is not listed).
  void ShowCurrentSampleRate();
  // "Underruns " and the count since the output opened.
  void UpdateUnderrunLabel();
  // The device rows from the output list, the chosen one selected.
  void FillOutputSelect();
  // The buffer controls and the rate box as the open output's kind has them; the status line.
  void ShowOutputControls();
  // Closes the output, opens the entry chosen (from the selector itself: at the driver's own
  // buffer length) and shows what opened.
  void AudioOutSelectChange(TObject* sender);
  void SmpRateBoxChange(TObject* sender);
  void BufLSliderChange(TObject* sender);
  // The MIDI page: the rows the device lists give, redrawn from the devices; the selected
  // rows' controls; a row applied and its devices re-opened.
  void SetMIDIInputRows(const std::vector<std::string>& names);
  void SetMIDIOutputRows(const std::vector<std::string>& names, const std::vector<std::string>& technologies);
  void RefreshMIDIGrids(bool selectFirstRow);
  void SelectMIDIInputRow(TObject* sender = nullptr);
  void SelectMIDIOutputRow(TObject* sender = nullptr);
  bool EditedMIDIInput(int32_t row, TMIDIInputEdit& edit);
  bool EditedMIDIOutput(int32_t row, TMIDIOutputEdit& edit);
  void MIDIInEnableBoxClick(TObject* sender);
  void MIDIInCtrlSelectChange(TObject* sender);
  void ApplyMIDIOutputRow(TObject* sender);
  void RescanMIDIBtnClick(TObject* sender);
  // A double click on a row selects the other list's row of that name, case aside.
  void MIDIListDblClick(TObject* sender);
  // Both device grids' cells: the state mark as the green check or a red "FAIL", the type
  // and port dimmed while the device is not open.
  void MIDIListDrawCell(TObject* sender, TQuickControlCanvasEx& canvas, int32_t col, int32_t row, const TRect& rect,
                        uint32_t state);
  // The page's height beyond the panels' least heights goes half to each panel.
  void MIDIPageResize(TObject* sender);
  // Stops the song and sets the outputs' time code.
  void SyncTypeSelectChange(TObject* sender);
  // The mapping dialog on the note-on or release velocity curve.
  void VelCurveBtnClick(TObject* sender);
  int32_t SelectedMIDIInput() const { return fInRow; }
  int32_t SelectedMIDIOutput() const { return fOutRow; }
  // The project page's controls show the song's PPQ and time signature again.
  void ShowProjectValues();
  // The General page's display and input rows (stored under the shared key, not in the block).
  TQuickCombo *MainScalingBox = nullptr, *PopupScalingBox = nullptr, *ToolbarScalingBox = nullptr,
              *CursorScalingBox = nullptr, *RoundedScalingBox = nullptr;
  TVectorSlider* TruePPISlider = nullptr;
  TQuickLabel* TruePPILabel = nullptr;
  TVectorCheckBox* ThickPixelsBox = nullptr;
  TQuickCombo* FancyAnimBox = nullptr;
  TVectorSlider* SmoothFactorSlider = nullptr;
  TQuickCombo* InputDeviceTypeBox = nullptr;
  TVectorCheckBox* RegisterExtButton = nullptr;
  void RegisterExtButtonClick(TObject* sender);
  void ScalingBoxChange(TObject* sender);
  void TruePPISliderChange(TObject* sender);
  void ThickPixelsBoxClick(TObject* sender);
  void FancyAnimBoxChange(TObject* sender);
  void InputDeviceTypeBoxChange(TObject* sender);
  // "Theme": the skins found at the start; a choice closes the editors, reloads the skin,
  // realigns the windows and plays the skin's start-up sound.
  TQuickCombo* StylesBox = nullptr;
  void FillStylesBox();
  void StylesBoxChange(TObject* sender);
  // The general rows show the shared values as they are now.
  void ShowGeneralValues();
  // The File page: the external tools, their options, the browser's extra search folders.
  TQuickStringGrid* ExtToolList = nullptr;
  TVectorCheckBox *Tool_PathBox = nullptr, *Tool_WAVBox = nullptr, *Tool_StartupBox = nullptr,
                  *Tool_DefaultBox = nullptr;
  TQuickStringGrid* SearchDirList = nullptr;
  // The tool of the selected row (-1: none).
  int32_t SelectedTool() const;
  void FillToolGrid();
  void ShowToolOptions(TObject* sender = nullptr);
  void ToolBoxClick(TObject* sender);
  // A click (on its release) on a row's first column browses for the tool's program.
  void ExtToolListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void BrowseForTool(int32_t tool);
  void ExtToolListSetEditText(TObject* sender, int32_t col, int32_t row, const std::string& text);
  void SearchDirListSetEditText(TObject* sender, int32_t col, int32_t row, const std::string& text);
  // A click (on its release) on a folder row's first column picks the row's folder.
  void SearchDirListMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // The plugins' extra folder ("(none)" when there is none) and the scan of the plugin list.
  TQuickLabel* VSTPathLabel = nullptr;
  TQuickBtn *VSTPathBtn = nullptr, *VSTPathClearBtn = nullptr, *PlugScanBtn = nullptr;
  void UpdatePathLabels();
  void VSTPathBtnClick(TObject* sender);
  void VSTPathClearBtnClick(TObject* sender);
  void PlugScanBtnClick(TObject* sender);
  // The folder taken, kept for the next start, and the plugins scanned again.
  void SetPluginFolder(const std::string& folder);
  void StartPluginListScan();
  // The folder rows become the browser's roots and the file search's extra folders, and are kept.
  void ApplySearchFolders();
  bool SearchFoldersEdited = false;
  // The Info page: the project's credits and its working time.
  TQuickEdit *TitleEdit = nullptr, *AuthorEdit = nullptr, *GenreEdit = nullptr, *URLEdit = nullptr;
  TQuickMemo* InfoEdit = nullptr;
  TQuickCombo* GenresBtn = nullptr;
  TVectorCheckBox* ShowInfoBox = nullptr;
  TQuickBtn* ResetWorkTimeBtn = nullptr;
  void ShowInfoValues();
  void InfoEditChange(TObject* sender);
  void GenresBtnChange(TObject* sender);
  void ShowInfoBoxClick(TObject* sender);
  void ResetWorkTimeBtnClick(TObject* sender);
  // The Project page's pan law, clip notes and data folder.
  TQuickCombo* PanLawSelect = nullptr;
  TVectorCheckBox* TruncateClipNotesBox = nullptr;
  TQuickLabel* ProjDataPathLabel = nullptr;
  TQuickBtn *ProjDataPathBtn = nullptr, *ProjDataPathClearBtn = nullptr, *AutoProjDataPathBtn = nullptr;
  void ShowProjectExtras();
  void PanLawSelectChange(TObject* sender);
  void TruncateClipNotesBoxClick(TObject* sender);
  void ProjDataPathBtnClick(TObject* sender);
  void ProjDataPathClearBtnClick(TObject* sender);
  void AutoProjDataPathBtnClick(TObject* sender);
  void SetProjectDataFolder(const std::string& folder);
  // The About page, animated while it shows.
  std::unique_ptr<TSettingsAboutPage> About;
  // The persisting values written to, or read from, the settings store.
  void SavePersisting();
  void LoadPersisting();
  // The persisting check box of that name, or null.
  TVectorCheckBox* Box(const std::string& name) const;

 protected:
  void DoShow() override;
  void DoClose(TCloseAction& action) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  // The pages fill the window under the tabs, so a taller window gives the MIDI rows more room.
  void Resize() override;
  // The autosave box as wide as its longest level, where the page has room.
  void FitAutoSaveBox();
  void FitBoxCaptions();
  void CreateParams(TCreateParams& params) override;

 private:
  uint32_t fWorkTick = 0;
  bool fLoading = false;
  void BoxClick(TObject* sender);
  void PPQSelectChange(TObject* sender);
  void TimeSignatureChange(TObject* sender);
  // What a persisting control's value does beyond being kept; byUser: the user changed it.
  void ApplyValue(const std::string& name, int32_t value, bool byUser);
  void BuildPages();
  void BuildAudioPage();
  void BuildMIDIPage();
  void BuildGeneralPage();
  void BuildFilePage();
  void BuildInfoPage();
  void BuildProjectPage();
  void SelectGenreRow();
  bool fFillingInfo = false;
  int32_t fInRow = -1, fOutRow = -1;
  bool fFillingMIDI = false;
  std::unique_ptr<TQuickFont> fMarkFont;  // the icon font of the grids' check marks
  // The controls of the two rows under each grid: output rows first, then input rows.
  std::array<std::vector<TControl*>, 4> fMIDIRows;
};

// The General page's display choices: the pixel densities its scaling rows store ("System" or
// "Main" 0), the advised scaling of a display density in percent, and the text that shows it.
constexpr int32_t kScalingDensities[] = {0, 96, 120, 144, 168, 192, 240, 288, 336, 384};
int32_t AdvisedScalingPercent(int32_t ppi);
std::string TruePPIText(int32_t ppi);
// The program's project, channel state and score file types, opened by the launcher given;
// removed; and whether all three open with it.
void RegisterProjectFileTypes(const std::string& launcher);
void UnregisterProjectFileTypes();
bool ProjectFileTypesRegistered(const std::string& launcher);
// Writes a value under the shared "General" key the maker's programs read at their start.
void WriteSharedGeneralValue(const char* name, int32_t value);

// The project changed by the dialog: its modified mark, and its working time brought up to date.
void MarkProjectModified();

// The browser's extra search folders as the File page keeps them ("Search paths"): read from
// the settings when the dialog is made, given to the browser when it is made.
std::vector<TBrowserTreeModel::TExtraFolder> BrowserSearchFolders();
// The tool entries after the Tools menu's "-External tools" heading, from the tool table.
void RefreshToolsMenus();
// Rows of the File page's folder list.
constexpr int32_t kSearchFolderRows = kSearchPathRows;

// The dialog, made by CreateSettingsForm (null before and after).
extern TMIDIForm* MIDIForm;
void CreateSettingsForm();
void DestroySettingsForm();

// Shows the page; with toggle set, the dialog showing that page already is closed instead.
void ShowSettingsPage(int32_t page, bool toggle);
// At the end of a standalone start: the audio page, when the output selector shows "(none)"
// (no audio device chosen), so the user sees where to choose one.
void ShowAudioPageWithoutOutput();
// The project-info button of the second shortcut panel (tag 405: the Info page), drawn pressed
// while the dialog shows that page; made by the main window with its shortcut buttons.
constexpr int32_t kProjectInfoBtnTag = 405;
TQuickBtn* ProjectInfoButton();
void MakeProjectInfoButton(TComponent* owner, TWinControl* bar);
void ShowProjectInfoBtnState();
// F10 (MIDI) and F11 (project info) in the main window; true when taken.
bool SettingsKey(uint16_t key, TShiftState shift, bool repeat);
// The Options menu's settings items (tag: the page; F10, F11) and "&About..." appended to
// the menu given; the main menu calls it once it has an Options menu.
void AddSettingsMenuItems(TMenuItem* options, TMenuItem* help);

}  // namespace kw
