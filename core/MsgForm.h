// The program's own message box: caption and body in one text separated by a vertical bar,
// the platform's button-set and icon flags plus option bits of its own, the platform's
// answers, extra buttons answering 256 and up, and an optional "Don't show this in the
// future" check box whose answer is remembered in the settings.
//
// Everything but painting is here. The window layer implements TMsgFormPresenter: it
// measures texts, knows the desktop, runs the animation timer and shows the form modally.
// The headless presenter (the default) measures 7 pixels per character and 16 pixels per
// line, has a 1920 x 1080 desktop at scale 1, writes the caption and body to standard error
// and answers with the focused (first) button, or with $KW_MSGBOX_ANSWER when that is one of
// the box's answers.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/WinTypes.h"

namespace kw {

// Option bits of the flags word, beside the button set (bits 0-3) and the icon (bits 4-7).
enum : uint32_t {
  MSG_FORMATTED = 0x10000,  // the body is formatted text for the text area
  MSG_DONTSHOW = 0x20000,   // offer the "don't show/ask this in the future" check box
  MSG_STACKED = 0x40000,    // buttons always stacked vertically
  MSG_WIDE = 0x80000,       // text area up to three quarters of the screen width
};

// Answers beside the platform's IDOK, IDCANCEL, IDYES, IDNO.
constexpr int32_t kMsgExtraButton = 256;  // extra button i answers 256 + i
constexpr int32_t kMsgNotShown = 512;     // not shown: the user ticked the check box before

// Icon characters of the glyph font.
constexpr char32_t kGlyphQuestion = 0xF0CD;
constexpr char32_t kGlyphWarning = 0xF0CC;
constexpr char32_t kGlyphInformation = 0xF0CB;
// Glyph-font characters that open and close a highlighted span.
constexpr char32_t kGlyphHighlightOpen = 0xE411;
constexpr char32_t kGlyphHighlightClose = 0xE4FF;

// The navigation message that controllers send to the focused window.
constexpr uint32_t WM_NAVIGATION = 1407;

// The settings key of the remembered answers (set at start-up), and the value name of the
// next box with MSG_DONTSHOW (set by its caller).
extern std::string DontShowKey;
extern std::string DontShowIdent;
// 64 block and box-drawing characters the error icon glitches through.
extern const char32_t GlitchChars[64];

class TMsgForm;
// Gets the body before the form is laid out; may set the text area's text.
using TMsgTextCallback = void (*)(TMsgForm& form, const std::string& text);

struct TMsgButton {
  std::string Caption;  // with its "&" accelerator mark
  int32_t Result = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TMsgLabel {
  std::string Text;  // UTF-8
  std::string FontName;
  int32_t FontSize = 0;
  float Sharpness = 0;
  bool Visible = false;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t OffsetX = 0, OffsetY = 0;  // drawn this far from its place
  int32_t Opacity = 256;             // 0..256
};

class TMsgFormPresenter {
 public:
  virtual ~TMsgFormPresenter() = default;
  // Width of a text in a font style, and the height of a line of it.
  virtual int32_t TextWidth(const std::string& style, const std::string& text) = 0;
  virtual int32_t FontHeight(const std::string& style) = 0;
  virtual int32_t StyleFontSize(const std::string& style) = 0;
  // Lays the text area's text out at least minWidth and at most maxWidth wide with the line
  // spacing; returns its width and its height (at most maxHeight).
  virtual void LayoutText(const TMsgForm& form, int32_t minWidth, int32_t maxWidth, int32_t maxHeight,
                          float lineSpacing, int32_t& width, int32_t& height) = 0;
  virtual int32_t CheckBoxHeight() = 0;
  // The desktop's work area in pixels, and the pop-up display scale (pixel density / 96).
  virtual void DesktopSize(int32_t& width, int32_t& height) = 0;
  virtual double DisplayScale() = 0;
  // A new text of the error icon's label 1 or 2.
  virtual std::string ErrorLabelText(int32_t label) = 0;
  // The shared animation timer: AnimTick of the form on every display frame.
  virtual void AnimTimerAdd(TMsgForm& form) = 0;
  virtual void AnimTimerRemove(TMsgForm& form) = 0;
  // Shows the form modally until it has a modal result; returns that result.
  virtual int32_t ShowModal(TMsgForm& form) = 0;
};

// Installs a presenter (null: the headless one); returns the previous one (null: headless).
TMsgFormPresenter* SetMsgFormPresenter(TMsgFormPresenter* presenter);

// How the presenters lay the text area's text out: every paragraph (a CR, LF or CR LF ends
// one) broken at maxWidth between characters, each piece's width from measure; the widest
// line held to minWidth..maxWidth and the height of the lines at the line spacing, at most
// maxHeight.
void WrapMsgText(const std::string& text, int32_t minWidth, int32_t maxWidth, int32_t maxHeight, float lineSpacing,
                 int32_t lineHeight, const std::function<int32_t(const std::string&)>& measure, int32_t& width,
                 int32_t& height);
// A new text of the error icon's label 1 or 2: glitch characters from the generator state.
std::string GlitchLabelText(uint32_t& state, int32_t label);

class TMsgForm {
 public:
  TMsgForm();
  ~TMsgForm();
  TMsgForm(const TMsgForm&) = delete;
  TMsgForm& operator=(const TMsgForm&) = delete;

