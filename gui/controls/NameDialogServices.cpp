/*
 * Answers the core's user questions by running the toolkit's modal dialogs, and hands the wait
 * cursor's level on. A question that runs a dialog here catches whatever the dialog throws and
 * returns false, so the caller sees a failure as a cancel. Results go back through the reference
 * parameters once the dialog is accepted. The name questions share the global NamePresetsFile,
 * replaced for the length of one call; the file dialogs load and save their favourite folders
 * under one settings key around each run.
 */
#include "gui/controls/NameDialogServices.h"

#include <utility>

#include "gui/base/WaitAnimForm.h"
#include "core/QuickRegIniFile.h"
#include "gui/controls/FavOpenDialog.h"
#include "gui/controls/FolderDialog.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/NameEditForm.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"

namespace kw {
namespace {

// A presets file passed with a question is the dialog's presets file for that call and shows
// the presets button.
class TNamePresetsScope {
 public:
  explicit TNamePresetsScope(const std::string& file) : fSaved(NamePresetsFile) {
    if (!file.empty()) NamePresetsFile = file;
  }
  // Runs on an exception too, so the global is put back whichever way the dialog ends.
  ~TNamePresetsScope() { NamePresetsFile = std::move(fSaved); }

 private:
  std::string fSaved;
};

int32_t PresetsOption(const std::string& file) { return file.empty() ? 0 : ndoPresets; }

}  // namespace

int32_t TControlQuestions::HintMessageBox(const std::string& text, uint32_t flags) {
  const uint32_t buttons = flags & 0x0F;
  // Abort/Retry/Ignore and Retry/Cancel fail this test and go to the base class. Flags 0x24
  // (MB_YESNO with the question icon) give buttons 4 and pass. The 0xFF mask keeps the button and
  // icon bits and drops the default-button bits, which start at 0x100.
  if (MsgFormWindowsInstalled() &&
      (buttons == MB_OK || buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL || buttons == MB_YESNO))
    return MsgBox(text, flags & 0xFF);
  return TUserQuestions::HintMessageBox(text, flags);
}

bool TControlQuestions::EditNameColor(int x, int y, const std::string& caption, const std::string& presetsFile,
                                      uint32_t& colour, std::string& name) {
  TNamePresetsScope scope(presetsFile);
  try {
    return kw::EditNameColor(x, y, caption, PresetsOption(presetsFile), 0, colour, name);
  } catch (...) {
    return false;  // a dialog that could not run is a cancelled one; the values stay
  }
}

bool TControlQuestions::EditNameColorIcon(int x, int y, const std::string& caption, int32_t options,
                                          const std::string& presetsFile, uint32_t& colour, int32_t& icon,
                                          std::string& name) {
  TNamePresetsScope scope(presetsFile);
  try {
    // The free function takes the icon before the colour, the reverse of this method's order.
    return kw::EditNameColorIcon(x, y, caption, options | PresetsOption(presetsFile), 0, icon, colour, name);
  } catch (...) {
    return false;
  }
}

bool TControlQuestions::EditText(const std::string& caption, std::string& text) {
  try {
    // An x of -1 places the dialog at the mouse; y is then ignored.
    return kw::EditName(-1, -1, caption, 0, 0, text);
  } catch (...) {
    return false;
  }
}

bool TControlQuestions::EditTextAt(int x, int y, const std::string& caption, std::string& text) {
  try {
    return kw::EditName(x, y, caption, 0, 0, text);
  } catch (...) {
    return false;
  }
}

bool TControlQuestions::SelectFolder(const std::string& title, const std::string& text,
                                     const std::string& startFolder, std::string& folder) {
  try {
    // Over the main window, which it centres on.
    TFolderDialog dialog(Application ? Application->MainForm() : nullptr);
    dialog.SetTitle(title);
    dialog.Text = text;
    dialog.SetDirectory(startFolder);
    // A cancel leaves folder as the caller passed it.
    if (!dialog.Execute()) return false;
    folder = dialog.Directory();
    return true;
  } catch (...) {
    return false;
  }
}

std::string FavoriteDirsKey() { return std::string(SettingsKeyPath) + "\\Favorite dirs"; }

bool TControlQuestions::FileDialog(bool save, const std::string& caption, const std::string& filter,
                                   int32_t& filterIndex, std::string& fileName) {
  try {
    // The open and the save dialog share one list of favourite folders.
    TFavOpenDialog open(nullptr);
    TFavSaveDialog saveDialog(nullptr);
    open.SetAssociated(&saveDialog);
    saveDialog.SetAssociated(&open);
    TFavOpenDialog& dialog = save ? static_cast<TFavOpenDialog&>(saveDialog) : open;
    dialog.LoadFavorites(TRegRoot::CurrentUser, FavoriteDirsKey());
    dialog.Title = caption;
    dialog.Filter = filter;
    dialog.FilterIndex = filterIndex;
    dialog.FileName = fileName;
    dialog.Options = save ? ofOverwritePrompt : ofFileMustExist;
    const bool accepted = dialog.Execute();
    // Saved before the result is looked at, so changes to the favourites survive a cancelled
    // dialog.
    dialog.SaveFavorites(TRegRoot::CurrentUser, FavoriteDirsKey());
    if (!accepted) return false;
    fileName = dialog.FileName;
    filterIndex = dialog.FilterIndex;
    return true;
  } catch (...) {
    return false;
  }
}

bool TControlQuestions::SaveFileDialog(const std::string& caption, const std::string& filter,
                                       std::string& fileName) {
  // Filter indexes count from 1 in the Windows file dialogs. The filter the user ends on is
  // dropped here.
  int32_t index = 1;
  return FileDialog(true, caption, filter, index, fileName);
}

void TControlQuestions::WaitCursorChanged(int32_t level) { SyncWaitCursorLevel(level); }

TControlQuestions& ControlQuestions() {
  static TControlQuestions questions;
  return questions;
}

}  // namespace kw
