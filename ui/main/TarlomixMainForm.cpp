#include "ui/main/MainFonts.h"
#include "ui/main/OnlinePanel.h"
#include "ui/main/MainFormDrops.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/ChannelMenus.h"

#include <signal.h>

#include <climits>
#include <cmath>
#include <exception>
#include <ctime>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <thread>

#include "audio/MMap.h"
#include "audio/SmpLoader.h"
#include "audio/SoundProcs.h"
#include "core/FileNames.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/LFFIFO.h"
#include "core/MsgForm.h"
#include "core/QuickRegIniFile.h"
#include "core/TitleWindow.h"
#include "core/UserQuestions.h"
#include "engine/PublicChannel.h"
#include "engine/MetronomeChannel.h"
#include "engine/SongTransport.h"
#include "engine/ASIOOutput.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/EngineServices.h"
#include "ui/browser/BrowserRecent.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/Skin.h"
#include "engine/ExPlugin.h"
#include "engine/FileLocator.h"
#include "engine/OutputSettings.h"
#include "engine/ChanWAVSample.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/FXFormControls.h"
#include "engine/GlobalTransport.h"
#include "engine/MixThread.h"
#include "engine/RenderStep.h"
#include "engine/OfflineRender.h"
#include "engine/PluginFormControls.h"
#include "engine/PluginScanner.h"
#include "engine/NativePlugin.h"
#include "engine/TarloHost.h"
#include "core/SysTools.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "midi/TypingKeyboard.h"
#include "midi/RemoteControlServices.h"
#include "platform/MidiPorts.h"
#include "platform/MessageBox.h"
#include "platform/TempFolder.h"
#include "platform/WinClock.h"
#include "platform/X11Backend.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/SongReset.h"
#include "song/MobileImport.h"
#include "song/ProjectFile.h"
#include "song/PositionTexts.h"
#include "song/ProjectSettings.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongControls.h"
#include "song/ValueTexts.h"
#include "gui/vcl/Application.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControlBar.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Form.h"
#include "platform/WinInput.h"
#include "gui/controls/QuickSplitter.h"
#include "platform/WinPaint.h"
#include "ui/browser/PickerForm.h"
#include "ui/main/KwHintBarForm.h"
#include "ui/main/MainBrowser.h"
#include "ui/main/MainSettings.h"
#include "ui/main/WindowLayout.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/main/ParamCtrlForm.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/WorkWallpaper.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

TTarlomixMainForm* MainForm = nullptr;
bool StartSoundRequested = false;

int32_t OpenableFileIndex(const std::string& fileName) {
  static const char* const kTable[] = {".ZGR", ".RBS", ".MID", ".TST", ".TSC", ".KWM", ".ZIP", ".KWP"};
  const std::string ext = UpperFileExtension(fileName);
  for (int32_t i = 0; i < 8; ++i)
    if (ext == kTable[i]) return i;
  return -1;
}

const char CursorGlyphs[22] = {'d', 'e', 'B', 'a', 'c', 'f', 'j', 'K', 'L', 0,   0,
                               'b', 'h', 'T', 'X', 'L', 'k', 'a', 'i', 'Y', 'g', 'w'};

TTarlomixMainForm::TTarlomixMainForm(TComponent* owner) : TVectorForm(owner) {
  SetName("TarlomixMainForm");
  OnCreate = MakeEvent<&TTarlomixMainForm::FormCreate>(this);
}

TTarlomixMainForm::~TTarlomixMainForm() {
  EnableGUITick(false);
  HandOffs.Stop();
  SetDeferredUpdateHandler(nullptr);
  if (Application) Application->OnHint = TNotifyEvent();
  if (Application && Application->OnShortCut == MakeEvent<&TTarlomixMainForm::FormShortCut>(this))
    Application->OnShortCut = {};
  if (Application && Application->OnProgramKey == MakeEvent<&TTarlomixMainForm::ProgramKey>(this))
    Application->OnProgramKey = {};
  if (Application && Application->OnIdle == MakeEvent<&TTarlomixMainForm::AppIdle>(this)) Application->OnIdle = PrevIdle;
  // The progress receiver was installed on this (the GUI) thread.
  ThreadProgress.OnProgress = nullptr;
  if (MainForm == this) MainForm = nullptr;
  if (FileDropTarget() == DropTarget.get()) SetFileDropTarget(nullptr);
}

