#include "ui/settings/SettingsForm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/AllTools.h"
#include "audio/SoundProcs.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/CommonDialog.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/BtnFrame.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/CommandLine.h"
#include "platform/WinInput.h"
#include "platform/WinClock.h"
#include "platform/WinMessages.h"
#include "engine/ASIOOutput.h"
#include "engine/DSPPlugin.h"
#include "engine/ExPlugin.h"
#include "engine/AudioOutput.h"
#include "engine/MIDIThread.h"
#include "engine/MixThread.h"
#include "engine/OutputSettings.h"
#include "engine/PublicChannel.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/PluginRack.h"
#include "engine/WAVMonitor.h"
#include "platform/MessageBox.h"
#include "song/ModelSwitches.h"
#include "engine/SongTransport.h"
#include "engine/SongPlayback.h"
#include "song/MobileImport.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/rack/StepSeqForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsAboutPage.h"

namespace kw {

TMIDIForm* MIDIForm = nullptr;

namespace {

constexpr TSettingsPageInfo kPages[spPageCount] = {
    {"MIDIPage", "MIDI", "MIDI input / output devices", 0x30A0FF, 0xF460},
    {"AudioPage", "Audio", "Audio devices / mixer", 0x30A0FF, 0xF44B},
    {"GeneralPage", "General", "System / miscellaneous", 0x30A0FF, 0xF468},
    {"FilePage", "File", "Files & folders", 0x30A0FF, 0xF46E},
    {"ProjGeneralPage", "Project", "Current project", 0xFFBC40, 0xF471},
    {"ProjInfoPage", "Info", "Project credits", 0xFFBC40, 0xF425},
    {"DebugPage", "Debug", "Debugging log", 0xBCFF40, 0xF466},
    {"AboutSheet", "About", "About Veldane", 0xBCFF40, 0xF128},
};

// A colour value of the toolkit from 0xRRGGBB (blue in the high byte).
TColor ColourOf(uint32_t rgb) { return TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)); }

enum class TPersistKind : uint8_t { Check, Combo, Wheel, Slider };

// One persisting control: its name, kind, page, caption, default value and, for a combo, its
// rows ("|" between them, "-" heading rows not counted), else its range.
struct TPersistInfo {
  const char* Name;
  TPersistKind Kind;
  int32_t Page;
  const char* Caption;
  int32_t Default;
  const char* Items = "";
  int32_t Min = 0, Max = 0;
};

constexpr auto C = TPersistKind::Check;
constexpr auto K = TPersistKind::Combo;
constexpr auto W = TPersistKind::Wheel;
constexpr auto S = TPersistKind::Slider;

