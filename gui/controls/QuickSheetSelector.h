// A tab selector whose tabs are pages (vector sheets) that join it: it keeps them in the order
// of their SheetIndex, shows one, hides the tab of a disabled page and switches pages by tab,
// wheel or code, optionally with a slide-and-fade.
#pragma once

#include <cstdint>

#include "gui/controls/QuickTabSelector.h"
#include "gui/controls/VectorSheet.h"

namespace kw {

using TSLChanging = TEvent<TObject*, TQuickCustomControl*&>;

class TQuickSheetSelector : public TQuickCustomTabSelector {
 public:
  explicit TQuickSheetSelector(TComponent* owner);
  ~TQuickSheetSelector() override;

  // May replace the page about to be shown (also by none).
  TSLChanging OnChanging;

  TQuickCustomControl* ActiveSheet() const { return fActiveSheet; }
  void SetActiveSheet(TQuickCustomControl* value);
  int32_t SheetCount() const { return BtnCount(); }
  TVectorSheet* Sheet(int32_t index) const;
  // A page joins (removing false) or leaves.
  void SheetListChanged(TVectorSheet* sheet, bool removing);
  // From index (0 when outside) onward, wrapping, the first enabled page becomes active.
  void SelectFirstEnabled(int32_t index);
  void LockArrange();
  void UnlockArrange();

  TQuickBtn* GetBtn(int32_t index) override;
  void ButtonClick(TObject* sender) override;
  void Arrange() override;
  int32_t GetTabIndex() override;
  void SetTabIndex(int32_t index) override;
  // Moves by delta (wrapping) to the next enabled page; none found: the active one stays.
  void StepTab(int32_t delta) override;
  void Loaded() override;

 private:
  TQuickCustomControl* fActiveSheet = nullptr;
  int32_t fArrangeLock = 0;
  int32_t fArrangeRequests = 0;
  bool fDestroying = false;

  int32_t IndexOfSheet(const TQuickCustomControl* sheet) const;
};

}  // namespace kw
