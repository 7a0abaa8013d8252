/*
 * Builds a message box from a text and flag bits, lays it out, runs it modally and returns the
 * result of the chosen button. Setup splits caption from text and adds the standard buttons,
 * further buttons may follow, and Execute then arranges, shows and closes the form and stores the
 * "don't show" answer. Measuring, drawing and the modal loop belong to a replaceable presenter,
 * which a form takes when it is constructed and uses until its destructor. Until one is installed,
 * a headless presenter prints the text to stderr and answers by itself.
 */
#include "core/MsgForm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/AllTools.h"
#include "core/EngineState.h"
#include "core/QuickRegIniFile.h"
#include "core/TextMeasure.h"
#include "core/TitleWindow.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace kw {

// With an empty key nothing is remembered: reads answer false and writes do nothing.
std::string DontShowKey;
std::string DontShowIdent;

// Both users reduce their index to 0..63, one by modulo and one by a mask, so the table's size
// cannot change without them.
const char32_t GlitchChars[64] = {
    0x2580, 0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588, 0x2589, 0x258A,
    0x258B, 0x258C, 0x258D, 0x258E, 0x258F, 0x2590, 0x2591, 0x2592, 0x2593, 0x2594, 0x2595,
    0x2596, 0x2597, 0x2598, 0x2599, 0x259A, 0x259B, 0x259C, 0x259D, 0x259E, 0x259F, 0x2500,
    0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2550,
    0x2551, 0x2554, 0x2557, 0x255A, 0x255D, 0x2560, 0x2563, 0x2566, 0x2569, 0x256C, 0x2571,
    0x2572, 0x2573, 0x25A0, 0x25A1, 0x25AA, 0x25AB, 0x25AC, 0x25AE, 0x25B2};

namespace {

// Layout of the form in unscaled pixels: the caption bar, the icon column left of the text
// area, and the margins the formula's constants leave around the text and the buttons.
constexpr int32_t kCaptionBarHeight = 30;
constexpr int32_t kMemoLeft = 112;
constexpr int32_t kMemoRightMargin = 24;
constexpr int32_t kClientPanelExtra = 50;  // above and below the text area
constexpr int32_t kBottomPanelExtra = 29;  // above and below the buttons
constexpr int32_t kButtonGap = 6;
constexpr int32_t kRowRightMargin = 8;
constexpr int32_t kMinTextHeight = 28;
constexpr int32_t kNarrowTextWidth = 448;
// Captions narrower than 44 pixels end up at this width, since 20 pixels of padding are added
// first.
constexpr int32_t kMinButtonWidth = 64;
// Reached by a caption of 130 pixels with its padding. All buttons share the widest one's width,
// so one long caption stacks them all.
constexpr int32_t kStackFromWidth = 150;

std::string Utf8Of(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

// The caption as drawn: "&" marks the accelerator, "&&" is a literal ampersand.
std::string StripAccelerator(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Skips the mark and copies what follows it unseen, so "&Ok" gives "Ok" and "A&&B" gives
    // "A&B". A lone "&" at the end is dropped by the next branch.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    else if (caption[i] == '&') continue;
    out += caption[i];
  }
  return out;
}

// The text as a terminal shows it: the highlight marks are the window's, not the words'.
std::string TerminalText(const std::string& text) {
  std::string out;
  for (char32_t cp : CodePointsKeepingBytes(ConsoleLines(text)))
    if (cp != kGlyphHighlightOpen && cp != kGlyphHighlightClose) AppendCodePoint(out, cp);
  return out;
}

class THeadlessMsgPresenter final : public TMsgFormPresenter {
 public:
  // Texts are measured through the text-measuring hook (7 pixels a character and 16 a line
  // until the font layer installs its own).
  int32_t TextWidth(const std::string& style, const std::string& text) override {
    return MeasureTextWidth(style, text);
  }
  int32_t FontHeight(const std::string& style) override { return MeasureLineHeight(style); }
  int32_t StyleFontSize(const std::string&) override { return 10; }
  void LayoutText(const TMsgForm& form, int32_t minWidth, int32_t maxWidth, int32_t maxHeight, float lineSpacing,
                  int32_t& width, int32_t& height) override {
    const std::string& style = form.MemoFontName;
    WrapMsgText(form.MemoText, minWidth, maxWidth, maxHeight, lineSpacing, MeasureLineHeight(style),
                [&](const std::string& piece) { return MeasureTextWidth(style, piece); }, width, height);
  }
  int32_t CheckBoxHeight() override { return 18; }
  void DesktopSize(int32_t& width, int32_t& height) override {
    width = 1920;
    height = 1080;
  }
  double DisplayScale() override { return 1.0; }
  std::string ErrorLabelText(int32_t label) override { return GlitchLabelText(State, label); }
  void AnimTimerAdd(TMsgForm&) override {}
  void AnimTimerRemove(TMsgForm&) override {}
  int32_t ShowModal(TMsgForm& form) override {
    std::fprintf(stderr, "[%s] %s\n", form.Caption.c_str(), TerminalText(form.MemoText).c_str());
    std::fflush(stderr);
    // Lets a run without a window choose the answer. A number that no button carries is ignored,
    // and Enter on the focused button decides.
    if (const char* answer = std::getenv("KW_MSGBOX_ANSWER")) {
      const int32_t a = std::atoi(answer);
      for (const auto& b : form.Buttons)
        if (b.Result == a) return a;
    }
    form.KeyDown(VK_RETURN);
    // Without buttons Enter sets no result, so the box counts as cancelled.
    return form.ModalResult ? form.ModalResult : IDCANCEL;
  }