// The stored block, in its stored order (readers elsewhere take single values by name).
const TPersistInfo kPersisting[] = {
    {"AdjustChanNameBox", C, spGeneral, "Auto name channels", 1},
    {"DetachPlugsBox", C, spGeneral, "Detach all plugins", 0},
    {"AutoZipBox", C, spGeneral, "Auto zip empty channels", 0},
    {"AutoSelectBox", C, spGeneral, "Auto select linked modules", 1},
    {"AutoZoomBox", C, spGeneral, "Auto zoom in piano roll", 1},
    {"MouseBtnBox", C, spGeneral, "Use both mouse buttons in step sequencer", 1},
    {"dBMetersBox", C, spGeneral, "Alternate meter scale", 0},
    {"HoldClickBox", C, spGeneral, "Click-and-hold && special gesture functions", 1},
    {"SmootherUpdateBox", C, spGeneral, "Ultrasmooth", 1},
    {"DWMRefreshBox", C, spGeneral, "Force refreshes", 1},
    {"SmallScrollBox", C, spGeneral, "Small scrollbars in editors", 0},
    {"SplashBox", C, spGeneral, "Show startup splash screen", 1},
    {"DeepPlugScanBox", C, spFile, "Deep / slow scan (unsafe)", 0},
    {"MultithreadGenBox", C, spAudio, "Multithreaded generator processing", 0},
    {"MultithreadFXBox", C, spAudio, "Multithreaded mixer processing", 0},
    {"SmartDisBox", C, spAudio, "Smart disable", 1},
    {"AlignTickLengthBox", C, spAudio, "Align tick lengths", 0},
    {"WindowLimitBox", C, spGeneral, "Don't limit windows to screen", 0},
    {"FastPrevBox", C, spGeneral, "Fast sample preview", 1},
    {"ReadSampleTempoBox", C, spGeneral, "Read sample tempo information", 1},
    {"NoInitControlsBox", C, spGeneral, "Don't initialize controls automatically", 0},
    {"AutoKeepOnDiskBox", C, spGeneral, "Auto keep long audio on disk", 1},
    {"HPPowerPlanBox", C, spGeneral, "Force high performance power plan", 1},
    {"PlugResetBox", C, spAudio, "Reset plugins on transport", 1},
    {"PlayTruncatedNotesBox", C, spAudio, "Play truncated notes on transport", 0},
    {"PBTrackingModeBox", K, spAudio, "Playback tracking", 0, "Driver|Hybrid|Mixer"},
    {"PBTrackingOfsSlider", S, spAudio, "Offset", 0, "", -200, 200},
    {"ASIOMixInBSBox", C, spAudio, "Mix in buffer switch", 0},
    {"AsioTripleBufBox", C, spAudio, "Triple buffer", 0},
    {"BufLOfsSlider", S, spAudio, "Buffer offset", 0, "", 0, 100},
    {"IPBox", K, spAudio, "Resampling quality", 3,
     "-Low quality / fastest|2-point linear|6-point Hermite|-Average quality|16-point sinc|24-point sinc|"
     "32-point sinc|-High quality / slowest|64-point sinc|128-point sinc|256-point sinc|512-point sinc"},
    {"CloseDSBox", C, spAudio, "Auto close", 0},
    {"SlaveTempoBox", C, spAudio, "Slave tempo", 1},
    {"RecAutoBox", C, spAudio, "Record automation", 0},
    {"AutoRemoteBox", C, spMIDI, "Auto accept detected controller", 1},
    {"NoteOnVelLinkSelect", K, spMIDI, "Note on velocity", 1, "(none)|Velocity|Mod X|Mod Y"},
    {"ReleaseVelLinkSelect", K, spMIDI, "Release velocity", 1, "(none)|Release"},
    {"KbHoldSupportBox", C, spMIDI, "Support hold and sostenuto", 1},
    {"MuteRelBox", C, spMIDI, "Toggle on release", 0},
    {"PriorityBox", K, spAudio, "Priority", 2, "Normal|High|Highest"},
    {"SafeOverloadBox", C, spAudio, "Safe overloads", 1},
    {"QmRemoteBox", C, spMIDI, "Enable Quillmark Remote", 0},
    {"PollBox", C, spAudio, "Use polling", 1},
    {"HardBufBox", C, spAudio, "Use hardware buffer", 1},
    {"DS_32BitBufBox", C, spAudio, "Use 32Bit buffer", 0},
    {"MuteChanSelect", W, spMIDI, "Generator muting channel", 0, "", 0, 16},
    {"PLMarkerChanSelect", W, spMIDI, "Song marker jump channel", 0, "", 0, 16},
    {"PLLiveChanSelect", W, spMIDI, "Performance mode channel", 0, "", 0, 16},
    {"MultiChanSelect", W, spMIDI, "Omni preview channel", 0, "", 0, 16},
    {"PreviewTrackSelect", W, spAudio, "Preview mixer track", 0, "", 0, 104},
    {"UndoCapacitySelect", W, spGeneral, "Maximum undo levels", 20, "", 1, 999},
    {"UndoKnobBox", C, spGeneral, "Undo knob tweaks", 0},
    {"AutoSaveBox", K, spFile, "Autosave", 0,
     "Never (just remind every 10min)|Rarely (every 15min)|Occasionally (every 10min)|Regularly (every 5min)|"
     "Frequently (every 5min & before risky operations)"},
};
constexpr size_t kPersistingCount = sizeof(kPersisting) / sizeof(kPersisting[0]);
static_assert(kPersistingCount == 53);

// Laid out at 96 dpi: the pages' controls run down two columns.
constexpr int32_t kFormWidth = 980, kFormHeight = 560, kTopHeight = 30, kRow = 22, kRowGap = 3,
                  kColumn = kSettingsColumn, kRowsPerColumn = 15, kLabelWidth = 205;

std::string SplitText(const std::string& items, size_t& pos) {
  const size_t bar = items.find('|', pos);
  std::string item = items.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
  pos = bar == std::string::npos ? std::string::npos : bar + 1;
  return item;
}

}  // namespace

const char* const kSincWarning =
    "Warning|The 64-point sinc and finer resampling take much more processing than the coarser ones: use them "
    "for rendering rather than for live playback.";

void SetResamplingQuality(int32_t mode) {
  TMixerLockScope lock;
  SetResampleQuality(uint8_t(std::clamp(mode, 1, 9)));
  // The plugins resample too: each is told the new size, at most the 128 points the plugin
  // interface takes, as an offline render tells them.
  PluginInterpolationPoints = std::min(KernelSizeForQuality(ResampleQuality), 128);
  AllProcessModeChanged((PluginInterpolationPoints << 8) | PluginRenderMode);
}

const TSettingsPageInfo& SettingsPageInfo(int32_t page) { return kPages[std::clamp(page, 0, spPageCount - 1)]; }

std::string WorkTimeText(double hours) {
  if (!(hours > 0)) hours = 0;
  const int64_t h = int64_t(std::floor(hours));
  const int64_t m = int64_t(std::floor((hours - double(h)) * 60.0 + 1e-9));
  std::string text;
  if (h > 0) text += " " + std::to_string(h) + (h == 1 ? " hour" : " hours");
  if (m > 0) text += " " + std::to_string(m) + (m == 1 ? " minute" : " minutes");
  if (text.empty()) return "Less than a minute was spent working on it.";
  return "Total time spent on it:" + text + ".";
}

std::string BufferLengthText(int32_t frames, int32_t rate) {
  const int64_t ms = rate > 0 ? (int64_t(frames) * 1000 + rate - 1) / rate : 0;
  return "Buffer length " + std::to_string(frames) + "smp (" + std::to_string(ms) + "ms)";
}

