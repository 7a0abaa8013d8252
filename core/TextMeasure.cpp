/*
 * Routes text measuring through one replaceable table of two functions; the table pointer is never
 * null, so both Measure calls use it unchecked.
 */
#include "core/TextMeasure.h"

#include "platform/CodePage.h"

namespace kw {

namespace {

int32_t DefaultWidth(const std::string&, const std::string& text) {
  int32_t n = 0;
  // Counts steps of NextUtf8, not bytes: 3 characters of two bytes each give 21 pixels, not 42.
  for (size_t pos = 0; pos < text.size(); ++n) NextUtf8(text, pos);
  return 7 * n;
}

int32_t DefaultLineHeight(const std::string&) { return 16; }

const TTextMeasure kDefault{DefaultWidth, DefaultLineHeight};
const TTextMeasure* gMeasure = &kDefault;

}  // namespace

const TTextMeasure* SetTextMeasure(const TTextMeasure* measure) {
  const TTextMeasure* previous = gMeasure == &kDefault ? nullptr : gMeasure;
  // Only the pointer is kept, so the caller's table must outlive its installation.
  gMeasure = measure ? measure : &kDefault;
  return previous;
}

int32_t MeasureTextWidth(const std::string& style, const std::string& text) { return gMeasure->TextWidth(style, text); }

int32_t MeasureLineHeight(const std::string& style) { return gMeasure->LineHeight(style); }

}  // namespace kw
