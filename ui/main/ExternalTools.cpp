#include "ui/main/ExternalTools.h"

#include <exception>
#include <vector>

#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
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

bool LaunchExternalTool(int32_t index, const std::string& file) {
  if (index < 0 || index >= kToolCount) return false;
  const TToolItem& t = ExternalTools[index];
  if (t.FileName.empty()) return false;
  // Each parameter is one element of the vector: names with blanks or quotes need no quoting
  // and run nothing else.
  std::vector<std::string> argv{t.FileName};
  if (t.Params & kToolWithPath) argv.push_back(ProgramFolders.Program + "Data/");
  // Without a file the channel's sample is the one to edit: the channel's sample menu passes
  // it; at start-up there is none.
  if ((t.Params & kToolWithFile) && !file.empty()) argv.push_back(file);
  return RunProcess(argv, false) == 0;
}

void LaunchStartupTools() {
  for (int32_t n = 0; n < kToolCount; ++n)
    if (ExternalTools[n].Params & kToolAtStartup) LaunchExternalTool(n, std::string());
}

}  // namespace kw