std::string WorkStartDateText(double days) {
  // Days since 1899-12-30 (the civil calendar from day 0 of 1970-01-01 = 25569).
  const int64_t whole = int64_t(std::floor(days));
  int64_t minutes = int64_t(std::llround((days - double(whole)) * 1440.0));
  int64_t z = whole - 25569 + 719468;
  if (minutes >= 1440) {
    minutes -= 1440;
    ++z;
  }
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t mon = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (mon <= 2 ? 1 : 0);
  const int64_t mm = minutes % 60;
  return std::to_string(d) + "/" + std::to_string(mon) + "/" + std::to_string(y) + " " + std::to_string(minutes / 60) +
         ":" + (mm < 10 ? "0" : "") + std::to_string(mm);
}

TMIDIForm::TMIDIForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetName("MIDIForm");
  ApplyStyle(1);
  HelpContext = kSettingsHelpContext;
  KeyPreview = true;
  // Everything below the caption bar, whose title and close button stay in view.
  const int32_t top = NewCaption ? NewCaption->Height() : 0;
  SetClientWidth(kFormWidth);
  SetClientHeight(top + kFormHeight);

  SettingsLabel = new TQuickLabel(this);
  SettingsLabel->SetName("SettingsLabel");
  SettingsLabel->SetParent(this);
  SettingsLabel->QuickFont().SetName("P_QmGlyphs");
  // The page's glyph as large as the tabs beside it.
  SettingsLabel->QuickFont().SetHeight(float(kTopHeight) * 0.8f);
  SettingsLabel->SetOptions(loTransparent | loHCenter | loVCenter);
  SettingsLabel->SetBounds(0, top, 96, kTopHeight);
  // The selector fills a panel of its own, so it keeps its width and the free space after
  // its tabs is there to move the right-hand groups into.
  auto* tabPanel = new TQuickContainer(this);
  tabPanel->SetParent(this);
  tabPanel->SetColor(Color());
  tabPanel->SetBounds(96, top, kFormWidth - 96, kTopHeight - 4);
  SheetSelect = new TQuickSheetSelector(this);
  SheetSelect->SetName("SheetSelect");
  // The tabs on the dialog's own colour in its text colour; the active one in its page's.
  SheetSelect->SetColor(Color());
  if (NewCaption) SheetSelect->QuickFont().SetColor(NewCaption->QuickFont().Color());
  SheetSelect->SetParent(tabPanel);
  SheetSelect->SetAlign(TAlign::alClient);
  // Drawn tabs on the dialog's colour (the bitmap-era styles leave the room between them black).
  SheetSelect->SetBtnStyle(FS_PanelTab);
  SheetSelect->LockArrange();
  for (int32_t i = 0; i < spPageCount; ++i) {
    auto* sheet = new TVectorSheet(this);
    sheet->SetName(kPages[i].Name);
    sheet->SetCaption(kPages[i].Caption);
    sheet->BtnHint = kPages[i].Hint;
    sheet->SetBounds(0, top + kTopHeight, kFormWidth, kFormHeight - kTopHeight);
    sheet->SetParent(this);
    sheet->HelpContext = kSettingsHelpContext + i + 1;
    sheet->SetSheetIndex(i);
    sheet->SetSelector(SheetSelect);
    Pages[size_t(i)] = sheet;
  }
  BuildPages();
  SheetSelect->UnlockArrange();
  SheetSelect->OnArrange = MakeNotify<&TMIDIForm::SheetSelectArrange>(this);
  SheetSelect->OnChange = MakeNotify<&TMIDIForm::SheetSelectChange>(this);
  ApplyPopupDispMetrics(this);
  SheetSelect->Arrange();
  MIDIPageResize(nullptr);
  Position = TPosition::poMainFormCenter;
  LoadPersisting();
  fWorkTick = GetTickCount();
  SelectPage(spMIDI);
  SheetSelectChange(nullptr);
}

TMIDIForm::~TMIDIForm() {
  if (MIDIForm == this) MIDIForm = nullptr;
  // The page's animation and logo go before the controls it drives.
  About.reset();
  // The pages leave the selector as the components go, after this part of the form is gone.
  SheetSelect->OnArrange = TNotifyEvent();
  SheetSelect->OnChange = TNotifyEvent();
  for (TControl* c : Persisting)
    if (auto* selector = dynamic_cast<TCustomSelector*>(c)) {
      selector->OnChange = TNotifyEvent();
      selector->OnClick = TNotifyEvent();
    }
  SetDebugPageShowing(false);
}

void TMIDIForm::CreateParams(TCreateParams& params) {
  TKwBaseVectorForm::CreateParams(params);
  // Kept with the main window (above it, not in the task list).
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (main && main != static_cast<TCustomForm*>(this) && main->HandleAllocated()) params.WndParent = main->Handle();
}

