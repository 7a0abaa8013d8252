// The control library's answers to the user questions (core/UserQuestions): the name dialog
// (gui/controls/NameEditForm) for the name and text questions, the folder chooser
// (gui/controls/FolderDialog), the open and save dialogs with the favourite folders kept under
// "Favorite dirs" (gui/controls/FavOpenDialog), and the wait cursor (the hourglass or the waiting animation);
// the hint box is the message box window where message boxes show as windows, else its
// default. Start-up installs it.
#pragma once

#include "core/UserQuestions.h"

namespace kw {

class TControlQuestions : public TUserQuestions {
 public:
  // As the program's message box window (gui/controls/MsgFormWindow) while that presenter is
  // installed and the box has the button set (OK, OK and Cancel, Yes and No with or without
  // Cancel); otherwise the system box.
  int32_t HintMessageBox(const std::string& text, uint32_t flags) override;
  bool EditText(const std::string& caption, std::string& text) override;
  bool EditTextAt(int x, int y, const std::string& caption, std::string& text) override;
  bool EditNameColor(int x, int y, const std::string& caption, const std::string& presetsFile, uint32_t& colour,
                     std::string& name) override;
  bool EditNameColorIcon(int x, int y, const std::string& caption, int32_t options, const std::string& presetsFile,
                         uint32_t& colour, int32_t& icon, std::string& name) override;
  bool SelectFolder(const std::string& title, const std::string& text, const std::string& startFolder,
                    std::string& folder) override;
  bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& fileName) override;
  bool FileDialog(bool save, const std::string& caption, const std::string& filter, int32_t& filterIndex,
                  std::string& fileName) override;
  // Shown on the GUI thread; a change on another thread is posted there.
  void WaitCursorChanged(int32_t level) override;
};

TControlQuestions& ControlQuestions();

// The settings key of the file dialogs' favourite folders.
std::string FavoriteDirsKey();

}  // namespace kw