void TTarlomixMainForm::SetVisible(bool visible) {
  if (visible == Visible()) return;
  TVectorForm::SetVisible(visible);
  // The drawn wallpaper is made only while the window shows.
  if (visible) WorkPanelResized();
  if (HostRecord) HostRecord->Notify(1, 0, visible ? 1 : 0);
}

void TTarlomixMainForm::AppActivate() {}

void TTarlomixMainForm::AppIdle(TObject* sender, bool& done) {
  if (PrevIdle) PrevIdle(sender, done);
  if (IdleRedrawCounter <= 0) return;
  IdleRedrawCounter = 0;
  if (WindowState() == TWindowState::wsMinimized || (PlugListForm && PlugListForm->Visible())) return;
  // A compositor that skips frames nothing changed in repaints the work area when a column of
  // it is touched: the splitter's right edge, or the panel's when the splitter is hidden.
  TControl* edge = WorkSplitter && WorkSplitter->Visible() ? static_cast<TControl*>(WorkSplitter) : WorkPanel;
  if (!edge || !edge->Parent() || !edge->Parent()->HandleAllocated()) return;
  const TRect b = edge->BoundsRect();
  if (b.Height() <= 128) return;
  const TRect column{b.Right - 1, b.Top + 64, b.Right, b.Bottom - 64};
  InvalidateRect(edge->Parent()->Handle(), &column, false);
}

bool TTarlomixMainForm::OpenIntoNewChannel(const std::string& fileName, bool score) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    MsgBox("Error|The file doesn't exist or has been moved.", MB_ICONHAND);
    return false;
  }
  TChannelListBatch batch;
  const int32_t modified = ProjectModifiedState();
  // A score gets a channel made from the score track's state first.
  TPublicChannel* channel = AddChannelWithFile(-1, score ? DataSystemPath("ScoreTrack.tst") : fileName);
  if (!channel) return false;
  const bool loaded = score ? channel->LoadFile(fileName, 0) : channel->Sample->Length > 0 || channel->Kind != ckSampler;
  if (!loaded && !score && SourceKindOf(fileName) >= 0) {
    // A file that gave no sound (damaged, or no sound file at all) leaves no channel behind.
    DeleteChannel(channel->Index);
    SetProjectModifiedState(modified);
    ChannelListChanged();
    MsgBox("Error|Could not load the file |" + fileName + "|.\r\rIt is damaged, or it is not a sound file.",
           MB_ICONHAND);
    return false;
  }
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == channel);
  ChannelListChanged();
  return loaded;
}

bool TTarlomixMainForm::LoadProject(const std::function<int32_t()>& read) {
  // The host hears once of the channel list, whatever the load did to it.
  TChannelListBatch batch;
  TWaitCursorScope wait;
  TLoadingProjectScope loading;
  int32_t result;
  {
    TPauseOutputScope paused;
    result = read();
  }
  if (result != kKwPDone) return false;
  ChannelListChanged();
  SetProjectModified(false);
  return true;
}

bool TTarlomixMainForm::RenderToFile(const std::string& fileName, int32_t option) {
  TRenderChoices choices = DefaultRenderChoices(fileName, option);
  if (!ExportDialog(choices, choices.AutoStart)) return false;
  // The export dialog renders itself; a scripted answer leaves the render to this call, which
  // runs to its end with the GUI queue drained meanwhile.
  const bool rendered = choices.Rendered >= 0 ? choices.Rendered == 1 : RunRender(choices);
  // Every format's file lands in the target's folder.
  if (rendered) BrowserRefreshFolderOf(choices.FileName);
  return rendered;
}