 private:
  // The fixed start makes the sequence of labels the same in each run.
  uint32_t State = 1;
};

THeadlessMsgPresenter gHeadless;
TMsgFormPresenter* gPresenter = &gHeadless;

// The settings store section of DontShowKey when the key lies below the store's own key;
// otherwise a store of its own over the key's parent.
struct TDontShowPlace {
  // Either the shared settings store, which is not owned, or the one in Own; so it must not be
  // used after the place is gone.
  TRegIniFile* Store = nullptr;
  std::unique_ptr<TRegIniFile> Own;
  std::string Section;
};

// With a settings store named "A\B", the key "A\B\Msgs" gives that store and section "Msgs". The
// key "X\Y\Z" opens a store on "X\Y" with section "Z". Answers false when the key is empty or has
// no parent part.
bool FindDontShowPlace(TDontShowPlace& place) {
  if (DontShowKey.empty()) return false;
  if (SettingsStore) {
    // The closing backslash keeps a key such as "A\Bc" from matching the store "A\B".
    const std::string prefix = SettingsStore->FileName() + "\\";
    if (DontShowKey.size() > prefix.size() &&
        LowerCaseAscii(DontShowKey.substr(0, prefix.size())) == LowerCaseAscii(prefix)) {
      place.Store = SettingsStore;
      place.Section = DontShowKey.substr(prefix.size());
      return true;
    }
  }
  const size_t bar = DontShowKey.rfind('\\');
  if (bar == std::string::npos || bar == 0) return false;
  place.Own = std::make_unique<TRegIniFile>(DontShowKey.substr(0, bar));
  place.Store = place.Own.get();
  place.Section = DontShowKey.substr(bar + 1);
  return true;
}

}  // namespace

