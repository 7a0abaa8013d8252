/*
 * Finds the skin folders, picks the current skin and resolves picture files against it, and runs
 * the main window's second set-up stage. SetUpSkinAndGUI drives the order: fonts, skin list,
 * stored name, ApplySkin, then the steps that follow the chosen skin. ApplySkin fills the shared
 * Skin state, and FindSkinFile reads that state on each call, so a change of skin shows at the
 * next lookup. The folder must be set before the config is read, because the config is itself
 * found through FindSkinFile. GetStateSavePath stands apart and uses the open project's path
 * instead.
 */
#include "ui/main/Skin.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "core/AllTools.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "engine/FileLocator.h"
#include "platform/MessageBox.h"
#include "platform/WinScreen.h"
#include "song/NoteToolsShape.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickLabel.h"
#include "ui/main/MainFonts.h"
#include "ui/main/MainSettings.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WorkWallpaper.h"

namespace kw {

TSkinState Skin;
bool ThemeChanging = false;

const char* const kSkinVersionWarning = "Warning|This skin is not compatible with this version of Veldane...";
const char* const kPalettizedWarning =
    "Warning|Windows is currently running in palettized mode. Veldane 12 is designed to be viewed in 16Bit or 24Bit "
    "true color modes only. Please switch your display to a true color mode.\r\rVeldane 12 will now be launched but "
    "will look ugly...";

std::string SkinsFolder() { return ProgramFolders.Program + "Artwork/Skins/"; }

bool IsSkinName(const std::string& name) {
  // The backslash is refused too because it separates folders on Windows, and a NUL because system
  // calls would end the name there.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<std::string> ListSkinNames() {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code forms keep a missing or unreadable folder from throwing; the loop then ends and
  // the list stays as far as it got.
  for (std::filesystem::directory_iterator it(SkinsFolder(), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) names.push_back(it->path().filename().string());
  // Folders come in no fixed order, and ChooseSkinName may fall back to the first name, so sorting
  // keeps that choice stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ChooseSkinName(const std::string& stored, const std::vector<std::string>& names) {
  if (IsSkinName(stored) && std::find(names.begin(), names.end(), stored) != names.end()) return stored;
  // With "Amber" and "Blue" present, a stored "Gone" gives "Amber"; with no folders at all it
  // gives "Default".
  if (std::find(names.begin(), names.end(), "Default") != names.end() || names.empty()) return "Default";
  return names.front();
}

std::string FindSkinFile(const std::string& name) {
  std::error_code ec;
  // The folder is empty until the first ApplySkin; without the test the bare name would be looked
  // up in the working directory.
  if (!Skin.Folder.empty() && std::filesystem::exists(Skin.Folder + name, ec)) return Skin.Folder + name;
  if (!Skin.AltFolder.empty() && std::filesystem::exists(Skin.AltFolder + name, ec)) return Skin.AltFolder + name;
  return SkinsFolder() + "Default/" + name;
}

void ReadSkinConfig() {
  Skin.ConfigRead = true;
  // Reset first, so a config without a version line counts as 0 and brings no warning.
  Skin.Version = 0;
  std::ifstream file;
  // A skin without its own config.txt takes the one found by the fallback, with that file's hint
  // and alternate skin.
  if (OpenTextFileRead(file, FindSkinFile("config.txt"))) {
    std::string line, key, value;
    while (ReadTextLine(file, line)) {
      SplitKeyValue(line, key, value);
      if (UpperCaseAscii(key) == "ALTSKIN") {
        // A name only: a path would let a skin reach files outside the skins folder.
        Skin.AltFolder = IsSkinName(value) ? SkinsFolder() + value + "/" : std::string();
      } else if (UpperCaseAscii(key) == "HINT") {
        Skin.Hint = value;
        if (MainForm) MainForm->ShowHintText(value);
      } else if (UpperCaseAscii(key) == "VERSION") {
        int32_t v = 0;
        // A leading number is enough: "12b" gives 12, while "beta" gives 0.
        Skin.Version = std::sscanf(value.c_str(), "%d", &v) == 1 ? v : 0;
      }
    }
  }
  if (Skin.Version != 0) HintMessageBox(kSkinVersionWarning, MB_ICONEXCLAMATION);
}

void ApplySkin(const std::string& name) {
  Skin.Name = IsSkinName(name) ? name : "Default";
  Skin.Folder = SkinsFolder() + Skin.Name + "/";
  // Cleared before the config is read, else the previous skin's alternate would serve the lookup
  // of config.txt and stay on when the new skin names none.
  Skin.AltFolder.clear();
  Skin.Hint.clear();
  ReadSkinConfig();
  // The windows take their skinned pictures through FindSkinFile as they paint; the mixer's
  // and channel rack's reloads join here once those windows exist.
}

std::string GetStateSavePath(const std::string& subPath) {
  std::error_code ec;
  if (!ProjectFilePath.empty()) {
    const std::filesystem::path folder = std::filesystem::path(ProjectFilePath).parent_path();
    // A bare file name has no parent folder, and a project's folder may be gone; both fall through
    // to the program folder.
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder.string() + "/";
  }
  std::string path = ProgramFolders.Program + subPath;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

void WarnIfPalettized() {
  if (UpperCaseAscii(Skin.Name) == "DEFAULT" && GetScreenConfig().Palettized)
    HintMessageBox(kPalettizedWarning, MB_ICONEXCLAMATION);
}

namespace {

// The tool bars' plain text labels take the table's first font, already at the display
// scale (the bars were scaled before the settings are read); their colours stay their own.
void GiveToolBarLabelsTheFirstFont() {
  // The labels copy the style of font 0, so UpdateMainFonts must have made it before this runs.
  if (!MainForm || !MainFont(0)) return;
  for (TQuickLabel* label : {SnapPanel().SnapLabel, MainForm->PolyDigiLabel, MainForm->CaptionLabel})
    if (label) label->QuickFont().AssignStyle(*MainFont(0));
}

}  // namespace

void SetUpSkinAndGUI() {
  UpdateMainFonts(MainDispMetrics ? double(MainDispMetrics->Scale) : 1.0);
  GiveToolBarLabelsTheFirstFont();
  Skin.Names = ListSkinNames();
  std::string stored = "Default";
  try {
    // If the read throws, the assignment does not happen and "Default" stays.
    if (SettingsStore) stored = SettingsStore->ReadString("General", "Skin", stored);
  } catch (const std::exception&) {
  }
  ApplySkin(ChooseSkinName(stored, Skin.Names));
  // Tests Skin.Name, so it has to come after ApplySkin.
  WarnIfPalettized();
  // The bars are made with their grips; a stored lock takes them away.
  if (MainForm && MainSwitches.LockToolbars) MainForm->ApplyToolBarLock(true);
  LoadWallpaper();
  // The key tools' scales and chords.
  LoadChordsMap();
  // The Help page's internet links.
  if (MainForm) MainForm->FillHelpLinksMenu();
}

void SaveSkinSetting() {
  try {
    // A failed write is dropped, and the session goes on with its current skin.
    if (SettingsStore) SettingsStore->WriteString("General", "Skin", Skin.Name);
  } catch (const std::exception&) {
  }
}

}  // namespace kw
