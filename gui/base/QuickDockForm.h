// The small tool window a tool bar floats in, and the drag image that shows where a dragged
// tool bar would land: a plain window in its own colour with a darker frame that snaps to
// other windows like a moving form.
#pragma once

#include <memory>

#include "gui/base/WPControl.h"
#include "gui/vcl/DragDockObject.h"

namespace kw {

class TQuickDockForm : public TCustomWPForm {
 public:
  explicit TQuickDockForm(TComponent* owner);

  bool GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos) override;
  void DoAddDockClient(TControl* client, const TRect& rect) override;
  void DoRemoveDockClient(TControl* client) override;
  void Dispatch(TMessage& message) override;
};

// The drag image window.
class TDragDockObjectForm : public TWPForm {
 public:
  using TWPForm::TWPForm;
};

class TDragDockObjectEx_AlphaBlend : public TDragDockObject {
 public:
  explicit TDragDockObjectEx_AlphaBlend(TControl* control);
  ~TDragDockObjectEx_AlphaBlend() override;

  TDragDockObjectForm* ImageWindow() const { return fImage; }
  void AdjustDockRect(TRect& rect) override;
  void DrawDragDockImage() override;
  void EraseDragDockImage() override {}
  int32_t GetFrameWidth() override { return 0; }
  void PaintImage(TObject* sender);

 private:
  TDragDockObjectForm* fImage = nullptr;
};

}  // namespace kw
