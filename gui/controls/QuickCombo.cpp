#include "gui/controls/QuickCombo.h"

#include <algorithm>

#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/CommonDialog.h"
#include "gui/controls/NameEditForm.h"
#include "gui/vcl/Application.h"
#include "platform/Utf8.h"
#include "platform/WinInput.h"

namespace kw {

namespace {

TQuickPopupMenu* gComboMenu = nullptr;

// Forgets the shared menu when the application frees it.
class TComboMenuOwner : public TQuickPopupMenu {
 public:
  using TQuickPopupMenu::TQuickPopupMenu;
  ~TComboMenuOwner() override {
    if (gComboMenu == this) gComboMenu = nullptr;
  }
};

// Puts the program-wide path separator back however the build ends.
struct TComboSeparatorScope {
  std::string Kept;
  explicit TComboSeparatorScope(const std::string& sep) : Kept(MenuPathSeparator) { MenuPathSeparator = sep; }
  ~TComboSeparatorScope() { MenuPathSeparator = Kept; }
};

std::string ComboDoubleAmpersands(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace

TQuickCombo::TQuickCombo(TComponent* owner)
    : TCustomQuickBtn(owner), fItems(std::make_unique<TStringList>()), fHints(std::make_unique<TStringList>()),
      fSubTexts(std::make_unique<TStringList>()), fGlyphs(std::make_unique<TStringList>()) {
  SetOptions(Options() | tbShowPressed | tbOnOver | tbBorder | tbDownArrow);
  SetOptions2(0);
  SetStyle(FS_Glass);
  // The dialogs' face and caption colours unless a window gives its own: the platform's
  // window colour under the skin's light text would leave the choice unreadable.
  ColourDialogButton(this);
  fDefaultValue = kNoDefaultValue;
  fItems->OnChange = MakeNotify<&TQuickCombo::ItemsChanged>(this);
  fGlyphs->OnChange = MakeNotify<&TQuickCombo::ItemsChanged>(this);
  // An empty list: no arrow, an empty range and caption.
  ItemsChanged(nullptr);
}

TQuickCombo::~TQuickCombo() {
  fItems->OnChange = {};
  fGlyphs->OnChange = {};
}

TQuickPopupMenu* TQuickCombo::SharedMenu() {
  if (!gComboMenu) {
    gComboMenu = new TComboMenuOwner(Application);
    gComboMenu->Options |= poHideGutter | poHideSubArrows;
  }
  return gComboMenu;
}

// ---- rows and values ---------------------------------------------------------------------------

int32_t TQuickCombo::CountSeparatorsUpTo(int32_t n) const {
  const int32_t last = std::min(n, fItems->Count() - 1);
  int32_t count = 0;
  for (int32_t i = 0; i <= last; ++i)
    if (SeparatorKind(fItems->Get(i)) != 0) ++count;
  return count;
}

int32_t TQuickCombo::GetValueCount() const { return fItems->Count() - CountSeparatorsUpTo(fItems->Count() - 1); }

int32_t TQuickCombo::ItemIndexToValue(int32_t index) const { return index - CountSeparatorsUpTo(index); }

int32_t TQuickCombo::ValueToItemIndex(int32_t v) const {
  const int32_t count = fItems->Count();
  if (count == 0) return 0;
  const int32_t wanted = std::min(v, count - 1);
  int32_t selectable = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (SeparatorKind(fItems->Get(i)) != 0) continue;
    if (selectable == wanted) return i;
    ++selectable;
  }
  return count;
}

void TQuickCombo::SetValue(int32_t value, bool notify) {
  value = std::max(std::min(value, fMax), fMin);
  if (!(Options() & tbNoText)) {
    const int32_t index = ValueToItemIndex(value);
    std::string text = index >= 0 && index < fItems->Count() ? ComboDoubleAmpersands(fItems->Get(index)) : std::string();
    const std::string glyph = RowGlyph(index);
    fShowsGlyph = !glyph.empty();
    if (fShowsGlyph) text = glyph;
    if (OnGetText) OnGetText(this, value, text);
    SetCaption(text);
  }
  if (Options() & tbGlyphFromValue) SetILIndex(value);
  if (value == fValue) return;
  fValue = value;
  Invalidate();
  if (notify && OnChange) OnChange(this);
}

std::string TQuickCombo::RowGlyph(int32_t row) const {
  if (row < 0 || row >= fGlyphs->Count() || row >= fItems->Count()) return {};
  return fGlyphs->Get(row);
}

TQuickFont& TQuickCombo::CaptionFont() {
  if (!fShowsGlyph) return QuickFont();
  TQuickFont& text = QuickFont();
  if (!fGlyphFont) {
    fGlyphFont = std::make_unique<TQuickFont>();
    fGlyphFont->AssignFont(text);
    fGlyphFont->SetName("P_QmGlyphs");
  }
  // The size the menus draw their icons at beside 11-pixel text, so the symbol reads as large
  // as the words around it.
  const float height = text.Height() * 16 / 11;
  if (fGlyphFont->Height() != height) fGlyphFont->SetHeight(height);
  return *fGlyphFont;
}

void TQuickCombo::ItemsChanged(TObject*) {
  SetOptions(fItems->Count() < 2 ? Options() & ~tbDownArrow : Options() | tbDownArrow);
  SetMax(GetValueCount() - 1);
  SetValue(fValue, false);
}

void TQuickCombo::Loaded() {
  TCustomQuickBtn::Loaded();
  PopupAlign = TPopupAlign::Popup_Normal;
}

// ---- the menu ------------------------------------------------------------------------------------

void TQuickCombo::DropDown() {
  if (CloseOpenQuickPopup()) return;
  MouseDown(TMouseButton::mbLeft, 0, 0, 0);
}

void TQuickCombo::OpenMenu() {
  if (fItems->Count() < 2) return;
  TQuickPopupMenu* menu = SharedMenu();
  menu->OnOpenWindow = OnOpenWindow;
  menu->Items()->Clear();
  // The rows open under the combo's left edge; the own menus have no other left-alignment switch.
  menu->Alignment = TPopupAlignment::paLeft;
  TQuickMenuItem builder(nullptr);
  {
    TComboSeparatorScope scope(SubMenuSeparator);
    builder.AddStrings(*fItems, 0, [this](TQuickMenuItem* item) { PrepareItem(item); },
                       MakeNotify<&TQuickCombo::ItemClicked>(this), 0);
  }
  while (builder.Count() > 0) {
    TMenuItem* item = builder.Items(0);
    builder.Remove(item);
    menu->Items()->Add(item);
  }
  ShowPopupMenu(menu, PopupAlign == TPopupAlign::Popup_Top ? TPopupAlign::Popup_Top : TPopupAlign::Popup_Bottom, 0);
}

void TQuickCombo::PrepareItem(TQuickMenuItem* item) {
  // Separators and headings take no preparation: they cannot be chosen.
  if (SeparatorKind(item->Caption()) != 0) {
    item->OnClick = {};
    return;
  }
  const int32_t row = int32_t(item->Tag);
  if (row < fHints->Count()) item->Hint = fHints->Get(row);
  if (row < fSubTexts->Count()) item->SecondaryText = fSubTexts->Get(row);
  if (const std::string glyph = RowGlyph(row); !glyph.empty()) {
    // The menu draws the glyph font's character kept in the high half of the image index.
    size_t pos = 0;
    const uint32_t code = uint32_t(DecodeUtf8(glyph, pos)) & 0xFFFF;
    item->SetImageIndex(int32_t((code << 16) | (uint32_t(item->ImageIndex()) & 0xFFFF)));
  }
  if (row == GetItemIndex()) item->SetDefault(true);
  if (!OnGetItemFlags) return;
  TCIFlags flags = 0;
  OnGetItemFlags(this, row, flags);
  if (flags & CIDisabled) item->SetEnabled(false);
  if (flags & CIHidden) item->SetVisible(false);
  if (flags & CIBreak) item->SetBreak(TMenuBreak::mbBarBreak);
  if (flags & CIChecked) item->SetChecked(true);
  if (flags & CICheckable) item->AutoCheck = true;
}

void TQuickCombo::ItemClicked(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) SetValue(ItemIndexToValue(int32_t(item->Tag)), true);
}

// ---- input ---------------------------------------------------------------------------------------

void TQuickCombo::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft && IgnoreTouchMouse(this, shift)) {
    ControlState &= ~csClicked;
    return;
  }
  if (button == TMouseButton::mbDecrement || button == TMouseButton::mbIncrement) {
    const int32_t c = GetValueCount();
    if (c != 0) SetValue(button == TMouseButton::mbDecrement ? (fValue + 1) % c : (fValue - 1 + c) % c, true);
    return;
  }
  if (button == TMouseButton::mbMiddle || ((shift & ssAlt) && fDefaultValue != kNoDefaultValue)) {
    ResetToDefault();
    MouseUp(button, shift, x, y);
    ReleaseMouseCaptureControl(this);
    SetMouseCapture(false);
    Pulse();
    return;
  }
  if (button != TMouseButton::mbLeft) {
    TCustomQuickBtn::MouseDown(button, shift, x, y);
    return;
  }
  TCustomSelector::MouseDown(button, shift, x, y);
  OpenMenu();
}

