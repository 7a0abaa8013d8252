/*
 * Implements trees of menu items, their short-cuts and the route from a chosen command back to its
 * item. A change to an item climbs to the root, whose fMenu link leads to the owning menu, and
 * that menu reports it through OnChange. Each item takes a 16-bit command number on construction
 * and gives it up on destruction; the hidden popup list window turns a WM_COMMAND with that number
 * into Click. Short-cuts reach the same Click through a search of the tree. Parents own their
 * children, and deleting a child unlinks it from its parent.
 */
#include "gui/vcl/Menus.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "gui/vcl/ImgList.h"
#include "gui/vcl/StringList.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

// ---- short-cuts --------------------------------------------------------------------------------

TShortCut ShortCut(uint16_t key, TShiftState shift) {
  // The modifiers are stored in the high byte, so a key that reaches into it cannot be encoded.
  // Ctrl with S (0x53) gives 0x4053.
  if (key & 0xFF00) return scNone;
  TShortCut s = key;
  if (shift & ssShift) s |= scShift;
  if (shift & ssCtrl) s |= scCtrl;
  if (shift & ssAlt) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut shortCut, uint16_t& key, TShiftState& shift) {
  key = shortCut & 0xFF;
  shift = 0;
  if (shortCut & scShift) shift |= ssShift;
  if (shortCut & scCtrl) shift |= ssCtrl;
  if (shortCut & scAlt) shift |= ssAlt;
}

namespace {

std::string KeyName(uint16_t key) {
  // Digit and letter key codes equal their character codes, so the key is its own name.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
  // Function keys run on from 0x70: key 0x74 gives 0x74 - 0x70 + 1 = 5, "F5".
  if (key >= 0x70 && key <= VK_F24) return "F" + std::to_string(key - 0x70 + 1);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return "Num " + std::to_string(key - VK_NUMPAD0);
  switch (key) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    case VK_ADD: return "Num +";
    default: return "";
  }
}

}  // namespace

std::string ShortCutToText(TShortCut shortCut) {
  const std::string name = KeyName(shortCut & 0xFF);
  // A key without a name gives an empty text even when modifiers are set, so no bare "Ctrl+" comes
  // out. Otherwise the prefixes come in a fixed order: 0x6053 reads "Shift+Ctrl+S".
  if (name.empty()) return "";
  std::string text;
  if (shortCut & scShift) text += "Shift+";
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scAlt) text += "Alt+";
  return text + name;
}

// ---- TMenuItem ---------------------------------------------------------------------------------

char32_t CaptionAccelerator(const std::string& caption) {
  // The bound leaves out the last byte, so a trailing "&" marks nothing and an empty caption is no
  // special case. In "A && &b" the doubled pair is stepped over whole and the result is 'B'.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return char32_t(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

// ---- command numbers and the popup list -------------------------------------------------------

namespace {

// Items by command number; numbers are handed out round the 16-bit range, skipping those in use.
std::map<uint16_t, TMenuItem*> gMenuCommands;
// The last number handed out, not the next free one; it is raised before use.
uint16_t gMenuNextCommand = 0;
const char* const kPopupListClass = "KwPopupList";
HWND gPopupListWindow = 0;

uint16_t TakeMenuCommand(TMenuItem* item) {
  // The counter wraps from 0xFFFF to 0, and 0 is passed over because it stands for "no command".
  // The tries cover each 16-bit value once, so a 0 result means all the numbers are in use. A
  // freed number comes round again only after the counter has passed the others.
  for (int32_t tries = 0; tries < 0x10000; ++tries) {
    const uint16_t c = ++gMenuNextCommand;
    if (c != 0 && !gMenuCommands.count(c)) {
      gMenuCommands[c] = item;
      return c;
    }
  }
  return 0;
}

intptr_t PopupListProc(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_COMMAND) {
    // The message carries a number rather than a pointer, so an item deleted before it arrives is
    // simply not found.
    if (TMenuItem* item = FindMenuItemByCommand(uint16_t(wParam & 0xFFFF))) item->Click();
    return 0;
  }
  return DefWindowProc(wnd, message, wParam, lParam);
}

}  // namespace

TMenuItem* FindMenuItemByCommand(uint16_t command) {
  auto it = gMenuCommands.find(command);
  return it == gMenuCommands.end() ? nullptr : it->second;
}

