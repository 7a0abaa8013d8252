// The dialog "Export as score sheet" that collects the score options, and the piano roll's
// export command that runs it: the channel's notes of the current pattern become a temporary
// MIDI file, which the export thread turns into a PDF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/vcl/Form.h"

namespace kw {

class TExportScoreForm;


// Shows the form modally and returns its modal result. The window layer fills this in; the
// headless presenter cancels.
class TExportScoreFormPresenter {
 public:
  virtual ~TExportScoreFormPresenter() = default;
  virtual int32_t ShowModal(TExportScoreForm& form) = 0;
};
// Installs a presenter (null: the headless one); returns the previous one.
TExportScoreFormPresenter* SetExportScoreFormPresenter(TExportScoreFormPresenter* presenter);
// The installed presenter; null while the headless one cancels.
TExportScoreFormPresenter* InstalledExportScoreFormPresenter();

class TExportScoreForm {
 public:
  TExportScoreForm() { FormCreate(); }

  // Window style 3, and the key list: per mode a heading "-" + its name, then its 15 keys.
  void FormCreate();
  // The stored options into the controls, the title and subtitle given; on OK the controls
  // into the stored options. True when OK was chosen.
  bool Execute(const std::string& title, const std::string& subtitle);
  void OkBtnClick() { ModalResult = mrOk; }
  // Item 16 of the key list (the second heading) is a heading.
  bool KeyBoxGetItemFlags(int32_t index) const { return index == 16; }
  // The popup opens one entry above the shown one.
  int32_t KeyBoxBeforePopup(int32_t shown) const { return shown - 1; }
  // A key chosen in the list (0..29): key := index mod 15 - 7, mode := index div 15.
  void KeyBoxChange(int32_t index);
  // A key chosen in the menu: mode in the tag's top byte, the key's size in its low byte,
  // negative when its second byte is set.
  void KeyMenuClick(int32_t tag);

  std::string Caption = "Export as score sheet";
  int32_t WindowStyle = 0;
  bool PreviewBox = false;  // "Preview": "Export the first 4 bars only"
  int32_t NumSelect = 4;    // the time signature's numerator
  std::vector<std::string> DenomItems = {"2", "4", "8", "16"};
  int32_t DenomIndex = 1;
  std::vector<std::string> KeyItems;  // 32 entries with the two headings
  int32_t KeyIndex = 7;               // the chosen key, 0..29
  int32_t KeyTop = 7;                 // the entry the list shows
  int32_t Key = 0, Mode = 0;
  std::string TitleEdit;       // "Title"
  std::string InstrumentEdit;  // "Subtitle"
  int32_t ModalResult = mrNone;
};

// The key's name and its mode's name ("Eb Minor").
std::string ScoreKeyName(int32_t key, int32_t mode);
// 2 -> 0, 8 -> 2, 16 -> 3, anything else -> 1.
int32_t DenominatorIndex(int32_t denominator);

// The export command of the piano roll's save menu for a channel's notes of the current
// pattern: the dialog, then the score export into outputFile. False when cancelled or when
// there were no notes (then the error message is shown).
bool ExportScoreCommand(int32_t channel, const std::string& outputFile);

}  // namespace kw
