/*
 * Reads and writes the browser's pane files and keeps a ring of tree views for a pane. A load
 * takes the name and the settings line off the top of the file and leaves the rest as the current
 * ring entry; a save writes the same layout back from that entry. PushHistory and GoHistory move
 * HistoryPos round the ring, and HistoryNewest marks where stepping forward ends. The path helpers
 * put the user's or the program's folder in front of a relative path, so both must end with a
 * slash.
 */
#include "ui/browser/BrowserState.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/DebugLog.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/UserFolders.h"
#include "platform/FileReplace.h"
#include "platform/MessageBox.h"

namespace kw {

namespace {
// A settings value as a number: decimal, or hexadecimal after "$"; nothing when it is not one.
std::optional<int64_t> SettingNumber(std::string text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(text.begin());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  // The sign comes before the "$": "-$1F" gives -31. A sign or "$" with nothing after it gives no
  // number.
  int base = 10;
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // One wrong character rejects the whole text: "12px" is no number, not 12.
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Testing after each digit keeps the sum far from overflowing, however long the text is;
    // 0xFFFFFFFF itself still passes.
    if (value > 0xFFFFFFFFll) return std::nullopt;
  }
  return negative ? -value : value;
}
}  // namespace

// An entry made here is empty, yet HasCurrent and GoHistory count it as present.
TBrowserTreeState& TBrowserState::Current() {
  auto& entry = History[size_t(HistoryPos)];
  if (!entry) entry.emplace();
  return *entry;
}

void TBrowserState::LoadFromFile(const std::string& fileName) {
  TBrowserTreeState& lines = Current();
  lines.clear();
  if (std::ifstream file{fileName}) {
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  if (lines.size() < 2) {
    lines.clear();
    return;
  }
  Name = lines[0];
  // A copy, since the erase below removes this line from the list.
  const std::string settings = lines[1];
  lines.erase(lines.begin(), lines.begin() + 2);
  std::vector<std::string> values;
  size_t start = 0;
  // Empty values are kept so that the later ones hold their positions: "1,,0" gives three.
  for (size_t comma; (comma = settings.find(',', start)) != std::string::npos; start = comma + 1)
    values.push_back(settings.substr(start, comma - start));
  values.push_back(settings.substr(start));
  // A missing or unreadable value leaves the field as it was; zero and negative numbers read as
  // false.
  auto flag = [&](size_t i, bool& field) {
    if (i < values.size())
      if (auto n = SettingNumber(values[i])) field = *n > 0;
  };
  // Keeps the low eight bits, so 258 becomes 2.
  auto byte = [&](size_t i, uint8_t& field) {
    if (i < values.size())
      if (auto n = SettingNumber(values[i])) field = uint8_t(*n & 0xFF);
  };
  // The positions must stay in step with the order SettingsLine writes.
  flag(0, Frozen);
  byte(1, SortBy);
  flag(2, ShowExtensions);
  flag(3, ShowUnknown);
  flag(4, OneFolder);
  byte(5, Size);
  flag(6, FolderIcons);
  flag(7, GroupSort);
  byte(8, OpenedOnly);
  if (values.size() > 9)
    if (auto n = SettingNumber(values[9])) Color = uint32_t(*n);
  if (values.size() > 10)
    if (auto n = SettingNumber(values[10])) Icon = int32_t(*n);
  // Name and settings are not expanded. A later save writes the expanded text, not the references.
  for (std::string& line : lines) line = ExpandEnvironmentText(line);
}

// A pane with its default values gives "0,0,0,0,0,2,1,1,0,$40BCFF,0".
std::string TBrowserState::SettingsLine() const {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d,%d,%d,%d,%d,%d,$%.6X,%d", int(Frozen), int(SortBy),
                int(ShowExtensions), int(ShowUnknown), int(OneFolder), int(Size), int(FolderIcons), int(GroupSort),
                int(OpenedOnly), unsigned(Color), int(Icon));
  return buffer;
}