void TMIDIForm::BuildPages() {
  std::array<int32_t, spPageCount> rows{};
  for (const TPersistInfo& p : kPersisting) {
    TVectorSheet* page = Pages[size_t(p.Page)];
    const int32_t n = rows[size_t(p.Page)]++;
    const int32_t x = 10 + (n / kRowsPerColumn) * kColumn, y = 10 + (n % kRowsPerColumn) * (kRow + kRowGap);
    TCustomSelector* control = nullptr;
    if (p.Kind == TPersistKind::Check) {
      auto* box = new TVectorCheckBox(this);
      box->SetCaption(p.Caption);
      box->SetBounds(x, y, kColumn - 10, kRow);
      control = box;
    } else {
      auto* label = new TQuickLabel(this);
      label->SetCaption(p.Caption);
      label->SetParent(page);
      label->SetBounds(x, y, kLabelWidth, kRow);
      if (p.Kind == TPersistKind::Combo) {
        auto* combo = new TQuickCombo(this);
        for (size_t pos = 0; pos != std::string::npos;) combo->Items().Add(SplitText(p.Items, pos));
        control = combo;
      } else if (p.Kind == TPersistKind::Wheel) {
        auto* wheel = new TVectorDigiWheel(this);
        wheel->SetMin(p.Min);
        wheel->SetMax(p.Max);
        // Track 0 is the master track.
        if (std::string(p.Name) == "PreviewTrackSelect")
          wheel->OnGetText = {[](void*, TObject*, int32_t v, std::string& text) {
                                if (v == 0) text = "M";
                              },
                              nullptr};
        control = wheel;
      } else {
        auto* slider = new TVectorSlider(this);
        slider->SetMin(p.Min);
        slider->SetMax(p.Max);
        control = slider;
      }
      control->SetBounds(x + kLabelWidth, y, kColumn - kLabelWidth - 20, kRow);
    }
    // A box reports a change as a click; the other selectors as a change.
    if (p.Kind == TPersistKind::Check) control->OnClick = MakeNotify<&TMIDIForm::BoxClick>(this);
    else control->OnChange = MakeNotify<&TMIDIForm::BoxClick>(this);
    control->SetName(p.Name);
    control->SetParent(page);
    // Hosted, the host owns the device: closing it with the application's focus is not ours.
    if (Hosted && std::string(p.Name) == "CloseDSBox") control->SetVisible(false);
    control->SetDefaultValue(p.Default);
    control->SetValue(p.Default, false);
    Persisting.push_back(control);
  }

  DebugMemo = new TQuickMemo(this);
  DebugMemo->SetName("DebugMemo");
  DebugMemo->SetParent(Pages[spDebug]);
  DebugMemo->SetMaxLength(1 << 24);
  DebugMemo->SetAccessMode(TQuickMemoAccessMode::qmReadOnly);
  DebugMemo->SetBounds(6, 6, kFormWidth - 12, kFormHeight - kTopHeight - 12);

  BufLLabel = new TQuickLabel(this);
  BufLLabel->SetName("BufLLabel");
  BufLLabel->SetParent(Pages[spAudio]);
  BufLLabel->SetBounds(10, kFormHeight - kTopHeight - kRow - 10, kFormWidth - 20, kRow);

  BuildAudioPage();
  BuildMIDIPage();
  BuildGeneralPage();
  BuildFilePage();
  BuildInfoPage();
  BuildProjectPage();
  About = std::make_unique<TSettingsAboutPage>(this, Pages[spAbout]);

  TVectorSheet* project = Pages[spProject];
  auto addLabel = [&](const char* caption, int32_t row) {
    auto* label = new TQuickLabel(this);
    label->SetCaption(caption);
    label->SetParent(project);
    label->SetBounds(10, 10 + row * (kRow + kRowGap), kLabelWidth, kRow);
  };
  addLabel("Timebase (PPQ)", 0);
  PPQSelect = new TQuickCombo(this);
  PPQSelect->SetName("PPQSelect");
  for (int32_t ppq : kPPQSelectorEntries) PPQSelect->Items().Add(std::to_string(ppq));
  PPQSelect->SetParent(project);
  PPQSelect->SetBounds(10 + kLabelWidth, 10, 100, kRow);
  PPQSelect->OnChange = MakeNotify<&TMIDIForm::PPQSelectChange>(this);
  addLabel("Beats per bar", 1);
  addLabel("Steps per beat", 2);
  TSNumSelect = new TVectorDigiWheel(this);
  TSNumSelect->SetName("TSNumSelect");
  TSBeatSelect = new TVectorDigiWheel(this);
  TSBeatSelect->SetName("TSBeatSelect");
  for (int32_t i = 0; i < 2; ++i) {
    TVectorDigiWheel* w = i == 0 ? TSNumSelect : TSBeatSelect;
    w->SetMin(1);
    w->SetMax(i == 0 ? 32 : 16);
    w->SetDefaultValue(4);
    w->SetValue(4, false);
    w->SetParent(project);
    w->SetBounds(10 + kLabelWidth, 10 + (i + 1) * (kRow + kRowGap), 60, kRow);
    // Taken when the wheel is let go: every pattern's length is worked out again.
    w->OnRelease = MakeNotify<&TMIDIForm::TimeSignatureChange>(this);
  }

  WorkingTimeLabel = new TQuickLabel(this);
  WorkingTimeLabel->SetName("WorkingTimeLabel");
  WorkingTimeLabel->SetParent(Pages[spInfo]);
  WorkingTimeLabel->SetBounds(10, 6, kFormWidth - 20, 2 * kRow + 4);
}

TVectorCheckBox* TMIDIForm::Box(const std::string& name) const {
  for (TControl* c : Persisting)
    if (c->Name() == name) return dynamic_cast<TVectorCheckBox*>(c);
  return nullptr;
}