// Breaks between characters, not words, and adds up widths measured one character at a time. At 7
// pixels each and a limit of 448, 64 characters fit on a line and the 65th starts the next.
void WrapMsgText(const std::string& text, int32_t minWidth, int32_t maxWidth, int32_t maxHeight, float lineSpacing,
                 int32_t lineHeight, const std::function<int32_t(const std::string&)>& measure, int32_t& width,
                 int32_t& height) {
  int32_t lines = 0, widest = 0, lineWidth = 0;
  bool lineHasText = false;
  // Runs once more at the end of the text to close the last line, so an empty text still counts as
  // one line.
  for (size_t pos = 0; pos <= text.size();) {
    if (pos == text.size() || text[pos] == '\n' || text[pos] == '\r') {
      // "\r\n" is one break.
      if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') ++pos;
      widest = std::max(widest, lineWidth);
      ++lines;
      lineWidth = 0;
      lineHasText = false;
      ++pos;
      continue;
    }
    const size_t at = pos;
    NextUtf8(text, pos);
    const int32_t w = measure(text.substr(at, pos - at));
    // A character wider than the limit stays on a line of its own; without the lineHasText test it
    // would leave an empty line before it.
    if (lineHasText && lineWidth + w > maxWidth) {
      widest = std::max(widest, lineWidth);
      ++lines;
      lineWidth = 0;
    }
    lineWidth += w;
    lineHasText = true;
  }
  // std::clamp needs its bounds in order, so the upper one is raised when the buttons demand more
  // than maxWidth.
  width = std::clamp(widest, minWidth, std::max(minWidth, maxWidth));
  // Three lines of 16 pixels at a spacing of 4/3 give 64.
  height = std::min(static_cast<int32_t>(std::lround(lines * lineHeight * lineSpacing)), maxHeight);
}

std::string GlitchLabelText(uint32_t& state, int32_t label) {
  std::string s;
  for (int i = 0; i < 4 + label; ++i) {
    // A linear congruential step that relies on unsigned wrap-around. The index comes from the
    // upper bits because the low ones repeat quickly: state 1 becomes 1103527590, shifted 16838,
    // index 6.
    state = state * 1103515245u + 12345u;
    s += Utf8Of(GlitchChars[(state >> 16) % 64]);
  }
  return s;
}

TMsgFormPresenter* SetMsgFormPresenter(TMsgFormPresenter* presenter) {
  // The built-in presenter is reported as null, so passing the returned value back later restores
  // whatever was in place.
  TMsgFormPresenter* previous = gPresenter == &gHeadless ? nullptr : gPresenter;
  gPresenter = presenter ? presenter : &gHeadless;
  return previous;
}

// Any failure reads as false, so a settings error shows the box rather than hiding it.
bool ReadDontShowAnswer(const std::string& ident) {
  try {
    TDontShowPlace place;
    return FindDontShowPlace(place) && place.Store->ReadBool(place.Section, ident, false);
  } catch (...) {
    return false;
  }
}

// A failure is swallowed because the user has already answered, and Execute must still return that
// answer.
void WriteDontShowAnswer(const std::string& ident, bool value) {
  try {
    TDontShowPlace place;
    if (FindDontShowPlace(place)) place.Store->WriteBool(place.Section, ident, value);
  } catch (...) {
  }
}

TMsgForm::TMsgForm() : Presenter(*gPresenter) {
  // The text area's and buttons' font: the light style on dense displays.
  const bool dense = Presenter.DisplayScale() >= 2.0;
  const std::string font(dense ? "P_NormalLight" : "P_Normal");
  MemoFontName = font;
  ButtonFontName = font;
  MemoFontSize = std::max(Presenter.StyleFontSize(MemoFontName), 13);
  IconLabel.Text.assign(1, '?');  // the label's own character until an icon replaces it
  IconLabel.FontName = "P_QmGlyphs";
  IconLabel.Visible = true;
}

// Takes the form off the animation timer if ShowModal was left by an exception, so the presenter
// keeps no reference to a dead form.
TMsgForm::~TMsgForm() { FormClose(); }

