// The browser's ten panes ("snapshots"): each is one saved way of looking at the tree, with its
// view options, the folders it opened, a ring of earlier views to step back through, a name,
// colour and icon, and a frozen flag that keeps its file as it was. Each pane has a state file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

constexpr int32_t kBrowserPanes = 10;
// The pane the browser uses while it follows the focused window.
constexpr int32_t kBrowserAutoPane = 9;
constexpr int32_t kBrowserHistorySize = 10;
constexpr uint32_t kBrowserPaneColor = 0x40BCFF;
// The text on that colour (platform order).
constexpr uint32_t kBrowserPaneTextColour = 0x1E1A16;
// What ShowBrowserPaneFor looks for.
constexpr int32_t kBrowserPaneForDatabase = 1;
constexpr int32_t kBrowserPaneForProject = 2;

// A tree state: the focused row's path, the top row's path, then every opened row's path
// (and "*" + path of closed top-level rows while only opened folders are shown).
using TBrowserTreeState = std::vector<std::string>;

struct TBrowserState {
  std::string Name;
  uint32_t Color = kBrowserPaneColor;
  int32_t Icon = 0;
  bool Frozen = false;
  uint8_t SortBy = 0;
  uint8_t Size = 2;
  uint8_t OpenedOnly = 0;
  bool ShowExtensions = false;
  bool ShowUnknown = false;
  bool OneFolder = false;
  bool FolderIcons = true;
  bool GroupSort = true;
  std::array<std::optional<TBrowserTreeState>, kBrowserHistorySize> History;
  int32_t HistoryPos = 0;
  int32_t HistoryNewest = 0;

  // The current history entry, made when missing.
  TBrowserTreeState& Current();
  bool HasCurrent() const { return History[size_t(HistoryPos)].has_value(); }
  // Reads the file into the current entry: name, settings line, then the tree state with
  // "%NAME%" references expanded. A missing file or one of fewer than two lines leaves the
  // defaults and no tree state.
  void LoadFromFile(const std::string& fileName);
  // Writes name, settings line and the current entry; false when the file could not be written.
  bool SaveToFile(const std::string& fileName);
  // The settings line of the file.
  std::string SettingsLine() const;
  // Records the state as a new history entry when it differs from the current one in its
  // opened rows (a focus or scroll change alone is not recorded); true when recorded.
  bool PushHistory(const TBrowserTreeState& state);
  // Steps through the ring (-1 back, 1 forward): the entry to restore, or null when the step
  // goes nowhere (forward at the newest, back onto the newest or an empty entry).
  const TBrowserTreeState* GoHistory(int32_t step);
};

// The pane's caption: its name, else "Auto" for the tenth, else "Snap " + number.
std::string BrowserPaneCaption(const TBrowserState& pane, int32_t index);
// A browser file the user keeps: "System/Config/Browser/<name>" in his data folder (the program
// folder without one).
std::string UserBrowserConfigFile(const std::string& name);
// Tells the user, in one box, which of the browser's files could not be saved (none: nothing).
void ReportUnsavedBrowserFiles(const std::vector<std::string>& files);
// The pane's state file as it is saved: "System/Config/Browser/Snap<index + 1>.scr" in the user's
// data folder (the program folder without one).
std::string BrowserStatePath(int32_t index);
// The file the pane is read from: the user's own, else the program folder's.
std::string BrowserStateSource(int32_t index);
// The text with every "%NAME%" replaced by the environment's value; unknown names stay.
std::string ExpandEnvironmentText(const std::string& text);

}  // namespace kw
