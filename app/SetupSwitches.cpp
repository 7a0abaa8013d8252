#include "app/SetupSwitches.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/HostGlobals.h"
#include "core/QmLibrary.h"
#include "core/QuickRegIniFile.h"
#include "core/ShellTools.h"
#include "core/UserQuestions.h"
#include "engine/EngineServices.h"
#include "platform/CommandLine.h"
#include "platform/DynLib.h"
#include "platform/MessageBox.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "Veldane 12";
constexpr const char* kGroup = "Quillmark/Veldane 12";
constexpr const char* kSharedKey = "Software\\Quillmark\\Shared";

// The launcher's own path (L) and the program folder (P).
std::string LauncherPath() { return ParamStr(0); }
std::string ProgramPath() { return ProgramFolders.Program.empty() ? ProgramFolder() : ProgramFolders.Program; }

// The kind of input device found (0 mouse, 1 pen, 2 touch); the touch layer fills this in,
// until then it is the mouse.
int32_t DetectedInputDeviceKind() { return 0; }

// Today at midnight as a date-time value (days since 30 December 1899).
TDateTime Today() {
  using namespace std::chrono;
  const auto days = floor<std::chrono::days>(system_clock::now()).time_since_epoch().count();
  return static_cast<double>(days) + 25569.0;
}

void WriteSetupSettings() {
  const std::string launcher = LauncherPath(), program = ProgramPath();
  TQuickRegIniFile settings(SettingsKeyPath);
  settings.WriteString("General", "Program location", launcher);
  settings.WriteString("General", "Skin", "Default");
  settings.WriteInteger("General", "Run counter", 0);
  settings.WriteInteger("General\\WAVRenderForm", "IPBox", 6);
  settings.WriteDateTime("General", "Last news date", Today());
  if (std::thread::hardware_concurrency() > 1) {
    settings.WriteBool("General\\MIDIForm", "MultithreadGenBox", true);
    settings.WriteBool("General\\MIDIForm", "MultithreadFXBox", true);
  }
  TQuickRegIniFile shared(kSharedKey);
  shared.WriteInteger("General", "Input device type", DetectedInputDeviceKind());
  shared.WriteString("Paths", "Veldane", launcher);
  shared.WriteString("Paths", "Veldane engine", ModulePathOf(reinterpret_cast<const void*>(&RunSetupSwitch)));
  if (shared.ReadString("Paths", "Beat slicing tool", "").empty())
    shared.WriteString("Paths", "Beat slicing tool", program + "System/Tools/BeatSlicer/zx_bs_d.exe");
}

// File types, the open verb, the program's entry (and with shortcuts its advanced entries)
// and the settings; any failure gives the one installation-failed message.
void RunSetup(bool withShortcuts) {
  const std::string launcher = LauncherPath();
  bool ok = true;
  try {
    ok = CreateShortcut(launcher, kProgramName, "", kGroup, "Programs");
    if (withShortcuts) {
      const std::string advanced = std::string(kGroup) + "/Advanced";
      ok = CreateShortcut(launcher, "Reset settings", "/Reset", advanced, "Programs") && ok;
      ok = CreateShortcut(launcher, "Install plugin version", "/PluginSetup", advanced, "Programs") && ok;
    }
    RegisterProjectFileTypes(LauncherPath());
    const std::string verb = std::string("Open with ") + kProgramName;
    ok = RegisterShellVerb("KwPFile", verb, verb, "\"" + launcher + "\" \"%1\"") && ok;
    WriteSetupSettings();
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok)
    HintMessageBox(
        "Error|Installation failed! Please make sure that you logged in as administrator, and reinstall the "
        "application.",
        MB_ICONHAND);
}

void CreateDesktopIcon() { CreateShortcut(LauncherPath(), kProgramName, "", "", "Desktop"); }

// Copies the plugin versions into a folder the user chooses. There are no DXi or ReWire
// versions here, so only the VSTi question is asked.
void InstallPluginVersions() {
  std::string folder;
  bool done = false;
  if (SelectFolder(std::string(kProgramName) + " VSTi installation",
                   std::string("If you wish to install the ") + kProgramName +
                       " VSTi plugin, please select the folder in which your other VSTi plugins are...",
                   RegisteredVSTPluginFolder(), folder) &&
      !folder.empty()) {
    const std::string source = ProgramPath() + "System/Plugin/VSTi/";
    for (const char* name : {"Veldane VSTi.dll", "Veldane VSTi (Multi).dll"}) {
      const std::string file = SharedDllFileName(name);
      std::error_code ec;
      fs::copy_file(source + file, fs::path(folder) / file, fs::copy_options::overwrite_existing, ec);
      // Installed only when a file arrived: a missing plugin file is no success.
      if (!ec) done = true;
    }
  }
  if (!done) return;
  const std::string summary = std::string("The plugin versions of ") + kProgramName + " have been installed.";
  HintMessageBox("Installation successful|" + summary + "\r\r" +
                     "Important note: not every VSTi, DXi or ReWire host supports what's required for the " +
                     kProgramName + " plugins to work properly.",
                 MB_ICONEXCLAMATION);
}

void ResetSettings() {
  if (HintMessageBox("Warning|Your personal Veldane settings will be reset. Is that what you want?",
                     MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  try {
    TRegistry registry;
    registry.DeleteKey(std::string("\\") + SettingsKeyPath);
  } catch (const std::exception&) {
    // Nothing to erase, or the settings cannot be written: the setup below reports it.
  }
  RunSetup(true);
}

}  // namespace

void RunSetupSwitch(int32_t index) {
  switch (index) {
    case 0: RunSetup(false); break;
    case 1: RunSetup(true); break;
    case 2: CreateDesktopIcon(); break;
    case 3: InstallPluginVersions(); break;
    // No DXi plugins or ReWire client exist here: nothing to unregister.
    case 4:
    case 5: break;
    case 6: ResetSettings(); break;
    default: break;
  }
}

}  // namespace kw