void TMIDIForm::SavePersisting() {
  if (!SettingsStore) return;
  try {
    SaveControlValues(Persisting, int32_t(Persisting.size()) - 1, SettingsStore, kSettingsSection);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old values; the controls still apply theirs.
  }
}

void TMIDIForm::LoadPersisting() {
  if (!SettingsStore) return;
  fLoading = true;
  try {
    LoadControlValues(Persisting, int32_t(Persisting.size()) - 1, SettingsStore, kSettingsSection);
  } catch (const std::exception&) {
    // An unreadable store leaves the defaults.
  }
  try {
    // The outputs' time code and its offset, kept in the same section.
    SyncType = std::clamp(SettingsStore->ReadInteger(kSettingsSection, "SyncType", stMIDIClock), int32_t(stMIDIClock),
                          int32_t(stMTC2997));
    MTCOffset = SettingsStore->ReadInteger(kSettingsSection, "MTC offset", 0);
  } catch (const std::exception&) {
    // An unreadable store leaves MIDI clock.
  }
  if (SyncTypeSelect) SyncTypeSelect->SetValue(SyncType, false);
  fLoading = false;
  for (TControl* c : Persisting)
    if (auto* selector = dynamic_cast<TCustomSelector*>(c)) ApplyValue(selector->Name(), selector->Value(), false);
}

void TMIDIForm::ApplyValue(const std::string& name, int32_t value, bool byUser) {
  if (name == "SafeOverloadBox") {
    // Over the threshold the audio thread drops to normal priority; 1000 never happens.
    OverloadThreshold = value ? 0.95f : 1000.0f;
  } else if (name == "RecAutoBox") {
    AutomationRecording = value != 0;  // the controller links' dispatch word: 1009, else 433
  } else if (name == "PriorityBox") {
    ConfiguredAudioPriority = 4 + std::clamp(value, 0, 2);  // "Normal" 4 .. "Highest" 6
  } else if (name == "AutoSaveBox") {
    if (MainForm) MainForm->SetAutoSaveLevel(value);
  } else if (name == "SmallScrollBox") {
    EditorScrollBarSize = value ? 13 : 21;
    // The editors' bars take the new thickness at once (closed editors when they open).
    if (PlaylistForm) PlaylistForm->LayoutPanels();
    for (TEventEditForm* e : OpenEditors) e->LayoutPanels();
  } else if (name == "SmootherUpdateBox" || name == "DWMRefreshBox") {
    // One display frame per tick, or two without "Ultrasmooth"; a positive answer came from the
    // compositor's timing, that is, in step with the display.
    TVectorCheckBox* smooth = Box("SmootherUpdateBox");
    const int32_t interval = ComputeAnimInterval(smooth && !smooth->Checked() ? 1 : 0);
    const int32_t ms = std::max(std::abs(interval), 1);
    AddDebugLogLine("Animation timer set to " + std::to_string(ms) + "ms, vsync " +
                    (interval > 0 ? "enabled" : "disabled"));
    SetAnimTimerInterval(ms);
    // The main window's tick derives its periods and fall step from the new interval.
    if (MainForm) MainForm->Tick.SetInterval(ms);
    // The forced refreshes work around a compositor: only with one pacing the animation.
    TVectorCheckBox* force = Box("DWMRefreshBox");
    if (MainForm) MainForm->ForceRefreshes = force && force->Checked() && interval > 0;
    // Plugins pace their own editors by the interval they were told.
    GUIAnimationInterval = ms;
    AllRefreshIntervalChanged();
    // The master scope and meters are set up again for the new pace.
    SetupMonitor();
  } else if (name == "NoteOnVelLinkSelect") {
    static constexpr int32_t kTargets[] = {kVelToNone, kVelToVelocity, kVelToModX, kVelToModY};
    KbVelTo[0].Target = kTargets[std::clamp(value, 0, 3)];
  } else if (name == "ReleaseVelLinkSelect") {
    KbVelTo[1].Target = value > 0 ? kVelToRelease : kVelToNone;
  } else if (name == "DetachPlugsBox") {
    // Plugin windows made from now on float outside the work panel.
    DefaultHolderFlags = value ? 4 : 0;
    // Chosen by the user, the windows there are follow: every channel's and every effect slot's.
    if (byUser) {
      for (int32_t i = 0; i < ChanList().Count(); ++i)
        if (TPublicChannel* c = ChanList().GetChannel(i)) c->SetDetached(value != 0);
      for (TFXTrack& track : FXTracks)
        for (TPluginRack& slot : track.Slots) slot.SetDetached(value != 0);
    }
  } else if (name == "PlugResetBox") {
    // Starting playback or jumping flushes every plugin's tails and held state.
    ResetPluginsOnTransport = value != 0;
  } else if (name == "PlayTruncatedNotesBox") {
    PlayTruncatedNotesOnTransport = value != 0;
  } else if (name == "IPBox") {
    // The fine kernels cost more than a live mix may afford: said while the user chooses them.
    if (byUser && value > 4 && Visible())
      MsgBoxEx(kSincWarning, MB_ICONEXCLAMATION, {}, -1);
    SetResamplingQuality(value + 1);
  }
}

