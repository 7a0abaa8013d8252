// A control bar: every child control sits on it as a band with a wanted place and a row, and
// a band can be dragged along its row, into another row or below the last one. Where the
// bands finally go is decided by the subclass's layout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/QuickControl.h"

namespace kw {

// One band per child control. The layout reads and writes the working members.
struct TControlBand {
  TControl* Control = nullptr;
  TRect Insets;
  bool Visible = false;
  bool Break = false;  // the band starts a new row
  TPoint Wanted;       // where the user left it
  int32_t Width = 0, Height = 0;
  int32_t Row = 0;
  TControlBand* ChainParent = nullptr;
  TControlBand* ChainChild = nullptr;
  bool WorkBreak = false;
  TPoint Work;
  int32_t PlacedWidth = 0;
  TRect WorkRect() const { return {Work.X, Work.Y, Work.X + Width, Work.Y + Height}; }
};

using TBandDragEvent = TEvent<TObject*, TControl*, bool&>;
using TBandInfoEvent = TEvent<TObject*, TControl*, TRect&, int32_t&, int32_t&>;
using TBandMoveEvent = TEvent<TObject*, TControl*, TRect&>;

class TCustomControlBar : public TQuickCustomControl {
 public:
  explicit TCustomControlBar(TComponent* owner);
  ~TCustomControlBar() override;

  int32_t RowSize = 26;
  bool RowSnap = true;
  bool AutoDrag = true;
  bool AutoDock = true;
  TBandDragEvent OnBandDrag;
  TBandInfoEvent OnBandInfo;
  TBandMoveEvent OnBandMove;

  // The bands in band order.
  const std::vector<std::unique_ptr<TControlBand>>& Bands() const { return fBands; }
  TControlBand* FindBand(const TControl* control) const;
  // Forgets every band record; the next layout makes them anew from the children.
  void DropBandCache();
  // Makes every band's current place its wanted place (a chained band just below its parent).
  void StickControls();
  // The band being dragged (null: none).
  TControlBand* DragBand() const { return fDragBand; }

  void AlignControls(TControl* control, TRect& rect) override;
  bool GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos) override;
  // A dropped control becomes a band at the point; below the last row it starts a new one.
  void DockDrop(TDragDockObject& source, int32_t x, int32_t y) override;

 protected:
  // Where every band goes; the bar's alignment of its children.
  virtual void LayoutBands(TControl* control, TRect& rect) = 0;
  // Brings the band records up to date with the children, in child order for new ones.
  void UpdateBands();
  // The per-band query: insets and the rest, then OnBandInfo.
  virtual void DoBandInfo(TControl* control, TRect& insets, int32_t& preferredSize, int32_t& rowCount);
  // A band drag begins (false refuses it) and ends.
  virtual bool DoBeginBandMove(TControl* control);
  virtual void DoEndBandMove(TControl* control);
  // The row pitch of the last layout.
  int32_t fRowHeight = 0;
  int32_t fRowCount = 0;

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  std::vector<std::unique_ptr<TControlBand>> fBands;
  TControlBand* fDragBand = nullptr;
  int32_t fDragOffset = 0, fDragRow = 0;

  void MoveDragBand(int32_t x, int32_t y);
  void EndBandDrag();
};

}  // namespace kw