HWND PopupListWindow() {
  // The handle is kept between calls but checked each time, as the window may have been destroyed
  // since.
  if (gPopupListWindow && IsWindow(gPopupListWindow)) return gPopupListWindow;
  TWndClass wc;
  // A class of this name with another window procedure would not run the items, so it is removed
  // first. The second lookup then registers the class whether it was just removed or never there.
  if (GetClassInfo(kPopupListClass, wc) && wc.Proc != PopupListProc) UnregisterClass(kPopupListClass);
  if (!GetClassInfo(kPopupListClass, wc)) {
    wc = TWndClass{};
    wc.ClassName = kPopupListClass;
    wc.Proc = PopupListProc;
    RegisterClass(wc);
  }
  gPopupListWindow = CreateWindowEx(0, kPopupListClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr);
  return gPopupListWindow;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), fCommand(TakeMenuCommand(this)) {}

// Unlinking from the parent lets the parent's menu hear of the loss. Each child's destructor in
// turn calls Remove on this item, which shortens fItems, and that is what ends the closing loop.
// Those removals are not reported, since MenuChanged is silent for an item being destroyed.
TMenuItem::~TMenuItem() {
  Destroying();
  if (fCommand) gMenuCommands.erase(fCommand);
  if (fParent) fParent->Remove(this);
  while (!fItems.empty()) delete fItems.back();
}

void TMenuItem::SetBreak(TMenuBreak value) {
  if (value == fBreak) return;
  fBreak = value;
  MenuChanged(true);
}

void TMenuItem::MenuChanged(bool rebuild) {
  if (ComponentState() & csDestroying) return;
  // An item in a tree that hangs under no menu changes without telling anyone.
  if (TMenu* menu = GetParentMenu()) menu->MenuChanged(menu, this, rebuild);
}

void TMenuItem::SetCaption(const std::string& caption) {
  if (caption == fCaption) return;
  fCaption = caption;
  MenuChanged(true);
}

void TMenuItem::TurnSiblingsOff() {
  // Keeps at most one checked radio item per group among siblings. Callers run it when this item
  // is checked. It writes fChecked directly and reports each sibling it clears, before the caller
  // reports this item.
  if (!fParent || !fRadioItem) return;
  for (TMenuItem* s : fParent->fItems)
    if (s != this && s->fRadioItem && s->fGroupIndex == fGroupIndex && s->fChecked) {
      s->fChecked = false;
      s->MenuChanged(false);
    }
}

void TMenuItem::SetChecked(bool on) {
  if (on == fChecked) return;
  fChecked = on;
  if (on) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetEnabled(bool on) {
  if (on == fEnabled) return;
  fEnabled = on;
  MenuChanged(false);
}

void TMenuItem::SetVisible(bool on) {
  if (on == fVisible) return;
  fVisible = on;
  MenuChanged(true);
}

void TMenuItem::SetDefault(bool on) {
  if (on == fDefault) return;
  // A parent has at most one default item. The siblings are cleared without notices of their own;
  // the single rebuild notice below covers them.
  if (on && fParent)
    for (TMenuItem* s : fParent->fItems) s->fDefault = false;
  fDefault = on;
  MenuChanged(true);
}

void TMenuItem::SetRadioItem(bool on) {
  if (on == fRadioItem) return;
  fRadioItem = on;
  // A checked item that becomes a radio item displaces the one checked in its group; SetGroupIndex
  // does the same on a move to another group.
  if (fChecked) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetGroupIndex(uint8_t index) {
  if (index == fGroupIndex) return;
  fGroupIndex = index;
  if (fChecked) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  if (shortCut == fShortCut) return;
  fShortCut = shortCut;
  MenuChanged(false);
}

void TMenuItem::SetImageIndex(int32_t index) {
  if (index == fImageIndex) return;
  fImageIndex = index;
  MenuChanged(false);
}

TMenuItem* TMenuItem::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("Menu index out of range");
  return fItems[size_t(index)];
}

void TMenuItem::Insert(int32_t index, TMenuItem* item) {
  // An item that already has a parent is ignored rather than moved; it must go through Remove
  // first.
  if (!item || item == this || item->fParent) return;
  for (const TMenuItem* p = this; p; p = p->fParent)
    if (p == item) return;  // an item cannot hold its own parent
  index = std::clamp(index, 0, Count());
  fItems.insert(fItems.begin() + index, item);
  item->fParent = this;
  // A checked radio item that joins a group wins over the one checked there.
  if (item->fChecked) item->TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(fItems.begin(), fItems.end(), item);
  if (it == fItems.end()) return;
  fItems.erase(it);
  item->fParent = nullptr;
  MenuChanged(true);
}

// Items raises EListError for a bad index before anything is freed. The destructor takes the item
// out of fItems.
void TMenuItem::Delete(int32_t index) { delete Items(index); }

void TMenuItem::Clear() {
  while (!fItems.empty()) delete fItems.back();
}

int32_t TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? -1 : int32_t(it - fItems.begin());
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
  for (TMenuItem* i : fItems)
    if (i->fCaption == caption) return i;
  return nullptr;
}

