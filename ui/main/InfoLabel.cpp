#include "ui/main/InfoLabel.h"

#include <algorithm>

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

}  // namespace

TInfoLabel::TInfoLabel(TComponent* owner) : TQuickLabel(owner) { SetOptions(loTransparent); }

void TInfoLabel::Paint() {
  TDIB* dib = Canvas().DIB;
  const std::string caption = Caption();
  if (!dib || caption.empty()) return;
  HintHelpTopic.clear();
  const float u = ControlDispMetrics(this).Scale;
  const THintCodes codes = ParseHintCodes(caption);
  TQuickFont& font = QuickFont();
  const int32_t middle = Height() / 2;
  int32_t r = Width() - 3;
  if (codes.Level >= 0) {
    // A progress bar ending at the right edge, filled to the level.
    const int32_t w = int32_t(60 * u), h = int32_t(14 * u);
    const TRect bar{r - w, middle - h / 2, r, middle - h / 2 + h};
    dib->FillRect(bar, kInfoLabelTrack, 256);
    const int32_t level = std::clamp(codes.Level, 0, 20);
    dib->FillRect({bar.Left, bar.Top, bar.Left + bar.Width() * level / 20, bar.Bottom}, kInfoLabelText, 256);
    r -= w + int32_t(2 * u);
  }
  HintHelpTopic = codes.HelpTopic;
  if (!codes.KeyLabel.empty()) {
    int32_t w = 0, h = 0;
    font.MeasureText(codes.KeyLabel, w, h, 0);
    dib->DrawTextAt(font, codes.KeyLabel, r - int32_t(u), middle, 1 | 24, kInfoLabelKey, std::min(TextOpacity, 256));
    r -= int32_t(u) + w + int32_t(3 * u);
  }
  // The help and icon glyphs come with the icon font's hint glyphs; the text keeps their room.
  TRect text{0, -4, std::max(0, r), Height() + 4};
  uint32_t flags = QF_VALIGN_CENTER;
  double oneLine = 0, lineHeight = 0;
  font.MeasureTextF(codes.Text, oneLine, lineHeight, 0);
  if (oneLine > text.Width()) {
    // Too long for one line: wrapped between words, the lines centred in the box's height.
    TRect bounds{0, 0, text.Right, Height()};
    dib->DrawText(font, codes.Text, bounds, QF_WORD_BREAK | QF_MEASURE, kInfoLabelText, 256);
    const int32_t top = std::max(0, (Height() - bounds.Height()) / 2);
    text = {0, top, std::max(0, r), Height()};
    flags = QF_WORD_BREAK;
  }
  dib->DrawText(font, codes.Text, text, kInfoLabelClip | flags, kInfoLabelText, std::min(TextOpacity, 256));
}

}  // namespace kw
