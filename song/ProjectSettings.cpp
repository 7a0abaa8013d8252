#include "song/ProjectSettings.h"

#include <atomic>
#include <chrono>

#include "core/GUIUpdate.h"
#include "platform/WinClock.h"

namespace kw {

TProjectSettings ProjectSettings;
int32_t ChannelRackHeight = 0;

namespace {
std::atomic<int32_t> gModified{0};
// The tick count (ms) of the last change, and the work origin it was counted against (a new
// or loaded project starts the gaps anew).
uint32_t gWorkTimeLastTick = 0;
double gWorkOriginSeen = 0;
// A gap between two changes from which on the time between is not work time.
constexpr uint32_t kIdleGapMs = 600000;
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

void UpdateWorkTime() {
  const uint32_t tick = GetTickCount();
  const uint32_t gap = tick - gWorkTimeLastTick;
  // Ten minutes or more without a change were not spent on the project.
  if (ProjectSettings.WorkOrigin == gWorkOriginSeen && ProjectSettings.WorkOrigin != 0 && gap >= kIdleGapMs)
    ProjectSettings.WorkOrigin += gap / 8.64e7;
  gWorkOriginSeen = ProjectSettings.WorkOrigin;
  gWorkTimeLastTick = tick;
}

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
