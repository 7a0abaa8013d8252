// Rows of tab buttons. TQuickCustomTabSelector lays out one toolkit button per tab, measured
// from its text and shaped through the buttons' corner styles (rounded, slanted, classic,
// hybrid or arrow tabs); the active tab is drawn pressed, in its own colours, on top and
// optionally taller. TQuickTabSelector takes its tabs from a string list; the sheet selector
// takes them from its pages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/vcl/StringList.h"

namespace kw {

enum TTabSelectorStyle : uint8_t {
  tsNormal, tsRoundEnds, tsAltNormalLeft, tsAltNormalRight, tsItalic, tsAltItalic, tsClassic, tsClassicClipped,
  tsAltClassic, tsHybridLeft, tsHybridRight, tsHybrid2Left, tsHybrid2Right, tsArrow, tsArrowEndless
};

using TTabSelectorOptions = uint32_t;
constexpr TTabSelectorOptions tsFixedWidth = 1u << 0, tsFillWidth = 1u << 1, tsShowPressed = 1u << 2,
                              tsLeftAlign = 1u << 3, tsRightAlign = 1u << 4, tsStayDown = 1u << 5,
                              tsBottomUp = 1u << 6, tsActiveUp = 1u << 7, tsActiveNoBorder = 1u << 8,
                              tsInactiveNoBorder = 1u << 9, tsConnectToPanel = 1u << 10,
                              tsEnlargeActive = 1u << 11, tsAltZOrder = 1u << 12, tsRoughHitTest = 1u << 13,
                              tsFadeAnim = 1u << 14;

class TQuickCustomTabSelector : public TQuickBorderedControl {
 public:
  explicit TQuickCustomTabSelector(TComponent* owner);

  int32_t TextSpacing = 10;
  int32_t BtnGap = 0;
  TNotifyEvent OnChange;
  TNotifyEvent OnArrange;
  TColor BtnColor = -1, BtnPressedColor = -1, TextPressedColor = -1;

  int32_t MaxWidth() const { return fMaxWidth; }
  void SetMaxWidth(int32_t value);
  TTabSelectorStyle Style() const { return fStyle; }
  void SetStyle(TTabSelectorStyle value);
  TBtnFrameStyle BtnStyle() const { return fBtnStyle; }
  virtual void SetBtnStyle(TBtnFrameStyle value);
  TQuickBorderStyle BtnBorderStyle() const { return fBtnBorderStyle; }
  void SetBtnBorderStyle(TQuickBorderStyle value);
  TTabSelectorOptions Options() const { return fOptions; }
  void SetOptions(TTabSelectorOptions value);

  // The tabs, in order: their count and the button of each (null: none).
  int32_t BtnCount() const { return int32_t(fList.size()); }
  virtual TQuickBtn* GetBtn(int32_t index) = 0;
  virtual void ButtonClick(TObject* sender);
  virtual void Arrange();
  virtual int32_t GetTabIndex() = 0;
  virtual void SetTabIndex(int32_t index) = 0;
  virtual void StepTab(int32_t delta) = 0;

  TQuickBtn* CreateButton(TComponent* owner, const std::string& caption);
  void UpdateButtonState(TQuickBtn* button, bool active);

  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;
  TColor GetBackColor() override;

 protected:
  // Made by the kinds of selector once they exist (the colour's notice reaches their tabs).
  void TakeDialogColours();
  // The buttons (tab selector) or the sheets (sheet selector), in tab order.
  std::vector<TComponent*> fList;

  void Paint() override;
  void Resize() override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 private:
  int32_t fMaxWidth = 0;
  TTabSelectorStyle fStyle = tsNormal;
  TBtnFrameStyle fBtnStyle = FS_PellFlat2;
  TQuickBorderStyle fBtnBorderStyle = bsNone;
  TTabSelectorOptions fOptions = tsShowPressed | tsStayDown;
  bool fArranging = false;

  void ButtonWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint mousePos, bool& handled);
};

class TQuickTabSelector : public TQuickCustomTabSelector {
 public:
  explicit TQuickTabSelector(TComponent* owner);
  ~TQuickTabSelector() override;

  // Every change of the list makes the buttons anew.
  TStringList& Tabs() { return *fTabs; }
  void SetTabs(const TStrings& tabs) { fTabs->Assign(&tabs); }
  int32_t TabIndex() const { return fTabIndex; }

  TQuickBtn* GetBtn(int32_t index) override;
  void ButtonClick(TObject* sender) override;
  int32_t GetTabIndex() override { return fTabIndex; }
  void SetTabIndex(int32_t value) override;
  void StepTab(int32_t delta) override;
  void SetBtnStyle(TBtnFrameStyle value) override;
  void RebuildButtons();
  void SetQuickFont(const TQuickFont& font) override;

 private:
  std::unique_ptr<TStringList> fTabs;
  int32_t fTabIndex = 0;
  bool fDestroying = false;

  void TabsChanged(TObject*) { RebuildButtons(); }
  void FreeButtons();
};

}  // namespace kw
