#include "app/TarloStartup.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "audio/DSP_IPP.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/QmLibrary.h"
#include "core/QuickRegIniFile.h"
#include "app/EngineGUIThread.h"
#include "app/SetupSwitches.h"
#include "core/SysTools.h"
#include "app/TarloInstance.h"
#include "core/TextMeasure.h"
#include "core/TitleWindow.h"
#include "core/UserFolders.h"
#include "core/UserQuestions.h"
#include "engine/FileLocator.h"
#include "engine/TransportHooks.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickFont.h"
#include "gui/base/DragThumbForm.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/TitleThumbPresenter.h"
#include "platform/CommandLine.h"
#include "platform/HandOff.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "platform/WinMessages.h"
#include "platform/X11Backend.h"
#include "song/SongContainers.h"
#include "song/TemplateItems.h"
#include "gui/vcl/Application.h"
#include "ui/main/MainSettings.h"
#include "ui/main/ProgramWindows.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

const char* const kMsgVersionMismatch = "Error|This version of Veldane doesn't match.";
const char* const kMsgCPUUnsupported = "Error|This CPU is not supported (might be too old).";
const char* const kMsgAlreadyOpened = "Error|Another instance of Veldane is already opened.";
const char* const kMsgStartFailed = "Error|Veldane could not be started.\r\r";
const char* const kMsgSettingsRefused =
    "Error|The settings file \"%s\" is not private: it or its folder belongs to someone else or may "
    "be changed by others. It is not used; Veldane starts with the default settings.";
const char* const kMsgNeedsSSE2 =
    "Error|Veldane 12 requires your CPU to support MMX, SSE1 & SSE2 (released in 2001) in order "
    "to run.\r\rThe program will not run. Please update your system to meet the minimum "
    "requirements.";

