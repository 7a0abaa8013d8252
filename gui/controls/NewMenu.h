// The program's own menu bar: the top-level items of a menu laid out across the whole width
// in upper case, the hot item highlighted, and its children opened as the toolkit's popup menu
// right under the bar. Moving along the bar while a menu is open switches menus; Left and
// Right walk the items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/QuickControl.h"

namespace kw {

class TMenu;
class TMenuItem;
class TDIB;

enum class TNewMenuStyle : uint8_t { CS_Normal, CS_Transparent, CS_OwnerDraw, CS_Sober };

// The message the bar posts to its own window to open an item (parameter: the item index).
constexpr uint32_t WM_NEWMENU_OPENITEM = 1357;

struct TNewMenuItem {
  TMenuItem* Item = nullptr;
  int32_t Left = 0, Right = 0;
  std::string Caption;
};

class TNewMenu : public TQuickCustomControl {
 public:
  explicit TNewMenu(TComponent* owner);
  ~TNewMenu() override;

  TColor ExtraColor = 0;  // the hot item's text colour
  TNotifyEvent OnPopup;
  int32_t HotIndex = -1;
  bool Opening = false;

  TNewMenuStyle Style() const { return fStyle; }
  void SetStyle(TNewMenuStyle style);
  TMenu* MirrorMenu() const { return fMirrorMenu; }
  void SetMirrorMenu(TMenu* menu);
  const std::vector<TNewMenuItem>& Items() const { return fItems; }
  // Every item's text width is measured (or is width when that is not negative), a separator
  // gets lineWidth, and the rest of the bar is shared out evenly.
  void LayoutItems(int32_t width, int32_t lineWidth);
  // The width every item's text needs in the bar's font with padding on both sides.
  int32_t PreferredWidth(int32_t padding);
  // The bar's own view of a page of its menu: another caption, or not shown on the bar
  // (the page stays in the menu). Kept until the menu is mirrored again.
  void SetItemCaption(TMenuItem* item, const std::string& caption);
  void HideItem(TMenuItem* item);
  // False when nothing changed; a separator never becomes hot.
  bool SetHotItem(int32_t index);
  // The keyboard's way in: item 0 becomes hot and opens.
  void ActivateMenuBar();
  void OpenItemMessage(int32_t index);
  void OpenHotItem();

  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  // The width of a caption in the bar's font.
  virtual double MeasureItem(const std::string& caption);
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  TNewMenuStyle fStyle = TNewMenuStyle::CS_Normal;
  TMenu* fMirrorMenu = nullptr;
  std::vector<TNewMenuItem> fItems;

  bool IsSeparator(int32_t index) const;
  void PostOpen(int32_t index);
  void PaintHotItem(TDIB& dib, const TRect& column, int32_t index, uint32_t back);
};

}  // namespace kw
