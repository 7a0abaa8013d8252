// The toolkit's menu item: a menu item with flags for the own popup menus, and the routines
// windows build and inspect menus with (from code, from string lists with paths, radio
// groups, click paths).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "gui/vcl/Menus.h"
#include "gui/vcl/StringList.h"

namespace kw {

// What splits a line of AddStrings into its path and caption; empty: lines are never split.
extern std::string MenuPathSeparator;

// TQuickMenuItemFlags
constexpr uint16_t qmfNormalCaption = 0x1, qmfStartEllipsis = 0x2, qmfEndEllipsis = 0x4, qmfClickIfInvisible = 0x8,
                   qmfNoAnim = 0x10, qmfHideIfChild = 0x20, qmfDraggable = 0x40, qmfNoClick = 0x80,
                   qmfNoClose = 0x100;

class TQuickMenuItem : public TMenuItem {
 public:
  explicit TQuickMenuItem(TComponent* owner) : TMenuItem(owner) {}
  uint16_t Flags = 0;

  // A plain-text caption is never a separator.
  bool IsLine() const override;
  bool CanRunShortCut() const override;
  // A checked radio item stays as it is.
  void Click() override;
  void MoveTo(TMenuItem* newParent, int32_t index);
  // One item per line, after the items there are; a line's path ("a\b\") makes or finds the
  // sub-menus (PathMode 0), heading then sub-menu alternately (1) or headings (other) it goes
  // under.
  void AddStrings(const TStrings& strings, int32_t pathMode, const std::function<void(TQuickMenuItem*)>& onItemCreated,
                  const TNotifyEvent& onClick, int32_t firstTag);
};

// A new item under parent at index (negative: at the end); the parent owns it.
TQuickMenuItem* AddQuickMenuItem(TMenuItem* parent, int32_t index, const std::string& caption,
                                 const TNotifyEvent& onClick);
// The path (up to and including the last separator) and the caption of a line.
std::pair<std::string, std::string> SplitMenuPath(const std::string& line);
void SetNoCloseOnAutoCheck(TMenuItem* item);
int32_t GetRadioGroupTag(TMenuItem* item, uint8_t group);
void SetRadioGroupTag(TMenuItem* item, uint8_t group, int32_t tag);
bool IsItemSelectable(TMenu* menu, TMenuItem* item);
// 0 not a separator, 1 a line ("-"), 2 a heading ("-" and text).
int32_t SeparatorKind(const std::string& caption);
int32_t ItemSeparatorKind(const TMenuItem* item);
// Clicks every item from the outermost parent down to item, stopping after a disabled one.
void ClickMenuItemPath(TMenuItem* item);

}  // namespace kw