void TMsgForm::Setup(const std::string& text, uint32_t flags, TMsgTextCallback callback) {
  Flags = flags;
  // Only the first bar splits: "A|B|C" gives the caption "A" and the text "B|C". Without a bar the
  // whole text serves as both.
  const size_t bar = text.find('|');
  if (bar == std::string::npos) {
    Caption = MemoText = text;
  } else {
    Caption = text.substr(0, bar);
    MemoText = text.substr(bar + 1);
  }
  MemoFormatted = (flags & MSG_FORMATTED) != 0;
  // Runs before the standard buttons exist, so buttons added by the callback stand in front of
  // them.
  if (callback) callback(*this, MemoText);
  AddButtons();
}

void TMsgForm::AddButtons() {
  // Code 0 gives Ok, 1 Ok and Cancel, 3 Yes, No and Cancel, 4 Yes and No, 5 Cancel alone. Other
  // codes add nothing and leave the row to direct AddButton calls.
  const uint32_t code = Flags & 0x0F;
  if (code < 2) AddButton("&Ok", IDOK);
  if (code == 3 || code == 4) {
    AddButton("&Yes", IDYES);
    AddButton("&No", IDNO);
  }
  if (code == 1 || code == 3 || code == 5) AddButton("&Cancel", IDCANCEL);

  const uint32_t icon = Flags & 0xF0;
  if (icon == MB_ICONHAND) {
    Random.seed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    IconLabel.FontName = "arial";
    // The error icon has no fixed glyph: RandErLabels picks one, with the two labels' texts, when
    // the form is shown.
    ErLabel1.Visible = ErLabel2.Visible = true;
  } else {
    IconLabel.FontName = "P_QmGlyphs";
    IconLabel.FontSize = std::max(IconLabel.FontSize, 96);
    IconLabel.Sharpness = std::max(IconLabel.Sharpness, 0.4f);
    if (icon == MB_ICONQUESTION) IconLabel.Text = Utf8Of(kGlyphQuestion);
    else if (icon == MB_ICONEXCLAMATION) IconLabel.Text = Utf8Of(kGlyphWarning);
    else if (icon == MB_ICONASTERISK) IconLabel.Text = Utf8Of(kGlyphInformation);
  }

  if (Flags & MSG_DONTSHOW) {
    CheckBoxVisible = true;
    if (code <= 1) CheckBoxCaption = "Don't show this in the future";
  }
}

void TMsgForm::AddButton(const std::string& caption, int32_t result) {
  TMsgButton b;
  b.Caption = caption;
  b.Result = result;
  Buttons.push_back(b);
}

void TMsgForm::ButtonClick(int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(Buttons.size())) ModalResult = Buttons[index].Result;
}

void TMsgForm::KeyDown(uint16_t key) {
  const int32_t n = static_cast<int32_t>(Buttons.size());
  switch (key) {
    case VK_LEFT:
      // Adding n first keeps the remainder from going negative: with three buttons, focus 0 moves
      // to 2.
      if (n > 0) FocusedButton = (FocusedButton + n - 1) % n;
      break;
    case VK_RIGHT:
      if (n > 0) FocusedButton = (FocusedButton + 1) % n;
      break;
    case VK_RETURN:
      ButtonClick(FocusedButton);
      break;
    case VK_ESCAPE:
      // Works without a Cancel button too, so callers must expect IDCANCEL from any box.
      ModalResult = IDCANCEL;
      break;
    default:
      break;
  }
}

// Translates a navigation code into a key, handles it through KeyDown and returns it, or 0 when
// nothing was done.
uint16_t TMsgForm::NavMessage(int32_t code, int32_t param) {
  uint16_t key = 0;
  switch (code) {
    case 7:
      key = param <= 0 ? VK_LEFT : VK_RIGHT;
      break;
    case 10:
      key = VK_RETURN;
      break;
    case 11:
      key = VK_ESCAPE;
      break;
    case 13:
    case 41:
    case 42:
      key = VK_LEFT;
      break;
    case 14:
    case 40:
    case 43:
      key = VK_RIGHT;
      break;
    default:
      return 0;
  }
  // For code 7 the sign of param is the direction, so it is exempt; the other codes act only on a
  // positive param.
  if (code >= 10 && param <= 0) return 0;
  KeyDown(key);
  return key;
}

