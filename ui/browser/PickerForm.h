// The picker pop-up: a full-screen layered window of animated tiles to pick from, either the
// plugin database's entries (database mode) or the song's patterns and channels (project
// mode). Hovering previews, typing filters and moves the pointer to the best tile, a pick
// loads a plugin into a channel or a mixer slot or selects a channel or pattern, and Escape
// closes it, restoring what a preview changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/LayeredFormEx.h"
#include "ui/browser/PickerItems.h"

struct TThreadJobList;
struct TThreadJob;
class IThreadBank;

namespace kw {

class TQuickFont;

// Posted to the main window with a database tile dragged out of the picker (the LParam, a
// TPlugItem the receiver owns): its kind is -1 unless the picker's target was -10.
constexpr uint32_t WM_STARTPICKERDRAG = 1366;
// The program's pick cursors over a database tile and over a pattern or channel tile.
constexpr TCursor crPickDatabase = 206, crPickProject = 207;

class TPlugListForm : public TLayeredFormEx {
 public:
  explicit TPlugListForm(TComponent* owner);
  ~TPlugListForm() override;

  TPickerModel Model;
  // Where a database pick goes (-10 new channel or free effect slot, -9, -8..-1, a holder ID).
  int32_t Target = -10;
  bool PreviewEnabled = false, PreviewRunning = false, DragArmed = false;
  double Elapsed = 0;       // ms since opening
  double ClosingTime = -1;  // ms since closing began, -1 while open
  double PulseRate = 0;
  double Smoothing = 0;
  double Spread = 1;
  int32_t PointerX = 0;
  // Where across the hovered tile the pointer is, for the hover frame's light streak (0..1).
  double Streak = 0.5;
  TPoint PressPoint;
  int32_t FramesPainted = 0;

  // Scans the sources and shows the window over the work area of the monitor under the mouse.
  void Open(int32_t mode, int32_t scope);
  void SetHoverItem(int32_t index);
  // Button 0 left, 1 right, 2 middle.
  void PickItem(int32_t button);
  void StepCategory(int32_t direction);
  void ClosePicker(bool picked);
  // One tick of dt ms: fades, pulses, motion; frees the window once closing ran its course.
  void AnimateStep(double dt);
  void Relayout(bool first);
  double Scale() const { return fScale; }
  // The tile under a client point (opacity above 0.5, topmost first); -1 none.
  int32_t ItemAt(int32_t x, int32_t y) const;
  // Draws one frame into the bitmap (the window's own or a benchmark's).
  void PaintPicker(TDIB& dib);
  // Blurs the union of the tiles the last frame drew, widened by the radius on both sides,
  // in bands on the GUI thread bank (on this thread without one).
  void BlurUnion(TDIB& dib, int32_t radius);

 protected:
  void PaintForm(TDIB& dib) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char32_t& key) override;
  void Dispatch(TMessage& message) override;
  // A horizontal pan steps the category once per 64 pixels; a two-finger tap closes.
  void DoGesture(const TGestureEventInfo& info, bool& handled) override;
  // Another window taking the focus closes the picker.
  void Deactivate() override;
  // A closing picker lets the pointer through, so a tile dragged out drops on what is below.
  bool TakesMouse() override;

 private:
  double fScale = 1;
  bool fOwnTimer = false;
  bool fFreed = false;
  int32_t fKeepPattern = -1;
  int32_t fPanAnchor = 0;
  // The song state a project preview changes.
  int32_t fOldPattern = 0, fOldSongMode = 0, fOldPlayState = 0, fOldFilterGroup = -1;
  double fOldSongPos = 0;
  std::vector<uint8_t> fOldSelection;
  std::unique_ptr<TQuickFont> fFont1, fFont2, fFont3, fFont4, fGlyphFont;
  std::unique_ptr<TDIB> fTypedBitmap, fWork;
  TRect fUnion;
  IThreadBank* fBank = nullptr;
  TThreadJobList* fJobs = nullptr;
  TDIB* fBlurTarget = nullptr;
  TRect fBlurRect;
  int32_t fBlurRadius = 0, fBlurBands = 1;

  void MakeBitmaps();
  void MakeCategoryBitmap(TPlugItem& item, double tagScale);
  void MakeChannelBitmap(TPlugItem& item);
  void MakePatternBitmap(TPlugItem& item, int32_t height);
  void MakeDatabaseBitmap(TPlugItem& item);
  void UpdateTypedTextBitmap();
  void MovePointerTo(const TPlugItem& item);
  void PickDatabaseItem(const TPlugItem& item, int32_t button);
  void StartDragOut();
  void RestoreProject();
  void TimerTick();
  static void BlurBand(void* owner, TThreadJob* job);
  void FreeNow();
};

// The one picker while it is open; null otherwise.
extern TPlugListForm* PlugListForm;
// Set while a picker that a plugin opened is open (message 57 asks for it).
extern bool PickerOpenedByPlugin;

// Opens the picker (mode bit 7: a plugin asked for it), or closes the open one.
void ShowPickerList(int32_t mode, int32_t scope, int32_t target);
void ClosePickerList();

}  // namespace kw
