// The Settings dialog's Info page: the project's credits (title, author, genre, web link,
// comments), whether they show when the project opens, and its working time.
#include <string>

#include "core/EngineState.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/VectorSheet.h"
#include "platform/WinClock.h"
#include "song/ProjectSettings.h"
#include "ui/main/Skin.h"
#include "ui/settings/SettingsForm.h"

namespace kw {

namespace {

// Moves the credits between the page's controls and ProjectSettings in both directions.
// BuildInfoPage makes the controls and ties them to their handlers; ShowInfoValues, which needs
// them built, fills them from the project. A change to a text field runs InfoEditChange, which
// copies the fields back and marks the project modified. The genre field and the genre list follow
// each other, and fFillingInfo, shared by the handlers, keeps a fill made by the code from being
// taken for the user's edit.
constexpr int32_t kInfoTop = 60, kInfoRow = 25, kInfoLabelWidth = 90, kInfoEditWidth = 420;
// The fields' ground (platform colour): a well darker than the page, so that an empty field
// shows where it is and its light text stands out.
constexpr uint32_t kInfoFieldColour = 0x26221E;

// Row 0 stands for a genre that is empty or not listed, so it has to stay first. The project keeps
// the genre's text and not its row, so the rows after it can be reordered or added to without
// changing saved projects.
const char* const kGenres[] = {"(none)",     "Ambient",      "Breakbeat", "Chillout",  "Classical", "Dance",
                               "Downtempo",  "Drum & bass",  "Dubstep",   "Electro",   "Experimental",
                               "Funk",       "Hip hop",      "House",     "Jazz",      "Metal",     "Pop",
                               "Rock",       "Soundtrack",   "Techno",    "Trance"};
constexpr int32_t kGenreCount = int32_t(sizeof(kGenres) / sizeof(kGenres[0]));

}  // namespace

void TMIDIForm::BuildInfoPage() {
  TVectorSheet* page = Pages[spInfo];
  int32_t row = 0;
  // Puts a label and a field on the current row, then moves on to the next; whatever is set beside
  // that field afterwards must use row - 1, as GenresBtn does.
  auto edit = [&](const char* name, const char* caption, int32_t width) {
    auto* label = new TQuickLabel(this);
    label->SetCaption(caption);
    label->SetParent(page);
    label->SetBounds(10, kInfoTop + row * kInfoRow, kInfoLabelWidth, kInfoRow - 3);
    auto* e = new TQuickEdit(this);
    e->SetName(name);
    e->SetColor(TColor(kInfoFieldColour));
    e->SetParent(page);
    e->SetBounds(10 + kInfoLabelWidth, kInfoTop + row * kInfoRow, width, kInfoRow - 3);
    e->OnChange = MakeNotify<&TMIDIForm::InfoEditChange>(this);
    ++row;
    return e;
  };
  TitleEdit = edit("TitleEdit", "Title", kInfoEditWidth);
  AuthorEdit = edit("AuthorEdit", "Author", kInfoEditWidth);
  GenreEdit = edit("GenreEdit", "Genre", kInfoEditWidth - 160);
  GenresBtn = new TQuickCombo(this);
  GenresBtn->SetName("GenresBtn");
  for (const char* g : kGenres) GenresBtn->Items().Add(g);
  GenresBtn->SetParent(page);
  // The genre field runs from 100 to 360 and the list from 370 to 520, which is where the wider
  // fields end too.
  GenresBtn->SetBounds(10 + kInfoLabelWidth + kInfoEditWidth - 150, kInfoTop + (row - 1) * kInfoRow, 150, kInfoRow - 3);
  GenresBtn->OnChange = MakeNotify<&TMIDIForm::GenresBtnChange>(this);
  URLEdit = edit("URLEdit", "Web link", kInfoEditWidth);
  auto* label = new TQuickLabel(this);
  label->SetCaption("Comments");
  label->SetParent(page);
  label->SetBounds(10, kInfoTop + row * kInfoRow, kInfoLabelWidth, kInfoRow - 3);
  InfoEdit = new TQuickMemo(this);
  InfoEdit->SetName("InfoEdit");
  InfoEdit->SetColor(TColor(kInfoFieldColour));
  InfoEdit->SetParent(page);
  InfoEdit->SetBounds(10 + kInfoLabelWidth, kInfoTop + row * kInfoRow, kInfoEditWidth, 6 * kInfoRow);
  InfoEdit->OnChange = MakeNotify<&TMIDIForm::InfoEditChange>(this);
  row += 6;
  ShowInfoBox = new TVectorCheckBox(this);
  ShowInfoBox->SetName("ShowInfoBox");
  ShowInfoBox->SetCaption("Show info on opening");
  ShowInfoBox->SetParent(page);
  ShowInfoBox->SetBounds(10 + kInfoLabelWidth, kInfoTop + row * kInfoRow + 4, 200, kInfoRow - 3);
  ShowInfoBox->OnClick = MakeNotify<&TMIDIForm::ShowInfoBoxClick>(this);
  ResetWorkTimeBtn = new TQuickBtn(this);
  ResetWorkTimeBtn->SetName("ResetWorkTimeBtn");
  ResetWorkTimeBtn->SetCaption("Reset working time");
  StyleSettingsButton(ResetWorkTimeBtn);
  ResetWorkTimeBtn->SetParent(page);
  ResetWorkTimeBtn->SetBounds(10 + kInfoLabelWidth + kInfoEditWidth - 150, kInfoTop + row * kInfoRow + 4, 150, kInfoRow - 3);
  ResetWorkTimeBtn->OnClick = MakeNotify<&TMIDIForm::ResetWorkTimeBtnClick>(this);
}

void TMIDIForm::ShowInfoValues() {
  // InfoEditChange copies every field at once, so if it ran after the title was set it would store
  // the old author, genre, link and comments over the new project's.
  fFillingInfo = true;
  TitleEdit->SetText(ProjectSettings.Title);
  AuthorEdit->SetText(ProjectSettings.Author);
  GenreEdit->SetText(ProjectSettings.Genre);
  URLEdit->SetText(ProjectSettings.WebLink);
  InfoEdit->SetText(ProjectSettings.Comments);
  ShowInfoBox->SetValue(ProjectSettings.ShowInfoOnOpening ? 1 : 0, false);
  // Reads the genre field, so it comes after that field is filled.
  SelectGenreRow();
  fFillingInfo = false;
}

// The match is exact: "Techno" selects row 19, while "techno" or a genre of the user's own falls
// back to row 0.
void TMIDIForm::SelectGenreRow() {
  int32_t row = 0;
  for (int32_t i = 1; i < kGenreCount; ++i)
    if (GenreEdit->Text() == kGenres[i]) row = i;
  // Put back rather than cleared, because ShowInfoValues calls this in the middle of its own fill.
  // While it is set GenresBtnChange does nothing, so falling back to row 0 cannot wipe out a genre
  // the user is typing.
  const bool filling = fFillingInfo;
  fFillingInfo = true;
  GenresBtn->SetItemIndex(row);
  fFillingInfo = filling;
}

void TMIDIForm::InfoEditChange(TObject* sender) {
  if (fFillingInfo) return;
  ProjectSettings.Title = TitleEdit->Text();
  ProjectSettings.Author = AuthorEdit->Text();
  ProjectSettings.Genre = GenreEdit->Text();
  ProjectSettings.WebLink = URLEdit->Text();
  ProjectSettings.Comments = InfoEdit->Text();
  if (sender == GenreEdit) SelectGenreRow();
  // Credits written are credits to show, unless they are only being read in.
  if (!LoadingProject && !ThemeChanging) {
    ShowInfoBox->SetValue(1, false);
    ProjectSettings.ShowInfoOnOpening = true;
  }
  MarkProjectModified();
}

// Writes only the field; ProjectSettings.Genre is taken from there by InfoEditChange. Row 0 and a
// row out of range, such as -1 for no choice, both empty the field.
void TMIDIForm::GenresBtnChange(TObject*) {
  if (fFillingInfo) return;
  const int32_t row = GenresBtn->GetItemIndex();
  GenreEdit->SetText(row > 0 && row < kGenreCount ? kGenres[row] : "");
  if (GenreEdit->CanFocus()) GenreEdit->SetFocus();
}

void TMIDIForm::ShowInfoBoxClick(TObject*) {
  if (fFillingInfo) return;
  ProjectSettings.ShowInfoOnOpening = ShowInfoBox->Value() != 0;
  MarkProjectModified();
}

void TMIDIForm::ResetWorkTimeBtnClick(TObject*) {
  // The time counts again from now, as for a project made now.
  ProjectSettings.Created = ProjectClock();
  ProjectSettings.WorkOrigin = ProjectSettings.Created;
  ProjectSettings.WorkTime = 0;
  fWorkTick = GetTickCount();
  SheetSelectChange(nullptr);
}

}  // namespace kw