// The order matters: button sizes give the row width, that gives the least text width, the
// laid-out text gives the height, and the positions need the final window size. Call it again
// after changing buttons or text.
void TMsgForm::Arrange() {
  const int32_t n = static_cast<int32_t>(Buttons.size());
  int32_t widest = 0;
  for (const auto& b : Buttons)
    widest = std::max(widest, Presenter.TextWidth(ButtonFontName, StripAccelerator(b.Caption)));
  ButtonWidth = std::max(widest + 20, kMinButtonWidth);
  ButtonHeight = Presenter.FontHeight(ButtonFontName) + 16;
  Stacked = ButtonWidth >= kStackFromWidth || (Flags & MSG_STACKED);
  // Three buttons of 64 pixels in a row take 3 * 64 + 2 * 6 = 204.
  RowWidth = Stacked || n == 0 ? (n ? ButtonWidth : 0) : n * ButtonWidth + kButtonGap * (n - 1);

  // The text area: wide enough for the buttons, at most 448 pixels (or three quarters of
  // the screen) wide and three quarters of the screen high.
  int32_t deskW = 0, deskH = 0;
  Presenter.DesktopSize(deskW, deskH);
  const double scale = Presenter.DisplayScale() > 0 ? Presenter.DisplayScale() : 1.0;
  // The desktop is in screen pixels and the layout in unscaled ones: 3840 pixels at scale 2 allow
  // 1440.
  const int32_t maxW = (Flags & MSG_WIDE) ? static_cast<int32_t>(deskW * 0.75 / scale) : kNarrowTextWidth;
  const int32_t maxH = static_cast<int32_t>(deskH * 0.75 / scale);
  const int32_t minW = RowWidth + 32;
  Presenter.LayoutText(*this, minW, std::max(minW, maxW), maxH, 4.0f / 3.0f, MemoWidth, MemoHeight);
  // Keeps the buttons inside the window even if a presenter returns less than the minimum.
  MemoWidth = std::max(MemoWidth, minW);

  const int32_t textH = std::max(MemoHeight, kMinTextHeight);
  const int32_t checkH = CheckBoxVisible ? static_cast<int32_t>(std::lround(1.5 * Presenter.CheckBoxHeight())) : 0;
  const int32_t stackExtra = Stacked && n > 1 ? (n - 1) * (ButtonHeight + kButtonGap) : 0;
  // Setting the lowest bit makes the width odd: 112 + 448 + 24 = 584 becomes 585.
  Width = (kMemoLeft + MemoWidth + kMemoRightMargin) | 1;
  MemoLeft = kMemoLeft;
  MemoTop = kCaptionBarHeight + kClientPanelExtra / 2;
  BottomPanelTop = kCaptionBarHeight + textH + kClientPanelExtra;
  BottomPanelHeight = ButtonHeight + checkH + kBottomPanelExtra + stackExtra;
  Height = CanResizeHeight(BottomPanelTop + BottomPanelHeight);

  IconLabel.Left = 8;
  IconLabel.Top = kCaptionBarHeight + 8;
  // A square of 62 to 96 pixels: the shortest text gives 28 + 50 - 16, and the icon column less
  // its margins sets the upper end.
  IconLabel.Width = IconLabel.Height = std::min(kMemoLeft - 16, std::max(textH + kClientPanelExtra - 16, 32));

  const int32_t buttonsTop = BottomPanelTop + kBottomPanelExtra / 2;
  for (int32_t i = 0; i < n; ++i) {
    TMsgButton& b = Buttons[i];
    b.Width = ButtonWidth;
    b.Height = ButtonHeight;
    if (Stacked) {
      b.Left = (Width - ButtonWidth) / 2;
      b.Top = buttonsTop + i * (ButtonHeight + kButtonGap);
    } else {
      // Aligns the row to the right: in a window of 585 a row of 204 starts at 373 and ends 8
      // pixels before the edge.
      b.Left = Width - kRowRightMargin - RowWidth + i * (ButtonWidth + kButtonGap);
      b.Top = buttonsTop;
    }
  }
  CheckBoxLeft = 16;
  CheckBoxTop = buttonsTop + ButtonHeight + stackExtra + checkH / 6;

  const int32_t screenW = static_cast<int32_t>(std::lround(Width * scale));
  const int32_t screenH = static_cast<int32_t>(std::lround(Height * scale));
  ScreenLeft = (deskW - screenW) / 2;
  ScreenTop = (deskH - screenH) / 2;
}