void TTarlomixMainForm::ShowHintText(const std::string& text) { SetHintBarText(text); }

bool HintBarSuppressed = true;


bool TTarlomixMainForm::SetHintBarText(const std::string& text) {
  if (text == fHintText) return false;
  fHintText = text;
  if (InfoLabel) InfoLabel->SetCaption(text);
  const THintCodes codes = ParseHintCodes(text);
  int32_t raised = 0;
  if (codes.Flags & kHintFlagFloatingText) ++raised;
  if (BusyCount + raised < 1 && (codes.Flags & kHintFlagProgress)) {
    // 0 marks "none pending", so a clock reading of 0 is taken as 1.
    const uint32_t now = std::max<uint32_t>(GetTickCount(), 1);
    if (LastProgressHintTime != 0 && now - LastProgressHintTime > 50) ++raised;
    LastProgressHintTime = now;
  } else {
    LastProgressHintTime = 0;
  }
  BusyCount += raised;
  ShowHintBarForm();
  while (raised-- > 0) ChangeHintBarBusy(false);
  return true;
}

void TTarlomixMainForm::SetHintBarTextNow(const std::string& text) {
  if (!SetHintBarText(text)) return;
  // The label and the floating bar show the change at once, and the peek lets the window
  // system take it while the GUI thread stays busy with a long operation.
  if (InfoLabel) InfoLabel->Repaint();
  if (KwHintBarForm) KwHintBarForm->RepaintNow();
  TMsg msg;
  PeekMessage(msg, 0, 0, 0, PM_NOREMOVE);
}

void TTarlomixMainForm::ShowProgressHint(int64_t position, int64_t total, const std::string& text) {
  const int64_t level = std::clamp<int64_t>(position * 21 / std::max<int64_t>(total, 1), 0, 20);
  SetHintBarTextNow(std::string("^.") + static_cast<char>('a' + level) + text);
}

bool TTarlomixMainForm::HintBarShown() const { return KwHintBarForm && KwHintBarForm->Visible(); }

void TTarlomixMainForm::ShowHintBarForm() {
  // Not while the program starts, before the bar exists, or while another program is in front.
  if (HintBarSuppressed || !KwHintBarForm || !Application || !Application->Active()) return;
  if (BusyCount <= 0 && !KwHintBarForm->Visible()) return;
  if (BusyCount > 0) KwHintBarForm->ShowBusy();
  else KwHintBarForm->RepaintNow();
}

void TTarlomixMainForm::ChangeHintBarBusy(bool up) {
  BusyCount += up ? 1 : -1;
  if (up) ShowHintBarForm();
  else if (BusyCount <= 0 && KwHintBarForm) KwHintBarForm->FadeCounter = std::max(KwHintBarForm->FadeCounter, 9000);
}

void TTarlomixMainForm::SetHintBarBusyCount(int32_t count) {
  BusyCount = count & 0x7F;
  if (BusyCount > 0) ShowHintBarForm();
  else if (KwHintBarForm && (WindowState() != TWindowState::wsMinimized || ShuttingDown)) KwHintBarForm->CloseBar();
}

void TTarlomixMainForm::HintBarTick(int32_t ms) {
  if (KwHintBarForm) KwHintBarForm->Tick(ms);
}


void TTarlomixMainForm::ListenForHandOffs() {
  HWND wnd = Handle();
  HandOffs.Start([wnd](uint32_t dataWord, const std::string& bytes) {
    // Hand the data to the GUI thread as the platform's copy-data message.
    auto* payload = new std::string(bytes);
    if (!PostMessage(wnd, WM_COPYDATA, dataWord, reinterpret_cast<intptr_t>(payload))) delete payload;
  });
}

void TTarlomixMainForm::Dispatch(TMessage& m) {
  if (!HandleEngineMessage(m) && !HandleWorkPanelMessage(m)) TVectorForm::Dispatch(m);
}

namespace {
constexpr uint32_t kWMPopupSystemMenu = 0x313;
}  // namespace