bool TBrowserState::SaveToFile(const std::string& fileName) {
  // A folder that could not be made is not reported here; it shows in the result of the write.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ec);
  std::string text = Name + '\n' + SettingsLine() + '\n';
  for (const std::string& line : Current()) text += line + '\n';
  // Written beside and renamed over: a full disk or a crash never leaves half a pane.
  return WriteFileReplacing(fileName, text.data(), text.size());
}

bool TBrowserState::PushHistory(const TBrowserTreeState& state) {
  const auto& current = History[size_t(HistoryPos)];
  bool differs = !current || current->size() != state.size();
  // Entries 0 and 1 are the focused and the top row, which do not count as a change. The sizes are
  // equal when the loop runs, so both indexes are in range.
  for (size_t i = 2; !differs && i < state.size(); ++i) differs = (*current)[i] != state[i];
  if (!differs) return false;
  HistoryPos = (HistoryPos + 1) % kBrowserHistorySize;
  History[size_t(HistoryPos)] = state;
  // After steps back, the new entry becomes the newest, and forward steps end at it.
  HistoryNewest = HistoryPos;
  return true;
}

const TBrowserTreeState* TBrowserState::GoHistory(int32_t step) {
  if (step > 0 && HistoryPos == HistoryNewest) return nullptr;
  // Adding the ring's size keeps the remainder from going negative: one step back from 0 gives 9.
  const int32_t target = (HistoryPos + step + kBrowserHistorySize) % kBrowserHistorySize;
  // Back onto the newest entry would wrap the ring round.
  if (step < 0 && target == HistoryNewest) return nullptr;
  // A slot that was not filled yet ends the way back, and HistoryPos stays where it was.
  if (!History[size_t(target)]) return nullptr;
  HistoryPos = target;
  return &*History[size_t(target)];
}

std::string BrowserPaneCaption(const TBrowserState& pane, int32_t index) {
  if (!pane.Name.empty()) return pane.Name;
  if (index == kBrowserAutoPane) return "Auto";
  return "Snap " + std::to_string(index + 1);
}

std::string UserBrowserConfigFile(const std::string& name) {
  // The program folder may be read-only once installed: each user keeps the browser's files in
  // his own data folder.
  const std::string user = UserDataFolder();
  return (user.empty() ? ProgramFolders.Program : user) + "System/Config/Browser/" + name;
}

void ReportUnsavedBrowserFiles(const std::vector<std::string>& files) {
  if (files.empty()) return;
  std::string names;
  for (const std::string& f : files) names += (names.empty() ? "" : "\r") + f;
  AddDebugLogLine("The browser's files were not saved: " + names);
  MsgBox("Error|Could not save the browser's file(s)\r\r|" + names + "|\r\rThey keep what was saved before.",
         MB_ICONHAND);
}

std::string BrowserStatePath(int32_t index) {
  // The program folder's copy is what a user who never saved a pane starts from.
  return UserBrowserConfigFile("Snap" + std::to_string(index + 1) + ".scr");
}

std::string BrowserStateSource(int32_t index) {
  const std::string own = BrowserStatePath(index);
  std::error_code ec;
  // A test that fails with an error counts as "not there", so the program folder's copy is used.
  if (std::filesystem::exists(own, ec)) return own;
  return ProgramFolders.Program + "System/Config/Browser/Snap" + std::to_string(index + 1) + ".scr";
}

// With x unknown, "%x%HOME%" gives "%x" followed by the value of HOME. Inserted values are not
// searched for further references, and "%%" stays as it is.
std::string ExpandEnvironmentText(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('%', i);
    const size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    out.append(text, i, open - i);
    if (value) {
      out += value;
      i = close + 1;
    } else {
      // An unknown name stays as written; its closing "%" may open the next one.
      out += '%';
      out += name;
      i = close;
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

}  // namespace kw