void TMIDIForm::BoxClick(TObject* sender) {
  auto* control = dynamic_cast<TCustomSelector*>(sender);
  if (fLoading || !control) return;
  ApplyValue(control->Name(), control->Value(), true);
  // Applied at once and kept: the value is written the moment it changes.
  if (!SettingsStore) return;
  try {
    SettingsStore->WriteInteger(kSettingsSection, control->Name(), control->Value());
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old value.
  }
}

void TMIDIForm::UpdateBufferLabels() {
  // What the engine runs at, which the stream device rounds from the length asked for.
  BufLLabel->SetCaption(BufferLengthText(EngineBlockFrames, MixingRate));
}

void TMIDIForm::ShowProjectValues() {
  int32_t index = 3;  // "96" when the song's PPQ is not in the list
  for (int32_t i = 0; i < 11; ++i)
    if (kPPQSelectorEntries[i] == SongPPQ) index = i;
  PPQSelect->SetItemIndex(index);
  TSNumSelect->SetValue(BeatsPerBar, false);
  TSBeatSelect->SetValue(StepsPerBeat, false);
}

void MarkProjectModified() {
  if (ProjectModifiedState() != 1) SetProjectModified(true);
  UpdateWorkTime();
}

void TMIDIForm::PPQSelectChange(TObject*) {
  const int32_t index = PPQSelect->GetItemIndex();
  const int32_t ppq = index >= 0 && index < 11 ? kPPQSelectorEntries[index] : 96;
  // Stopped first: the events are re-timed to the new division.
  SetTransportState(0, 0);
  SetPPQ(ppq);
  MarkProjectModified();
}

void TMIDIForm::TimeSignatureChange(TObject*) {
  if (BeatsPerBar == TSNumSelect->Value() && StepsPerBeat == TSBeatSelect->Value()) return;
  {
    TMixerLockScope lock;
    SetTimeSignature(TSNumSelect->Value(), TSBeatSelect->Value());
    // The PPQ again, so every length derived from the grid follows; the events keep their ticks.
    SetPPQ(SongPPQ);
    // The patterns are whole bars long: the bar changed, so their lengths do.
    UpdatePatternLength(CurrentPattern);
    SetCurrentPattern(CurrentPattern);
    UpdateAllPatternLengths();
  }
  SetTempo(SongTempo, true);
  RefreshChannelRack();
  MarkProjectModified();
}

void StyleSettingsButton(TQuickBtn* btn) {
  StyleDialogButton(btn);
  btn->SetStayDown(false);
}

int32_t TMIDIForm::ActivePage() { return SheetSelect ? SheetSelect->GetTabIndex() : -1; }

void TMIDIForm::SelectPage(int32_t page) {
  if (page < 0 || page >= spPageCount || page == ActivePage()) return;
  SheetSelect->SetTabIndex(page);
}

void TMIDIForm::SheetSelectArrange(TObject*) {
  const int32_t count = SheetSelect->SheetCount();
  if (count < spPageCount) return;
  TQuickBtn* last = SheetSelect->GetBtn(count - 1);
  if (!last) return;
  const int32_t free = SheetSelect->ClientWidth() - (last->Left() + last->Width());
  if (free <= 0) return;
  for (int32_t i = spProject; i < count; ++i)
    if (TQuickBtn* b = SheetSelect->GetBtn(i)) b->SetLeft(b->Left() + (i < spDebug ? free / 2 : free));
}

void TMIDIForm::SheetSelectChange(TObject*) {
  const int32_t page = ActivePage();
  if (page < 0) return;
  const TSettingsPageInfo& info = kPages[page];
  SheetSelect->HelpContext = Pages[size_t(page)]->HelpContext;
  SheetSelect->TextPressedColor = ColourOf(info.Rgb);
  if (TQuickBtn* b = SheetSelect->GetBtn(page)) {
    b->QuickFont().SetColor(uint32_t(ColourOf(info.Rgb)));
    b->Invalidate();
  }
  SetCaption(std::string("Settings - ") + info.Hint);
  if (page == spFile) FitAutoSaveBox();
  // A page laid out while hidden measures its captions again once it shows.
  FitBoxCaptions();
  std::string glyph;
  AppendCodePoint(glyph, info.Glyph);
  SettingsLabel->SetCaption(glyph);
  SettingsLabel->QuickFont().SetColor(uint32_t(ColourOf(info.Rgb)));

  const bool showing = Visible() && page == spDebug;
  SetDebugPageShowing(showing);
  if (showing) {
    SetActiveControl(nullptr);
    RefreshDebugPage();
  }

  // The working time: a page change after ten idle minutes does not count them.
  const uint32_t now = GetTickCount();
  if (now - fWorkTick > 599999u) UpdateWorkTime();
  fWorkTick = now;
  ShowProjectInfoBtnState();
  // The About page animates only while it shows.
  if (About) {
    if (Visible() && page == spAbout) About->StartAnimation();
    else About->StopAnimation();
  }
  WorkingTimeLabel->SetCaption("This project started on " + WorkStartDateText(ProjectSettings.Created) + ".\r" +
                               WorkTimeText(CurrentWorkTime() * 24.0));
}

