// The Settings dialog ("MIDIForm"): one window made once after the main window and kept for
// the whole run (closing hides it), eight pages behind one sheet selector. There is no OK or
// Cancel: every control applies its value at once and stores it in "General\MIDIForm".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"

namespace kw {

class TQuickCombo;
class TQuickLabel;
class TVectorDigiWheel;
class TQuickMemo;
class TQuickSheetSelector;
class TVectorCheckBox;
class TVectorSheet;
class TMenuItem;

// The pages, in tab order: the index ShowSettingsPage takes.
enum TSettingsPage : int32_t {
  spMIDI = 0, spAudio, spGeneral, spFile, spProject, spInfo, spDebug, spAbout, spPageCount
};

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
  // The project page's controls show the song's PPQ and time signature again.
  void ShowProjectValues();
  // The persisting values written to, or read from, the settings store.
  void SavePersisting();
  void LoadPersisting();
  // The persisting check box of that name, or null.
  TVectorCheckBox* Box(const std::string& name) const;

 protected:
  void DoShow() override;
  void DoClose(TCloseAction& action) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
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
};

// The dialog, made by CreateSettingsForm (null before and after).
extern TMIDIForm* MIDIForm;
void CreateSettingsForm();
void DestroySettingsForm();

// Shows the page; with toggle set, the dialog showing that page already is closed instead.
void ShowSettingsPage(int32_t page, bool toggle);
// F10 (MIDI) and F11 (project info) in the main window; true when taken.
bool SettingsKey(uint16_t key, TShiftState shift, bool repeat);
// The Options menu's settings items (tag: the page; F10, F11) and "&About..." appended to
// the menu given; the main menu calls it once it has an Options menu.
void AddSettingsMenuItems(TMenuItem* options, TMenuItem* help);

}  // namespace kw
