#include "ui/main/TarlomixMainForm.h"

#include <signal.h>

#include <cstdio>
#include <memory>
#include <thread>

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
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/FXFormControls.h"
#include "engine/MixThread.h"
#include "engine/PluginFormControls.h"
#include "engine/TarloHost.h"
#include "midi/MIDIInDevice_Plugin.h"
#include "platform/MessageBox.h"
#include "platform/TempFolder.h"
#include "song/ModelHooks.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongControls.h"

namespace kw {

TTarlomixMainForm* MainForm = nullptr;
bool StartSoundRequested = false;
bool SongPosEditable = true;

namespace {

void DeferredUpdate(TRefresh kind) {
  if (MainForm) MainForm->DoDeferredUpdate(kind);
}

std::string FileNameOnly(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TTarlomixMainForm::TTarlomixMainForm() {
  // The engine's locks exist from library load; the queue and the mixing engine are made
  // here so that nothing of the engine runs before the main window exists.
  CreateMainThreadQueue();
  CreateMixingEngine();
  Wnd = CreateWindowHandle([this](const TMsg& msg) { return WndProc(msg); });
  SetDeferredUpdateHandler(&DeferredUpdate);
}

TTarlomixMainForm::~TTarlomixMainForm() {
  HandOffs.Stop();
  SetDeferredUpdateHandler(nullptr);
  DestroyWindowHandle(Wnd);
}

void TTarlomixMainForm::SetVisible(bool visible) {
  if (visible == IsVisible) return;
  IsVisible = visible;
  if (HostRecord) HostRecord->Notify(1, 0, visible ? 1 : 0);
}

void TTarlomixMainForm::AppActivate() {}

int32_t TTarlomixMainForm::AskSaveChanges() {
  if (!IsProjectModified()) return IDNO;
  std::string name = ProjectFileName.empty() ? std::string("untitled.kwp") : FileNameOnly(ProjectFileName);
  int32_t answer = MsgBox("Confirm|Save changes to |" + name + "|?", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDNO) {
    SetProjectModified(false);
    return IDNO;
  }
  if (answer != IDYES) return IDCANCEL;
  // A named project is saved in place; an untitled one needs the save dialog, which the
  // windows bring, so until then the question is cancelled and nothing is thrown away.
  if (ProjectFileName.empty() || KwPSaveToFile(ProjectFileName, 0, nullptr, true) != kKwPDone) return IDCANCEL;
  SetProjectModified(false);
  return IDYES;
}

bool TTarlomixMainForm::OpenFile(const std::string& fileName) {
  AddDebugLogLine("Open requested: " + fileName);
  return true;
}

bool TTarlomixMainForm::OpenProjectFile(const std::string& fileName) { return OpenFile(fileName); }

bool TTarlomixMainForm::RenderToFile(const std::string& fileName, int32_t option) {
  (void)fileName;
  (void)option;
  return false;  // no render dialog can be shown yet: as if cancelled
}

void TTarlomixMainForm::NameUntitledProject() {
  ProjectFileName = ProgramFolders.Program + "Data/Projects/untitled.kwp";
}

void TTarlomixMainForm::ShowHintText(const std::string& text) { Hint = text; }

bool TTarlomixMainForm::SetHintBarText(const std::string& text) {
  if (text == Hint) return false;
  Hint = text;
  return true;
}

void TTarlomixMainForm::DoDeferredUpdate(TRefresh kind) {
  switch (kind) {
    case TRefresh::AudioOutput:
      CloseAudioOutput();
      OpenAudioOutput();
      break;
    case TRefresh::HostPosition: {
      TMixerLockScope lock;
      bool wasStopped = PlayState == 0;
      bool changed = ApplyHostPlayState(HostValue);
      if (!(changed && wasStopped && PlayState != 0)) SongPosition = static_cast<int32_t>(HostPosTicks);
      break;
    }
    case TRefresh::HostPlayState:
      ApplyHostPlayState(HostValue);
      break;
    case TRefresh::HintText: {
      std::string text;
      if (TakeHintBarText(text)) ShowHintText(text);
      break;
    }
    default:
      // The other windows' refreshes reach them once they exist.
      break;
  }
}

void TTarlomixMainForm::ProcessMessageQueue() {
  DrainMainThreadQueue([](const TLFFIFOMsg& m) {
    if (m.Msg == MainThreadMsg::GUIUpdate) RunDeferredUpdate(m.Param1);
  });
}

void TTarlomixMainForm::ListenForHandOffs() {
  HWND wnd = Wnd;
  HandOffs.Start([wnd](uint32_t dataWord, const std::string& bytes) {
    // Hand the data to the GUI thread as the platform's copy-data message.
    auto* payload = new std::string(bytes);
    if (!PostMessage(wnd, WM_COPYDATA, dataWord, reinterpret_cast<intptr_t>(payload))) delete payload;
  });
}

intptr_t TTarlomixMainForm::WndProc(const TMsg& msg) {
  switch (msg.Message) {
    case WM_HOSTMIDI:
      if (EngineInstance) EngineInstance->HostMIDI(static_cast<uint32_t>(msg.WParam));
      return 0;
    case WM_COPYDATA: {
      std::unique_ptr<std::string> payload(reinterpret_cast<std::string*>(msg.LParam));
      if (msg.WParam == kHandOffOpenFile && payload && IsMainWindowFree() && EngineInstance) {
        std::string name(payload->c_str());  // the text ends at its zero
        EngineInstance->OpenFile(name.c_str(), 1);
      }
      return 1;
    }
    case WM_CLOSE:
      if (Hosted) {
        SetVisible(false);
      } else if (AskSaveChanges() != IDCANCEL && EngineInstance) {
        EngineInstance->Release();
      }
      return 0;
    default:
      return 0;
  }
}

void TTarlomixMainForm::ShutDown() {
  ProcessMessages();
  ShuttingDown = true;
  ModelHooks().SetTransportState(2, 0);
  ProcessMessageQueue();
  HandOffs.Stop();
  SetVisible(false);
  delete PluginInDevice;
  PluginInDevice = nullptr;
}

bool ApplyHostPlayState(int32_t state) {
  if (state < 0) return false;
  ModelHooks().SetTransportState(state == 0 ? 0 : 1, 0);
  return true;
}

void ShowSplash() {
  bool enabled = SettingsStore ? SettingsStore->ReadBool("General\\MIDIForm", "SplashBox", true) : true;
  if (enabled && !HasCmdLineSwitch("/NoSplash")) ShowTitleWindow();
}

void PlayStartSound() { StartSoundRequested = true; }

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

void StartEngine() {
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
  MainForm = new TTarlomixMainForm();
  if (Hosted) PluginInDevice = new TMIDIInDevice_Plugin();
  else MainForm->ListenForHandOffs();
}

void ShutDownProgram() {
  if (!MainForm) return;
  MainForm->ShutDown();
  HideTitleWindow();
  CloseAudioOutput();
  delete MainForm;
  MainForm = nullptr;
  delete PluginHost;
  PluginHost = nullptr;
  ChanList().Clear();
  FreeMixingEngine();
  FreeMainThreadQueue();
  RemoveRunTempFolder();
  FreeSettingsStore();
  if (!Hosted) PostQuitMessage(0);
}

void RunStandaloneLoop() {
  std::fprintf(stderr, "Veldane " KW_VERSION_TEXT " is running; press Ctrl+C to quit.\n");
  HWND wnd = MainForm ? MainForm->Handle() : 0;
  std::thread watcher([wnd] {
    sigset_t set = TerminationSignals();
    int sig = 0;
    while (sigwait(&set, &sig) == 0) {
      if (sig == SIGUSR2) return;  // the loop has ended
      // From this thread the quit goes to the GUI thread's queue.
      if (!PostMessage(wnd, WM_CLOSE, 0, 0)) PostThreadMessage(GUIThreadId(), WM_QUIT, 0, 0);
    }
  });
  RunMessageLoop();
  pthread_kill(watcher.native_handle(), SIGUSR2);
  watcher.join();
}

}  // namespace kw