namespace {

constexpr uint32_t kCPUNeeded = (1u << cfMMX) | (1u << cfSSE) | (1u << cfSSE2);

// A message with its "%s" replaced by the value.
std::string WithValue(const std::string& text, const std::string& value) {
  const size_t at = text.find("%s");
  return at == std::string::npos ? text : text.substr(0, at) + value + text.substr(at + 2);
}

bool IsAbsoluteFileParam(const std::string& param);

// A second start passes its first parameter to the running program. A relative file name
// means the folder this start was made in, which the running program does not know. A switch
// ("/BMP") is no file: the running program is told of the start with no name to open.
bool HandOffToRunningInstance() {
  if (ParamCount() < 1) return false;
  std::string param = ParamStr(1);
  if (!param.empty() && param[0] == '/' && !IsAbsoluteFileParam(param)) {
    param.clear();
  } else if (!param.empty() && param[0] != '/') {
    std::error_code ec;
    auto abs = std::filesystem::absolute(param, ec);
    if (!ec) param = abs.string();
  }
  return SendToRunningInstance(kHandOffOpenFile, param + '\0');
}

// The standalone start's command line: files are opened in order, "/R<file>" renders the
// project to that file as the instance's file command does (the dialog starting on its own).
// Other "/" parameters are the setup switches and start options, handled elsewhere.
// A parameter that starts with "/" is an absolute path here too: it is a file when it exists
// or its first folder does ("/root/song.kwp" never renders to "oot/song.kwp").
bool IsAbsoluteFileParam(const std::string& param) {
  std::error_code ec;
  if (std::filesystem::exists(param, ec)) return true;
  const size_t slash = param.find('/', 1);
  return slash != std::string::npos && std::filesystem::is_directory(param.substr(0, slash), ec);
}

bool IsSetupSwitchParam(const std::string& param) {
  for (const char* sw : kSetupSwitches)
    if (UpperCaseAscii(param) == UpperCaseAscii(sw)) return true;
  return false;
}

// A render target is at most this long: a longer one is refused, never cut into the name
// of another file.
constexpr size_t kMaxRenderTarget = 256;
const char* const kMsgTargetTooLong =
    "Error|The render target is longer than 256 characters:\r%s\rNothing was rendered.";

const char* const kMsgRenderAfterFailedOpen =
    "Error|A file before the render target could not be opened:\r%s\rNothing was rendered.";

bool IsRenderParam(const std::string& param) {
  return param.size() > 2 && param[0] == '/' && (param[1] == 'R' || param[1] == 'r') && !IsAbsoluteFileParam(param);
}

// A standalone start whose command line renders: its audio device waits for the render, which
// would close it at once (and a device that does not open would keep a script's render waiting
// behind its message).
bool CommandLineRenders() {
  if (Hosted) return false;
  for (int i = 1; i <= ParamCount(); ++i)
    if (IsRenderParam(ParamStr(i))) return true;
  return false;
}

// The command line of the first activation. False when a "/R" render failed, was refused or
// was stopped by a signal, or was never reached: an interrupt (during the start, a file's
// opening or a message box) ends the command line there, and a render it left undone counts as
// failed. A render after a file that did not open is refused: it would write the song that was
// there before (the empty one at a start) under the name of the project the user asked for.
bool ProcessCommandLine() {
  int32_t rendersAsked = 0, rendersDone = 0;
  for (int i = 1; i <= ParamCount(); ++i)
    if (IsRenderParam(ParamStr(i))) ++rendersAsked;
  ProcessMessages();
  bool ok = true;
  std::string notOpened;
  for (int i = 1; i <= ParamCount() && !TerminationSignalled(); ++i) {
    const std::string param = ParamStr(i);
    if (param.empty() || IsSetupSwitchParam(param)) continue;
    if (param == "/BMP") {
      // Compared exactly: "/bmp" neither shows the item nor opens a file.
      if (MainForm) MainForm->WallpaperImportShown = true;
    } else if (param[0] != '/' || IsAbsoluteFileParam(param)) {
      if (MainForm && !MainForm->OpenFile(param) && notOpened.empty()) notOpened = param;
    } else if (IsRenderParam(param) && EngineInstance) {
      // A render is no part of the start: it runs with the whole machine, the title window gone.
      HideTitleWindow();
      const std::string target = param.substr(2);
      if (!notOpened.empty()) {
        MsgBox(WithValue(kMsgRenderAfterFailedOpen, notOpened), MB_ICONHAND);
        ok = false;
      } else if (target.size() > kMaxRenderTarget) {
        MsgBox(WithValue(kMsgTargetTooLong, target), MB_ICONHAND);
        ok = false;
      } else if (!EngineInstance->FileCommand(target.c_str(), 1)) {
        ok = false;
      } else {
        ++rendersDone;
      }
    }
  }
  if (rendersDone < rendersAsked) ok = false;
  // A first run starts with the program's introduction project, when the program folder has
  // one (no error box on a first run without it).
  const std::string intro = ProgramFolders.Program + "Data/Projects/NewStuff.kwp";
  std::error_code ec;
  if (MainForm && RunCounter == 0 && !TerminationSignalled() && std::filesystem::is_regular_file(intro, ec))
    MainForm->OpenFile(intro);
  return ok;
}

}  // namespace

void ResolveProgramFolders() {
  TProgramFolders& f = ProgramFolders;
  f.Program = ProgramFolder();
  f.DefaultSkin = f.Program + "Artwork/Skins/Default/";
  // The news caches are written: the user's (the program folder is only read).
  const std::string user = UserDataFolder();
  f.NewsFile = user.empty() ? std::string() : user + "System/Internet/Default news.rss";
  f.VersionsFile = user.empty() ? std::string() : user + "System/Internet/Versions.xml";
  f.Help = f.Program + "Help/";
  f.HelpFile = f.Help + "Kw.chm";
  f.Mapping = f.Program + "System/Config/Mapping/";
  f.Temp = RunTempFolder();
  f.TempZip = f.Temp.empty() ? std::string() : f.Temp + "Zip/";
  SetProgramPathAliases(f.Program);
  LoadIPPFunctions();
}

