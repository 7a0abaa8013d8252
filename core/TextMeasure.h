// How core measures text in a font style where it lays text out itself (the message box's
// headless presenter). A hook: the default measures 7 pixels per character and 16 pixels per
// line; start-up installs the font layer's measure (TQuickFont of the style).
#pragma once

#include <cstdint>
#include <string>

namespace kw {

struct TTextMeasure {
  int32_t (*TextWidth)(const std::string& style, const std::string& text);
  int32_t (*LineHeight)(const std::string& style);
};

// Installs a measure (null: the default); returns the previous one (null: the default).
const TTextMeasure* SetTextMeasure(const TTextMeasure* measure);
int32_t MeasureTextWidth(const std::string& style, const std::string& text);
int32_t MeasureLineHeight(const std::string& style);

}  // namespace kw
