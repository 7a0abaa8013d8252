// The external tools of the Settings dialog's File page: eight records shared with the
// maker's other programs ("Software\Quillmark\Shared\Veldane tools\" + n), run as programs of
// their own with an argument vector, never through a shell.
#pragma once

#include <cstdint>
#include <string>

#include "gui/vcl/Component.h"

namespace kw {

// Params bits.
constexpr int32_t kToolWithPath = 1;      // the program folder's data path as a parameter
constexpr int32_t kToolWithFile = 2;      // a sample file as a parameter (an audio editor)
constexpr int32_t kToolDefaultEditor = 4;
constexpr int32_t kToolAtStartup = 8;
constexpr int32_t kToolNewProgram = 16;   // an internal mark, cleared when a program is chosen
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
// empty for none). False when the tool has no program, its program is not an executable
// file, or it could not be started.
bool LaunchExternalTool(int32_t index, const std::string& file);
// The same for a channel (-1: the selected one): with bit 2 and no file given, the channel's
// sample file, located where it now is, is the parameter.
bool LaunchExternalTool(int32_t index, int32_t channel, const std::string& file);
// The tool's name in menus: its name, else its program's name without folder and extension
// (empty for a tool with neither).
std::string GetToolName(int32_t index);
// A program chosen for a tool: it becomes the tool's program, names an unnamed tool, and a
// program known as an audio editor gets "Launch with file". False (nothing changed) when the
// file is not an executable file.
bool SetToolProgram(int32_t index, const std::string& fileName);
// Whether a file may be started as a tool: a regular file the user may execute.
bool IsExecutableFile(const std::string& fileName);
class TMenuItem;
// Deletes every item after heading in its menu; unless hide is set, adds one item per named
// tool whose bits share one with mask (0x7FFFFFFF: every tool), tagged with the tool's index.
// The heading shows only above at least one item.
void FillToolsMenu(int32_t mask, TMenuItem* heading, bool hide, const TNotifyEvent& click, TComponent* owner);
// Starts every tool marked to launch at start-up.
void LaunchStartupTools();

}  // namespace kw
