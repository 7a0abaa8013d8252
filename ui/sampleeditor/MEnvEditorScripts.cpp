// The editor's scripts: the script files of the data folder listed under "Run script", and
// "Edit last script", which opens the one chosen last with the desktop's opener. No script
// engine is part of this program: choosing a script only makes it the last one.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/FileNames.h"
#include "core/ShellTools.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Menus.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

void TMEnvEditor::BuildScriptMenus() {
  AddEditorMenuItem(WAVOptionsMenu, ToolsMenu, "-Scripts", 0, scNone, TNotifyEvent());
  ScriptsMenu = AddEditorMenuItem(WAVOptionsMenu, ToolsMenu, "Run script", 0, scNone, TNotifyEvent());
  ScriptsMenu->SetVisible(false);
  EditScriptMenu = AddEditorMenuItem(WAVOptionsMenu, ToolsMenu, "Edit last script", 0, scNone,
                                     MakeNotify<&TMEnvEditor::EditScriptMenuClick>(this));
}

void TMEnvEditor::BuildScriptsMenu() {
  Scripts.clear();
  ScriptsMenu->Clear();
  const std::string folder = EditorDataFolder() + "Scripts";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (UpperFileExtension(name) == ".SNSCRIPT" && it->is_regular_file(ec)) Scripts.push_back(name);
  }
  std::sort(Scripts.begin(), Scripts.end());
  for (size_t i = 0; i < Scripts.size(); ++i) {
    const std::string& s = Scripts[i];
    AddEditorMenuItem(WAVOptionsMenu, ScriptsMenu, s.substr(0, s.size() - 9), intptr_t(i), scNone,
                      MakeNotify<&TMEnvEditor::ScriptMenuClick>(this));
  }
  ScriptsMenu->SetVisible(!Scripts.empty());
}

void TMEnvEditor::ScriptMenuClick(TObject* sender) {
  const auto i = size_t(static_cast<TMenuItem*>(sender)->Tag);
  if (i >= Scripts.size()) return;
  LastScript = EditorDataFolder() + "Scripts/" + Scripts[i];
  // Nothing here runs scripts: the user is told, and may still open it with the item below.
  DoShowHint("Running scripts is not available.");
}

void TMEnvEditor::UpdateScriptMenus() {
  EditScriptMenu->SetEnabled(!LastScript.empty());
  if (LastScript.empty()) {
    EditScriptMenu->SetCaption("Edit last script");
    return;
  }
  std::string title = LastScript.substr(LastScript.find_last_of('/') + 1), lowered;
  title = title.substr(0, title.find_last_of('.'));
  LowerFirstLetter(title, lowered);
  EditScriptMenu->SetCaption("Edit last script: " + lowered);
}

void TMEnvEditor::EditScriptMenuClick(TObject*) {
  // The path goes to the opener as one argument, never through a command line.
  if (!LastScript.empty()) ShellOpen(LastScript);
}

}  // namespace kw
