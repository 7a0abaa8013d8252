/*
 * Steps a holder through one list made of its internal programs followed by its preset files, and
 * swaps its state with a spare one kept in a temporary file. StepPreset turns a step into an index
 * and hands it to LoadPreset, which sets the program or reads the file. Around that change
 * TakeHybridSnapshot and ApplyHybridSnapshot pass the old values through the global
 * HybridSnapshot, so they must run in this order, under one hold of the mixer lock. What the
 * windows show goes out through PluginHostHooks.
 */
#include "engine/HolderPresets.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/ShellTools.h"
#include "core/UserQuestions.h"
#include "engine/ChannelLoad.h"
#include "engine/ExPlugin.h"
#include "engine/PluginHostHooks.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/TempFolder.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"

namespace kw {

namespace fs = std::filesystem;

std::vector<int32_t> HybridSnapshot;
bool LoadingSpareState = false;
bool ForcePluginFiles = false;

namespace {

constexpr int32_t kHybridMaxParams = 0x8000;
constexpr int32_t kPluginState = 48;
constexpr uint32_t kHybridApplyFlags = 989;  // apply, with the hint, control, undo and recording handling

bool IsPresetFile(const fs::path& p) { return UpperCaseAscii(p.extension().string()) == ".TST"; }

std::string NameOnly(const std::string& file) { return fs::path(file).stem().string(); }

}  // namespace

std::string GetPresetFolder(const TExPlugin& holder) {
  std::string root = ProgramFolders.Program;
  // An empty root stays empty, which gives a path relative to the working folder instead of one
  // starting at "/".
  if (!root.empty() && root.back() != '/') root += '/';
  return root + "Data/Patches/Plugin presets/" + (holder.IsEffect() ? "Effects/" : "Generators/") +
         holder.GetPluginName() + "/";
}

std::vector<std::string> GetPresetFiles(const TExPlugin& holder) {
  std::vector<std::string> out;
  const fs::path folder = GetPresetFolder(holder);
  std::error_code ec;
  // The error code keeps a missing folder from throwing: the list is then empty. An error during
  // the walk ends it with the names found so far.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || !IsPresetFile(it->path())) continue;
    // Subfolders stay in the name: "Bass/Deep.TST" below the folder becomes "Bass/Deep".
    fs::path rel = it->path().lexically_relative(folder);
    rel.replace_extension();
    out.push_back(rel.string());
  }
  // Directory order is unspecified, and StepPreset lists the files anew at each step, so without
  // sorting an index could mean another file the next time.
  std::sort(out.begin(), out.end());
  return out;
}

// Files count only when there are no programs, and then as one: 12 programs and 7 files give 12,
// no programs and 7 files give 1. StepPreset works out the full count itself.
int32_t PresetStepCount(const TExPlugin& holder) {
  if (!holder.IsLoaded()) return 0;
  int32_t count = static_cast<int32_t>(holder.ProgramNames.size());
  if (count == 0 && !GetPresetFiles(holder).empty()) count = 1;
  return count;
}

void TExPlugin::ProgramsChanged() {
  const int32_t count = PresetStepCount(*this);
  if (count == 0) PresetIndex = -1;
  PluginHostHooks().ShowPresetButtons(this, count > 0);
}

void TExPlugin::TweakedParamChanged() {
  if (TweakedParam >= 0) PluginHostHooks().SelectProjectBranchParam(this, ParamEventIDBase() + TweakedParam);
}

