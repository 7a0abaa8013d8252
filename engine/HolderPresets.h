// What a loaded plugin holder offers beyond running its plugin: stepping through its programs
// and the preset files saved for it (also as a hybrid that keeps about half of the current
// values) and a spare state to swap with the current one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TExPlugin;

// The values kept over one program change of a hybrid load.
extern std::vector<int32_t> HybridSnapshot;
// True while a spare state is read into a holder.
extern bool LoadingSpareState;
// Files go to the chaining plugin itself (the plugin picker sets it).
extern bool ForcePluginFiles;

// The holder's preset folder, with a trailing "/".
std::string GetPresetFolder(const TExPlugin& holder);
// The sorted names, relative to the preset folder and without extension, of its ".TST" files.
std::vector<std::string> GetPresetFiles(const TExPlugin& holder);
// The number of items to step through (programs, else 1 when a preset file exists).
int32_t PresetStepCount(const TExPlugin& holder);
void StepPreset(TExPlugin& holder, int32_t delta);
// Index >= 0 selects an internal program; a negative one loads the file (with -3 a plugin that
// takes files itself receives it).
void LoadPreset(TExPlugin& holder, int32_t index, const std::string& file, const std::string& hint);
void BrowsePresetFolder(TExPlugin& holder);
// The plugin's help page, an ".htm" file beside its library; empty when there is none. With
// open, the desktop's opener shows it.
std::string GetHelpPage(const TExPlugin& holder, bool open);
bool PassesFilesToPlugin(const TExPlugin& holder);
void TakeHybridSnapshot(TExPlugin& holder);
void ApplyHybridSnapshot(TExPlugin& holder);

void SaveSpareState(TExPlugin& holder);
void SwapSpareState(TExPlugin& holder);
void DropSpareState(TExPlugin& holder);
bool HasSpareState(const TExPlugin& holder);

}  // namespace kw
