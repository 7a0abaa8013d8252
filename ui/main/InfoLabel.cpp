#include "ui/main/InfoLabel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/base/DIB.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/DispMetrics.h"
#include "song/ValueTexts.h"

namespace kw {

std::string HintHelpTopic;

namespace {

// Pixel colours of the label's parts (alpha in the top byte).
constexpr uint32_t kInfoLabelText = 0xFFD9E1E5;
constexpr uint32_t kInfoLabelKey = 0xFF91999D;
constexpr uint32_t kInfoLabelTrack = 0xFF2F4647;
constexpr uint32_t kInfoLabelClip = 0x40000;  // the text stays inside its rectangle

// The width of the text's widest word (words part at spaces and line breaks).
double WidestWord(TQuickFont& font, const std::string& text) {
  double widest = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(" \r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      double w = 0, h = 0;
      font.MeasureTextF(text.substr(start, end - start), w, h, 0);
      widest = std::max(widest, w);
    }
    start = end + 1;
  }
  return widest;
}

}  // namespace

TInfoLabel::TInfoLabel(TComponent* owner) : TQuickLabel(owner) { SetOptions(loTransparent); }

TInfoLabel::TPlacement TInfoLabel::Place(const THintCodes& codes, TDIB& measure) {
  TPlacement p;
  TQuickFont& font = QuickFont();
  const float u = ControlDispMetrics(this).Scale;
  const int32_t middle = Height() / 2;
  int32_t r = Width() - 3;
  p.BarRight = r;
  if (codes.Level >= 0) r -= int32_t(60 * u) + int32_t(2 * u);
  double oneLine = 0, lineHeight = 0;
  font.MeasureTextF(codes.Text, oneLine, lineHeight, 0);
  // The key label stands at the right of the text's line; where that leaves a word of the text
  // too little room to stay whole, it takes a line of its own above the text instead.
  int32_t keyLine = 0;
  p.KeyRight = r - int32_t(u);
  if (!codes.KeyLabel.empty()) {
    int32_t keyW = 0, h = 0;
    font.MeasureText(codes.KeyLabel, keyW, h, 0);
    const int32_t beside = r - int32_t(u) - keyW - int32_t(3 * u);
    if (oneLine > beside && WidestWord(font, codes.Text) > beside) keyLine = std::max(h, int32_t(std::ceil(lineHeight)));
    else r = beside;
  }
  // The help and icon glyphs come with the icon font's hint glyphs; the text keeps their room.
  p.Text = {0, -4, std::max(0, r), Height() + 4};
  p.Flags = QF_VALIGN_CENTER;
  p.KeyMiddle = middle;
  if (oneLine > p.Text.Width() || keyLine > 0) {
    // Too long for one line: wrapped between words (a word only when it alone is wider than
    // the box), the lines and the key label's own line centred in the box's height.
    TRect bounds{0, 0, std::max(0, r), Height()};
    measure.DrawText(font, codes.Text, bounds, QF_WORD_BREAK | QF_MEASURE, kInfoLabelText, 256);
    const int32_t top = std::max(0, (Height() - keyLine - bounds.Height()) / 2);
    p.Text = {0, top + keyLine, std::max(0, r), Height()};
    p.Flags = QF_WORD_BREAK;
    if (keyLine > 0) p.KeyMiddle = top + keyLine / 2;
  }
  return p;
}

void TInfoLabel::Paint() {
  TDIB* dib = Canvas().DIB;
  const std::string caption = Caption();
  if (!dib || caption.empty()) return;
  HintHelpTopic.clear();
  const float u = ControlDispMetrics(this).Scale;
  const THintCodes codes = ParseHintCodes(caption);
  TQuickFont& font = QuickFont();
  const TPlacement p = Place(codes, *dib);
  const int32_t middle = Height() / 2;
  if (codes.Level >= 0) {
    // A progress bar ending at the right edge, filled to the level.
    const int32_t r = p.BarRight, w = int32_t(60 * u), h = int32_t(14 * u);
    const TRect bar{r - w, middle - h / 2, r, middle - h / 2 + h};
    dib->FillRect(bar, kInfoLabelTrack, 256);
    const int32_t level = std::clamp(codes.Level, 0, 20);
    dib->FillRect({bar.Left, bar.Top, bar.Left + bar.Width() * level / 20, bar.Bottom}, kInfoLabelText, 256);
  }
  HintHelpTopic = codes.HelpTopic;
  if (!codes.KeyLabel.empty())
    dib->DrawTextAt(font, codes.KeyLabel, p.KeyRight, p.KeyMiddle, 1 | 24, kInfoLabelKey, std::min(TextOpacity, 256));
  TRect text = p.Text;
  dib->DrawText(font, codes.Text, text, kInfoLabelClip | p.Flags, kInfoLabelText, std::min(TextOpacity, 256));
}

}  // namespace kw