  // Caption before the first "|", body after it (both the whole text without a bar); the
  // callback gets the body; then the standard buttons and the icon.
  void Setup(const std::string& text, uint32_t flags, TMsgTextCallback callback);
  void AddButtons();
  void AddButton(const std::string& caption, int32_t result);
  // Hides the title window; with MSG_DONTSHOW answers 512 without showing when the ident is
  // empty or its remembered answer is true; else lays out, shows modally and (MSG_DONTSHOW)
  // remembers the check box. Returns the modal result.
  int32_t Execute();

  // Button size and placement, text area and window size.
  void Arrange();
  // A height the form may take: at most 95% of the desktop height.
  int32_t CanResizeHeight(int32_t height) const;
  // Per display frame with the timer's interval and the tick count, both in ms.
  void AnimTick(double intervalMs, uint32_t tickCount);
  void RandErLabels();
  // The navigation message: the key it presses (0 when none).
  uint16_t NavMessage(int32_t code, int32_t param);
  void KeyDown(uint16_t key);
  void ButtonClick(int32_t index);
  // The close button.
  void Close() { ModalResult = IDCANCEL; }
  void FormShow();
  void FormClose();
  void SeedRandom(uint32_t seed) { Random.seed(seed); }

  uint32_t Flags = 0;
  std::string Caption;
  std::string MemoText;       // the text area's text
  bool MemoFormatted = false;
  std::string MemoFontName;
  int32_t MemoFontSize = 0;
  float Fade = 0;             // 0 at creation, rising to 1
  std::string GlitchText;     // ErLabel2's text, for the blinking
  std::vector<TMsgButton> Buttons;
  std::string ButtonFontName;
  TMsgLabel IconLabel, ErLabel1, ErLabel2;
  bool CheckBoxVisible = false;
  std::string CheckBoxCaption = "Don't ask this in the future";
  bool CheckBoxChecked = false;
  int32_t CheckBoxLeft = 0, CheckBoxTop = 0;
  int32_t FocusedButton = 0;
  int32_t ModalResult = 0;
  bool AnimRegistered = false;

  // Set by Arrange (in unscaled pixels, except the screen position).
  int32_t ButtonWidth = 0, ButtonHeight = 0;
  int32_t RowWidth = 0;  // width of the buttons' row (a stack: one button)
  bool Stacked = false;
  int32_t MemoLeft = 0, MemoTop = 0, MemoWidth = 0, MemoHeight = 0;
  int32_t BottomPanelTop = 0, BottomPanelHeight = 0;
  int32_t Width = 0, Height = 0;
  int32_t ScreenLeft = 0, ScreenTop = 0;

 private:
  TMsgFormPresenter& Presenter;
  std::minstd_rand Random;
  bool ErrorIcon() const { return (Flags & 0xF0) == MB_ICONHAND; }
  float NextRandom();  // 0 <= x < 1
};

// Creates, sets up and executes a message box; returns its answer.
int32_t MsgBox(const std::string& text, uint32_t flags, TMsgTextCallback callback = nullptr);
// As MsgBox, with one more button per texts[0..lastIndex], button i answering 256 + i.
int32_t MsgBoxEx(const std::string& text, uint32_t flags, const std::vector<std::string>& texts,
                 int32_t lastIndex, TMsgTextCallback callback = nullptr);
// A text callback: the text's bars, pairwise, open and close highlighted spans.
void SetMsgTextHighlighted(TMsgForm& form, const std::string& text);

// The remembered answer of an ident under DontShowKey; any failure reads as false.
bool ReadDontShowAnswer(const std::string& ident);
// Stores it; failures are ignored.
void WriteDontShowAnswer(const std::string& ident, bool value);

}  // namespace kw