void TMIDIForm::RefreshDebugPage() {
  ArmDebugLogRefresh();
  if (!DebugMemo || DebugMemo->Focused()) return;
  std::vector<std::string> lines;
  const std::string text = DebugMemo->Text();
  for (size_t pos = 0; !text.empty() && pos <= text.size();) {
    const size_t cr = text.find('\r', pos);
    lines.push_back(text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos));
    if (cr == std::string::npos) break;
    pos = cr + 1;
  }
  for (std::string& line : TakeDebugLogLines()) lines.push_back(std::move(line));
  const size_t drop = lines.size() > kDebugLogLines ? lines.size() - kDebugLogLines : 0;
  std::string joined;
  for (size_t i = drop; i < lines.size(); ++i) {
    if (i > drop) joined += '\r';
    joined += lines[i];
  }
  DebugMemo->SetText(joined);
  DebugMemo->SetCaret(int32_t(DebugMemo->Length()));
  DebugMemo->ScrollCaretIntoView();
}

void TMIDIForm::DoShow() {
  TKwBaseVectorForm::DoShow();
  FillToolGrid();
  FillStylesBox();
  // Checked when all three types open with this program (another program may have taken them).
  RegisterExtButton->SetValue(ProjectFileTypesRegistered(ParamStr(0)) ? 1 : 0, false);
  ShowProjectValues();
  ShowInfoValues();
  ShowProjectExtras();
  UpdatePathLabels();
  FillOutputSelect();
  const int32_t kind = OutputKind();
  BufLSlider->SetValue(kind == okMultiChannel && ASIOBufferFrames > 0 ? ASIOBufferFrames : OutputSettings.BufferFrames,
                       false);
  ShowOutputControls();
  UpdateUnderrunLabel();
  ShowCurrentSampleRate();
  SheetSelectChange(nullptr);
}

void TMIDIForm::DoClose(TCloseAction& action) {
  TKwBaseVectorForm::DoClose(action);
  // Made once for the whole run: closing only hides it.
  action = TCloseAction::caHide;
  SetDebugPageShowing(false);
  if (About) About->StopAnimation();
  ShowProjectInfoBtnState();
  // Folder cells typed in are taken together, once the user is done with them.
  if (SearchFoldersEdited) ApplySearchFolders();
}

void TMIDIForm::Resize() {
  TKwBaseVectorForm::Resize();
  for (TVectorSheet* sheet : Pages)
    if (sheet) sheet->SetBounds(0, sheet->Top(), ClientWidth(), std::max(ClientHeight() - sheet->Top(), 0));
  FitAutoSaveBox();
  FitBoxCaptions();
}

void TMIDIForm::FitBoxCaptions() {
  // A check box whose caption is longer than its column takes the room to its right, up to the
  // next control on its row or the page's edge, in the font the density gave it.
  for (TVectorSheet* page : Pages) {
    if (!page) continue;
    const int32_t gap = std::max(page->ClientWidth() / 100, 4);
    for (int32_t i = 0; i < page->ControlCount(); ++i) {
      auto* box = dynamic_cast<TVectorCheckBox*>(page->Controls(i));
      if (!box || box->Caption().empty()) continue;
      const int32_t want = box->CheckCellSize() + box->GetAutoWidth() + 2 * box->Spacing();
      if (want <= box->Width()) continue;
      // The room on its row: to the next control right of it, and back to the last one left of it.
      int32_t limit = page->ClientWidth() - gap, least = gap;
      for (int32_t j = 0; j < page->ControlCount(); ++j) {
        TControl* c = page->Controls(j);
        if (c == box || !c->Visible()) continue;
        if (c->Top() >= box->Top() + box->Height() || c->Top() + c->Height() <= box->Top()) continue;
        if (c->Left() > box->Left()) limit = std::min(limit, c->Left() - gap);
        else least = std::max(least, c->Left() + c->Width() + gap);
      }
      // Short of room on the right (a box at the page's edge), it moves left into free room.
      const int32_t left = std::min(box->Left(), std::max(limit - want, least));
      const int32_t width = std::min(want, limit - left);
      if (width > box->Width()) box->SetBounds(left, box->Top(), width, box->Height());
    }
  }
}

void TMIDIForm::FitAutoSaveBox() {
  // The autosave levels are sentences: their box grows to the longest, as far as the page goes
  // (nothing stands right of it), measured in the font the density gave it.
  auto* box = dynamic_cast<TQuickCombo*>(FindComponent("AutoSaveBox"));
  if (!box) return;
  double widest = 0;
  for (int32_t i = 0; i < box->Items().Count(); ++i) {
    double w = 0, h = 0;
    box->QuickFont().MeasureTextF(box->Items()[i], w, h, 0);
    widest = std::max(widest, w);
  }
  const int32_t want = int32_t(std::ceil(widest)) + box->Height() + 4 * box->Spacing();
  const int32_t room = ClientWidth() - box->Left() - box->Height();
  if (box->Width() < want && room > box->Width()) box->SetWidth(std::min(want, room));
}

void TMIDIForm::KeyDown(uint16_t& key, TShiftState shift) {
  // The keys that open a page work while the dialog has the keyboard, so the same key closes it.
  if (SettingsKey(key, shift, false)) {
    key = 0;
    return;
  }
  // Escape hides the dialog, unless a text being typed takes it.
  if (key == VK_ESCAPE && !(shift & (ssCtrl | ssAlt | ssShift)) &&
      !dynamic_cast<TQuickCustomMemo*>(FindControl(GetFocus()))) {
    Close();
    ShowProjectInfoBtnState();
    key = 0;
    return;
  }
  TKwBaseVectorForm::KeyDown(key, shift);
}

