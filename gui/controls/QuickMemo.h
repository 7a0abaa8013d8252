// The toolkit's own text editor on a vector panel: one text with CR line breaks, laid out by
// the glyph cache into one position per character, scrolled with the panel's scrollers and
// painted (selection, text, caret) by itself. TQuickMemo breaks words over many lines,
// TQuickEdit is the single-line field. Indices count code points of the UTF-8 text. The
// layout and painting are in QuickMemo.cpp, editing, keys, mouse, clipboard, undo, zoom and
// the context menu in QuickMemoEdit.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/VectorPanel.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Menus.h"
#include "platform/shared/VorirArevUdaru/FontCacheApi.h"

namespace kw {

enum class TQuickMemoAccessMode : uint8_t { qmFull, qmReadOnly, qmViewOnly };

using TQuickMemoOptions = uint32_t;
constexpr TQuickMemoOptions qmSingleLine = 1u << 0, qmWordBreak = 1u << 1, qmCharBreak = 1u << 2,
                            qmFillWidth = 1u << 3, qmAutoYOffset = 1u << 4, qmPassword = 1u << 5,
                            qmNumerical = 1u << 6, qmNoZoom = 1u << 7, qmUseTab = 1u << 8, qmNoUnfocus = 1u << 9,
                            qmNoUnfocusOnAccept = 1u << 10, qmVFadeOut = 1u << 11, qmHFadeOut = 1u << 12;

// The editing state: the text (code points, CR line breaks), the caret and the selection
// (both ends -1: none; SelStart is the anchor, SelEnd the moving end).
struct TQuickMemoStrings {
  std::u32string Text;
  int32_t Caret = 0, SelStart = -1, SelEnd = -1;
};

// Where a block of lines starts, for drawing only the rows in view.
struct TBlockCache {
  int32_t Y = 0;        // top relative to the layout rectangle's top
  int32_t First = 1;    // 1-based index of its first character
  std::u32string Context;  // the style escapes in force there
};

using TOnQuickMemoGetDisplayText = TEvent<TObject*, std::string&>;

constexpr float kNoCaretX = -1048576.0f;

class TQuickCustomMemo : public TVectorPanel {
 public:
  explicit TQuickCustomMemo(TComponent* owner);
  ~TQuickCustomMemo() override;

  // ---- text model ----
  std::string Text() const override;
  void SetText(const std::string& text) override;
  const TQuickMemoStrings& State() const { return fState; }
  int32_t Length() const { return int32_t(fState.Text.size()); }
  int32_t MaxLength() const { return fMaxLength; }
  void SetMaxLength(int32_t length);
  // CR LF to CR, CR to a blank when single-line; then the stored text is cut to the maximum.
  void NormalizeText(std::u32string& text);
  // UTF-8; a file that is not UTF-8 is read as Windows-1252. Any error empties the text.
  void LoadFromFile(const std::string& fileName);
  // What is shown: stars for passwords, the numerical mark; a CR always appended.
  void GetDisplayText(bool decorate, std::string& text);
  void BeginUpdate();
  void EndUpdate();
  TNotifyEvent OnChange;
  TOnQuickMemoGetDisplayText OnGetDisplayText;

  // ---- options ----
  TQuickMemoAccessMode AccessMode() const { return fAccessMode; }
  void SetAccessMode(TQuickMemoAccessMode mode);
  TQuickMemoAccessMode EffectiveAccessMode() const { return fEffectiveMode; }
  TQuickMemoOptions Options() const { return fOptions; }
  void SetOptions(TQuickMemoOptions options);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment alignment);
  uint32_t SelColor() const { return fSelColor; }
  void SetSelColor(uint32_t colour);
  uint32_t LayoutFlags() const { return fLayoutFlags; }