bool TTarlomixMainForm::HandleEngineMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_TIMER:
      if (m.WParam == kRefreshTickTimerId) {
        RefreshTickTimer();
        return true;
      }
      if (m.WParam != kAutoSaveTimerId) return false;
      AutoSaveTimerTimer();
      m.Result = 0;
      return true;
    case WM_NEWSREADY:
      NewsReady(static_cast<int32_t>(m.WParam));
      return true;
    case WM_STARTPICKERDRAG:
      WMStartPickerDrag(m);
      return true;
    case WM_HOSTMIDI:
      if (EngineInstance) EngineInstance->HostMIDI(static_cast<uint32_t>(m.WParam));
      return true;
    case WM_LIVETRACKSWIPE:
      // A sideways swipe on a track header in performance mode: that track's performance settings.
      if (PlaylistForm && PlaylistForm->AUTracksPanel && m.WParam >= 1 && m.WParam < kPlaylistTracks)
        PlaylistForm->AUTracksPanel->OpenTrackMenu(static_cast<int32_t>(m.WParam), true);
      return true;
    case WM_COPYDATA: {
      m.Result = 1;
      std::unique_ptr<std::string> payload(reinterpret_cast<std::string*>(m.LParam));
      // The text must end with its zero inside the bytes sent; anything else is not a name.
      if (!payload || payload->find('\0') == std::string::npos) return true;
      const std::string name(payload->c_str());
      if (m.WParam == kHandOffLoadIntoChannel && IsMainWindowFree()) {
        if (TPublicChannel* channel = GetSelectedChannel(1, 0)) {
          channel->LoadFile(name, 3);
          ShowHintText("Received " + std::filesystem::path(name).filename().string());
        }
      } else if (m.WParam == kHandOffOpenFile && IsMainWindowFree() && EngineInstance) {
        EngineInstance->OpenFile(name.c_str(), 1);
      } else if (m.WParam == kHandOffLocateFile) {
        LocateInBrowser(name);
      }
      return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!MainKeyDown(uint16_t(m.WParam), m.LParam)) return false;
      m.Result = 1;
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!MainKeyUp(uint16_t(m.WParam), m.LParam)) return false;
      m.Result = 1;
      return true;
    case kWMPopupSystemMenu:
      // The desktop's request for the window menu: the program's own, at its position.
      if (SysMenu && IsWindowEnabled(Handle()))
        SysMenu->Popup(int16_t(m.LParam & 0xFFFF), int16_t((m.LParam >> 16) & 0xFFFF));
      m.Result = 0;
      return true;
    case WM_APPCOMMAND:
      if (!WMAppCommand((uint32_t(m.LParam) >> 16) & 0xFF)) return false;
      m.Result = 1;
      return true;
    case WM_CLOSE:
      // Hosted, the host owns the window's life; standalone, closing ends the program once
      // a modified project was saved or given up.
      if (Hosted) SetVisible(false);
      else RequestEnd(m.WParam == kCloseByTermination);
      return true;
    default:
      return false;
  }
}

bool TTarlomixMainForm::MainKeyDown(uint16_t key, intptr_t keyData) {
  const TShiftState shift = KeyboardShiftState();
  const bool repeat = (keyData >> 30) & 1;
  if (key == VK_F5 && (shift & ssCtrl) && !repeat) {
    ViewTapTempoMenuClick();
    return true;
  }
  if (ToolBarKey(key, shift) || EditorViewKey(key, shift, repeat) || BrowserViewKey(key, shift, repeat) ||
      ParamMenuKey(key, shift, repeat) || SettingsKey(key, shift, repeat))
    return true;
  if (PatternMenuKey(key, shift, repeat) || MainMenuKey(key, shift, repeat) ||
      (ChannelMenus && ChannelMenus->MenuKey(key, shift, repeat)))
    return true;
  // Keys the typing keyboard does not take keep their other uses; with Shift it takes none.
  return (TypingKeyboardOn && !(shift & ssShift) && TypingKeyDown(static_cast<uint32_t>(keyData))) ||
         TransportKey(key, shift, repeat);
}