// Caps the height at 95% of the screen, in unscaled pixels: 1026 on a screen 1080 high at scale 1.
int32_t TMsgForm::CanResizeHeight(int32_t height) const {
  int32_t deskW = 0, deskH = 0;
  Presenter.DesktopSize(deskW, deskH);
  const double scale = Presenter.DisplayScale() > 0 ? Presenter.DisplayScale() : 1.0;
  return std::min(height, static_cast<int32_t>(deskH * 0.95 / scale));
}

// The 1.0 makes the range's size a double, so adding one to a generator's full integer range
// cannot wrap to zero.
float TMsgForm::NextRandom() { return static_cast<float>(Random() - Random.min()) / static_cast<float>(Random.max() - Random.min() + 1.0); }

void TMsgForm::RandErLabels() {
  if (!ErrorIcon()) return;
  // The mask bounds the index if rounding to float yields exactly 1: 64 & 63 is 0.
  IconLabel.Text = Utf8Of(GlitchChars[static_cast<int>(NextRandom() * 64) & 63]);
  ErLabel1.Text = Presenter.ErrorLabelText(1);
  ErLabel2.Text = Presenter.ErrorLabelText(2);
  const int32_t w1 = Presenter.TextWidth(ButtonFontName, ErLabel1.Text);
  ErLabel1.Width = w1 + w1 / 2;
  ErLabel2.Width = Presenter.TextWidth(ButtonFontName, ErLabel2.Text);
  ErLabel1.Height = ErLabel2.Height = Presenter.FontHeight(ButtonFontName);
  // Keeps the whole text, because AnimTick shortens the label's copy while blinking.
  GlitchText = ErLabel2.Text;
}

