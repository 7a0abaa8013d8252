// The walk over the program's windows that looks at each as a reader of the screen does. A row
// names a window, the real input that brings it up from the main window (keys, clicks, menu
// items), how to find it once it shows and the input that closes it again. The walk runs at the
// program's idle time, in its own loop and in every modal loop a row opens, so modal dialogs are
// looked at while they run. For each window it reads the screen three times (as shown, with the
// texts of its labels and buttons hidden, with its toggles flipped) and checks every visible text:
// its contrast against what is behind it, that it shows whole, that no two texts overlap; and that
// every toggle looks different on and off. A window whose row names words must have them read
// back by tesseract. What fails is written down with a picture of the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"
#include "x11/ScreenLook.h"

namespace kw {

class TControl;
class TCustomForm;
class TCustomQuickBtn;
class TQuickLabel;

namespace test {

// One step of reaching or leaving a window: run at idle time until it answers true.
using TLookStep = std::function<bool()>;

struct TLookRow {
  std::string Name;
  std::vector<TLookStep> Reach;
  std::function<TCustomForm*()> Window;
  std::vector<TLookStep> Leave = {};
  // Words an outside reader (tesseract) must find in the window, and where (screen; default:
  // the whole window).
  std::vector<std::string> Read = {};
  std::function<TRect()> ReadArea = {};
  // More checks of the row's own, run on the window as shown; each answers faults.
  std::function<std::vector<std::string>(const TRootPixels&)> Extra = {};
  // The window stays when the row's leave steps are done (they undo what the row changed).
  bool Stays = false;
  // Only the texts and toggles inside this control are looked at (default: the whole window).
  std::function<TControl*()> Only = {};
  // The pointer stays where the reach steps put it (what the row looks at is its hover look).
  bool KeepPointer = false;
  // Faults the row is known to show: they are reported, not counted, and the row fails once one
  // of them no longer shows.
  struct TKnown {
    std::string Tag;   // the walk's tag (density) it shows at; empty: every one
    std::string Part;  // a part of the fault's text
    std::string Why;   // what it waits for
    bool Sometimes = false;  // it depends on what lies behind the window: absent, the row passes
  };
  std::vector<TKnown> Known = {};
};

// A text on the screen and where it is.
struct TLookText {
  TControl* Control = nullptr;
  std::string Text;
  TRect Area;   // screen, clipped to what of the control shows
  TRect Glyph;  // screen; its pixels are the control's picture, not its text
  double FontPx = 0;
  double Width = 0;  // of the whole text in its font
  double Room = 0;   // the width the control gives its text, when known (0: not known)
  bool Wrapped = false;
  bool Label = false;
  std::string Who() const;
};

class TLookWalk {
 public:
  TLookWalk(std::vector<TLookRow> rows, std::string tag, std::string outDir);
  ~TLookWalk();
  // Runs the walk on as far as it can go now; call it from the pump and the idle handler.
  void Poll();
  bool Done() const { return Row >= Rows.size(); }
  const std::vector<std::string>& Faults() const { return fFaults; }
  // The rows looked at.
  size_t Looked() const { return fLooked; }
  // Names of controls that show an ellipsis by design ("Form.Control").
  std::set<std::string> EllipsisByDesign;
  // How long each row took, in seconds.
  std::vector<std::pair<std::string, double>> RowSeconds;
  // The known faults seen, for the log.
  std::vector<std::string> KnownSeen;

 private:
  enum class TPhase { Reach, Appear, Shown, Hidden, Flipped, Leave, Gone };
  std::vector<TLookRow> Rows;
  std::string Tag, OutDir;
  size_t Row = 0, StepIndex = 0;
  TPhase Phase = TPhase::Reach;
  bool InPoll = false;
  std::chrono::steady_clock::time_point Deadline, SettleEnd, RowStart;
  std::vector<std::string> fFaults;
  size_t fLooked = 0;
  TCustomForm* Form = nullptr;
  TRootPixels Last, ShotA, ShotB, ShotC;
  bool SettleOnce = false;
  std::vector<TLookText> Texts;
  std::vector<TCustomQuickBtn*> Toggles;
  std::vector<bool> ToggleWas;
  struct THidden {
    TControl* Control;
    std::string Caption;
    TRect Bounds;
    int32_t Opacity;
    uint32_t Options;  // 1: a label hidden by its caption
  };
  std::vector<THidden> HiddenTexts;
  std::vector<bool> KnownHit;

  void Fault(const std::string& what);
  void StartRow();
  void NextRow();
  void Recover();
  bool Settle();
  void Collect();
  void HideTexts();
  // Labels whose opacity an animation set again lose their caption instead; true when any did.
  bool HideAnimatedLabels();
  void RestoreTexts();
  void FlipToggles();
  void RestoreToggles();
  void Analyse();
  TRect FormRect() const;
  // What the row looks at on the screen: its window, or the control it names.
  TRect LookRect() const;
};

// Whether a form shows now (visible, and what holds it visible).
bool FormShows(TCustomForm* form);

}  // namespace test
}  // namespace kw
