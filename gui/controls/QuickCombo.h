// The toolkit's drop-down list: a button whose Value picks one selectable row of a string list.
// A left click opens the rows as an own popup menu; the wheel, the extra mouse buttons and the
// middle button change or reset the value without opening it; an editable combo renames its
// selected row with the name dialog. Rows starting with "-" are separators ("-") or headings
// ("-Text") and cannot be chosen, so Value counts selectable rows while the item index counts
// every row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/StringList.h"

namespace kw {

class TQuickMenuItem;

using TCIFlags = uint8_t;
constexpr TCIFlags CIDisabled = 1u << 0, CIHidden = 1u << 1, CIBreak = 1u << 2, CIChecked = 1u << 3,
                   CICheckable = 1u << 4;
using TOnGetItemFlags = TEvent<TObject*, int32_t, TCIFlags&>;
using TOnAcceptEdit = TEvent<TObject*, std::string&>;

class TQuickCombo : public TCustomQuickBtn {
 public:
  explicit TQuickCombo(TComponent* owner);
  ~TQuickCombo() override;

  // The rows; every change of the list updates the range, the arrow and the caption.
  TStringList& Items() { return *fItems; }
  // Line n is row n's hint in the menu.
  TStringList& Hints() { return *fHints; }
  // Line n is row n's secondary text, drawn at the menu's right edge.
  TStringList& SubTexts() { return *fSubTexts; }
  // Line n is row n's glyph, one character of the glyph font: the field shows it in place of the
  // row's text and the menu draws it in the row's icon column.
  TStringList& Glyphs() { return *fGlyphs; }
  TOnAcceptEdit OnAcceptEdit;
  TOnGetItemFlags OnGetItemFlags;
  // Splits row texts into sub-menu paths while the menu is built; empty: rows are never split.
  std::string SubMenuSeparator;
  TOnOpenWindow OnOpenWindow;

  int32_t CountSeparatorsUpTo(int32_t n) const;
  int32_t GetValueCount() const;
  int32_t ItemIndexToValue(int32_t index) const;
  // The list index of the selectable row number v; Count when there is none.
  int32_t ValueToItemIndex(int32_t v) const;
  int32_t GetItemIndex() const { return ValueToItemIndex(Value()); }
  void SetItemIndex(int32_t index) { SetValue(ItemIndexToValue(index), false); }
  // Closes an open own popup menu, else opens the rows as a left press at (0, 0) would.
  void DropDown();
  // Asks the name dialog for a new text of the selected row.
  void EditSelectedRow();

  void SetValue(int32_t value, bool notify) override;
  void Loaded() override;
  void Dispatch(TMessage& message) override;

  // The menu every combo opens its rows in (made on first use).
  static TQuickPopupMenu* SharedMenu();

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  TQuickFont& CaptionFont() override;

 private:
  std::unique_ptr<TStringList> fItems, fHints, fSubTexts, fGlyphs;
  std::unique_ptr<TQuickFont> fGlyphFont;
  // The field shows the selected row's glyph rather than its text.
  bool fShowsGlyph = false;

  std::string RowGlyph(int32_t row) const;

  void ItemsChanged(TObject* sender);
  void OpenMenu();
  void PrepareItem(TQuickMenuItem* item);
  void ItemClicked(TObject* sender);
};

}  // namespace kw
