// The external tools of the Settings dialog's File page: eight records shared with the
// maker's other programs ("Software\Quillmark\Shared\Veldane tools\" + n), run as programs of
// their own with an argument vector, never through a shell.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Params bits.
constexpr int32_t kToolWithPath = 1;      // the program folder's data path as a parameter
constexpr int32_t kToolWithFile = 2;      // a sample file as a parameter (an audio editor)
constexpr int32_t kToolDefaultEditor = 4;
constexpr int32_t kToolAtStartup = 8;
constexpr int32_t kToolCount = 8;

struct TToolItem {
  std::string Name;
  std::string FileName;  // the program
  int32_t Params = 0;
};
extern TToolItem ExternalTools[kToolCount];

void LoadExternalTools();
void SaveExternalTools();
// Starts tool index with the parameters its bits ask for (file: the sample file for bit 2,
// empty for none). False when the tool has no program or it could not be started.
bool LaunchExternalTool(int32_t index, const std::string& file);
// Starts every tool marked to launch at start-up.
void LaunchStartupTools();

}  // namespace kw
