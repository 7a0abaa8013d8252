// A page of a sheet selector: a vector panel without a caption bar that joins a selector,
// which makes its tab button and shows one page at a time. With the selector's fade option
// the outgoing page's picture fades out over the incoming page while its content slides in
// sideways.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/controls/VectorPanel.h"

namespace kw {

class TDIB;
class TQuickBtn;
class TQuickSheetSelector;

class TVectorSheet : public TVectorPanel {
 public:
  explicit TVectorSheet(TComponent* owner);
  ~TVectorSheet() override;

  TNotifyEvent OnVisibleChanged;
  std::string BtnHint;

  int32_t SheetIndex() const { return fSheetIndex; }
  // Joins the selector again at its new place.
  void SetSheetIndex(int32_t value);
  TQuickSheetSelector* Selector() const { return fSelector; }
  // Leaves the old selector and joins the new one.
  void SetSelector(TQuickSheetSelector* value);
  TQuickBtn* TabButton() const { return fTabButton; }

  // Shown when |d| is 2 (coming from the side opposite d), hidden otherwise; from: the page
  // that goes, whose picture the incoming page fades out.
  void ShowAnimated(TVectorSheet* from, int32_t d);
  float SlidePosition() const { return fSlidePosition; }
  int32_t SlideOffset() const { return fSlideOffset; }
  bool HasSnapshot() const { return fSnapshot != nullptr; }
  int32_t SnapshotOpacity() const { return fSnapshotOpacity; }

  void Dispatch(TMessage& message) override;

 protected:
  void UpdateCaptionRect() override;
  void Paint() override;

 private:
  float fSlidePosition = 0;
  int32_t fSlideOffset = 0;
  int32_t fSlideDirection = 0;
  std::unique_ptr<TDIB> fSnapshot;
  int32_t fSnapshotOpacity = 0;
  int32_t fSnapshotX = 0;
  TQuickBtn* fTabButton = nullptr;
  int32_t fSheetIndex = 0;
  TQuickSheetSelector* fSelector = nullptr;

  void SlideStep();
  friend class TQuickSheetSelector;
};

}  // namespace kw
