#include "gui/controls/NameDialogServices.h"

#include <utility>

#include "gui/base/WaitAnimForm.h"
#include "gui/controls/FolderDialog.h"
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
  ~TNamePresetsScope() { NamePresetsFile = std::move(fSaved); }

 private:
  std::string fSaved;
};

int32_t PresetsOption(const std::string& file) { return file.empty() ? 0 : ndoPresets; }

}  // namespace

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
    return kw::EditNameColorIcon(x, y, caption, options | PresetsOption(presetsFile), 0, icon, colour, name);
  } catch (...) {
    return false;
  }
}

bool TControlQuestions::EditText(const std::string& caption, std::string& text) {
  try {
    return kw::EditName(-1, -1, caption, 0, 0, text);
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
    if (!dialog.Execute()) return false;
    folder = dialog.Directory();
    return true;
  } catch (...) {
    return false;
  }
}

void TControlQuestions::WaitCursorChanged(int32_t level) { SyncWaitCursorLevel(level); }

TControlQuestions& ControlQuestions() {
  static TControlQuestions questions;
  return questions;
}

}  // namespace kw
