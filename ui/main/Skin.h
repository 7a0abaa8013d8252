// The skins: folders under "Artwork/Skins/" of the program folder holding the pictures the
// windows draw with. The current skin is chosen by the "Skin" setting; a file it lacks comes
// from the skin its "config.txt" names as "AltSkin", else from "Default".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

struct TSkinState {
  std::string Name = "Default";  // the chosen skin
  std::string Folder;            // its folder, with a trailing '/'
  std::string AltFolder;         // the alternate skin's folder; empty when none
  std::string Hint;              // the "Hint" of its config.txt
  int32_t Version = 0;           // its "Version"; not 0: made for another version
  bool ConfigRead = false;
  std::vector<std::string> Names;  // the skins found at the start, sorted
};
extern TSkinState Skin;

// "Artwork/Skins/" under the program folder.
std::string SkinsFolder();
// A name that stands for one sub-folder of the skins folder: not empty, no path separator,
// not "." or "..". Anything else (a setting or config line naming a path) is ignored.
bool IsSkinName(const std::string& name);
// Every sub-folder of the skins folder, sorted.
std::vector<std::string> ListSkinNames();
// The stored name when it is among the names, else "Default" when that is, else the first
// name ("Default" when there is none).
std::string ChooseSkinName(const std::string& stored, const std::vector<std::string>& names);
// The file in the current skin when it exists there, else in the alternate skin when that is
// set and has it, else the default skin's path (not checked).
std::string FindSkinFile(const std::string& name);
// Reads the current skin's config.txt ("AltSkin", "Hint", "Version"); a version other than
// 0 warns that the skin was made for another version.
void ReadSkinConfig();
// Makes the named skin current (an unsafe name selects "Default") and reads its settings.
void ApplySkin(const std::string& name);
// Where a state save starts: the open project's folder when it exists, else the program
// folder's sub-path; with a trailing '/'.
std::string GetStateSavePath(const std::string& subPath);
// The display shows colours through a palette: the program warns when the default skin is
// chosen.
void WarnIfPalettized();

// The main window's second set-up stage, run once by the settings load: the skin chosen
// from the stored "Skin" (else "Default") and applied, the palette warning, the stored tool
// bar lock, the wallpaper.
void SetUpSkinAndGUI();
// Writes the chosen skin back ("Skin" under "General").
void SaveSkinSetting();
// Set while the Settings dialog's theme choice reloads the skin: what loads then is no edit
// of the user's.
extern bool ThemeChanging;

extern const char* const kSkinVersionWarning;
extern const char* const kPalettizedWarning;

}  // namespace kw