bool TTarlomixMainForm::MainKeyUp(uint16_t key, intptr_t keyData) {
  return (TypingKeyboardOn && TypingKeyUp(static_cast<uint32_t>(keyData))) || FormKeyUp(key, KeyboardShiftState());
}

void TTarlomixMainForm::ProgramKey(TWinControl* from, TMessage& m, bool& handled) {
  // The main window's own keys ran before its form's; while a modal window runs it is disabled
  // and the keys are that window's.
  if (handled || from == this || !HandleAllocated() || !IsWindowEnabled(Handle())) return;
  if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) handled = MainKeyDown(uint16_t(m.WParam), m.LParam);
  else if (m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYUP) handled = MainKeyUp(uint16_t(m.WParam), m.LParam);
  if (handled) m.Result = 1;
}

void TTarlomixMainForm::ViewTapTempoMenuClick() { ToggleTapTempoForm(); }

void TTarlomixMainForm::RequestEnd(bool termination) {
  // Decided already: the shutdown follows the loop's end, and runs once.
  if (EndRequested || ShuttingDown) return;
  if (termination) {
    // A termination signal (Ctrl+C in the terminal, kill, the session's end) may come with no
    // one at the screen to answer the save question: none is asked, and a changed song is
    // kept in a backup file first, which the terminal names.
    if (ProjectModifiedState() != 0 && !SaveDeclined) {
      const std::string kept = WriteBackupProject("unsaved");
      if (!kept.empty()) std::fprintf(stderr, "The changed song was kept in %s\n", kept.c_str());
      else std::fprintf(stderr, "The changed song could not be kept in a backup file.\n");
      std::fflush(stderr);
    }
  } else {
    // A second close while the first one asks stays with the question on screen.
    if (fClosing) return;
    fClosing = true;
    const int32_t answer = AskSaveChanges();
    fClosing = false;
    // A termination request that came during the question decided the end meanwhile.
    if (EndRequested || answer == IDCANCEL) return;
    // The song ends with the program: its changes were given up.
    if (answer == IDNO && ProjectModifiedState() != 0) SetProjectModifiedState(0);
  }
  EndRequested = true;
  // Every modal loop running ends as cancelled, then the program's loop.
  if (Application) Application->Terminate();
}

void TTarlomixMainForm::ShutDown() {
  ProcessMessages();
  // The tapper and the editors store their placements while the settings are still open.
  delete TapTempoForm;
  delete ParamCtrlForm;
  FreeEditorWindows();
  DestroySettingsForm();
  ShuttingDown = true;
  EnableGUITick(false);
  SetTransportState(2, 0);
  ProcessMessageQueue();
  // A failure while saving the settings or closing the devices does not stop the shutdown.
  try {
    SaveMainSettings();
  } catch (...) {
    AddDebugLogLine("Saving the settings failed during the shutdown");
  }
  // The browser's panes are written while the windows can still say that one was not.
  if (SampleListForm) ReportUnsavedBrowserFiles(SampleListForm->SavePanes());
  // The master scope stops taking the output (its stored mode was saved above).
  {
    TMixerLockScope lock;
    MainSwitches.ScopeMode = 0;
    OutputSettings.ScopeOn = false;
  }
  try {
    SetOutputsEnabled(false, false);
    StopMIDIDevices();
  } catch (...) {
    AddDebugLogLine("Closing the devices failed during the shutdown");
  }
  HandOffs.Stop();
  KillTimer(Handle(), kAutoSaveTimerId);
  // Standalone, the window leaves the screen at once, before the song is emptied under it.
  if (!Hosted) SetBounds(0, -Height() - 64, 0, 0);
  SetVisible(false);
  ClearProject();
  ResetRemoteLinks(1, false);
  delete PluginInDevice;
  PluginInDevice = nullptr;
}

