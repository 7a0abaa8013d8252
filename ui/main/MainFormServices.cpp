/*
 * Plain functions and switches through which song code reaches the main window's state. Those that
 * use MainForm test it first, so they can be called while there is no window. Refreshes are
 * requested by kind number, not painted here.
 */
#include "ui/main/MainFormServices.h"

#include "core/GUIUpdate.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

int32_t StepScrollVisibleSteps = 16;

void ChaseEventsAt(int32_t) {}
void CommitPerformanceRecording() {}
void RepaintPatternSelector() {}
void SelectPattern(int pattern) { CurrentPattern = pattern; }
void PatSelectChange() {}
void UpdateStepScrollBar(int32_t visibleSteps) { StepScrollVisibleSteps = visibleSteps; }
void RepaintChannelRows() {}
void LayoutTimeDisplay() {}
void RepaintTimeLabel() {}
void UpdateSongPosSlider() {}
void RefreshSongPosSlider() {}
void ShowPPQInSettings(int32_t) {}

bool IsPatternEmpty(int pattern, bool withName) {
  // The index is not checked, so the caller must pass a slot that PatternTable has.
  const TPatInfo& p = PatternTable[pattern];
  return p.Length <= 0 && p.Valid != 0 && (!withName || p.Name.empty());
}

void SetProjectModified(bool on) {
  // The mark lives in the window: without one it is not kept, though the refresh is still
  // requested.
  if (MainForm) MainForm->ProjectModified = on;
  RequestGUIUpdate(7);
}

std::string UserDataFolder() { return std::string(); }
void WalkMainWindowEventIds(TEventProc) {}
void WalkMainAutomationView(TEventProc) {}
void RefreshMainWindow() {}

TValueControl& MainVolSlider() {
  // Built on the first call and shared by every later one, so it does not depend on the order in
  // which globals are initialised.
  static TValueControl slider = MakeWheel("MainVolSlider", 0, 12800, 10000, "|Main volume");
  return slider;
}

TValueControl& MainPitchSlider() {
  static TValueControl slider = MakeWheel("MainPitchSlider", -1200, 1200, 0, "|Main pitch");
  return slider;
}

TValueControl& TempoSelect() {
  // Values are thousandths of a BPM: the range is 10 to 522 BPM, and 120000 means 120.
  static TValueControl wheel = MakeWheel("TempoSelect", 10000, 522000, 120000, "|Tempo");
  return wheel;
}

bool UndoKnobTweaks = true;
bool DontInitControls = false;
bool MultilinkToControllers = false;
bool AutomationRecording = false;

int32_t CurrentRecordPosition() { return GetSongPos(); }

namespace {
std::string gHintBarText;
}  // namespace

void ShowHintBarText(const std::string& text) {
  // Kept before the window is told, so HintBarText can answer even without a window.
  gHintBarText = text;
  if (MainForm) MainForm->SetHintBarText(text);
}

const std::string& HintBarText() { return gHintBarText; }

void NotifyValueTouched() { RequestGUIUpdate(21); }

bool IsProjectModified() { return MainForm && MainForm->ProjectModified; }

void UpdateWorkTime() {}

}  // namespace kw

namespace kw {

bool StepEditing = false;
bool PerformanceMode = false;
bool BlendRecording = false;
bool LoopRecording = false;
bool AutoUnarm = false;

bool DisarmRecording() { return false; }
void ShowSongInfoOnOpen() {}
// Any non-zero mode becomes 1, so 2 also selects song mode.
void SetPlayMode(int32_t mode, int32_t) { SongMode = mode != 0 ? 1 : 0; }
void SetSongPosition(int32_t, double ticks) { StoredSongPos = ticks; }

}  // namespace kw

