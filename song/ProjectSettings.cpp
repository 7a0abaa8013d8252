#include "song/ProjectSettings.h"

#include <atomic>
#include <chrono>

#include "core/GUIUpdate.h"

namespace kw {

TProjectSettings ProjectSettings;
int32_t ChannelRackHeight = 0;

namespace {
std::atomic<int32_t> gModified{0};
}  // namespace

double NowDateTime() {
  using namespace std::chrono;
  const double unixDays = duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
  return unixDays + 25569.0;  // 1970-01-01 is day 25569 after 1899-12-30
}

double (*ProjectClock)() = NowDateTime;

double CurrentWorkTime() {
  if (ProjectSettings.WorkOrigin == 0) return ProjectSettings.WorkTime;
  double t = ProjectClock() - ProjectSettings.WorkOrigin;
  return t > 0 ? t : 0;
}

void ResetProjectSettings() {
  ProjectSettings = TProjectSettings();
  ProjectSettings.Created = ProjectClock();
  ProjectSettings.WorkOrigin = ProjectSettings.Created;
}

void UpdateWorkTime() {}

void SetProjectModified(bool on) {
  // A change after an autosave needs the next autosave again.
  SetProjectModifiedState(on ? 1 : 0);
}

bool IsProjectModified() { return gModified != 0; }

void SetProjectModifiedState(int32_t state) {
  gModified = state;
  RequestGUIUpdate(TRefresh::ProjectModified);
}

int32_t ProjectModifiedState() { return gModified; }

}  // namespace kw