void SetOutputsEnabled(bool audio, bool midi) {
  const bool playing = PlayState != 0;
  if (playing) SetTransportState(2, 0);
  if (!audio) CloseAudioOutput();
  OutputSettings.AudioEnabled = audio;
  // The MIDI outputs follow "Enable MIDI output" once the MIDI settings page re-opens them by
  // its rows; until then only the plugins and channels are brought back in line.
  if (midi) FlushAllPlugins();
  OpenAudioOutput();
  if (playing && SelectedOutput >= 0) SetTransportState(1, 0);
}

bool ApplyHostPlayState(int32_t state) {
  if (state < 0) return false;
  // While the host plays the engine, the host owns the song position.
  SongPosEditable = state == 0;
  if (state != 0) {
    TMixerLockScope lock;
    const bool wasStopped = PlayState == 0;
    // A host start hands the transport to the host (no longer our own).
    ApplyPendingTransportState(1);
    // The host's next block is where its timeline plays on: a start's next tick falls where
    // that timeline reaches it (on a whole tick, its first frame), in one hold of the lock
    // with the start.
    if (wasStopped && PlayState != 0) PlaceTickClock(StoredSongPos - std::floor(StoredSongPos));
    return true;
  }
  ApplyPendingTransportState(0);
  return true;
}

void ShowSplash() {
  // A value of another type in the file counts as missing: the start goes on with the default.
  const bool enabled = ReadSettingBool("General\\MIDIForm", "SplashBox", true);
  if (enabled && !HasCmdLineSwitch("/NoSplash")) ShowTitleWindow();
}

void PlayStartSound() {
  StartSoundRequested = true;
  // The skin's sound, else the default skin's; a skin without one is silent.
  const std::string file = FindSkinFile("StartSnd.wv");
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) PlayPreviewFile(file);
  if (MainForm) MainForm->ShowHintText(std::string());
}

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR2);  // ends the watcher
  return set;
}

}  // namespace

void StartEngine(bool openOutput) {
  if (!Hosted) {
    // Blocked before any thread starts, so that every later thread inherits the mask and
    // the signals reach only the watcher of the standalone loop.
    sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }
  PluginHost = new TTarloHost();
  BuildWaveTables();
  // The controls that give event IDs their ranges exist before any thread dispatches a value.
  ChannelTemplateEditor();
  MixerControls();
  ShuffleSlider();
  MainVolSlider();
  MainPitchSlider();
  TempoSelect();
  CreateMainWindows();
  // From here an interrupt or termination signal reaches the program: an error box of the
  // start ends as cancelled and the program with it, and a render the command line starts
  // can be stopped.
  if (!Hosted) StartSignalWatcher();
  // Plugin editors' knobs and the playlist's track controls send through it standalone too.
  PluginInDevice = new TMIDIInDevice_Plugin();
  if (!Hosted) MainForm->ListenForHandOffs();
  LoadTypingLayout();
  // The last shutdown of this process disabled the outputs; a new engine has them on.
  OutputSettings.AudioEnabled = true;
  MakeLayoutKey();
  LoadAudioOutputSettings();
  // The plugin scanner for the program folder, with the user's own VST folder; it scans only
  // when asked (no scan at start).
  ExtraVSTFolder = TQuickRegIniFile(SettingsKeyPath).ReadString("General", "VST Plugins", "");
  InitPluginScanner(ProgramRoot(), false);
  LoadMainSettings();
  // Files opened before the browser is first shown join the list read here.
  StartRecentFiles();
  // The online panel stands from the start: it asks for the news once the settings say
  // whether they are on (off: the prompt).
  if (MainForm->OnlineToolBar && MainForm->OnlineToolBar->Visible()) RebuildNewsMenu();
  // The stored click sound; a hint an earlier step left stays.
  LoadMetronomeSound(true);
  LoadBackupFiles();
  {
    // A host reads the channels of the engine it made: the start's own project changes
    // nothing it has seen, so it is not told.
    TChannelListBatch batch;
    StartNewProject();
    batch.Discard();
  }
  if (!Hosted) ShowMainWindow();
  MainForm->EnableGUITick(true);
  HintBarSuppressed = false;
  // The devices are probed and opened once the window shows: the user sees the program first,
  // and a device that does not open says so over it. (Each sound server's client takes its
  // round trips: the MIDI ports' as well as the audio output's.)
  if (openOutput) OpenStoredAudioOutput();
  StartMIDIDevices();
}