namespace {

std::string TrimFolderKeyText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void SetFolderKeyVariables() {
  std::vector<std::pair<std::string, std::string>> keys{{"VeldaneData", ProgramFolders.Program + "Data"}};
  std::string shared = TrimFolderKeyText(ReadSharedPath("Shared Data"));
  while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
  if (!shared.empty()) keys.emplace_back("QmSharedData", shared);
  for (const auto& [name, folder] : keys) {
    const std::string n = TrimFolderKeyText(name), f = TrimFolderKeyText(folder);
    if (!n.empty()) setenv(n.c_str(), f.c_str(), 1);
  }
}

void ShowDedication(int32_t month, int32_t day) {
  // Three days the program keeps in memory.
  const char* text = month == 6 && day == 3    ? "^mFor the ones who taught us to listen"
                     : month == 12 && day == 5 ? "^mFor the friends who played the first notes"
                     : month == 2 && day == 16 ? "^mFor everyone who kept making music"
                                               : nullptr;
  if (text && MainForm) MainForm->ShowHintText(text);
}

int32_t PrepareEngine() {
  ResolveProgramFolders();
  bool endedBySwitch = false;
  if (!Hosted) {
    for (int32_t i = 0; i < kSetupSwitchCount; ++i)
      if (HasCmdLineSwitch(kSetupSwitches[i])) {
        RunSetupSwitch(i);
        endedBySwitch = true;
      }
    if (HandOffToRunningInstance()) return kTarloAlreadyRunning;
    bool failed = false;
    if ((CPUFeatures & kCPUNeeded) != kCPUNeeded) {
      HintMessageBox(kMsgNeedsSSE2, MB_ICONHAND);
      failed = true;
    }
    if (endedBySwitch || failed) return kTarloNotStarted;
  }
  EngineInstance = new TTarloInstance();
  ++InstanceCount;
  DontShowKey = "Software\\Quillmark\\Veldane 12\\DSTITF";
  CreateSettingsStore();
  for (TRegRoot root : {TRegRoot::CurrentUser, TRegRoot::LocalMachine}) {
    const std::string refused = RefusedRegistryFile(root);
    if (refused.empty()) continue;
    HintMessageBox(WithValue(kMsgSettingsRefused, refused), MB_ICONHAND);
  }
  SetFPUControlWord(0x033F);
  std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  StartTimeMs = TimeGetTime();
  CreateSongContainers();
  InitTemplateItems();
  return kTarloStarted;
}

namespace {

// A start that failed with an error: everything made so far goes again, the run's folder
// with it, and the user is told.
void AbandonStart(const std::string& what) {
  try {
    HintMessageBox(std::string(kMsgStartFailed) + what, MB_ICONHAND);
  } catch (...) {
  }
  try {
    ShutDownProgram();
  } catch (...) {
  }
  try {
    RemoveRunTempFolder();
    FreeSettingsStore();
  } catch (...) {
  }
  // A title window still fading stops painting before what its paint thread reads goes.
  if (TDragThumbForm* title = TitleThumbPresenter().Image()) title->StopThread();
  RemoveProgramWindows();
  HostRecord = nullptr;
  delete static_cast<TTarloInstance*>(EngineInstance);
  EngineInstance = nullptr;
}

// Steps 6 to 13 of the start, on the thread that becomes the GUI thread.
int32_t StartOnGUIThread(THostRecord* host) {
  // The start changes dozens of settings in a row (keys made, the run counter, a first run's
  // defaults): they reach the file once, when the start is over, not each with its own flush.
  TRegistrySaveHold settingsWrites;
  try {
    int32_t result = PrepareEngine();
    if (result != kTarloStarted) return result;
    HostRecord = host;
    SetGUIThread();
    // Windows show on the display DISPLAY names; without one they stay in memory.
    InstallDisplayBackend();
    // Menus fade where the display composes translucent windows.
    DisplayChangedForQuickPopups();
    // The monitors the program starts with bound where its windows may go.
    UpdateVirtualWorkArea();
    // From here on the windows answer the model's hooks, the user questions and the dialogs.
    InstallProgramWindows(x11::Installed());
    // An end decided in an earlier run of this process ends nothing of this one.
    if (Application) Application->ClearTerminated();
    ResetHostGlobals();
    TempoFollowsHost = PluginVersion;
    if ((host->Flags & kHostFlagNoSplash) == 0) ShowSplash();
    // A hosted engine leaves the host's environment alone: other threads of the host may be
    // reading it.
    if (!Hosted) SetFolderKeyVariables();
    StartEngine(!CommandLineRenders());
    AddDebugLogLine("Veldane 12 " KW_VERSION_TEXT);
    {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      if (localtime_r(&now, &local)) ShowDedication(local.tm_mon + 1, local.tm_mday);
    }
    if ((host->Flags & kHostFlagNoStartSound) == 0) PlayStartSound();
    if (Hosted) {
      MainForm->AppActivate();
      // The host has its engine: the start is over.
      HideTitleWindow();
    }
    return kTarloStarted;
  } catch (const std::exception& e) {
    AbandonStart(e.what());
  } catch (...) {
    AbandonStart("unknown error");
  }
  return kTarloNotStarted;
}

// One line on standard error per hook, presenter or event the windows fill: "hook <name>:
// program" when it holds the program's own, "hook <name>: default" otherwise.
void ReportProgramHooks() {
  for (const TProgramHookState& h : ProgramHookStates())
    std::fprintf(stderr, "hook %s: %s\n", h.Name.c_str(), h.Own ? "program" : "default");
  std::fflush(stderr);
}

// One start at a time: the test for a running instance and the start that counts it happen
// under this lock, so of two host threads calling at once one starts the engine and the other
// is refused.
std::mutex gStartLock;

int32_t Create(THostRecord* host, TTarloComInstance** instance) {
  if (instance) *instance = nullptr;
  std::unique_lock<std::mutex> starting(gStartLock);
  SetTextMeasure(QuickFontTextMeasure());  // core lays text out with the program's fonts
  if (!host || host->Version != 0) {
    HintMessageBox(kMsgVersionMismatch, MB_ICONHAND);
    return kTarloVersionMismatch;
  }
  if ((CPUFeatures & (1u << cfCMOV)) == 0) {
    HintMessageBox(kMsgCPUUnsupported, MB_ICONHAND);
    return kTarloNotStarted;
  }
  if (InstanceCount > 0) {
    HintMessageBox(kMsgAlreadyOpened, MB_ICONHAND);
    return kTarloAlreadyRunning;
  }
  Hosted = (host->Flags & kHostFlagHosted) != 0;
  PluginVersion = (host->Flags & kHostFlagPluginVersion) != 0;
  // Hosted, the engine's own GUI thread makes the windows and runs their loop; standalone,
  // the caller's thread does.
  const int32_t result =
      Hosted ? StartEngineGUIThread([host] { return StartOnGUIThread(host); }) : StartOnGUIThread(host);
  if (result != kTarloStarted) return result;
  if (instance) *instance = EngineInstance;
  starting.unlock();  // a standalone program's whole run is not part of its start
  if (!Hosted) {
    const bool commandsDone = ProcessCommandLine();
    // A test of the start asks, through the environment, what the windows filled in.
    if (std::getenv("KW_REPORT_HOOKS")) ReportProgramHooks();
    // The start is over once its command line is: the title window goes, and the audio device a
    // command-line render kept closed opens.
    HideTitleWindow();
    if (CommandLineRenders() && !TerminationSignalled()) OpenStoredAudioOutput();
    if (!TerminationSignalled()) ShowAudioPageWithoutOutput();
    RunStandaloneLoop();
    // The loop has ended: the program shuts down, once and outside any message it handles.
    if (EngineInstance) EngineInstance->Release();
    // A script reads a failed or interrupted command-line render from the exit status.
    if (!commandsDone) return kTarloRenderFailed;
  }
  return kTarloStarted;
}

}  // namespace

}  // namespace kw

using namespace kw;

extern "C" __attribute__((visibility("default"))) int32_t CreateTarloInstance(THostRecord* host,
                                                                             TTarloComInstance** instance) {
  // No error leaves the library: one the start did not expect ends it with result 1.
  try {
    return Create(host, instance);
  } catch (const std::exception& e) {
    AbandonStart(e.what());
  } catch (...) {
    AbandonStart("unknown error");
  }
  if (instance) *instance = nullptr;
  return kTarloNotStarted;
}
