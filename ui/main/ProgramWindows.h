// The windows' answers to what the layers below leave open: the hooks, presenters and user
// questions the start-up installs in one step, removed again in one step when the program
// ends, and a report of what each of them holds now.
#pragma once

#include <string>
#include <vector>

namespace kw {

// Installs the windows' hooks, question windows and dialog presenters. With display the
// message boxes and the export dialog are windows; without one their headless forms stay. A
// title-window presenter installed before (a test's) is kept.
void InstallProgramWindows(bool display);
// Removes what InstallProgramWindows installed (a title-window presenter of another's stays).
void RemoveProgramWindows();

// One hook, presenter or event the windows fill, and whether it holds the program's own
// window or handler now (false: the headless default, or nothing).
struct TProgramHookState {
  std::string Name;
  bool Own = false;
};
// Every one the program relies on once its main window exists.
std::vector<TProgramHookState> ProgramHookStates();

}  // namespace kw
