// The project's settings as the project settings window keeps them: song information,
// switches stored with the project, and the working-time counter. The window itself is the
// main window's; the song model and the project files read and write these values.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

struct TProjectSettings {
  std::string Title, Genre, Author, Comments, WebLink;
  std::string DataFolder;  // the project's data folder; empty = none
  bool ShowInfoOnOpening = false;
  bool PlayTruncatedNotes = false;
  bool SlaveTempo = false;  // the song follows the host's tempo
  bool AutoPDC = true;  // automatic plugin delay compensation, on in a new project
  double Created = 0;    // creation date and time (days, the system's date-time format)
  double WorkTime = 0;   // working time stored with the project (days)
  double WorkOrigin = 0; // date-time from which the working time counts on
};
extern TProjectSettings ProjectSettings;

// The client height of the channel rack window.
extern int32_t ChannelRackHeight;

// Now in the system's date-time format: days since 1899-12-30, the fraction the time of day.
double NowDateTime();
// The clock of the working time (NowDateTime); tests may replace it.
extern double (*ProjectClock)();
// The stored working time plus the time since the project was loaded or created.
double CurrentWorkTime();
// Settings back to a new project's; created now.
void ResetProjectSettings();
// A change of the project: the working time runs from WorkOrigin while the project is open,
// and an idle gap of ten minutes or more since the last change is left out of it.
void UpdateWorkTime();

// The project's modified mark; setting it asks the windows to show it (refresh kind 7).
void SetProjectModified(bool on);
bool IsProjectModified();
// The same as a state: 0 not modified, 1 modified, 2 modified and autosaved.
void SetProjectModifiedState(int32_t state);
int32_t ProjectModifiedState();

}  // namespace kw