  // ---- layout and hit testing ----
  TQFCharPos GetCharPos(int32_t index) const;
  int32_t CharAtPoint(int32_t y, int32_t x) const;
  void MeasureText(int32_t& width, int32_t& height, int32_t maxWidth, int32_t maxHeight);
  void SetSizeToText(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
  int32_t LineHeight() const { return fLineHeight; }
  int32_t MarginX() const { return fMarginX; }
  int32_t MarginY() const { return fMarginY; }
  // The text's indent from the left and right edges (x) and from the top and bottom (y).
  void SetTextMargins(int32_t x, int32_t y);
  const TRect& LayoutRect() const { return fLayoutRect; }
  const std::vector<TBlockCache>& BlockCache() const { return fBlocks; }
  void Relayout();

  // ---- editing ----
  int32_t Caret() const { return fState.Caret; }
  void SetCaret(int32_t caret);
  void SetSelection(int32_t start, int32_t end);
  std::string GetSelectedText() const;
  bool HasSelection() const { return fState.SelStart >= 0 && fState.SelEnd >= 0; }
  bool HasUndo() const { return fUndo.Caret != 2147483647; }
  void Undo();
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  void SelectAll();
  void ShowCharacterMap();
  void ToggleEditMode();
  // Zoom by +1 (Tag 1) or -1 (Tag 0) at the caret.
  void ZoomClick(TObject* sender);
  // A step of 10000 or more sets the size step - 10000.
  void Zoom(int32_t step, TPoint point);
  void InsertChar(char32_t character);
  void InsertText(const std::string& text);
  void ScrollCaretIntoView();

  // ---- caret ----
  float CaretX() const { return fCaretX; }
  float CaretY() const { return fCaretY; }
  float CaretWidth() const { return fCaretWidth; }
  int32_t CaretOpacity() const { return fCaretOpacity; }

  // The memo's own context menu (created on first use); none in view-only access.
  TPopupMenu* GetContextMenu();
  // Enables and shows the items as the state says (the menu's OnPopup).
  void UpdateMenuItems(TObject* sender = nullptr);
  // The program "Character map" starts: the first of these found in PATH.
  static const char* const CharacterMapPrograms[2];

  void Dispatch(TMessage& message) override;
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void ScrollChanged(TObject* sender) override;
  void UpdateScrollers() override;
  void Paint() override;
  void Loaded() override;
  void Resize() override;
  void CreateWnd() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char32_t& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void DoGesture(const TGestureEventInfo& info, bool& handled) override;
  TPopupMenu* GetPopupMenu() override;

  void UpdateTextFlags();
  void UpdateLineHeight();
  void UpdateFontOffset();
  void UpdateCaretPos();
  void SetCaretPixelPos(float y, float x, bool keepWantedX = false);
  void SetEffectiveAccessMode(TQuickMemoAccessMode mode);
  void SaveUndo();
  void ClearUndo();
  void DeleteSelection();
  void MoveByWord(int32_t& index, int32_t direction, bool paragraph) const;
  void CaretBlinkStep();
  void InvalidateCaret();
  TRect CaretRect() const;
  void FocusGained();
  void FocusLost();
  bool DialogKeyTaken(uint32_t key);
  bool ShortCutTaken(uint32_t key);
  void ClipboardCommand(uint32_t message);

 private:
  TQuickMemoStrings fState;
  TQuickMemoStrings fUndo;
  TAlignment fAlignment = TAlignment::taLeftJustify;
  int32_t fMaxLength = 2147483647;
  int32_t fMarginX = 4, fMarginY = 1;
  int32_t fLineHeight = 1;
  TQuickMemoAccessMode fAccessMode = TQuickMemoAccessMode::qmFull;
  TQuickMemoAccessMode fEffectiveMode = TQuickMemoAccessMode::qmFull;
  TQuickMemoOptions fOptions = qmSingleLine;
  float fCaretX = kNoCaretX, fCaretY = 0, fWantedX = 0;
  uint32_t fActivityTime = 0;
  float fCaretWidth = 1;
  int32_t fCaretOpacity = 0;
  bool fSystemCaretShown = false;
  uint32_t fSelColor = 0xFF0080FF;
  uint32_t fLayoutFlags = 0x8000;
  std::unique_ptr<TQuickPopupMenu> fMenu;
  int32_t fDragMode = 0;
  int32_t fChangeNesting = 0;
  int32_t fDragAnchor[2] = {0, 0};
  int32_t fPanAnchor = 0;
  float fZoomBase = 1;
  TRect fLayoutRect{};
  std::vector<TQFCharPos> fPositions;
  int32_t fBlockHeight = 4;
  std::vector<TBlockCache> fBlocks;
  bool fRelayingOut = false;
  double fLaidOut[2] = {0, 0};  // the laid-out right and bottom

  void LayoutPositions(const std::string& display, double right);
  void BuildBlockCache(const std::u32string& display);
  void GetVisibleText(int32_t top, int32_t bottom, std::string& text, int32_t& lower);
  void PaintSelection(TDIB& dib);
  void MoveCaretByKey(uint16_t key, TShiftState shift);
  void DeleteByKey(bool backspace, TShiftState shift);
  void BuildMenu();
};

class TQuickMemo : public TQuickCustomMemo {
 public:
  explicit TQuickMemo(TComponent* owner);
};

class TQuickEdit : public TQuickCustomMemo {
 public:
  explicit TQuickEdit(TComponent* owner);
};

// À-Å to A, ç to C, a-z to A-Z and the like: what word steps compare.
char32_t FoldLatinLetter(char32_t code);

}  // namespace kw
