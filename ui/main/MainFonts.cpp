/*
 * Owns a table of fonts that stays empty until UpdateMainFonts fills it; MainFont lends out plain
 * pointers, which FreeMainFonts leaves dangling.
 */
#include "ui/main/MainFonts.h"

#include <algorithm>
#include <memory>

#include "gui/base/QuickFont.h"

namespace kw {

const char* const kMainFontFace = "Share-Regular.ttf";

namespace {

std::unique_ptr<TQuickFont> gFonts[kMainFontCount];

}  // namespace

float MainFontHeight(int32_t index, double scale) {
  // Index 3 at scale 1.5 gives 12 * 4 / 3 * 1.5 = 24 pixels.
  return float(std::clamp(double(index + 9) * 4.0 / 3.0 * scale, 1.0, 1000.0));
}

void UpdateMainFonts(double scale) {
  for (int32_t i = 0; i < kMainFontCount; ++i) {
    if (!gFonts[i]) {
      gFonts[i] = std::make_unique<TQuickFont>();
      gFonts[i]->SetName(kMainFontFace);
    }
    const float height = MainFontHeight(i, scale);
    if (gFonts[i]->Height() != height) gFonts[i]->SetHeight(height);
  }
}

TQuickFont* MainFont(int32_t index) {
  // Null also comes back for a valid index while the table is empty.
  return index >= 0 && index < kMainFontCount ? gFonts[index].get() : nullptr;
}

void FreeMainFonts() {
  for (auto& font : gFonts) font.reset();
}

}  // namespace kw