void CreateSettingsForm() {
  if (MIDIForm) return;
  MIDIForm = new TMIDIForm(nullptr);
}

void DestroySettingsForm() {
  TMIDIForm* form = MIDIForm;
  MIDIForm = nullptr;
  delete form;
}

TQuickBtn* ProjectInfoButton() {
  // Looked up each time: the button goes with the main window, which may go first.
  return MainForm ? dynamic_cast<TQuickBtn*>(MainForm->FindComponent("ProjectInfoBtn")) : nullptr;
}

namespace {

struct TProjectInfoBtnHandler {
  void Click(TObject* sender) {
    if (auto* btn = dynamic_cast<TQuickBtn*>(sender)) ShowSettingsPage(int32_t(btn->Tag % 100), true);
    // The button shows whether the page is open, whatever its click left it as.
    ShowProjectInfoBtnState();
  }
};
TProjectInfoBtnHandler gInfoBtnHandler;

}  // namespace

void MakeProjectInfoButton(TComponent* owner, TWinControl* bar) {
  if (!bar) return;
  constexpr int32_t kMargin = 3, kWidth = 56;
  auto* btn = new TQuickBtn(owner);
  btn->SetName("ProjectInfoBtn");
  StyleDialogButton(btn);
  btn->SetCaption("Info");
  btn->SetHint("Project info");
  btn->Tag = kProjectInfoBtnTag;
  int32_t x = kMargin;
  if (auto* toolbar = dynamic_cast<TQuickToolBar*>(bar)) x += toolbar->HandleSize;
  btn->SetBounds(x, kMargin, kWidth, bar->Height() - 2 * kMargin);
  btn->SetParent(bar);
  if (bar->Width() < x + kWidth + kMargin) bar->SetWidth(x + kWidth + kMargin);
  btn->OnClick = MakeNotify<&TProjectInfoBtnHandler::Click>(&gInfoBtnHandler);
}

void ShowProjectInfoBtnState() {
  TQuickBtn* btn = ProjectInfoButton();
  if (!btn) return;
  const bool open = MIDIForm && MIDIForm->Visible() && MIDIForm->ActivePage() == spInfo;
  if (btn->Down() != open) btn->SetDownNow(open);
}

void ShowSettingsPage(int32_t page, bool toggle) {
  if (!MIDIForm || page < 0 || page >= spPageCount) return;
  if (toggle && MIDIForm->Visible() && MIDIForm->ActivePage() == page) {
    MIDIForm->Close();
    ShowProjectInfoBtnState();
    return;
  }
  MIDIForm->SelectPage(page);
  if (MIDIForm->Visible()) MIDIForm->BringToFront();
  else MIDIForm->Show();
  ShowProjectInfoBtnState();
}

void ShowAudioPageWithoutOutput() {
  if (!MIDIForm || Hosted) return;
  MIDIForm->FillOutputSelect();
  if (MIDIForm->AudioOutSelect->Caption() == "(none)") ShowSettingsPage(spAudio, false);
}

bool SettingsKey(uint16_t key, TShiftState shift, bool repeat) {
  if (repeat || (shift & (ssCtrl | ssAlt | ssShift))) return false;
  if (key == VK_F10) ShowSettingsPage(spMIDI, true);
  else if (key == VK_F11) ShowSettingsPage(spInfo, true);
  else return false;
  return true;
}

namespace {

struct TSettingsMenuHandler {
  void Click(TObject* sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) ShowSettingsPage(int32_t(item->Tag % 100), true);
  }
};
TSettingsMenuHandler gMenuHandler;

}  // namespace

void AddSettingsMenuItems(TMenuItem* options, TMenuItem* help) {
  static const struct {
    const char* Name;
    const char* Caption;
    int32_t Tag;
    uint16_t Key;
  } kItems[] = {{"MIDISettingsMenu", "&MIDI settings", 0, VK_F10},
                {"AudioSettingsMenu", "&Audio settings", 1, 0},
                {"GeneralSettingsMenu", "&General settings", 2, 0},
                {"FileSettingsMenu", "&File settings", 3, 0},
                {"ProjGeneralSettingsMenu", "&Project general settings", 4, 0},
                {"ProjInfoMenu", "&Project info", 5, VK_F11},
                {"DebugLogMenu", "&Debugging log", 6, 0}};
  const TNotifyEvent click = MakeNotify<&TSettingsMenuHandler::Click>(&gMenuHandler);
  if (options) {
    for (const auto& i : kItems) {
      TQuickMenuItem* item = AddQuickMenuItem(options, options->Count(), i.Caption, click);
      item->SetName(i.Name);
      item->Tag = i.Tag;
      if (i.Key) item->SetShortCut(ShortCut(i.Key, 0));
    }
  }
  if (help) {
    TQuickMenuItem* about = AddQuickMenuItem(help, help->Count(), "&About...", click);
    about->SetName("AboutMenu");
    about->Tag = spAbout;
  }
}

}  // namespace kw