void StepPreset(TExPlugin& holder, int32_t delta) {
  // Without a selection a step forward starts before the first item and a step back starts on it,
  // so +1 lands on item 0 and -1 wraps to the last.
  if (holder.PresetIndex < 0) holder.PresetIndex = delta > 0 ? -1 : 0;
  const std::vector<std::string> files = GetPresetFiles(holder);
  const int32_t programs = static_cast<int32_t>(holder.ProgramNames.size());
  const int32_t count = programs + static_cast<int32_t>(files.size());
  if (count == 0) return;
  // The remainder of a negative number is negative in C++, hence the added count: with 5 items,
  // index 0 and delta -1, (-1 + 5) % 5 gives 4.
  holder.PresetIndex = ((delta + holder.PresetIndex) % count + count) % count;
  const std::string hint = "  " + std::to_string(holder.PresetIndex + 1) + " / " + std::to_string(count);
  // With 3 programs and 2 files, index 2 is the last program and index 4 is files[1].
  if (holder.PresetIndex < programs)
    LoadPreset(holder, holder.PresetIndex, std::string(), hint);
  else
    LoadPreset(holder, -1, GetPresetFolder(holder) + files[static_cast<size_t>(holder.PresetIndex - programs)] + ".TST",
               hint);
}

// An index >= 0 on a holder without programs, or a file that does not exist, matches neither
// branch; the name stays empty and nothing is loaded or announced.
void LoadPreset(TExPlugin& holder, int32_t index, const std::string& file, const std::string& hint) {
  TWaitCursorScope cursor;
  std::string name;
  const int32_t programs = static_cast<int32_t>(holder.ProgramNames.size());
  if (index >= 0 && programs > 0) {
    const int32_t clipped = std::min(index, programs - 1);
    {
      // One hold of the lock covers snapshot, program change and write-back, so others taking it
      // never meet the new program before the kept values are back.
      TMixerLockScope lock;
      TakeHybridSnapshot(holder);
      holder.SetProgram(clipped);
      ApplyHybridSnapshot(holder);
    }
    name = holder.ProgramNames[static_cast<size_t>(clipped)] + (holder.HybridApplied ? " (hybrid)" : "");
    ShowHintBarText("^^(Internal)" + hint + "^" + name);
    // The state no longer comes from a file, so BrowsePresetFolder falls back to the folder.
    holder.LastPresetFile.clear();
    holder.PresetIndex = clipped;
  } else if (index < 0 && !file.empty() && fs::exists(file)) {
    // The plugin gets only the path and loads the file itself, so this way out skips the snapshot,
    // the hint, LastPresetFile and PresetLoaded.
    if (index == -3 && PassesFilesToPlugin(holder)) {
      const std::string ansi = Utf8ToAnsi(file);
      if (holder.Plugin) holder.Plugin->Dispatch(18, 0, reinterpret_cast<intptr_t>(ansi.c_str()));
      return;
    }
    int32_t result;
    {
      TMixerLockScope lock;
      TakeHybridSnapshot(holder);
      result = KwPLoadFromFile(file, kPluginState, &holder);
      // Values are written back only over a completed load; otherwise the snapshot is dropped.
      if (result == kKwPDone) ApplyHybridSnapshot(holder);
      else HybridSnapshot.clear();
    }
    if (result == kKwPDone) {
      name = NameOnly(file) + (holder.HybridApplied ? " (hybrid)" : "");
      ShowHintBarText("^^" + hint + "^" + name);
      holder.LastPresetFile = file;
    } else if (result == kKwPKindMismatch) {
      // The file holds another kind of state and is loaded by that kind, after the lock is
      // released. The name stays empty, so PresetLoaded is not called here.
      LoadStateFileByKind(file, LoadedFileFormat, &holder, -1);
    }
  }
  // The channel's automatic naming ("Auto name channels") and the plugin window's hint are
  // the windows' (PresetLoaded); headless nothing is shown.
  if (!name.empty()) PluginHostHooks().PresetLoaded(&holder, name, GUIUpdatesSuspended.load());
}

void TakeHybridSnapshot(TExPlugin& holder) {
  HybridSnapshot.clear();
  // The snapshot was cleared just before, and ApplyHybridSnapshot takes an empty one as a plain
  // load.
  if (!holder.HybridMode) return;
  const int32_t n = std::min(holder.NumParams, kHybridMaxParams);
  HybridSnapshot.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) HybridSnapshot.push_back(ProcessEventValue(holder.ParamEventIDBase() + i, 0, REC_ReadBack));
}