void StartNewProject() {
  // Every run begins with the template (or the empty project) under the untitled name. A
  // program folder holding neither starts with the cleared song, without a message at each
  // start.
  if (ProjectModifiedState() != 0) SetProjectModifiedState(0);
  std::error_code ec;
  const std::string empty = DataSystemPath("Empty.kwp");
  if (std::filesystem::is_regular_file(MainForm->CurrentTemplate, ec) ||
      (!empty.empty() && std::filesystem::is_regular_file(empty, ec))) {
    MainForm->NewMenuClick();
  } else {
    MainForm->CaptionUpdatesOn = false;
    MainForm->SetUntitledProjectName();
    MainForm->CaptionUpdatesOn = true;
    MainForm->UpdateCaption();
  }
  MainForm->MarkCurrentTemplate();
}

void CreateMainWindows() {
  // The library measured the screen when it loaded, before the windows had a display: the
  // display they show on now decides their scale (with the user's shared settings).
  ReadSharedGuiSettings();
  CreateAppForm(MainForm);
  // The channel rack, mixer and browser come here once they are windows, before the Settings
  // dialog.
  CreateSettingsForm();
  OpenEventEdit(kPlaylistKey, kPlaylistEditor, oeReuse, oeToggle);
  // The floating hint bar is the last.
  CreateAppForm(KwHintBarForm);
}

namespace {
// atStart: a later start's realign, which leaves the editor windows their own places and the
// browser's tree unread until the layout's load decided whether the browser shows.
void ArrangeMainWindow(int32_t kind, int32_t options, bool atStart) {
  if (!MainForm) return;
  MainForm->SetMaximized(true);
  // The windows move and resize unseen; the window shows once, arranged.
  const bool locked = LockWindowUpdateOnce(MainForm);
  // Option bit 1: the docks hold still while the tool bars are placed, then lay them out once
  // from those places (laid out bar by bar, a dock would put each back where it first stood).
  bool held = false;
  const auto release = [&held] {
    if (!held) return;
    held = false;
    for (TQuickControlBar* site : {MainForm->TopDockSite, MainForm->BottomDockSite}) LayOutBarsWhereTheyStand(site);
  };
  try {
    MainForm->ArrangeBrowser(!atStart);
    if (options & 2) {
      for (TQuickControlBar* site : {MainForm->TopDockSite, MainForm->BottomDockSite}) DisableBarAlign(site);
      held = true;
    }
    MainForm->ArrangeToolBars(kind);
    // The docks' heights are the work area's: laid out before its windows are placed.
    release();
    // The channel rack and mixer take their places here once they are windows.
    if (!atStart) ArrangeEditorWindows(kind);
  } catch (const std::exception&) {
    // Whatever was placed stays; the rest keeps its place.
    DebugMessage("Window arranging failed", true);
  }
  release();
  if (locked) UnlockWindowUpdateOnce(MainForm);
  MainForm->ResetBrowserSplitter();
  // The tablet presets give the work area the whole width: the browser's side folds away
  // until the browser is shown again.
  if (kind >= 2) {
    MainForm->SplitterSpareAspect = 0;
    MainForm->CollapseBrowserSide();
  }
  if (options & 1) SaveWindowLayout();
}
}  // namespace

void ArrangeWindows(int32_t kind, int32_t options) { ArrangeMainWindow(kind, options, false); }

