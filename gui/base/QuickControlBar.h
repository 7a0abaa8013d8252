// The main window's tool bar holder: a control bar with a wallpaper or a framed plain
// background and the program's own band layout (bands in rows, pushed along, wrapped to the
// next row when they stick out, every row as high as the tallest band).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/Wallpaper.h"
#include "gui/vcl/ControlBar.h"

namespace kw {

class TDIBmp;

class TQuickControlBar : public TCustomControlBar {
 public:
  explicit TQuickControlBar(TComponent* owner);
  ~TQuickControlBar() override;

  TNotifyEvent OnPaint;
  // Every band is reported with the insets (0, 0, right, bottom); set by the main window.
  int32_t BandInsetRight = 0, BandInsetBottom = 0;
  TDIBmp& WallPaper() { return *fBitmap; }
  void SetWallPaper(const TDIB* bitmap);

  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void LayoutBands(TControl* control, TRect& rect) override;
  void DoBandInfo(TControl* control, TRect& insets, int32_t& preferredSize, int32_t& rowCount) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void DoContextPopup(TPoint mousePos, bool& handled) override;
  bool CanAutoSize(int32_t& width, int32_t& height) override;
  bool DoBeginBandMove(TControl* control) override;
  void DoEndBandMove(TControl* control) override;

 private:
  int32_t fPressHeight = 0;
  std::unique_ptr<TDIBmp> fBitmap;
  TWallpaper fWallpaper;
  bool fLayingOut = false;
  std::vector<TControlBand*> fWork;  // the working list, sorted by working x
  TControlBand* fMoving = nullptr;
  int32_t fAvailable = 0;
  int32_t fLaidOutHeight = 0;

  bool Skipped(const TControlBand* b) const;
  TControlBand* NextInRow(TControlBand* b) const;
  TControlBand* PrevInRow(TControlBand* b) const;
  static TControlBand* Head(TControlBand* b);
  void SetChainX(TControlBand* head, int32_t x);
  void PushRight(TControlBand* b);
  void PullBack(TControlBand* b);
  bool Resolve();
};

// Lays every band of the bar out anew: drops its band cache and shows the children again, in
// child order, with the visibility they had.
void RebuildBands(TCustomControlBar* bar);
// Keeps a control from aligning its children until the bar rebuild enables it again.
void DisableBarAlign(TWinControl* control);

}  // namespace kw