int32_t TMenuItem::MenuIndex() const { return fParent ? fParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int32_t index) {
  if (!fParent) return;
  TMenuItem* parent = fParent;
  auto& list = parent->fItems;
  list.erase(std::find(list.begin(), list.end(), this));
  // The limit is taken after the erase, so index is the final position. With A, B, C, moving A to
  // 2 leaves B, C and inserts at 2, giving B, C, A.
  index = std::clamp(index, 0, int32_t(list.size()));
  list.insert(list.begin() + index, this);
  MenuChanged(true);
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->fParent) root = root->fParent;
  return root->fMenu;
}

void TMenuItem::Click() {
  if (!fEnabled) return;
  // A plain item toggles, while a radio item can only be turned on, so clicking a checked one
  // leaves it checked. The state is settled before OnClick, so the handler sees the new value.
  if (AutoCheck) SetChecked(!fChecked || fRadioItem);
  if (OnClick) OnClick(this);
}

bool TMenuItem::CanRunShortCut() const {
  // The walk stops before the item without a parent, so the root's own visible and enabled flags
  // do not count.
  for (const TMenuItem* p = this; p && p->fParent; p = p->fParent)
    if (!p->fVisible || !p->fEnabled) return false;
  return true;
}

// ---- TMenu -------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), fItems(new TMenuItem(nullptr)) { fItems->fMenu = this; }

// OnChange and the root's link are cleared before the tree is freed, so items being deleted cannot
// report to a menu that is going away.
TMenu::~TMenu() {
  Destroying();
  OnChange = {};
  fItems->fMenu = nullptr;
  delete fItems;
}

void TMenu::SetImages(TCustomImageList* images) {
  if (images == fImages) return;
  if (fImages) fImages->RemoveFreeNotification(this);
  fImages = images;
  // The free notification is what lets Notification drop the pointer when the image list goes
  // first.
  if (images) images->FreeNotification(this);
  // The source is null here because no single item changed, so OnChange handlers must accept that.
  MenuChanged(this, nullptr, false);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == fImages) fImages = nullptr;
}

void TMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) {
  if (OnChange) OnChange(sender, source, rebuild);
}

namespace {

TMenuItem* FindShortCut(TMenuItem* item, TShortCut shortCut) {
  for (int32_t i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    // An item is tried before its children. A match that cannot run does not end the search, so
    // when two items share F5 and the first is disabled, the second is found.
    if (c->ShortCutKey() == shortCut && c->CanRunShortCut()) return c;
    if (TMenuItem* found = FindShortCut(c, shortCut)) return found;
  }
  return nullptr;
}

}  // namespace

TMenuItem* TMenu::ShortCutItem(uint16_t key, TShiftState shift) const {
  const TShortCut s = ShortCut(key, shift);
  // Items without a short-cut hold scNone, so searching for it would click the first of them.
  return s == scNone ? nullptr : FindShortCut(fItems, s);
}

bool TMenu::IsShortCut(uint16_t key, TShiftState shift) {
  TMenuItem* item = ShortCutItem(key, shift);
  if (!item) return false;
  item->Click();
  return true;
}

// ---- TPopupMenu --------------------------------------------------------------------------------

void TPopupMenu::DoPopup(TObject* sender) {
  if (OnPopup) OnPopup(sender);
}

void TPopupMenu::Popup(int32_t x, int32_t y) {
  // The point is stored first so that an OnPopup handler can read it.
  PopupPoint = {x, y};
  DoPopup(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == TOperation::opRemove && component == PopupComponent) PopupComponent = nullptr;
}

}  // namespace kw
