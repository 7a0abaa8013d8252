// Menu models: items with a caption, a short-cut, check and radio states, an image and a
// click event, in trees under a menu. The program never shows the system's menus: its own
// popup menus mirror these trees (TMenu tells OnChange on every change) and open them by
// overriding TPopupMenu::Popup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/vcl/Component.h"
#include "gui/vcl/ShiftState.h"
#include "platform/WinTypes.h"

namespace kw {

class TMenu;
class TCustomImageList;
class TDIB;

// A key with Shift, Ctrl and Alt: the virtual key in the low byte.
using TShortCut = uint16_t;
constexpr TShortCut scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
TShortCut ShortCut(uint16_t key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, uint16_t& key, TShiftState& shift);
// "Ctrl+Shift+S", "F5", "Del"; empty for none.
std::string ShortCutToText(TShortCut shortCut);
// The "&" accelerator of a caption, upper-cased; 0 without one ("&&" is a plain ampersand).
char32_t CaptionAccelerator(const std::string& caption);

// A column break before the item: plain, or with a bar between the columns.
enum class TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };

using TMenuMeasureItemEvent = TEvent<TObject*, int32_t&, int32_t&>;
// An owner-drawn item's state bits.
using TOwnerDrawState = uint32_t;
constexpr TOwnerDrawState odSelected = 0x1, odDisabled = 0x4, odDefault = 0x20;
// Owner drawing gets the menu window's drawing surface and the item's content rectangle.
using TMenuDrawItemEvent = TEvent<TObject*, TDIB&, const TRect&, bool>;
using TAdvancedMenuDrawItemEvent = TEvent<TObject*, TDIB&, const TRect&, TOwnerDrawState>;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  // Frees the items under it.
  ~TMenuItem() override;

  const std::string& Caption() const { return fCaption; }
  void SetCaption(const std::string& caption);
  // A separator: "-", or a heading: a caption starting with "-".
  virtual bool IsLine() const { return !fCaption.empty() && fCaption[0] == '-'; }
  // Whether a short-cut may run the item: it and every parent visible and enabled.
  virtual bool CanRunShortCut() const;
  bool Checked() const { return fChecked; }
  void SetChecked(bool on);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool on);
  bool Visible() const { return fVisible; }
  void SetVisible(bool on);
  bool Default() const { return fDefault; }
  void SetDefault(bool on);
  bool RadioItem() const { return fRadioItem; }
  void SetRadioItem(bool on);
  uint8_t GroupIndex() const { return fGroupIndex; }
  void SetGroupIndex(uint8_t index);
  TShortCut ShortCutKey() const { return fShortCut; }
  void SetShortCut(TShortCut shortCut);
  int32_t ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int32_t index);
  std::string Hint;
  // A second text drawn right-aligned where a shortcut would stand (an item without one).
  std::string SecondaryText;
  int32_t HelpContext = 0;
  // A click toggles Checked first.
  bool AutoCheck = false;

  int32_t Count() const { return int32_t(fItems.size()); }
  TMenuItem* Items(int32_t index) const;
  void Add(TMenuItem* item);
  void Insert(int32_t index, TMenuItem* item);
  // Takes an item out (it is not freed).
  void Remove(TMenuItem* item);
  // Frees an item.
  void Delete(int32_t index);
  void Clear();
  int32_t IndexOf(const TMenuItem* item) const;
  TMenuItem* Find(const std::string& caption) const;
  TMenuItem* Parent() const { return fParent; }
  int32_t MenuIndex() const;
  void SetMenuIndex(int32_t index);
  TMenu* GetParentMenu() const;

  TMenuBreak Break() const { return fBreak; }
  void SetBreak(TMenuBreak value);
  // A number of its own for the popup list's WM_COMMAND.
  uint16_t Command() const { return fCommand; }
  // May change the size a menu measured for the item (width, height).
  TMenuMeasureItemEvent OnMeasureItem;
  // Draw the item instead of the menu (the advanced event, when set, instead of the plain one).
  TMenuDrawItemEvent OnDrawItem;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

  virtual void Click();
  TNotifyEvent OnClick;

 protected:
  // Tells the menu; rebuild: items came or went.
  virtual void MenuChanged(bool rebuild);

 private:
  std::string fCaption;
  bool fChecked = false, fEnabled = true, fVisible = true, fDefault = false, fRadioItem = false;
  uint8_t fGroupIndex = 0;
  TShortCut fShortCut = scNone;
  int32_t fImageIndex = -1;
  TMenuBreak fBreak = TMenuBreak::mbNone;
  uint16_t fCommand = 0;
  std::vector<TMenuItem*> fItems;
  TMenuItem* fParent = nullptr;
  TMenu* fMenu = nullptr;  // set on the root item
  void TurnSiblingsOff();
  friend class TMenu;
};

using TMenuChangeEvent = TEvent<TObject*, TMenuItem*, bool>;

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  TMenuItem* Items() const { return fItems; }
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* images);
  // Clicks the enabled, visible item with that short-cut; true when there was one.
  bool IsShortCut(uint16_t key, TShiftState shift);
  // The item IsShortCut would click; null when none.
  TMenuItem* ShortCutItem(uint16_t key, TShiftState shift) const;
  TMenuChangeEvent OnChange;

 protected:
  virtual void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TMenuItem* fItems;
  TCustomImageList* fImages = nullptr;
  friend class TMenuItem;
};

class TMainMenu : public TMenu {
 public:
  using TMenu::TMenu;
};

enum class TPopupAlignment : uint8_t { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
 public:
  using TMenu::TMenu;
  TComponent* PopupComponent = nullptr;
  TPoint PopupPoint;
  TPopupAlignment Alignment = TPopupAlignment::paLeft;
  bool AutoPopup = true;
  TNotifyEvent OnPopup;
  // Tells OnPopup. The system's menus are not shown: the toolkit's own popup menu overrides
  // this to open its windows.
  virtual void Popup(int32_t x, int32_t y);

 protected:
  virtual void DoPopup(TObject* sender);
  void Notification(TComponent* component, TOperation operation) override;
};

// The hidden message-only window the popup menus post a chosen item's command to: its
// WM_COMMAND runs the item's Click once the menu's loop has ended.
HWND PopupListWindow();
// The item with that command number, or none.
TMenuItem* FindMenuItemByCommand(uint16_t command);

}  // namespace kw
