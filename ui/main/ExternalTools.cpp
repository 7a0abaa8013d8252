#include "ui/main/ExternalTools.h"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <vector>

#include "core/AllTools.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/FileLocator.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/vcl/Menus.h"
#include "platform/Process.h"

namespace kw {

TToolItem ExternalTools[kToolCount];

namespace {

constexpr const char* kSharedToolsKey = "Software\\Quillmark\\Shared";

std::string ToolSection(int32_t n) { return "Veldane tools\\" + std::to_string(n); }

}  // namespace

void LoadExternalTools() {
  try {
    TQuickRegIniFile shared(kSharedToolsKey);
    for (int32_t n = 0; n < kToolCount; ++n) {
      TToolItem& t = ExternalTools[n];
      t.Name = shared.ReadString(ToolSection(n), "Name", "");
      t.FileName = shared.ReadString(ToolSection(n), "FileName", "");
      t.Params = shared.ReadInteger(ToolSection(n), "Params", 0);
    }
  } catch (const std::exception&) {
    // Values of another type leave the tools as they were read so far.
  }
}

void SaveExternalTools() {
  try {
    TQuickRegIniFile shared(kSharedToolsKey);
    for (int32_t n = 0; n < kToolCount; ++n) {
      const TToolItem& t = ExternalTools[n];
      shared.WriteString(ToolSection(n), "Name", t.Name);
      shared.WriteString(ToolSection(n), "FileName", t.FileName);
      shared.WriteInteger(ToolSection(n), "Params", t.Params);
    }
  } catch (const std::exception&) {
  }
}

bool IsExecutableFile(const std::string& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec) && access(fileName.c_str(), X_OK) == 0;
}

std::string GetToolName(int32_t index) {
  if (index < 0 || index >= kToolCount) return std::string();
  const TToolItem& t = ExternalTools[index];
  if (!t.Name.empty()) return t.Name;
  return std::filesystem::path(t.FileName).stem().string();
}

bool SetToolProgram(int32_t index, const std::string& fileName) {
  if (index < 0 || index >= kToolCount || !IsExecutableFile(fileName)) return false;
  TToolItem& t = ExternalTools[index];
  t.FileName = fileName;
  if (t.Name.empty()) t.Name = std::filesystem::path(fileName).stem().string();
  // Programs known to edit audio take the sample they are given.
  const std::string upper = UpperCaseAscii(t.Name);
  for (const char* word : {"COOL EDIT", "FORGE", "WAVEPAD", "AUDIO EDITOR", "SAMPLE EDITOR"})
    if (upper.find(word) != std::string::npos) t.Params |= kToolWithFile;
  t.Params &= ~kToolNewProgram;
  return true;
}

void FillToolsMenu(int32_t mask, TMenuItem* heading, bool hide, const TNotifyEvent& click, TComponent*) {
  TMenuItem* menu = heading ? heading->Parent() : nullptr;
  if (!menu) return;
  while (menu->Count() > heading->MenuIndex() + 1) delete menu->Items(menu->Count() - 1);
  bool any = false;
  for (int32_t n = 0; n < kToolCount && !hide; ++n) {
    const std::string name = GetToolName(n);
    if (name.empty() || !(ExternalTools[n].Params & mask)) continue;
    AddQuickMenuItem(menu, -1, name, click)->Tag = n;
    any = true;
  }
  heading->SetVisible(any);
}

bool LaunchExternalTool(int32_t index, const std::string& file) { return LaunchExternalTool(index, -2, file); }

bool LaunchExternalTool(int32_t index, int32_t channel, const std::string& file) {
  if (index < 0 || index >= kToolCount) return false;
  const TToolItem& t = ExternalTools[index];
  // Only a program runs: a tool naming a script without its mark or a folder does nothing.
  if (!IsExecutableFile(t.FileName)) return false;
  // Each parameter is one element of the vector: names with blanks or quotes need no quoting
  // and run nothing else.
  std::vector<std::string> argv{t.FileName};
  if (t.Params & kToolWithPath) argv.push_back(ProgramFolders.Program + "Data/");
  std::string sample = file;
  // Without a file the channel's sample is the one to edit, found where it is now (-2: no
  // channel at all, as at start-up).
  if ((t.Params & kToolWithFile) && sample.empty() && channel != -2) {
    TPublicChannel* c = channel >= 0 && channel < ChanList().Count() ? ChanList().GetChannel(channel)
                                                                     : GetSelectedChannel(0, 0);
    if (c && c->Sample && !c->Sample->FileName.empty()) sample = LocateFile(c->Sample->FileName);
  }
  if ((t.Params & kToolWithFile) && !sample.empty()) argv.push_back(sample);
  return RunProcess(argv, false) == 0;
}

void LaunchStartupTools() {
  for (int32_t n = 0; n < kToolCount; ++n)
    if (ExternalTools[n].Params & kToolAtStartup) LaunchExternalTool(n, std::string());
}

}  // namespace kw
