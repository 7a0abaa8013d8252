// The channel rack window: the shown channels as rows (mute button, pan and volume wheels,
// name button, mixer target and step grid or note preview), collapsed channels packed side by
// side, docked in the main window's work area. The rows are painted by one control over the
// channels' own state (engine/PublicChannel, song/SSGrid), so a song of hundreds of channels
// costs no window per row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/GUIUpdate.h"
#include "gui/base/BaseVectorForm.h"
#include "gui/base/QuickControl.h"
#include "ui/rack/RackLayout.h"

namespace kw {

class TStepSeqForm;

// A flash's length, from the full brightening (kRackFlashLevel) to none.
constexpr uint32_t kRackFlashMs = 400;
constexpr int32_t kRackFlashLevel = 32;
// The rack's timer that repaints a fading flash; killed once no flash is left.
constexpr uintptr_t kRackFlashTimerId = 0x5F1A;
class TQuickCombo;
class TPublicChannel;
class TWinControl;

// The painted rows and their mouse rules.
class TRackRows : public TQuickGraphicControl {
 public:
  explicit TRackRows(TStepSeqForm* form);
  // Paints the rows into a bitmap of the control's size (the window's paint and the benchmark).
  void PaintRows(class TDIB& dib);
  // Lights a channel's name button in its colour, fading back over kRackFlashMs.
  void Flash(const TPublicChannel* channel);
  // How much the flash brightens the channel's button now (0 without one).
  int32_t FlashLevel(const TPublicChannel* channel) const;
  // Forgets the faded flashes; false when none is left.
  bool DropFadedFlashes();

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 private:
  TStepSeqForm* fForm;
  TPublicChannel* fGridDrag = nullptr;  // the channel whose grid the mouse paints
  struct TFlash {
    const TPublicChannel* Channel;  // compared only: a deleted channel's flash just fades
    uint32_t Start;
  };
  std::vector<TFlash> fFlashes;
  void PaintRow(TDIB& dib, const TRackRow& row, int32_t y);
  void PaintGrid(TDIB& dib, TPublicChannel* c, const TRect& r);
};

class TStepSeqForm : public TKwBaseVectorForm {
 public:
  explicit TStepSeqForm(TComponent* owner);
  ~TStepSeqForm() override;

  TRackRows* Rows = nullptr;
  TQuickCombo* FilterSelect = nullptr;  // "All", a separator, then the filter groups
  TRackMetrics Metrics;
  std::vector<TRackRow> Places;  // the shown channels' places, from the rows' origin
  int32_t ContentHeight = 0;
  int32_t ScrollY = 0;           // the rows' vertical scroll

  // Lays out every shown channel's row and the size limits.
  void ArrangeRows();
  void UpdateSizeLimits();
  int32_t GridWidth() const;
  // The point in the rows control's coordinates, the origin's at the scroll offset.
  TRackHit HitTestRow(TPoint screen) const;
  // The row place of a channel, null when it is not shown.
  const TRackRow* PlaceOf(int32_t channel) const;
  // The grid's rectangle of a full row in the rows control (empty for a collapsed or hidden one).
  TRect GridRect(int32_t channel) const;
  void ScrollIntoView(int32_t channel);
  void ScrollTo(int32_t y);
  // Keys: groups, scrolling, the selection, the number keys' mute and solo.
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void Refresh();
  void ShowAndActivate();
  // Files dropped at a screen point: on a row the first replaces that channel's content and the
  // rest go into new channels after it; between rows every file gets a new channel there.
  // False when the drop was not the rack's.
  bool FilesDropped(const std::vector<std::string>& files, TPoint screen);

 protected:
  void CreateWnd() override;
  void Dispatch(TMessage& message) override;

 private:
  void FormResize(TObject* sender);
  void FilterSelectChange(TObject* sender);
  // The selector's rows and row from the groups and the current one.
  void ShowFilterGroups();
};

// The window (null until it is first shown).
extern TStepSeqForm* StepSeqForm;
TStepSeqForm* CreateChannelRack(TWinControl* parent);
// F6 and the view item: shows the rack in front, or hides it when it is in front already.
void ToggleChannelRack(TWinControl* parent);
bool ChannelRackVisible();
// The model's deferred refresh of the rows (nothing while no window exists).
void RefreshChannelRack();
// Page Up / Page Down: the next filter group, cycling through "All" (-1).
void CycleFilterGroup(int32_t step);
// A file sent to a channel: its rack button lights up and fades (nothing while the rack is not
// shown).
void FlashChannelButton(const TPublicChannel* channel);

}  // namespace kw