void TQuickCombo::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomQuickBtn::MouseUp(button, shift, x, y);
  if (button == TMouseButton::mbRight && (Options() & tbCanEdit)) EditSelectedRow();
}

void TQuickCombo::EditSelectedRow() {
  // The row the caption shows, so separators and headings above it do not shift the edit.
  const int32_t row = GetItemIndex();
  if (row < 0 || row >= fItems->Count()) return;
  std::string text = fItems->Get(row);
  const TPoint p = ClientToScreen({ControlDispMetrics(this).ScaleInt(32), Height() / 2});
  if (!EditName(p.X, p.Y, "Name", 0, 0, text)) return;
  if (OnAcceptEdit) OnAcceptEdit(this, text);
  // The accept handler may have changed the list.
  if (row < fItems->Count()) fItems->Put(row, text);
}

bool TQuickCombo::DoMouseWheel(TShiftState, int32_t delta, TPoint) {
  // Another control's drag owns the mouse: the turn is swallowed.
  if (GetCapture() || MouseCaptureControl() || GetCaptureControl()) return true;
  if (fMax >= 0) {
    const int32_t s = delta > 0 ? 1 : delta < 0 ? -1 : 0;
    SetValue(int32_t((int64_t(fValue) + fMax - s + 1) % (int64_t(fMax) + 1)), true);
    Pulse();
  }
  return true;
}

void TQuickCombo::Dispatch(TMessage& message) {
  if (message.Msg == CM_REFUSETOUCH) {
    // The combo takes the mouse made from touch, never the touch gestures.
    message.Result = 1;
    return;
  }
  TCustomQuickBtn::Dispatch(message);
}

}  // namespace kw