void ShowMainWindow() {
  if (!MainForm) return;
  MainForm->Show();
  // The first run arranges the default layout; a later one realigns, then puts the tool bars
  // and the browser where the last run left them on this screen (a screen size never seen: the
  // default tool bars, the browser docked left). The editor windows of a later run keep their
  // own places.
  if (RunCounter == 0) {
    ArrangeWindows(0, 0);
  } else {
    ArrangeMainWindow(-1, 0, true);
    if (!LoadWindowLayout()) MainForm->ArrangeToolBars(0);
    MainForm->BuildShownBrowser();
  }
  MainForm->Update();
  if (KwHintBarForm) KwHintBarForm->PlaceOver(MainForm);
  ProcessMessages();
}

void ShutDownProgram() {
  // Once: a request that arrives while it runs (a close dispatched by its own message pump)
  // finds nothing to do.
  static bool running = false;
  if (!MainForm || running) return;
  running = true;
  struct TDone {
    ~TDone() { running = false; }
  } done;
  // The shutdown stores a hundred and more settings in a row (placements, switches, the
  // browser's panes): they reach the file once, when it is over, not each with its own flush.
  TRegistrySaveHold settingsWrites;
  StopSignalWatcher();
  // A close that its message pump hands on asks nothing now.
  MainForm->EndRequested = true;
  MainForm->ShutDown();
  EndRecentFiles();
  HideTitleWindow();
  FreeEngineGlobals();
}

void FreeEngineGlobals() {
  FreeSystemMidiPorts();
  // The hint bar paints from the main window: it goes first.
  delete KwHintBarForm;
  KwHintBarForm = nullptr;
  delete MainForm;
  MainForm = nullptr;
  FreeMainFonts();
  for (TKbVelTo& link : KbVelTo) link.Curve = nullptr;
  for (TVelMap*& curve : VelocityCurves) {
    delete curve;
    curve = nullptr;
  }
  HintBarSuppressed = true;  // a later engine of this process starts without the floating bar
  delete PluginHost;
  PluginHost = nullptr;
  ChanList().Clear();
  // Its voices end with it, while the engine's voice pool still exists.
  FreeMetronomeChannel();
  FreePluginScanner();
  FreeMixingEngine();
  FreeSongContainers();
  // The queue goes only after the engine that posts into it.
  FreeMainThreadQueue();
  RemoveRunTempFolder();
  FreeSettingsStore();
}

namespace {

std::thread gSignalWatcher;
std::atomic<bool> gSignalled{false};

}  // namespace

void StartSignalWatcher() {
  if (gSignalWatcher.joinable() || !MainForm) return;
  HWND wnd = MainForm->Handle();
  gSignalWatcher = std::thread([wnd] {
    sigset_t set = TerminationSignals();
    int sig = 0;
    while (sigwait(&set, &sig) == 0) {
      if (sig == SIGUSR2) return;  // the program is ending
      gSignalled = true;
      // A running render stops after its current block and leaves no partial file; the
      // close below then waits in the queue until the render has ended.
      if (RenderingToFile) AbortRender(true);
      // From this thread the request goes to the GUI thread's queue; the window decides.
      if (!PostMessage(wnd, WM_CLOSE, kCloseByTermination, 0)) PostThreadMessage(GUIThreadId(), WM_QUIT, 0, 0);
    }
  });
}

void StopSignalWatcher() {
  if (!gSignalWatcher.joinable()) return;
  pthread_kill(gSignalWatcher.native_handle(), SIGUSR2);
  gSignalWatcher.join();
}

bool TerminationSignalled() { return gSignalled; }

void RunStandaloneLoop() {
  // With a window on a display the user closes it; without one only a signal ends the program.
  std::fprintf(stderr, x11::Installed() ? "Veldane " KW_VERSION_TEXT " is running.\n"
                                        : "Veldane " KW_VERSION_TEXT " is running; press Ctrl+C to quit.\n");
  StartSignalWatcher();
  // The watcher stays until the shutdown, which follows. The application's loop, not the bare
  // one: hover, hints, idle work and key handling run for every message, and an end decided
  // inside a modal window (its loop took the quit message) ends this loop too.
  if (Application) Application->RunLoop();
  else RunMessageLoop();
}

}  // namespace kw