void TMsgForm::AnimTick(double intervalMs, uint32_t tickCount) {
  if (intervalMs <= 0) intervalMs = 1;
  // 99% of the way to 1 in 1.2 seconds, whatever the frame rate.
  Fade = static_cast<float>((Fade - 1.0) * std::exp(std::log(0.01) / (1200.0 / intervalMs)) + 1.0);
  // The curve only approaches 1, so the last 1/256 is skipped; from 0 this takes about 1.45
  // seconds. A plain icon then needs no more ticks, while the error icon stays on the timer for
  // its glitches.
  if (Fade >= 255.0f / 256.0f) {
    Fade = 1;
    if (!ErrorIcon() && AnimRegistered) {
      Presenter.AnimTimerRemove(*this);
      AnimRegistered = false;
    }
  }
  if (!ErrorIcon()) {
    // Slides in from 6 pixels to the left while fading in: at Fade 0.5 the offset is -3 and the
    // opacity 128.
    IconLabel.OffsetX = static_cast<int32_t>(std::lround(6.0 * (Fade - 1.0)));
    IconLabel.Opacity = static_cast<int32_t>(std::lround(256.0 * Fade));
    return;
  }
  const int32_t p = (tickCount >> 8) & 1;  // the glitch blinks every 256 ms
  // The chance is per tick, so at 60 ticks a second new glyphs come about every 5.6 seconds.
  if (NextRandom() < 0.003f) RandErLabels();
  ErLabel1.Opacity = static_cast<int32_t>(std::lround((100 + 156 * p) * Fade));
  // Drifts right over 800 ms and snaps back: a label 60 wide moves from 0 to 29.
  ErLabel1.OffsetX = static_cast<int32_t>((tickCount % 800) * (ErLabel1.Width / 2) / 800);
  ErLabel2.Opacity = static_cast<int32_t>(std::lround(100 * Fade));
  // Jumps on a grid of 1/40 of the window height, within two grid steps of their places.
  const int32_t grid = std::max(Height / 40, 1);
  auto jump = [&] { return grid * (static_cast<int32_t>(NextRandom() * 5) - 2); };
  ErLabel2.OffsetX = jump();
  ErLabel2.OffsetY = jump();
  if (p && !GlitchText.empty()) {
    // Drops the last character during the bright half of the blink. Stepping back over UTF-8
    // continuation bytes removes all bytes of a glyph, not just its last one.
    size_t last = GlitchText.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(GlitchText[last]) & 0xC0) == 0x80) --last;
    ErLabel2.Text = GlitchText.substr(0, last);
  } else {
    ErLabel2.Text = GlitchText;
  }
  IconLabel.Opacity = static_cast<int32_t>(std::lround(256.0 * Fade));
  IconLabel.OffsetX = jump();
}

void TMsgForm::FormShow() {
  Presenter.AnimTimerAdd(*this);
  AnimRegistered = true;
  RandErLabels();
}

void TMsgForm::FormClose() {
  if (AnimRegistered) Presenter.AnimTimerRemove(*this);
  AnimRegistered = false;
}

// Call it after the last AddButton, since the layout is made here. Each outcome other than a
// button's result is either IDCANCEL or kMsgNotShown.
int32_t TMsgForm::Execute() {
  HideTitleWindow();
  const bool ask = (Flags & MSG_DONTSHOW) != 0;
  // Copied because the global may change while the modal loop runs; the answer must be stored
  // under the name it was read with.
  const std::string ident = DontShowIdent;
  // A box that may be silenced needs a name: with an empty one it is not shown at all.
  if (ask && (ident.empty() || ReadDontShowAnswer(ident))) return kMsgNotShown;
  Arrange();
  int32_t result;
  {
    TModalScope modal;
    ModalResult = 0;
    FormShow();
    result = Presenter.ShowModal(*this);
    FormClose();
  }
  if (result == 0) result = IDCANCEL;
  // Stored whatever button closed the box, Cancel included.
  if (ask) WriteDontShowAnswer(ident, CheckBoxChecked);
  return result;
}

int32_t MsgBox(const std::string& text, uint32_t flags, TMsgTextCallback callback) {
  return MsgBoxEx(text, flags, {}, -1, callback);
}

int32_t MsgBoxEx(const std::string& text, uint32_t flags, const std::vector<std::string>& texts, int32_t lastIndex,
                 TMsgTextCallback callback) {
  TMsgForm form;
  form.Setup(text, flags, callback);
  // Limits the index to the texts given: 5 with two texts adds two buttons, with results
  // kMsgExtraButton and kMsgExtraButton + 1, and -1 adds none.
  const int32_t last = std::min(lastIndex, static_cast<int32_t>(texts.size()) - 1);
  for (int32_t i = 0; i <= last; ++i) form.AddButton(texts[i], kMsgExtraButton + i);
  return form.Execute();
}

void SetMsgTextHighlighted(TMsgForm& form, const std::string& text) {
  // Works on a copy, since text may be form.MemoText itself when Setup calls this as its callback.
  std::string s = text;
  ReplaceCharPairs(s, kGlyphHighlightOpen, kGlyphHighlightClose, U'|');
  form.MemoText = s;
}

}  // namespace kw