// Entry i belongs to parameter i. Each old value is written back with a chance of one half, so of
// 100 parameters about 50 keep their value and the others take the new preset's.
void ApplyHybridSnapshot(TExPlugin& holder) {
  holder.HybridApplied = HybridSnapshot.empty() ? 0 : 1;
  std::minstd_rand random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> coin(0, 1);
  for (size_t i = 0; i < HybridSnapshot.size(); ++i)
    if (coin(random) == 0)
      ProcessEventValue(holder.ParamEventIDBase() + static_cast<int32_t>(i), HybridSnapshot[i], kHybridApplyFlags);
  HybridSnapshot.clear();
}

bool PassesFilesToPlugin(const TExPlugin& holder) {
  if (holder.GetPluginName() != kChainingPluginName) return false;
  return ForcePluginFiles || PluginHostHooks().ShiftHeld();
}

void BrowsePresetFolder(TExPlugin& holder) {
  const std::string folder = GetPresetFolder(holder);
  // rfind from position 0 tests for a prefix only. A last file from outside this holder's folder
  // is ignored and the folder itself is shown.
  const bool inside = !holder.LastPresetFile.empty() &&
                      UpperCaseAscii(holder.LastPresetFile).rfind(UpperCaseAscii(folder), 0) == 0;
  PluginHostHooks().BrowseToFile(inside ? holder.LastPresetFile : folder);
}

std::string GetHelpPage(const TExPlugin& holder, bool open) {
  if (holder.PluginFile.empty()) return std::string();
  const std::string page = std::filesystem::path(holder.PluginFile).replace_extension(".htm").string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(page, ec)) return std::string();
  // The desktop's opener gets the page's absolute path as its one argument.
  if (open) ShellOpen(page);
  return page;
}

// ---- Spare state --------------------------------------------------------------------------

void SaveSpareState(TExPlugin& holder) {
  TWaitCursorScope cursor;
  // An exclusive new file with a random name in the run's private folder: no other user can
  // have placed or linked it.
  if (holder.SpareStateFile.empty()) holder.SpareStateFile = CreateTempFile("spare", ".TST");
  if (holder.SpareStateFile.empty()) return;
  // A failed save removes the file and its name, so a spare state saved earlier is gone too and
  // HasSpareState turns false.
  if (KwPSaveToFile(holder.SpareStateFile, kPluginState, &holder, true) != kKwPDone) {
    std::error_code ec;
    fs::remove(holder.SpareStateFile, ec);
    holder.SpareStateFile.clear();
  }
}

void SwapSpareState(TExPlugin& holder) {
  if (holder.SpareStateFile.empty()) return;
  TWaitCursorScope cursor;
  // The current state goes to a second file first, because the spare one must still be read. It
  // replaces the spare file only after the load succeeded, so a failed load leaves the spare state
  // as it was.
  const std::string current = holder.SpareStateFile + "~";
  if (KwPSaveToFile(current, kPluginState, &holder, false) != kKwPDone) {
    HintMessageBox("Error|An error occurred while saving the spare state.", MB_ICONHAND);
    return;
  }
  int32_t result;
  LoadingSpareState = true;
  {
    TMixerLockScope lock;
    result = KwPLoadFromFile(holder.SpareStateFile, kPluginState, &holder);
  }
  LoadingSpareState = false;
  if (result != kKwPDone) {
    HintMessageBox("Error|An error occurred while loading the spare state.", MB_ICONHAND);
    return;
  }
  std::error_code ec;
  fs::rename(current, holder.SpareStateFile, ec);  // the state that was current is the spare one now
}

void DropSpareState(TExPlugin& holder) {
  if (holder.SpareStateFile.empty()) return;
  std::error_code ec;
  fs::remove(holder.SpareStateFile, ec);
  // A swap whose load failed leaves this second file behind.
  fs::remove(holder.SpareStateFile + "~", ec);
  holder.SpareStateFile.clear();
}

bool HasSpareState(const TExPlugin& holder) { return !holder.SpareStateFile.empty(); }

}  // namespace kw
